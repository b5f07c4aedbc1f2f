#pragma once
// What a build stage hands back: its result, or the failure that ends the
// build. Stages never answer or log themselves; the handler does both.
#include <string>
#include <variant>

#include "http/message.h"

namespace qh {

struct StageFailure {
    enum class Form { Text, Json };  // writeTextError or writeJsonError
    Form form;
    int status;
    std::string message;  // the response text
    std::string logLine;  // the log entry, already formatted
};

template <class T>
using StageResult = std::variant<T, StageFailure>;

// The failure a result holds, or null when the stage completed.
template <class T>
const StageFailure* failureOf(const StageResult<T>& result) {
    return std::get_if<StageFailure>(&result);
}

// Sends the failure's error response.
void writeFailure(Response& r, const StageFailure& failure);

// Logs the failure's line, then sends its error response.
void answerFailure(Response& r, const StageFailure& failure);

}  // namespace qh
