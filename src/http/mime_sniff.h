#pragma once
// Content-type detection from a resource's first bytes, for files whose
// name tells nothing, after the WHATWG MIME Sniffing Standard's rules for a
// resource of unknown type.
#include <string_view>

namespace qh {

// How many leading bytes the detection looks at.
inline constexpr size_t kSniffLength = 512;

// The detected type of a resource that starts with data (only the first
// kSniffLength bytes are examined). Text types carry their charset; data
// that is neither a known format nor text is "application/octet-stream".
std::string_view sniffContentType(std::string_view data);

}  // namespace qh
