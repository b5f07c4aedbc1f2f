#pragma once
// File-system path texts: joining, cleaning and the directory part. The
// platform's separator is used; the Windows rules (backslash, drive letters,
// network shares) can be asked for explicitly so they stay testable here.
#include <initializer_list>
#include <string>
#include <string_view>

namespace qh {

enum class PathStyle { Posix, Windows };

// The rules of the platform the program runs on (see platform/path_rules_*.cpp).
extern const PathStyle kNativePathStyle;
extern const char kPathSeparator;

// Lexical cleaning: separators unified and collapsed, "." removed, ".." removes
// the element before it, no trailing separator except after a bare root.
// An empty path cleans to ".".
std::string cleanPath(std::string_view path, PathStyle style = kNativePathStyle);

// Joins the non-empty parts with the separator and cleans the result; "" when
// all parts are empty.
std::string joinPath(std::initializer_list<std::string_view> parts,
                     PathStyle style = kNativePathStyle);

// The path without its last element, cleaned; keeps a volume name or root.
std::string dirPart(std::string_view path, PathStyle style = kNativePathStyle);

// The last element of a path (after the last separator).
std::string_view baseName(std::string_view path, PathStyle style = kNativePathStyle);

}  // namespace qh
