#!/usr/bin/env python3
"""Memory benchmark: resident set (VmRSS) of the idle server in no-window mode.

Before reading, each server answers the same few requests (the start page, the bundled
script and style, a small file and a missing path), then is left idle for a second.

References, read in the same run: an idle nginx worker (and the whole nginx: master plus
workers) serving the same folder after the same requests, and an idle `sleep` process, the
resident set of the smallest process that this system starts.

With --after-load the reading is only reported (no target): the resident set left behind
by the throughput runs, once the server is idle again.
"""

import argparse
import subprocess
import sys
import time

import benchlib

WARM_PATHS = ["/", "/app.js", "/app.css", "/bench-4k.bin", "/no-such-file"]


def warm(port):
    for path in WARM_PATHS:
        status, _ = benchlib.http_get(port, path)
        expected = 404 if path == "/no-such-file" else 200
        if status != expected:
            raise RuntimeError(f"GET {path} on port {port} answered {status}, expected {expected}")


def rss(pid):
    kb = benchlib.status_kb(pid, "VmRSS")
    if kb is None:
        raise RuntimeError(f"no VmRSS for process {pid}")
    return kb


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--ours-pid", type=int, required=True)
    ap.add_argument("--ours-port", type=int, required=True)
    ap.add_argument("--nginx-pid", type=int, required=True)
    ap.add_argument("--nginx-port", type=int, required=True)
    ap.add_argument("--results", required=True)
    ap.add_argument("--after-load", action="store_true")
    ap.add_argument("--target-mb", type=float, default=8.0)
    args = ap.parse_args()

    if args.after_load:
        time.sleep(1.0)  # the connection threads of the last run end
        ours = rss(args.ours_pid)
        threads = benchlib.status_kb(args.ours_pid, "Threads")
        print(f"memory after the throughput runs: ours VmRSS {ours} kB, {threads} threads")
        benchlib.add_result(
            args.results, "  idle memory after the throughput runs", benchlib.fmt_mb(ours),
            "", "", "", "(not a target)",
        )
        return

    warm(args.ours_port)
    warm(args.nginx_port)
    sleeper = subprocess.Popen(["sleep", "60"])
    try:
        time.sleep(1.0)
        ours = rss(args.ours_pid)
        ours_pss = benchlib.rollup_kb(args.ours_pid, "Pss")
        workers = benchlib.children(args.nginx_pid)
        if not workers:
            raise RuntimeError("nginx has no worker processes")
        worker_rss = [rss(w) for w in workers]
        nginx_total = rss(args.nginx_pid) + sum(worker_rss)
        sleep_rss = rss(sleeper.pid)
    finally:
        sleeper.kill()
        sleeper.wait()

    worker = max(worker_rss)
    print(
        f"idle memory (VmRSS): ours {ours} kB (PSS {ours_pss} kB); nginx workers {worker_rss} kB, "
        f"master + workers {nginx_total} kB; sleep {sleep_rss} kB"
    )
    met = benchlib.mb(ours) < args.target_mb
    benchlib.add_result(
        args.results, "Idle memory, no-window mode (VmRSS)", benchlib.fmt_mb(ours),
        f"nginx worker {benchlib.fmt_mb(worker)}", f"{ours / worker:.2f}",
        f"< {args.target_mb:g} MB", benchlib.verdict(met),
    )
    benchlib.add_result(
        args.results, "  same, against all of nginx", benchlib.fmt_mb(ours),
        f"nginx master+{len(workers)} workers {benchlib.fmt_mb(nginx_total)}",
        f"{ours / nginx_total:.2f}", "", "",
    )
    benchlib.add_result(
        args.results, "  same, against an idle process", benchlib.fmt_mb(ours),
        f"sleep {benchlib.fmt_mb(sleep_rss)}", f"{ours / sleep_rss:.1f}", "", "",
    )


if __name__ == "__main__":
    try:
        main()
    except (RuntimeError, OSError) as e:
        print(f"memory benchmark could not run: {e}", file=sys.stderr)
        sys.exit(1)
