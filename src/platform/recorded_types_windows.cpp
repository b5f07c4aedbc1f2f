// On Windows the system records content types in the registry: the
// "Content Type" value of each extension's key under HKEY_CLASSES_ROOT.
#include "platform/recorded_types.h"
#include "platform/windows/wide.h"

namespace qh {

const std::vector<std::string>& systemMimeTypeFiles() {
    static const std::vector<std::string> none;
    return none;
}

std::string recordedTypesText() {
    std::string text;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD nameLen = DWORD(std::size(name));
        LONG rc = ::RegEnumKeyExW(HKEY_CLASSES_ROOT, i, name, &nameLen, nullptr, nullptr, nullptr,
                                  nullptr);
        if (rc == ERROR_MORE_DATA) continue;  // a name too long for any extension
        if (rc != ERROR_SUCCESS) break;
        if (nameLen < 2 || name[0] != L'.') continue;
        wchar_t type[256];
        DWORD typeBytes = sizeof type;
        DWORD kind = 0;
        if (::RegGetValueW(HKEY_CLASSES_ROOT, name, L"Content Type", RRF_RT_REG_SZ, &kind, type,
                           &typeBytes) != ERROR_SUCCESS)
            continue;
        std::wstring_view t(type, typeBytes / sizeof(wchar_t));
        while (!t.empty() && t.back() == L'\0') t.remove_suffix(1);
        // A value with blanks or a "#" would read as more than one word.
        if (t.empty() || t.find_first_of(L" \t#") != std::wstring_view::npos) continue;
        text += win::narrow(t);
        text += ' ';
        text += win::narrow(std::wstring_view(name + 1, nameLen - 1));
        text += '\n';
    }
    return text;
}

}  // namespace qh
