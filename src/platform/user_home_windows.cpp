#include <windows.h>

#include "platform/user_home.h"
#include "platform/windows/wide.h"

namespace qh {

std::string userHomeFolder() {
    wchar_t home[MAX_PATH];
    DWORD n = ::GetEnvironmentVariableW(L"USERPROFILE", home, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return "";
    return win::narrow(std::wstring(home, n));
}

}  // namespace qh
