#!/usr/bin/env bash
# Tests the Windows packages made by scripts/package-windows.sh, under Wine:
# the zip's content, a silent install into a temporary folder (the installed
# program read back and started), and a silent uninstall that keeps what the
# user made. Run by scripts/test-windows.sh inside its Wine session
# (WINEPREFIX set, an X server for the program's message box).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-win
dist=$root/dist-windows
version=$(sed -n 's/^project(quillhaven VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zipfile=$dist/Quillhaven-$version-win64.zip
setup=$dist/Quillhaven-$version-setup.exe
fail() { echo "test-windows-package: $*" >&2; exit 1; }

# The zip: one folder with the program, the window library, the licences, the
# studio and the bundled Maven.
listing=$(unzip -Z1 "$zipfile")
for f in Quillhaven/quillhaven.exe Quillhaven/libwebview.dll Quillhaven/LICENSE.webview.txt \
  Quillhaven/LICENSE.boost.txt Quillhaven/LICENSE.fmt.txt Quillhaven/LICENSE.gcc-runtime.txt \
  Quillhaven/LICENSE.mingw-w64.txt Quillhaven/resources/index.html Quillhaven/resources/favicon.ico \
  Quillhaven/resources/maven/bin/mvn.cmd Quillhaven/resources/maven/bin/m2.conf \
  Quillhaven/resources/maven/boot/plexus-classworlds-2.x.jar Quillhaven/resources/maven/lib/maven-core-3.x.jar \
  Quillhaven/resources/maven/conf/settings.xml Quillhaven/resources/maven/LICENSE \
  Quillhaven/resources/maven/NOTICE; do
  grep -qx "$f" <<<"$listing" || fail "the zip lacks $f"
done
if grep -qv '^Quillhaven/' <<<"$listing"; then fail "the zip has files outside Quillhaven/"; fi
echo "zip: content ok"

# NSIS takes /D= and _?= only unquoted and last, so a folder with a space
# cannot come through Wine's own argument passing: a batch file says it.
run_batch() {
  local bat=$build/package-test.bat
  printf '@%s\r\n' "$1" >"$bat"
  wine cmd /d /c "Z:${bat//\//\\}"
}
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# A silent install into a folder with a space in its name, for this user only.
drive_c=$WINEPREFIX/drive_c
rm -rf "$drive_c/qh install"
target='C:\qh install\Quillhaven'
run_batch "\"$(winpath "$setup")\" /S /D=$target"
installed="$drive_c/qh install/Quillhaven"
[ -f "$installed/quillhaven.exe" ] || fail "nothing installed in $target"
# Read whole before it is searched: "grep -q" ends at the first match, and
# a "wine reg" still writing then dies of the broken pipe, which pipefail
# would count as a failure.
entry=$(wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillhaven' \
  /v UninstallString 2>&1) || fail "no Apps & features entry: $entry"
grep -q 'uninstall.exe' <<<"$entry" || fail "no uninstaller in the Apps & features entry: $entry"
echo "install: ok"

QH_INSTALLED_DIR="$target" wine "$build/tests/windows/qh_package_windows.exe"

# A silent uninstall removes the program and keeps the user's builds.
mkdir -p "$installed/builds/MyPlugin"
echo keep >"$installed/builds/MyPlugin/Main.java"
run_batch "\"$target\\uninstall.exe\" /S _?=$target"
[ ! -e "$installed/quillhaven.exe" ] || fail "the uninstaller left quillhaven.exe"
[ ! -e "$installed/resources" ] || fail "the uninstaller left resources"
[ -f "$installed/builds/MyPlugin/Main.java" ] || fail "the silent uninstall removed the user's builds"
if wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillhaven' >/dev/null 2>&1; then
  fail "the Apps & features entry is still there"
fi
rm -rf "$drive_c/qh install"
echo "uninstall: ok"
