// SHA-256 on Windows through CNG (BCrypt), the system's own cryptography.
#include <windows.h>
// (after windows.h, whose types it uses)
#include <bcrypt.h>

#include <vector>

#include "platform/sha256.h"
#include "platform/windows/wide.h"

namespace qh {
namespace {

struct Hash {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = false;
    Hash() {
        ok = BCRYPT_SUCCESS(
                 ::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
             BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    }
    ~Hash() {
        if (hash) ::BCryptDestroyHash(hash);
        if (algorithm) ::BCryptCloseAlgorithmProvider(algorithm, 0);
    }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    bool add(const char* data, size_t size) {
        while (size > 0) {
            ULONG chunk = size > 0x40000000 ? 0x40000000 : ULONG(size);
            if (!BCRYPT_SUCCESS(::BCryptHashData(
                    hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data)), chunk, 0)))
                return false;
            data += chunk;
            size -= chunk;
        }
        return true;
    }
    bool finish(std::string& hex) {
        unsigned char digest[32];
        if (!BCRYPT_SUCCESS(::BCryptFinishHash(hash, digest, sizeof digest, 0))) return false;
        static constexpr char digits[] = "0123456789abcdef";
        hex.clear();
        for (unsigned char b : digest) {
            hex.push_back(digits[b >> 4]);
            hex.push_back(digits[b & 15]);
        }
        return true;
    }
};

}  // namespace

std::string sha256Hex(std::string_view data) {
    Hash h;
    std::string hex;
    if (!h.ok || !h.add(data.data(), data.size()) || !h.finish(hex)) return "";
    return hex;
}

MaybeError sha256File(const std::string& path, std::string& hex, const std::atomic<bool>* cancel) {
    win::Handle file(::CreateFileW(win::filePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) return Error{"open " + path + ": " + win::errorText(::GetLastError())};
    Hash h;
    if (!h.ok) return Error{"sha256: no hash object"};
    std::vector<char> buffer(1 << 20);
    for (;;) {
        if (cancel && cancel->load()) return Error{"cancelled"};
        DWORD got = 0;
        if (!::ReadFile(file.h, buffer.data(), DWORD(buffer.size()), &got, nullptr))
            return Error{"read " + path + ": " + win::errorText(::GetLastError())};
        if (got == 0) break;
        if (!h.add(buffer.data(), got)) return Error{"sha256: hashing failed"};
    }
    if (!h.finish(hex)) return Error{"sha256: hashing failed"};
    return std::nullopt;
}

}  // namespace qh
