#!/bin/sh
# Runs a Windows test program under Wine for CTest, its output going through a
# file: a process the program starts (the program under test, the browser
# command it opens) inherits that file instead of CTest's pipe, so one that
# outlives the test cannot keep CTest waiting. Wine's processes all end with
# the Wine server at the end of the session (see scripts/test-windows.sh).
log=$(mktemp)
wine "$@" >"$log" 2>&1
rc=$?
cat "$log"
rm -f "$log"
exit $rc
