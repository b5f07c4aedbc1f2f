#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz and runs each for its share
# of the given number of seconds (default 60): the build-request decoder and
# whole connections. Exits non-zero when a fuzzer finds a crash or a broken
# invariant; the input is left in build-fuzz/artifacts.
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is needed (scripts/deps.sh installs it)" >&2
  exit 2
fi

cmake -S "$root" -B "$build" -DQH_FUZZ=ON -DQH_TESTS=OFF -DQH_FRONTEND=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --target build_request_fuzz connection_fuzz -j2

# New inputs go to a scratch corpus; the checked-in seeds stay as they are.
run() {
  local target=$1 share=$2
  shift 2
  local corpus="$build/corpus/$target" artifacts="$build/artifacts/"
  mkdir -p "$corpus" "$artifacts"
  echo "fuzz: $target for ${share}s"
  "$build/fuzz/${target}_fuzz" \
    -max_total_time="$share" -timeout=20 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts" -print_final_stats=1 "$@" \
    "$corpus" "$root/fuzz/corpus/$target"
}
half=$(( (seconds + 1) / 2 ))
run build_request "$half" -max_len=65536 -dict="$root/fuzz/build_request.dict"
# The server's log goes to the target's standard error; libFuzzer keeps its own.
run connection "$half" -max_len=16384 -dict="$root/fuzz/connection.dict" -close_fd_mask=2
