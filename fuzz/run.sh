#!/usr/bin/env bash
# Builds the build-request fuzz target with clang in build-fuzz and runs it for
# the given number of seconds (default 60). Exits non-zero when the fuzzer
# finds a crash or a broken invariant; the input is left in build-fuzz/artifacts.
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is needed (scripts/deps.sh installs it)" >&2
  exit 2
fi

cmake -S "$root" -B "$build" -DQH_FUZZ=ON -DQH_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --target build_request_fuzz -j2

# New inputs go to a scratch corpus; the checked-in seeds stay as they are.
corpus="$build/corpus/build_request"
artifacts="$build/artifacts/"
mkdir -p "$corpus" "$artifacts"
"$build/fuzz/build_request_fuzz" \
  -max_len=65536 -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
  -dict="$root/fuzz/build_request.dict" -artifact_prefix="$artifacts" -print_final_stats=1 \
  "$corpus" "$root/fuzz/corpus/build_request"
