#include "platform/exe_path.h"
#include "platform/windows/wide.h"

namespace qh {

MaybeError executablePath(std::string& path) {
    // The buffer grows until the whole name fits: an install folder may be
    // longer than the classic 260-character limit.
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
        if (n == 0) return Error{"GetModuleFileName: " + win::errorText(::GetLastError())};
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        if (buf.size() >= 32768) return Error{"GetModuleFileName: path too long"};
        buf.resize(buf.size() * 2);
    }
    // A name given in the "\\?\" form is reported in it; the rest of the
    // program works with plain paths.
    std::wstring_view p = buf;
    if (p.starts_with(L"\\\\?\\UNC\\")) {
        buf = L"\\\\" + std::wstring(p.substr(8));
    } else if (p.starts_with(L"\\\\?\\")) {
        buf = std::wstring(p.substr(4));
    }
    path = win::narrow(buf);
    return std::nullopt;
}

}  // namespace qh
