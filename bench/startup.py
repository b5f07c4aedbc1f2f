#!/usr/bin/env python3
"""Start-up benchmark: process start until the server first answers an HTTP request.

Each run starts the installed executable in no-window mode (DISPLAY and WAYLAND_DISPLAY
unset) and measures from just before the spawn until a GET / from outside has brought back
a complete response head. The port is chosen by the process at each start, so it is found
while the process starts: its listening socket is looked up in /proc (the socket inodes
among /proc/PID/fd against the LISTEN entries of /proc/PID/net/tcp), polled every 0.5 ms.
Once the port is known the client connects and sends the request until one attempt is
answered. The stderr line "无法创建应用窗口，请在浏览器中打开 http://localhost:PORT" must then
name the same port, and SIGTERM must end the process with status 0.

References, measured in the same run through the same spawn path (subprocess.Popen):
  * /bin/true, from spawn until it has exited: the floor of starting any process here;
  * nginx (master and workers, the benchmark's own minimal configuration), from spawn
    until it answers GET / on its fixed port: the start-up of a real HTTP server.
The runs of the three alternate, so load on the machine falls on all of them alike.
"""

import argparse
import os
import select
import signal
import socket
import subprocess
import sys
import time

import benchlib

POLL = 0.0005  # seconds between polls
TIMEOUT = 10.0  # one start may take at most this long before the run counts as failed
READY_TEXT = "无法创建应用窗口，请在浏览器中打开 http://localhost:"


def socket_inodes(pid):
    inodes = set()
    try:
        fds = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return inodes
    for fd in fds:
        try:
            link = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if link.startswith("socket:["):
            inodes.add(link[8:-1])
    return inodes


def listening_port(pid):
    """The port of a TCP socket that the process listens on, or None."""
    inodes = socket_inodes(pid)
    if not inodes:
        return None
    try:
        with open(f"/proc/{pid}/net/tcp", encoding="ascii") as f:
            next(f)
            for line in f:
                fields = line.split()
                # fields: sl local_address rem_address st ... inode (index 9)
                if len(fields) > 9 and fields[3] == "0A" and fields[9] in inodes:
                    return int(fields[1].split(":")[1], 16)
    except OSError:
        return None
    return None


