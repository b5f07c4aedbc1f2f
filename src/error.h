#pragma once
// Errors travel as values: an operation that can fail returns MaybeError
// (empty on success) and its caller logs and answers.
#include <optional>
#include <string>
#include <variant>

namespace qh {

struct Error {
    std::string message;
};

using MaybeError = std::optional<Error>;

// A value, or the error that kept it from being made.
template <class T>
using Result = std::variant<T, Error>;

// The error a result holds, or null when it holds a value.
template <class T>
const Error* errorOf(const Result<T>& result) {
    return std::get_if<Error>(&result);
}

}  // namespace qh
