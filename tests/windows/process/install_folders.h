#pragma once
// Install folders whose names hold what cmd.exe would act on if it read
// them: spaces and parentheses, "%" (alone, and around the name of a
// variable that is set, the runner's own among them), "!" for delayed
// expansion, "^", "&" and list separators. Shared by the tests of the process
// runner and of the bundled Maven's launcher.
#include <windows.h>

namespace qh::test {

struct InstallFolder {
    const char* path;
    // Wine's cmd.exe (8.0) reads the value of a variable or of %~dp0 again
    // for "%", which Windows' cmd.exe never does: a folder name with "%" is
    // checked on Windows only (the runner's own part of it, the line cmd.exe
    // gets, is checked under Wine too).
    bool windowsOnly;
};

inline const InstallFolder kInstallFolders[] = {
    {"Program Files (x86)\\Quillhaven", false},
    {"My Tools (new)\\Quill haven", false},
    {"插件 工具 (测试)\\Quillhaven", false},
    {"a!x!b ^c & d;e,f=g (x86)\\中文 !PATH! 工具", false},
    {"50% (x86)\\Quillhaven", true},
    {"100%PATH%x\\Quillhaven", true},
    {"%QH_LAUNCHER% %1 %%~dp0 !PATH!\\Quillhaven", true},
};

// True when running under Wine, which has its own version call in ntdll.
inline bool underWine() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

inline bool skipped(const InstallFolder& f) {
    return f.windowsOnly && underWine();
}

}  // namespace qh::test
