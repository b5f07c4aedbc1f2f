#pragma once
// Content types by file-name extension: a built-in table, overridden by the
// types the operating system records (its mime.types files, or the registry).
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/recorded_types.h"

namespace qh {

// Lower-case extension with its dot (".css") to content type.
using MimeTable = std::unordered_map<std::string, std::string>;

// The extension of a file name: from the last "." of its last path element
// on, or "" when that element has no dot.
std::string_view extensionOf(std::string_view name);

// The built-in type for an extension written in lower case, or "".
std::string_view builtinType(std::string_view ext);

// Adds the lines of one mime.types text ("type/subtype ext ext ...", "#"
// starts a comment) to table; later lines win. A plain-text type for ".js" is
// skipped, and a "text/" type without a charset gets "; charset=utf-8".
void addMimeTypes(MimeTable& table, std::string_view content);

// Reads the given mime.types files in order; missing ones are skipped.
MimeTable readMimeTypeFiles(const std::vector<std::string>& files);

// The types the system records (see platform/recorded_types.h), read once on
// first use.
const MimeTable& systemMimeTypes();

// The content type for ext, looked up in lower case: a recorded type comes
// before the built-in one. "" when none is known.
std::string typeByExtension(std::string_view ext, const MimeTable& recorded);

// The same against the system's recorded types.
std::string typeByExtension(std::string_view ext);

}  // namespace qh
