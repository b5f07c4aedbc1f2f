#!/usr/bin/env python3
"""Project listing benchmark: GET /api/projects over a store of large documents.

The program runs from a copy of the installation whose projects folder holds eight
documents of 16 MiB each (the largest the store takes, a studio document with a long
javaCode). The reference, measured in the same run by the same program, is a store of
eight documents of 1 KiB. Reported:
  - the first listing (every document read once) and later ones (median of 15), each
    against the same listing of the small store;
  - the memory the listings of the large store take: the growth of the process's peak
    resident set (VmHWM) over its resident set before, while four clients list at once,
    as a multiple of one document's size.
"""

import argparse
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

import benchlib

DOCS = 8
BIG = 16 << 20


def document(name, size):
    head = {"format": "quillhaven-project", "version": 1,
            "project": {"pluginName": name, "javaCode": ""}}
    text = json.dumps(head, separators=(",", ":"))
    filler = size - len(text)
    return text.replace('"javaCode":""', '"javaCode":"' + "x" * max(filler, 0) + '"')


def start(exe, resources, size):
    app = tempfile.mkdtemp(prefix="qh-bench-listing-")
    shutil.copy2(exe, os.path.join(app, "quillhaven"))
    for extra in ("libwebview.so",):
        src = os.path.join(os.path.dirname(exe), extra)
        if os.path.exists(src):
            os.symlink(src, os.path.join(app, extra))
    os.symlink(resources, os.path.join(app, "resources"))
    projects = os.path.join(app, "projects")
    os.mkdir(projects)
    for i in range(DOCS):
        with open(os.path.join(projects, f"p{i}.json"), "w", encoding="utf-8") as f:
            f.write(document(f"插件 {i}", size))
    log = open(os.path.join(app, "log"), "w+", encoding="utf-8")
    proc = subprocess.Popen([os.path.join(app, "quillhaven")], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=log,
                            env=benchlib.env_without_display())
    port = None
    for _ in range(400):
        log.seek(0)
        for line in log.read().splitlines():
            if "请在浏览器中打开 http://localhost:" in line:
                port = int(line.rsplit(":", 1)[1])
        if port or proc.poll() is not None:
            break
        time.sleep(0.05)
    if not port:
        proc.kill()
        raise RuntimeError("the program did not start")
    return app, proc, port


def list_once(port):
    t = time.perf_counter()
    status, body = benchlib.http_get(port, "/api/projects", timeout=120)
    took = time.perf_counter() - t
    if status != 200 or len(json.loads(body)["projects"]) != DOCS:
        raise RuntimeError(f"listing answered {status}: {body[:200]!r}")
    return took


def measure(exe, resources, size, concurrent):
    app, proc, port = start(exe, resources, size)
    try:
        time.sleep(0.3)
        rss_before = benchlib.status_kb(proc.pid, "VmRSS")
        first = list_once(port)
        later = benchlib.median([list_once(port) for _ in range(15)])
        peak = None
        if concurrent:
            proc.terminate()
            proc.wait()
            shutil.rmtree(app, ignore_errors=True)
            app, proc, port = start(exe, resources, size)
            time.sleep(0.3)
            rss_before = benchlib.status_kb(proc.pid, "VmRSS")
            threads = [threading.Thread(target=list_once, args=(port,)) for _ in range(4)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            peak = benchlib.status_kb(proc.pid, "VmHWM") - rss_before
        return first, later, peak
    finally:
        proc.terminate()
        proc.wait()
        shutil.rmtree(app, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--resources", required=True)
    ap.add_argument("--results", required=True)
    args = ap.parse_args()

    small_first, small_later, _ = measure(args.exe, args.resources, 1024, False)
    big_first, big_later, growth_kb = measure(args.exe, args.resources, BIG, True)
    growth_docs = growth_kb * 1024 / BIG
    print(f"first listing: {benchlib.fmt_ms(big_first)} (8 x 16 MiB) against "
          f"{benchlib.fmt_ms(small_first)} (8 x 1 KiB)")
    print(f"later listings: {benchlib.fmt_ms(big_later)} against {benchlib.fmt_ms(small_later)}")
    print(f"peak growth with four lists at once: {benchlib.fmt_mb(growth_kb)} "
          f"({growth_docs:.1f} documents of 16 MiB)")

    later_ratio = big_later / small_later
    benchlib.add_result(args.results, "Project list, 8 x 16 MiB, after the first",
                        benchlib.fmt_ms(big_later), benchlib.fmt_ms(small_later) + " (8 x 1 KiB)",
                        f"{later_ratio:.2f}x", "<= 2x", benchlib.verdict(later_ratio <= 2))
    benchlib.add_result(args.results, "  first list (each document read once)",
                        benchlib.fmt_ms(big_first), benchlib.fmt_ms(small_first),
                        f"{big_first / small_first:.1f}x", "", "(not a target)")
    benchlib.add_result(args.results, "  peak memory growth, four lists at once",
                        benchlib.fmt_mb(growth_kb), "one document: 16.8 MB",
                        f"{growth_docs:.1f} documents", "<= 8 documents",
                        benchlib.verdict(growth_docs <= 8))


if __name__ == "__main__":
    main()
