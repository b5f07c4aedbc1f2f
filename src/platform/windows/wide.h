#pragma once
// Helpers of the Windows units: UTF-8 texts to and from the UTF-16 ones the
// system's wide-character calls take, and the system's error messages.
#include <windows.h>

#include <string>
#include <string_view>

namespace qh::win {

// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::wstring widen(std::string_view utf8);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view wide);

// A path for the file calls: UTF-16, and, when it is too long for the
// classic limit, in the "\\?\" form that lifts it ("/" turned into "\" first,
// as that form takes names literally).
std::wstring filePath(std::string_view utf8);

// The system's English message for an error code, without the trailing line
// break and full stop, first letter in lower case ("access is denied").
std::string errorText(DWORD code);

// A handle closed when it goes out of scope.
struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    Handle() = default;
    explicit Handle(HANDLE handle) : h(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    void reset(HANDLE next = INVALID_HANDLE_VALUE) {
        if (h != INVALID_HANDLE_VALUE && h != nullptr) ::CloseHandle(h);
        h = next;
    }
    bool valid() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
};

}  // namespace qh::win
