#pragma once
// Errors travel as values: an operation that can fail returns MaybeError
// (empty on success) and its caller logs and answers.
#include <optional>
#include <string>

namespace qh {

struct Error {
    std::string message;
};

using MaybeError = std::optional<Error>;

}  // namespace qh
