#!/usr/bin/env bash
# The everyday quick lane: an incremental build of the build/ tree, the C++
# unit tests and the studio's unit tests. No integration tests, sanitizers,
# browser tests or fuzzing: the README's test command runs the whole suite.
#
# Installs nothing. When a dependency is missing it says which and stops;
# `bash scripts/deps.sh` (or the README's test command) installs it.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
started=$SECONDS

step() { printf '\n=== %s ===\n' "$*"; }

step "dependencies (checked, not installed)"
if ! bash scripts/deps.sh --check; then
  echo "quick-test: something is missing; run 'bash scripts/deps.sh' first" >&2
  exit 1
fi

step "build of the unit tests (RelWithDebInfo, incremental)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what the unit lane runs: the studio's tests read web/ directly.
cmake --build build -j"$jobs" --target qh_unit

step "C++ unit tests"
(cd build && ctest -L unit --output-on-failure -j"$jobs" --timeout 300)

step "studio unit tests"
node --test tests/web/

step "quick lane passed in $((SECONDS - started))s"