def try_request(port):
    """One GET / attempt; True when a complete response head came back."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1.0) as s:
            s.sendall(
                f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nConnection: close\r\n\r\n".encode()
            )
            data = b""
            while b"\r\n\r\n" not in data:
                chunk = s.recv(65536)
                if not chunk:
                    return False
                data += chunk
            return data.startswith(b"HTTP/1.")
    except OSError:
        return False


def stop(proc):
    """SIGTERM, then the exit status (a kill after 10 s counts as a failure)."""
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
    try:
        status = proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        status = None
    if proc.stderr:
        proc.stderr.close()
    return status


def measure_ours(proc, t0):
    port = None
    while True:
        if time.perf_counter() - t0 > TIMEOUT:
            raise RuntimeError("the server did not answer within 10 s")
        if proc.poll() is not None:
            raise RuntimeError(f"the process ended during start-up (status {proc.returncode})")
        if port is None:
            port = listening_port(proc.pid)
        if port is not None and try_request(port):
            answered = time.perf_counter() - t0
            break
        time.sleep(POLL)

    # The log line that says where to browse, with the same port.
    log = b""
    logged = None
    while READY_TEXT.encode() not in log or not log.endswith(b"\n"):
        left = TIMEOUT - (time.perf_counter() - t0)
        if left <= 0 or not select.select([proc.stderr], [], [], left)[0]:
            raise RuntimeError("no no-window log line within 10 s")
        chunk = os.read(proc.stderr.fileno(), 65536)
        if not chunk:
            raise RuntimeError("standard error closed before the no-window log line")
        log += chunk
        logged = time.perf_counter() - t0
    text = log.decode("utf-8", "replace")
    logged_port = int(text.split(READY_TEXT, 1)[1].split()[0])
    if logged_port != port:
        raise RuntimeError(f"answered on port {port} but the log names {logged_port}")
    return answered, logged


def time_ours(exe):
    """Seconds from spawn to the first answer, and seconds to the no-window log line."""
    env = benchlib.env_without_display()
    t0 = time.perf_counter()
    proc = subprocess.Popen(
        [exe],
        cwd=os.path.dirname(exe),
        env=env,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE,
    )
    try:
        answered, logged = measure_ours(proc, t0)
    except BaseException:
        stop(proc)
        raise
    status = stop(proc)
    if status != 0:
        raise RuntimeError(f"exit status {status} after SIGTERM, expected 0")
    return answered, logged


def time_true():
    t0 = time.perf_counter()
    proc = subprocess.Popen(
        ["/bin/true"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE
    )
    proc.wait()
    elapsed = time.perf_counter() - t0
    proc.stderr.close()
    return elapsed


def time_nginx(conf, prefix, port):
    t0 = time.perf_counter()
    proc = subprocess.Popen(
        ["nginx", "-p", prefix, "-c", conf, "-e", "stderr"],
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE,
    )
    try:
        while True:
            if time.perf_counter() - t0 > TIMEOUT:
                raise RuntimeError("nginx did not answer within 10 s")
            if proc.poll() is not None:
                err = proc.stderr.read().decode("utf-8", "replace")
                raise RuntimeError(f"nginx ended during start-up: {err.strip()}")
            if try_request(port):
                return time.perf_counter() - t0
            time.sleep(POLL)
    finally:
        stop(proc)  # SIGTERM is nginx's fast shutdown; the master waits for its workers


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--runs", type=int, default=30)
    ap.add_argument("--nginx-conf", required=True)
    ap.add_argument("--nginx-prefix", required=True)
    ap.add_argument("--nginx-port", type=int, required=True)
    ap.add_argument("--results", required=True)
    ap.add_argument("--target-ms", type=float, default=20.0)
    args = ap.parse_args()
    args.exe = os.path.abspath(args.exe)
    args.nginx_conf = os.path.abspath(args.nginx_conf)
    args.nginx_prefix = os.path.abspath(args.nginx_prefix) + "/"

    ours, logged, true_runs, nginx_runs = [], [], [], []
    # One unmeasured start of each first: brings the files into the page cache.
    time_ours(args.exe)
    time_nginx(args.nginx_conf, args.nginx_prefix, args.nginx_port)
    for _ in range(args.runs):
        answered, log_at = time_ours(args.exe)
        ours.append(answered)
        logged.append(log_at)
        true_runs.append(time_true())
        nginx_runs.append(time_nginx(args.nginx_conf, args.nginx_prefix, args.nginx_port))

    med = benchlib.median(ours)
    med_true = benchlib.median(true_runs)
    med_nginx = benchlib.median(nginx_runs)
    med_logged = benchlib.median(logged)
    # The executable probes its own server before it opens the window (or logs that it
    # cannot); a probe that finds nothing listening yet pauses 100 ms before it tries again.
    late = sum(1 for a, b in zip(ours, logged) if b - a >= 0.1)
    ours_sorted = sorted(ours)
    print(
        f"start-up, {args.runs} runs: ours median {med * 1e3:.2f} ms "
        f"(min {ours_sorted[0] * 1e3:.2f}, max {ours_sorted[-1] * 1e3:.2f}); "
        f"/bin/true {med_true * 1e3:.2f} ms; nginx {med_nginx * 1e3:.2f} ms"
    )
    print(
        f"no-window log line after {med_logged * 1e3:.2f} ms (median); in {late} of {args.runs} "
        "runs it came 100 ms or more after the first answer (the start-up probe's retry pause)"
    )
    name = f"Start-up to first answer (median of {args.runs})"
    target = f"< {args.target_ms:g} ms"
    result = benchlib.verdict(med * 1e3 < args.target_ms)
    benchlib.add_result(
        args.results, name, benchlib.fmt_ms(med), f"nginx {benchlib.fmt_ms(med_nginx)}",
        f"{med / med_nginx:.2f}", target, result,
    )
    benchlib.add_result(
        args.results, "  same, against spawning a process", benchlib.fmt_ms(med),
        f"/bin/true {benchlib.fmt_ms(med_true)}", f"{med / med_true:.1f}", "", "",
    )
    benchlib.add_result(
        args.results,
        f"  no-window log line ({late}/{args.runs} after the probe's 100 ms retry)",
        benchlib.fmt_ms(med_logged), "", "", "", "(not a target)",
    )


if __name__ == "__main__":
    try:
        main()
    except (RuntimeError, OSError) as e:
        print(f"startup benchmark could not run: {e}", file=sys.stderr)
        sys.exit(1)
