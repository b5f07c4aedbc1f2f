// Without a window, a windowed program that keeps serving quietly would be
// invisible to its user: the studio is opened in the default browser and a
// message box says where it runs, why there is no window and that closing
// the box ends the program.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include "log.h"
#include "no_window.h"
#include "platform/windows/wide.h"
#include "stop_signal.h"

namespace qh {
namespace {

std::wstring noWindowText(const std::string& serverURL, const std::string& reason) {
    return win::widen(
        "Quillhaven 正在浏览器中运行，地址：\n" + serverURL +
        "\n\n"
        "无法显示 Quillhaven 的应用窗口。应用窗口需要以下两个组件，请确认本机已安装：\n"
        "1. Microsoft Edge WebView2 运行时，下载地址：\n"
        "   https://developer.microsoft.com/microsoft-edge/webview2/\n"
        "2. Microsoft Visual C++ 运行库（x64），下载地址：\n"
        "   https://aka.ms/vs/17/release/vc_redist.x64.exe\n"
        "安装后重新启动 Quillhaven 即可使用应用窗口。\n\n"
        "详细原因：" +
        reason +
        "\n\n"
        "关闭此对话框将退出 Quillhaven。");
}

}  // namespace

void runWithoutWindow(const std::string& serverURL, const std::string& reason) {
    logf("没有应用窗口: %s", {reason});
    logf("无法创建应用窗口，请在浏览器中打开 %s", {serverURL});

    // The shell's handlers of URLs may be COM objects.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    std::wstring url = win::widen(serverURL);
    auto opened = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (opened <= 32) logf("无法打开浏览器: %s", {win::errorText(DWORD(opened))});

    std::wstring text = noWindowText(serverURL, reason);
    int answer = ::MessageBoxW(nullptr, text.c_str(), L"Quillhaven",
                               MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
    // No box could be shown (no desktop): serve until stopped.
    if (answer == 0) waitForStopRequest();
}

}  // namespace qh
