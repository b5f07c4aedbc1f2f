#!/bin/sh
# Runs a Windows test program under Wine for CTest, its output going through a
# file: a process the program starts (the program under test, the browser
# command it opens) inherits that file instead of CTest's pipe, so one that
# outlives the test cannot keep CTest waiting. Wine's processes all end with
# the Wine server at the end of the session (see scripts/test-windows.sh).
#
# With QH_WINE_TEST_LOGS set, the file is <that folder>/<program>.log and is
# kept: when CTest ends the program for taking too long, this script ends
# with it and its output would otherwise be lost.
if [ -n "${QH_WINE_TEST_LOGS:-}" ]; then
  mkdir -p "$QH_WINE_TEST_LOGS"
  log=$QH_WINE_TEST_LOGS/$(basename "$1" .exe).log
else
  log=$(mktemp)
fi
wine "$@" >"$log" 2>&1
rc=$?
cat "$log"
[ -n "${QH_WINE_TEST_LOGS:-}" ] || rm -f "$log"
exit $rc
