#!/usr/bin/env bash
# The Windows build and its tests, on this Linux machine: cross-builds
# Quillhaven and its Windows test programs with mingw-w64, runs them under
# Wine (in a private Wine prefix, under Xvfb, as the program shows a message
# box when it has no window), then builds the zip and the installer and tests
# them. Called by scripts/test.sh; runs on its own too (after scripts/deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-win
jobs=$(( $(nproc) < 2 ? $(nproc) : 2 ))

step() { printf '\n=== %s ===\n' "$*"; }

step "Windows: cross build"
start=$SECONDS
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQH_FRONTEND=ON >/dev/null
cmake --build "$build" -j"$jobs"
echo "windows: cross build took $((SECONDS - start)) s"

# A Wine prefix of our own. Opening an http address is pointed at a command
# that records the address instead of starting a browser, so the program's
# browser fallback can be checked.
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
record=$build/browser-opened.txt
rm -f "$record"
export QH_BROWSER_RECORD="Z:${record//\//\\}"
open_command="C:\\windows\\system32\\cmd.exe /d /c echo %1>>\"$QH_BROWSER_RECORD\""

# Everything that runs Wine runs under one X server and one Wine server,
# ended together at the end. The Wine server and its system processes (the
# desktop among them) are started first with their output discarded: one
# started later by a test program would inherit that program's output and
# keep CTest waiting for it to close.
in_wine_session() {
  xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    set -euo pipefail
    mkdir -p "$WINEPREFIX"
    wineserver -k >/dev/null 2>&1 || true
    wineserver -p >/dev/null 2>&1
    wineboot -i >/dev/null 2>&1 || true
    wine reg add "HKCR\\http\\shell\\open\\command" /ve /t REG_SZ /d "$0" /f >/dev/null
    rc=0
    "$@" || rc=$?
    wineserver -k || true
    exit $rc' "$open_command" "$@"
}

step "Windows: tests under Wine"
start=$SECONDS
in_wine_session bash -c "cd '$build' && ctest --output-on-failure --timeout 600 -L windows"
echo "windows: tests under Wine took $((SECONDS - start)) s"

step "Windows: package and installer"
start=$SECONDS
bash scripts/package-windows.sh
in_wine_session bash scripts/test-windows-package.sh
echo "windows: packaging and its tests took $((SECONDS - start)) s"
