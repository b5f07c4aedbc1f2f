#!/usr/bin/env python3
"""Build overhead: a build through /api/build against Maven run directly on the same project.

Through the server: wall time from sending the POST until the last byte of the jar has been
read (a fresh loopback connection each time). Directly: wall time of
`mvn clean package -DskipTests -q` (the same `mvn` from PATH that the server runs, with the
same MAVEN_HOME, output captured the same way) in a freshly laid out copy of the project.
That copy is made by scaffold_project, which runs the server's own request decoder and
workspace stage on the same request body, so both builds compile the same files.

One unmeasured build of each goes first (page cache, Maven's local repository), then the
two alternate for the given number of rounds, the order swapping each round. The result is
the median of the per-round ratios (server / direct): the two builds of a round run back to
back, so load that comes and goes on the machine cancels out better than in the ratio of
the medians, which is printed as well.
"""

import argparse
import glob
import http.client
import io
import json
import os
import resource
import shutil
import subprocess
import sys
import time
import zipfile

import benchlib

PLUGIN = "QhBenchPlugin"
PACKAGE = "com.example.qhbench"
JAVA = f"""package {PACKAGE};

import org.bukkit.plugin.java.JavaPlugin;

public class {PLUGIN} extends JavaPlugin {{
    @Override
    public void onEnable() {{
        getLogger().info("{PLUGIN} enabled");
    }}
}}
"""


def request_body():
    return json.dumps(
        {
            "pluginName": PLUGIN,
            "packageName": PACKAGE,
            "mainClass": PLUGIN,
            "version": "1.0.0",
            "author": "bench",
            "website": "",
            "groupId": "",
            "artifactId": "",
            "javaCode": JAVA,
            "pluginYml": "",
            "configYml": "",
            "pomXml": "",
        }
    ).encode()


def check_jar(data, what):
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            names = z.namelist()
    except zipfile.BadZipFile:
        raise RuntimeError(f"{what}: not a jar ({len(data)} bytes)")
    cls = PACKAGE.replace(".", "/") + f"/{PLUGIN}.class"
    if cls not in names or "plugin.yml" not in names:
        raise RuntimeError(f"{what}: the jar lacks {cls} or plugin.yml: {names}")


def server_cpu(pid):
    """CPU seconds of the server process itself, and of its children that have ended (Maven)."""
    with open(f"/proc/{pid}/stat", encoding="ascii") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime, stime, cutime, cstime: fields 14 to 17 of the line, 11 to 14 after the name
    tick = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / tick, (int(fields[13]) + int(fields[14])) / tick


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def through_server(port, pid, body):
    """Wall seconds, and CPU seconds of the server itself and of Maven, of one build."""
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=600)
    cpu0 = server_cpu(pid)
    t0 = time.perf_counter()
    conn.request("POST", "/api/build", body, {"Content-Type": "application/json"})
    resp = conn.getresponse()
    data = resp.read()
    elapsed = time.perf_counter() - t0
    cpu1 = server_cpu(pid)
    cpu = (cpu1[0] - cpu0[0], cpu1[1] - cpu0[1])
    conn.close()
    if resp.status != 200:
        raise RuntimeError(f"POST /api/build answered {resp.status}: {data[:2000]!r}")
    disposition = resp.getheader("Content-Disposition", "")
    if f'filename="{PLUGIN}.jar"' not in disposition:
        raise RuntimeError(f"unexpected Content-Disposition {disposition!r}")
    check_jar(data, "the server's jar")
    return elapsed, cpu


