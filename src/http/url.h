#pragma once
// URL path texts: request-target parsing, cleaning and escaping.
#include <optional>
#include <string>
#include <string_view>

namespace qh {

// Splits an origin-form ("/p?q") or absolute-form ("http://h/p?q") target into
// its percent-decoded path and raw query. False for a target that is neither
// or holds a malformed percent escape.
bool parseTarget(std::string_view target, std::string& path, std::string& rawQuery, bool& hasQuery);

// The value of the first field called name in a query ("a=1&b=x%20y"),
// percent-decoded with "+" read as a blank; nothing when it is absent or
// malformed.
std::optional<std::string> queryValue(std::string_view rawQuery, std::string_view name);

// Cleans a URL path: a leading "/", doubled slashes collapsed, "." and ".."
// resolved; a trailing slash is kept.
std::string cleanUrlPath(std::string_view path);

// Percent-escapes a path for a Location header or a link.
std::string escapeUrlPath(std::string_view path);

// Escapes &, <, >, " and ' for HTML text and attributes.
std::string htmlEscape(std::string_view text);

}  // namespace qh
