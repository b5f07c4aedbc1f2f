// SHA-256 on Linux through OpenSSL's EVP digest interface, opened on first use.
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/linux/system_library.h"
#include "platform/sha256.h"

namespace qh {
namespace {

// libcrypto's digest functions, looked up the first time a digest is made
// (see platform/linux/system_library.h).
struct Crypto {
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_MD_CTX_new) ctx_new = nullptr;
    decltype(&EVP_MD_CTX_free) ctx_free = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) finalize = nullptr;
    std::string error;  // why libcrypto cannot be used; empty when it can
};

const Crypto& libcrypto() {
    static const Crypto api = [] {
        Crypto c;
        SystemLibrary lib("libcrypto.so.3");
        lib.bind(c.sha256, "EVP_sha256");
        lib.bind(c.ctx_new, "EVP_MD_CTX_new");
        lib.bind(c.ctx_free, "EVP_MD_CTX_free");
        lib.bind(c.init, "EVP_DigestInit_ex");
        lib.bind(c.update, "EVP_DigestUpdate");
        lib.bind(c.finalize, "EVP_DigestFinal_ex");
        c.error = lib.error();
        return c;
    }();
    return api;
}

struct DigestContext {
    EVP_MD_CTX* ctx = libcrypto().error.empty() ? libcrypto().ctx_new() : nullptr;
    ~DigestContext() {
        if (ctx) libcrypto().ctx_free(ctx);
    }
    DigestContext() = default;
    DigestContext(const DigestContext&) = delete;
    DigestContext& operator=(const DigestContext&) = delete;
};

std::string hexOf(const unsigned char* digest, unsigned size) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < size; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

bool finish(DigestContext& d, std::string& hex) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    if (libcrypto().finalize(d.ctx, digest, &size) != 1) return false;
    hex = hexOf(digest, size);
    return true;
}

std::string errnoText(int err) {
    const char* d = ::strerrordesc_np(err);
    return d ? d : "errno " + std::to_string(err);
}

}  // namespace

std::string sha256Hex(std::string_view data) {
    DigestContext d;
    std::string hex;
    if (!d.ctx || libcrypto().init(d.ctx, libcrypto().sha256(), nullptr) != 1 ||
        libcrypto().update(d.ctx, data.data(), data.size()) != 1 || !finish(d, hex))
        return "";
    return hex;
}

MaybeError sha256File(const std::string& path, std::string& hex, const std::atomic<bool>* cancel) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error{"open " + path + ": " + errnoText(errno)};
    DigestContext d;
    if (!d.ctx || libcrypto().init(d.ctx, libcrypto().sha256(), nullptr) != 1) {
        ::close(fd);
        const std::string& why = libcrypto().error;
        return Error{why.empty() ? "sha256: no digest context" : why};
    }
    std::vector<char> buffer(1 << 20);
    MaybeError err;
    for (;;) {
        if (cancel && cancel->load()) {
            err = Error{"cancelled"};
            break;
        }
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = Error{"read " + path + ": " + errnoText(errno)};
            break;
        }
        if (n == 0) break;
        if (libcrypto().update(d.ctx, buffer.data(), size_t(n)) != 1) {
            err = Error{"sha256: digest update failed"};
            break;
        }
    }
    ::close(fd);
    if (err) return err;
    if (!finish(d, hex)) return Error{"sha256: digest failed"};
    return std::nullopt;
}

}  // namespace qh
