#pragma once
// SHA-256 digests, from the platform's own cryptography library (OpenSSL's
// libcrypto on Linux, CNG on Windows), as 64 lower-case hexadecimal digits.
#include <atomic>
#include <string>
#include <string_view>

#include "error.h"

namespace qh {

std::string sha256Hex(std::string_view data);

// The digest of a file's content, read in chunks. A set cancel flag ends the
// reading with the error "cancelled".
MaybeError sha256File(const std::string& path, std::string& hex,
                      const std::atomic<bool>* cancel = nullptr);

}  // namespace qh
