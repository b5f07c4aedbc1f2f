#!/usr/bin/env bash
# Runs the benchmarks and prints a results table (also written to
# build-bench/results.txt). Each result is given against a reference measured
# in the same run:
#   1. start-up: process start until the server answers GET / (no-window mode),
#      against nginx and against spawning /bin/true;
#   2. idle memory (VmRSS) after a few requests, against an nginx worker and `sleep`;
#   3. static-file throughput with wrk (64 connections, 4 KB and 1 MB files),
#      against nginx serving the same folder;
#   4. build overhead: POST /api/build until the last byte of the jar, against
#      `mvn clean package -DskipTests -q` run directly on the same project;
#   5. request decoding (build-bench/decode_bench);
#   6. project listing over eight 16 MiB documents, against eight of 1 KiB;
#   7. warm builds: builds through the resident Maven (the first after start-up, and the
#      later ones) against `mvn clean package -DskipTests -q` processes, and its memory.
#
# Builds a Release tree in build-bench, installs it into build-bench/install and
# prepares the offline Maven fixture in build-bench/offline-maven. Everything it
# starts listens on 127.0.0.1 only and is stopped on exit.
#
# Exit status: 0 when every benchmark ran (a missed target is reported as
# "target missed" in the table), 1 when something could not run.
#
# Settings (environment): QH_BENCH_STARTUP_RUNS (30), QH_BENCH_WRK_SECONDS (10),
# QH_BENCH_BUILD_ROUNDS (7), QH_BENCH_WARM_ROUNDS (10).
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
root=$PWD
out=$root/build-bench
install=$out/install
resources=$install/resources
bench=$root/bench
# The helper module beside the scripts is imported; keep its byte code out of the tree.
export PYTHONDONTWRITEBYTECODE=1
results=$out/results.tsv
startup_runs=${QH_BENCH_STARTUP_RUNS:-30}
wrk_seconds=${QH_BENCH_WRK_SECONDS:-10}
build_rounds=${QH_BENCH_BUILD_ROUNDS:-7}
warm_rounds=${QH_BENCH_WARM_ROUNDS:-10}

step() { printf '\n=== %s ===\n' "$*"; }
die() {
  echo "bench: $*" >&2
  exit 1
}

server_pid=""
nginx_pid=""
stop_pid() {
  local pid=$1
  [ -n "$pid" ] || return 0
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
  return 0
}
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
  stop_pid "$server_pid"
  stop_pid "$nginx_pid"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for tool in cmake python3 nginx wrk curl; do
  command -v "$tool" >/dev/null 2>&1 || die "$tool is missing (run scripts/deps.sh)"
done

started=$(date +%s)

step "Release build in build-bench"
mkdir -p "$out"
cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DQH_TESTS=OFF >"$out/configure.log" 2>&1 ||
  { cat "$out/configure.log" >&2; die "configure failed"; }
cmake --build "$out" -j2 >"$out/build.log" 2>&1 || { tail -50 "$out/build.log" >&2; die "build failed"; }
rm -rf "$install"
cmake --install "$out" --prefix "$install" >/dev/null || die "install failed"
if [ ! -x "$install/quillhaven" ] || [ ! -f "$resources/index.html" ]; then
  die "the install lacks the executable or resources/index.html"
fi

step "offline Maven fixture"
# The folder belongs to this script alone: a fixture left by an older version of the
# setup script that it refuses to redo is removed and made anew.
if ! bash tests/fixtures/maven/setup-offline-maven.sh "$out/offline-maven"; then
  echo "bench: setting the fixture up again from an empty folder"
  rm -rf "$out/offline-maven"
  bash tests/fixtures/maven/setup-offline-maven.sh "$out/offline-maven" ||
    die "the offline Maven fixture could not be set up"
fi
export PATH="$out/offline-maven/bin:$PATH"
# The installed program builds with the Maven it carries: that one reads the offline
# repository too, and the direct runs use the same launcher.
if [ -d "$resources/maven/conf" ]; then
  cp "$out/offline-maven/settings.xml" "$resources/maven/conf/settings.xml"
  export PATH="$resources/maven/bin:$PATH"
fi

# The files of the throughput test, beside the front end's own.
head -c 4096 /dev/urandom >"$resources/bench-4k.bin"
head -c 1048576 /dev/urandom >"$resources/bench-1m.bin"

# nginx with a minimal configuration of its own, serving the same folder.
port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
nginx_dir=$out/nginx
nginx_port=$(port)
rm -rf "$nginx_dir"
mkdir -p "$nginx_dir/tmp"
cat >"$nginx_dir/nginx.conf" <<EOF
# The reference server of bench/run.sh.
daemon off;
worker_processes 2;
pid $nginx_dir/nginx.pid;
error_log stderr warn;
events {
  worker_connections 1024;
}
http {
  include /etc/nginx/mime.types;
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  access_log off;
  # No connection is closed for having served many requests, as ours never does.
  keepalive_requests 1000000;
  client_body_temp_path $nginx_dir/tmp/body;
  proxy_temp_path $nginx_dir/tmp/proxy;
  fastcgi_temp_path $nginx_dir/tmp/fastcgi;
  uwsgi_temp_path $nginx_dir/tmp/uwsgi;
  scgi_temp_path $nginx_dir/tmp/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $resources;
  }
}
EOF
nginx -t -p "$nginx_dir/" -c "$nginx_dir/nginx.conf" -e stderr >"$nginx_dir/test.log" 2>&1 ||
  { cat "$nginx_dir/test.log" >&2; die "the nginx configuration does not load"; }

