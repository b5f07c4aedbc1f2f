#!/usr/bin/env python3
"""Static-file throughput: requests per second with wrk against our server and nginx.

Both serve the same folder (the installed resources/ with the benchmark's files added);
wrk runs with the same threads, connections and duration against each. The runs go in the
order ours, nginx, nginx, ours for each file, so that a change of load on the machine during
the run weighs on both alike; each side's result is the mean of its two runs.

A run counts only when every response was a 2xx (wrk reports others as "Non-2xx or 3xx
responses") and the bytes read per request cover the file; otherwise the benchmark fails.
"""

import argparse
import re
import subprocess
import sys

import benchlib

UNITS = {"B": 1, "KB": 1024, "MB": 1024**2, "GB": 1024**3, "TB": 1024**4}


def parse_size(text):
    m = re.fullmatch(r"([0-9.]+)([KMGT]?B)", text)
    if not m:
        raise RuntimeError(f"cannot read the size {text!r} in wrk's output")
    return float(m.group(1)) * UNITS[m.group(2)]


def run_wrk(url, threads, connections, duration):
    cmd = ["wrk", f"-t{threads}", f"-c{connections}", f"-d{duration}s", url]
    proc = subprocess.run(cmd, capture_output=True, text=True, timeout=duration + 60)
    out = proc.stdout
    if proc.returncode != 0:
        raise RuntimeError(f"wrk failed ({proc.returncode}): {proc.stderr.strip() or out}")
    rps = re.search(r"Requests/sec:\s*([0-9.]+)", out)
    total = re.search(r"(\d+) requests in ([0-9.]+)(\w+), ([0-9.]+[KMGT]?B) read", out)
    if not rps or not total:
        raise RuntimeError(f"cannot read wrk's output:\n{out}")
    non2xx = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    errors = re.search(r"Socket errors: (.*)", out)
    return {
        "rps": float(rps.group(1)),
        "requests": int(total.group(1)),
        "bytes": parse_size(total.group(4)),
        "non2xx": int(non2xx.group(1)) if non2xx else 0,
        "socket_errors": errors.group(1).strip() if errors else "",
        "output": out,
    }


def check_run(name, run, size):
    if run["non2xx"]:
        raise RuntimeError(f"{name}: {run['non2xx']} responses were not 2xx\n{run['output']}")
    if run["requests"] == 0:
        raise RuntimeError(f"{name}: no request completed\n{run['output']}")
    per_request = run["bytes"] / run["requests"]
    # wrk rounds the total to two decimals of its unit; 1% covers that.
    if per_request < size * 0.99:
        raise RuntimeError(
            f"{name}: only {per_request:.0f} bytes read per request for a {size}-byte file"
        )


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--ours-port", type=int, required=True)
    ap.add_argument("--nginx-port", type=int, required=True)
    ap.add_argument("--file", action="append", required=True, help="NAME:SIZE:LABEL")
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--connections", type=int, default=64)
    ap.add_argument("--duration", type=int, default=10)
    ap.add_argument("--results", required=True)
    ap.add_argument("--target-ratio", type=float, default=0.7)
    args = ap.parse_args()

    servers = {"ours": args.ours_port, "nginx": args.nginx_port}
    for entry in args.file:
        name, size, label = entry.split(":", 2)
        size = int(size)
        path = "/" + name

        # Both serve the same bytes, whole, with a 200.
        bodies = {}
        for server, port in servers.items():
            status, body = benchlib.http_get(port, path)
            if status != 200 or len(body) != size:
                raise RuntimeError(f"{server}: GET {path} gave {status} with {len(body)} bytes")
            bodies[server] = body
        if bodies["ours"] != bodies["nginx"]:
            raise RuntimeError(f"GET {path}: the two servers sent different bytes")

        runs = {"ours": [], "nginx": []}
        for server in ("ours", "nginx", "nginx", "ours"):
            url = f"http://127.0.0.1:{servers[server]}{path}"
            run = run_wrk(url, args.threads, args.connections, args.duration)
            check_run(f"{server} {path}", run, size)
            runs[server].append(run)
            errors = run["socket_errors"]
            print(
                f"  {label:5} {server:5} {run['rps']:10.0f} req/s"
                + (f"  (socket errors: {errors})" if errors else "")
            )
        ours = sum(r["rps"] for r in runs["ours"]) / len(runs["ours"])
        nginx = sum(r["rps"] for r in runs["nginx"]) / len(runs["nginx"])
        ratio = ours / nginx
        benchlib.add_result(
            args.results,
            f"Static {label} file, wrk {args.threads}t/{args.connections}c/{args.duration}s",
            f"{ours:.0f} req/s", f"nginx {nginx:.0f} req/s", f"{ratio:.2f}",
            f">= {args.target_ratio:g}", benchlib.verdict(ratio >= args.target_ratio),
        )


if __name__ == "__main__":
    try:
        main()
    except (RuntimeError, OSError, subprocess.TimeoutExpired) as e:
        print(f"throughput benchmark could not run: {e}", file=sys.stderr)
        sys.exit(1)
