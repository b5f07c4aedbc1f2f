#pragma once
// The two error forms of the build service.
#include <string>
#include <string_view>

#include "http/message.h"

namespace qh {

// The plain-text form, textError, lives with the response (http/message.h).

// JSON: "application/json" and {"error":"..."} + "\n" as the body.
Response jsonError(int status, std::string_view message);

// The JSON string literal (with its quotes) for text: ", \ and the control
// characters escaped, "<", ">", "&", U+2028 and U+2029 as \u escapes, each
// byte outside valid UTF-8 as \ufffd, everything else as it is.
std::string jsonQuote(std::string_view text);

}  // namespace qh
