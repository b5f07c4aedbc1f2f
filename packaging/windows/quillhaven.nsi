; The Quillhaven installer. Installs for the current user only, without
; administrator rights, under %LOCALAPPDATA%\Programs\Quillhaven: the program
; writes its builds\ folder beside itself, so that folder must be writable.
; Built by scripts/package-windows.sh, which defines STAGE (the folder of
; files to install), OUTFILE, VERSION and ICON.
; A 64-bit installer for a 64-bit program; it also runs under Wine without
; its 32-bit half.
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define APP "Quillhaven"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillhaven"
!define WEBVIEW2_CLIENT "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

Name "${APP}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${APP}"
VIAddVersionKey /LANG=0 "FileDescription" "${APP} 安装程序"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}.0"
VIAddVersionKey /LANG=0 "CompanyName" "${APP}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright © 2024 ${APP}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\quillhaven.exe"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; Chinese first: it is the language of most users and the default.
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString SecProgram ${LANG_SIMPCHINESE} "Quillhaven 程序"
LangString SecProgram ${LANG_ENGLISH} "Quillhaven"
LangString SecDesktop ${LANG_SIMPCHINESE} "桌面快捷方式"
LangString SecDesktop ${LANG_ENGLISH} "Desktop shortcut"
LangString NoVcRuntime ${LANG_SIMPCHINESE} "本机未找到 Microsoft Visual C++ 运行库（x64）。Quillhaven 仍会安装，但无法显示应用窗口，将改为在浏览器中运行。$\r$\n$\r$\n如需应用窗口，请从以下地址下载安装：$\r$\nhttps://aka.ms/vs/17/release/vc_redist.x64.exe"
LangString NoVcRuntime ${LANG_ENGLISH} "The Microsoft Visual C++ runtime (x64) was not found. Quillhaven is installed anyway, but without its window it runs in your browser.$\r$\n$\r$\nFor the window, install it from:$\r$\nhttps://aka.ms/vs/17/release/vc_redist.x64.exe"
LangString NoWebView2 ${LANG_SIMPCHINESE} "本机未找到 Microsoft Edge WebView2 运行时。Quillhaven 仍会安装，但无法显示应用窗口，将改为在浏览器中运行。$\r$\n$\r$\n如需应用窗口，请从以下地址下载安装：$\r$\nhttps://developer.microsoft.com/microsoft-edge/webview2/"
LangString NoWebView2 ${LANG_ENGLISH} "The Microsoft Edge WebView2 runtime was not found. Quillhaven is installed anyway, but without its window it runs in your browser.$\r$\n$\r$\nFor the window, install it from:$\r$\nhttps://developer.microsoft.com/microsoft-edge/webview2/"
LangString KeepBuilds ${LANG_SIMPCHINESE} "是否同时删除您的构建文件（builds 文件夹）及其他由您创建的文件？$\r$\n选择“否”将保留它们。"
LangString KeepBuilds ${LANG_ENGLISH} "Also delete your build files (the builds folder) and anything else you made there?$\r$\nChoose No to keep them."

Section "$(SecProgram)" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  CreateDirectory "$INSTDIR\builds"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\quillhaven.exe" "" "$INSTDIR\quillhaven.exe" 0

  ; Apps & features (per user).
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${APP}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quillhaven.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  ; The window needs the Visual C++ runtime and WebView2; without them the
  ; program still runs in the browser, so the install goes on either way.
  ${IfNot} ${FileExists} "$SYSDIR\vcruntime140.dll"
    MessageBox MB_ICONINFORMATION "$(NoVcRuntime)" /SD IDOK
  ${EndIf}
  ClearErrors
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    MessageBox MB_ICONINFORMATION "$(NoWebView2)" /SD IDOK
  ${EndIf}
SectionEnd

Section "$(SecDesktop)" SecDesktopShortcut
  CreateShortCut "$DESKTOP\${APP}.lnk" "$INSTDIR\quillhaven.exe" "" "$INSTDIR\quillhaven.exe" 0
SectionEnd

Section "Uninstall"
  ; The program's own files, as installed.
  Delete "$INSTDIR\quillhaven.exe"
  Delete "$INSTDIR\libwebview.dll"
  Delete "$INSTDIR\LICENSE*.txt"
  Delete "$INSTDIR\quillhaven.log"
  Delete "$INSTDIR\quillhaven.log.1"
  RMDir /r "$INSTDIR\resources"
  Delete "$SMPROGRAMS\${APP}.lnk"
  Delete "$DESKTOP\${APP}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; What the user made is removed only when they say so (kept in silent mode).
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(KeepBuilds)" /SD IDNO IDNO keep
    RMDir /r "$INSTDIR\builds"
  keep:
  Delete "$INSTDIR\uninstall.exe"
  ; Removed only when nothing is left in it.
  RMDir "$INSTDIR"
SectionEnd