: >"$results"
failed=()
# Runs one benchmark; a failure is recorded and the others still run.
measure() {
  local name=$1
  shift
  if ! "$@"; then
    failed+=("$name")
    printf '%s\t%s\t\t\t\t%s\n' "$name" "could not run" "FAILED" >>"$results"
  fi
}

step "1. start-up ($startup_runs runs each: ours, /bin/true, nginx)"
measure "Start-up" python3 "$bench/startup.py" --exe "$install/quillhaven" --runs "$startup_runs" \
  --nginx-conf "$nginx_dir/nginx.conf" --nginx-prefix "$nginx_dir/" --nginx-port "$nginx_port" \
  --results "$results"

step "starting our server (no-window mode) and nginx"
server_log=$out/server.log
env -u DISPLAY -u WAYLAND_DISPLAY "$install/quillhaven" </dev/null >/dev/null 2>"$server_log" &
server_pid=$!
server_port=""
for _ in $(seq 200); do
  server_port=$(sed -n 's|.*请在浏览器中打开 http://localhost:\([0-9]*\).*|\1|p' "$server_log" | head -1)
  [ -n "$server_port" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.05
done
[ -n "$server_port" ] || { cat "$server_log" >&2; die "our server did not start"; }
nginx -p "$nginx_dir/" -c "$nginx_dir/nginx.conf" -e stderr </dev/null >/dev/null 2>"$nginx_dir/stderr.log" &
nginx_pid=$!
for _ in $(seq 200); do
  curl -s -o /dev/null "http://127.0.0.1:$nginx_port/" && break
  sleep 0.05
done
curl -sf -o /dev/null "http://127.0.0.1:$nginx_port/" || { cat "$nginx_dir/stderr.log" >&2; die "nginx did not start"; }
echo "ours: pid $server_pid, port $server_port; nginx: pid $nginx_pid, port $nginx_port"

step "2. idle memory"
measure "Idle memory" python3 "$bench/memory.py" --ours-pid "$server_pid" --ours-port "$server_port" \
  --nginx-pid "$nginx_pid" --nginx-port "$nginx_port" --results "$results"

step "3. static throughput (wrk, ${wrk_seconds}s per run; ours, nginx, nginx, ours per file)"
measure "Static throughput" python3 "$bench/throughput.py" --ours-port "$server_port" \
  --nginx-port "$nginx_port" --duration "$wrk_seconds" --results "$results" \
  --file "bench-4k.bin:4096:4 KB" --file "bench-1m.bin:1048576:1 MB"
measure "Memory after load" python3 "$bench/memory.py" --after-load --ours-pid "$server_pid" \
  --ours-port "$server_port" --nginx-pid "$nginx_pid" --nginx-port "$nginx_port" --results "$results"
stop_pid "$nginx_pid"
nginx_pid=""

step "4. build overhead ($build_rounds rounds each, alternating)"
measure "Build overhead" python3 "$bench/build_overhead.py" --port "$server_port" --pid "$server_pid" \
  --scaffold "$out/scaffold_project" --work "$out/build-overhead" \
  --maven-home "$resources/maven" --rounds "$build_rounds" --results "$results"
stop_pid "$server_pid"
server_pid=""

step "5. request decoding"
decode_out=$out/decode.txt
if [ -x "$out/decode_bench" ]; then
  if "$out/decode_bench" >"$decode_out" 2>&1; then
    cat "$decode_out"
    # decode_bench states each of its targets on a line "target ...: met" or "... missed".
    missed=$(grep -c '^ *target .*missed' "$decode_out")
    met=$(grep -c '^ *target .*: met' "$decode_out")
    if ((missed > 0)); then
      verdict="target missed ($missed of $((met + missed)))"
    elif ((met > 0)); then
      verdict="met ($met of $met)"
    else
      verdict="no target line"
    fi
    printf '%s\t\t\t\t%s\t%s\n' "Request decoding (decode_bench, below)" "its own, below" \
      "$verdict" >>"$results"
  else
    cat "$decode_out" >&2
    failed+=("Request decoding")
    printf '%s\t%s\t\t\t\t%s\n' "Request decoding (decode_bench)" "could not run" "FAILED" >>"$results"
  fi
else
  echo "decode_bench not built" >"$decode_out"
  failed+=("Request decoding")
  printf '%s\t%s\t\t\t\t%s\n' "Request decoding (decode_bench)" "not built" "FAILED" >>"$results"
fi

step "6. project listing (8 documents of 16 MiB against 8 of 1 KiB)"
measure "Project listing" python3 "$bench/listing.py" --exe "$install/quillhaven" \
  --resources "$resources" --results "$results"

step "7. warm builds ($warm_rounds rounds each: first after start-up, later; against cold runs)"
measure "Warm builds" python3 "$bench/warm_build.py" --install "$install" \
  --offline "$out/offline-maven" --scaffold "$out/scaffold_project" --work "$out/warm-build" \
  --rounds "$warm_rounds" --results "$results"

step "results"
elapsed=$(($(date +%s) - started))
header="Quillhaven benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), ${elapsed}s"
{
  python3 "$bench/report.py" "$results" "$header" "$decode_out"
  if ((${#failed[@]})); then
    echo
    echo "could not run: ${failed[*]}"
  fi
} >"$out/results.txt"
cat "$out/results.txt"
((${#failed[@]} == 0)) || exit 1
exit 0
