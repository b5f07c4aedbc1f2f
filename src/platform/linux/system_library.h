#pragma once
// System libraries opened on first use rather than linked: libcurl, libarchive
// and libcrypto bring TLS, Kerberos, LDAP, ICU and more with them, which
// would more than double the memory of a program that never downloads
// anything. A library stays loaded once opened.
#include <string>

namespace qh {

class SystemLibrary {
  public:
    // Opens the library by its soname; error() says why when it cannot be.
    explicit SystemLibrary(const std::string& soname);

    // Looks name up into fn; a missing function makes the library unusable
    // and is named in error().
    template <class F>
    void bind(F& fn, const char* name) {
        fn = reinterpret_cast<F>(lookUp(name));
    }

    // Why the library cannot be used, for a failure's detail; empty when it
    // can be.
    const std::string& error() const { return error_; }

  private:
    void* lookUp(const char* name);

    std::string soname_;
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace qh
