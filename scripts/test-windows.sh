#!/usr/bin/env bash
# The Windows build and its tests, on this Linux machine: cross-builds
# Quillhaven and its Windows test programs with mingw-w64, runs them under
# Wine (in a private Wine prefix, under Xvfb, as the program shows a message
# box when it has no window), then builds the zip and the installer and tests
# them. Called by scripts/test.sh; runs on its own too (after scripts/deps.sh).
#
#   bash scripts/test-windows.sh                 # build, tests, package
#   bash scripts/test-windows.sh tests package   # only these steps, on the last build
#
# Each step's whole output goes to test-artifacts/windows/<step>.log (CTest's
# record of every test program's output to tests-ctest.log); a failing step's
# log is printed in full and the run's logs are kept in
# test-artifacts/windows/failed-<date and time>/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-win
jobs=$(( $(nproc) < 2 ? $(nproc) : 2 ))
logs=$root/test-artifacts/windows
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(build tests package)
for s in "${steps[@]}"; do
  case $s in build | tests | package) ;; *) echo "test-windows: unknown step $s" >&2; exit 2 ;; esac
done
mkdir -p "$logs"
rm -rf "$logs"/*.log "$logs/programs" "$logs/program-errors"
# Each Windows test program's output, kept even when CTest ends it for taking
# too long (see tests/windows/run-in-wine.sh).
export QH_WINE_TEST_LOGS=$logs/programs

wanted() {
  local s
  for s in "${steps[@]}"; do [ "$s" = "$1" ] && return 0; done
  return 1
}

# run_step NAME COMMAND...: runs the command with its output in NAME.log; the
# last lines are shown, or, when it fails, the whole log.
run_step() {
  local name=$1 log=$logs/$1.log start=$SECONDS rc=0
  shift
  printf '\n=== Windows: %s ===\n' "$name"
  touch "$logs/.step-start"
  "$@" >"$log" 2>&1 </dev/null || rc=$?
  if [ -f "$build/Testing/Temporary/LastTest.log" ] && [ "$name" = tests ]; then
    cp "$build/Testing/Temporary/LastTest.log" "$logs/tests-ctest.log"
  fi
  if [ $rc -ne 0 ]; then
    cat "$log"
    # The end of each test program's output: one that CTest ended for
    # taking too long shows nothing in the log above.
    local p
    for p in "$logs"/programs/*.log; do
      [ -f "$p" ] || continue
      printf '\n--- last lines of %s ---\n' "$p"
      tail -n 40 "$p"
    done
    # The standard error of the programs a test started and did not get to
    # clean up after (their test folders stay behind in the Wine prefix).
    local f n=0
    while IFS= read -r f; do
      n=$((n + 1))
      mkdir -p "$logs/program-errors"
      cp "$f" "$logs/program-errors/$n-$(basename "$(dirname "$f")").txt"
      printf '\n--- %s ---\n' "$f"
      cat "$f"
    done < <(find "$build/wineprefix/drive_c/users" -path '*/Temp/qhtest-*' -name 'stderr*.txt' \
      -newer "$logs/.step-start" 2>/dev/null)
    local kept
    kept=$logs/failed-$(date +%Y%m%d-%H%M%S)
    mkdir -p "$kept"
    cp -r "$logs"/*.log "$logs/programs" "$logs/program-errors" "$kept"/ 2>/dev/null || true
    echo "windows: $name failed with status $rc after $((SECONDS - start)) s; logs kept in $kept" >&2
    exit $rc
  fi
  tail -n 12 "$log"
  echo "windows: $name took $((SECONDS - start)) s (log: $log)"
}

cross_build() {
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQH_FRONTEND=ON &&
    cmake --build "$build" -j"$jobs"
}
if wanted build; then run_step build cross_build; fi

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
# keep CTest waiting for it to close. The X server picks a free display
# itself (-displayfd): other test runs on the machine may be starting theirs
# at the same moment, which xvfb-run's own choice of a number does not
# survive.
in_wine_session() {
  local display_file xvfb display="" rc=0 i
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  xvfb=$!
  for i in $(seq 1 100); do
    display=$(head -n 1 "$display_file")
    [ -n "$display" ] && break
    sleep 0.1
  done
  rm -f "$display_file"
  if [ -z "$display" ]; then
    echo "test-windows: Xvfb did not start" >&2
    kill "$xvfb" 2>/dev/null || true
    return 1
  fi
  DISPLAY=:$display bash -c '
    set -euo pipefail
    mkdir -p "$WINEPREFIX"
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    wineserver -p >/dev/null 2>&1
    wineboot -i >/dev/null 2>&1 || true
    wine reg add "HKCR\\http\\shell\\open\\command" /ve /t REG_SZ /d "$0" /f >/dev/null
    rc=0
    "$@" || rc=$?
    wineserver -k || true
    # The next session starts only once this Wine server has gone.
    wineserver -w || true
    exit $rc' "$open_command" "$@" || rc=$?
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  return $rc
}

# Under heavy load Wine's server has been seen to stop handing a waiting
# connection to a blocking accept (the bytes sit unread in the Wine server,
# and the test client's own timed waits stall too; see docs/windows.md). A
# test program gets three minutes, where it needs seconds, and one more run
# when it fails; a fault of ours fails both runs, and tests.log keeps both.
if wanted tests; then
  run_step tests in_wine_session bash -c "cd '$build' && ctest --output-on-failure --timeout 180 --repeat until-pass:2 -L windows"
fi

package_and_test() {
  bash scripts/package-windows.sh && in_wine_session bash scripts/test-windows-package.sh
}
if wanted package; then run_step package package_and_test; fi
