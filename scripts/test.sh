#!/usr/bin/env bash
# Installs what is missing, builds Quillhaven and runs the whole test suite:
# the C++ unit and integration tests (with real offline Maven and a real
# window under Xvfb), the front end's unit and browser tests, the same C++
# suite under ASan+UBSan, the concurrent parts under TSan, and a short fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
fuzz_seconds=${QH_FUZZ_SECONDS:-60}

step() { printf '\n=== %s ===\n' "$*"; }

step "dependencies"
bash scripts/deps.sh

step "build (RelWithDebInfo)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQH_FRONTEND=ON -DQH_TESTS=ON >/dev/null
cmake --build build -j"$jobs"

step "offline Maven fixture"
bash tests/fixtures/maven/setup-offline-maven.sh "$root/build/offline-maven"

step "JDK 21 fixture (Debian 13's packages, fetched on the first run)"
bash tests/fixtures/jdk21/setup-jdk21.sh "$root/build/jdk21"
# The C++ tests of every build tree below use this one.
export QH_JDK21_FIXTURE="$root/build/jdk21"

step "C++ tests"
(cd build && ctest --output-on-failure -j"$jobs" --timeout 600)

step "front-end unit tests"
node --test tests/web/

step "browser tests against the installed executable"
install_dir="$root/build/test-install"
rm -rf "$install_dir"
cmake --install build --prefix "$install_dir" >/dev/null
# Here the browser tests must run: a missing prerequisite fails the run.
QH_INSTALL_DIR="$install_dir" QH_MAVEN_FIXTURE="$root/build/offline-maven" QH_JDK21_FIXTURE="$root/build/jdk21" \
  QH_REQUIRE_BROWSER_TESTS=1 node --test --test-concurrency=1 tests/e2e/

step "C++ tests under ASan+UBSan"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQH_SANITIZE=address -DQH_FRONTEND=OFF >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs" --timeout 900 -E 'Window')

step "concurrency tests under TSan"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DQH_SANITIZE=thread -DQH_FRONTEND=OFF >/dev/null
cmake --build build-tsan -j"$jobs" --target qh_unit qh_integration
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --output-on-failure -j"$jobs" --timeout 900 -R 'Server|BuildService|BuildProgress|Logger|Workspace|Removal|Process|Download|Toolchains|Projects|Resident|TestServer|ResidentProcess' -E 'Window')

step "fuzzing the request decoder for ${fuzz_seconds}s"
bash fuzz/run.sh "$fuzz_seconds"

bash scripts/test-windows.sh

step "all tests passed"
