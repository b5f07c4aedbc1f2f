#pragma once
// Which URL path elements may name a file below the static root.
#include <string_view>

namespace qh {

// True when element can be a plain local file name on every platform we run
// on: not empty, not "." or "..", no slash, backslash, colon (drive letters,
// alternate streams) or NUL byte, and not a reserved Windows device name such
// as CON, NUL, COM1 or LPT1 (with or without an extension, in any case).
bool isPlainLocalName(std::string_view element);

// True when every element of a "/"-separated URL path is a plain local name.
// Empty elements (the leading and a trailing slash) are allowed.
bool isPlainLocalPath(std::string_view path);

}  // namespace qh
