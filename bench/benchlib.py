"""Shared helpers of the benchmark scripts in bench/ (python3 standard library only).

Every script appends its results to one tab-separated file (one row per measure) that
report.py turns into the final table. Columns:

    benchmark  ours  reference  ratio  target  result
"""

import os
import socket
import statistics

RESULT_FIELDS = ("benchmark", "ours", "reference", "ratio", "target", "result")


def add_result(path, benchmark, ours, reference, ratio, target, result):
    row = [benchmark, ours, reference, ratio, target, result]
    clean = [str(v).replace("\t", " ").replace("\n", " ") for v in row]
    with open(path, "a", encoding="utf-8") as f:
        f.write("\t".join(clean) + "\n")


def verdict(met):
    return "met" if met else "target missed"


def median(values):
    return statistics.median(values)


def proc_kb(pid, name, field):
    """A value in kB from /proc/PID/NAME ("status": VmRSS, VmHWM, ...;
    "smaps_rollup": Pss, Private_Dirty, ...), or None."""
    try:
        with open(f"/proc/{pid}/{name}", encoding="ascii", errors="replace") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        return None
    return None


def status_kb(pid, field):
    return proc_kb(pid, "status", field)


def rollup_kb(pid, field):
    return proc_kb(pid, "smaps_rollup", field)


def children(pid):
    """Ids of the direct children of a process."""
    try:
        with open(f"/proc/{pid}/task/{pid}/children", encoding="ascii") as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def http_get(port, path, timeout=5.0):
    """One GET over a fresh loopback connection; returns (status, body bytes).

    The Host header is 127.0.0.1:PORT, which the server accepts."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(
            f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nConnection: close\r\n\r\n".encode()
        )
        data = bytearray()
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    head, _, body = bytes(data).partition(b"\r\n\r\n")
    status_line = head.split(b"\r\n", 1)[0].decode("latin-1")
    parts = status_line.split()
    if len(parts) < 2 or not parts[0].startswith("HTTP/1."):
        raise RuntimeError(f"not an HTTP response from port {port}: {status_line!r}")
    return int(parts[1]), body



def fmt_ms(seconds):
    return f"{seconds * 1e3:.1f} ms"


def mb(kb):
    """Kibibytes (as /proc reports them) in megabytes of 10^6 bytes."""
    return kb * 1024 / 1e6


def fmt_mb(kb):
    return f"{mb(kb):.1f} MB"


def env_without_display():
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env
