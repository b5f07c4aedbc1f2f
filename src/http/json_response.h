#pragma once
// The answers of the program's JSON APIs.
#include <nlohmann/json.hpp>
#include <string_view>

#include "http/message.h"

namespace qh {

// "application/json", never cached, body as one line and a line feed; text
// that is not UTF-8 is written with U+FFFD in its place.
Response jsonResponse(int status, const nlohmann::ordered_json& body);

// 405 "Method not allowed" in plain text, with the Allow field naming allow.
Response methodNotAllowed(std::string_view allow);

}  // namespace qh