def direct(scaffold, request_file, work, maven_home):
    """Wall seconds and CPU seconds of one direct Maven run on a fresh project."""
    # A fresh project, as the server lays out for each build (not timed).
    project = os.path.join(work, PLUGIN)
    shutil.rmtree(project, ignore_errors=True)
    made = subprocess.run([scaffold, request_file, work], capture_output=True, text=True)
    if made.returncode != 0 or made.stdout.strip() != project:
        raise RuntimeError(f"scaffold_project failed: {made.stderr.strip()}")
    env = dict(os.environ)
    env["MAVEN_HOME"] = maven_home
    cpu0 = children_cpu()
    t0 = time.perf_counter()
    run = subprocess.run(
        ["mvn", "clean", "package", "-DskipTests", "-q"],
        cwd=project,
        env=env,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
    )
    elapsed = time.perf_counter() - t0
    cpu = children_cpu() - cpu0
    if run.returncode != 0:
        raise RuntimeError(f"direct Maven run failed:\n{run.stdout.decode('utf-8', 'replace')}")
    jars = glob.glob(os.path.join(project, "target", "*.jar"))
    if len(jars) != 1:
        raise RuntimeError(f"direct Maven run left {jars}")
    with open(jars[0], "rb") as f:
        check_jar(f.read(), "the direct build's jar")
    return elapsed, cpu


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--pid", type=int, required=True, help="the server's process id")
    ap.add_argument("--scaffold", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--maven-home", required=True, help="MAVEN_HOME as the server sets it")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--results", required=True)
    ap.add_argument("--target-ratio", type=float, default=1.05)
    args = ap.parse_args()

    if shutil.which("mvn") is None:
        raise RuntimeError("no mvn on PATH")
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    body = request_body()
    request_file = os.path.join(args.work, "request.json")
    with open(request_file, "wb") as f:
        f.write(body)

    through_server(args.port, args.pid, body)
    direct(args.scaffold, request_file, args.work, args.maven_home)
    served, plain, served_cpu, own_cpu, plain_cpu = [], [], [], [], []
    for i in range(args.rounds):
        order = ("server", "direct") if i % 2 == 0 else ("direct", "server")
        for which in order:
            if which == "server":
                wall, (own, maven) = through_server(args.port, args.pid, body)
                served.append(wall)
                own_cpu.append(own)
                served_cpu.append(maven)
            else:
                wall, cpu = direct(args.scaffold, request_file, args.work, args.maven_home)
                plain.append(wall)
                plain_cpu.append(cpu)
        print(
            f"  round {i + 1}: server {served[-1]:.2f} s (CPU: server {own_cpu[-1]:.2f} s, "
            f"Maven {served_cpu[-1]:.2f} s), direct {plain[-1]:.2f} s (CPU {plain_cpu[-1]:.2f} s)"
        )
    shutil.rmtree(args.work, ignore_errors=True)

    med_s = benchlib.median(served)
    med_d = benchlib.median(plain)
    # The two builds of a round ran back to back, so the ratio within a round is little
    # affected by load that comes and goes on the machine over the whole run; the result
    # is the median of those ratios.
    ratios = [s / d for s, d in zip(served, plain)]
    ratio = benchlib.median(ratios)
    print(
        f"medians: server {med_s:.2f} s, direct {med_d:.2f} s (ratio of medians "
        f"{med_s / med_d:.3f}); per-round ratios {', '.join(f'{r:.3f}' for r in ratios)}"
    )
    benchlib.add_result(
        args.results, f"Build overhead, small plugin ({args.rounds} rounds, median)",
        f"{med_s:.2f} s", f"mvn direct {med_d:.2f} s", f"{ratio:.3f}",
        f"<= {args.target_ratio:g}", benchlib.verdict(ratio <= args.target_ratio),
    )
    # The work the server adds of its own (decoding, writing the project, starting Maven,
    # reading and sending the jar), apart from Maven's. The background removal of the
    # workspace mostly runs after the measured window.
    benchlib.add_result(
        args.results, "  server's own CPU time per build (Maven excluded)",
        f"{benchlib.median(own_cpu):.3f} s", f"Maven {benchlib.median(served_cpu):.2f} s",
        "", "", "(not a target)",
    )


if __name__ == "__main__":
    try:
        main()
    except (RuntimeError, OSError, http.client.HTTPException) as e:
        print(f"build overhead benchmark could not run: {e}", file=sys.stderr)
        sys.exit(1)
