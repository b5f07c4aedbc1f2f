#!/usr/bin/env python3
"""Warm builds: a build through /api/build with the resident Maven against a cold Maven process.

The program runs from an app folder of its own whose resources/maven is the Maven Quillhaven
ships (the install's bundled distribution when it has one, else one laid out from the offline
fixture's, with the install's resident entry point), made offline by the fixture's settings.xml
in its conf/ (which both the launcher and the resident JVM read). The reference is the same
distribution's `bin/mvn clean package -DskipTests -q` run as a process, with the same
environment, on a fresh copy of the same project (laid out by scaffold_project, as the server
lays it out). Wall times:

  first   the first build after start-up, sent once the program has logged that its resident
          Maven (started and warmed up in the background) is ready: each round starts the
          program anew, and the round's cold run goes just before it;
  later   the second and later builds of one running program, alternating with cold runs
          (the order swapping each round);
  at once the first build sent as soon as the server answers, before the background start is
          done (a few rounds; not a target: a user rarely clicks that fast).

Each result is the median of the per-round ratios (warm / cold), with the medians and the
spread (lowest to highest) of both. The resident JVM's memory (VmRSS after the later builds,
and its peak, VmHWM) is reported too.
"""

import argparse
import glob
import http.client
import io
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import zipfile

import benchlib

PLUGIN = "QhWarmBench"
PACKAGE = "com.example.qhwarm"
JAVA = f"""package {PACKAGE};

import org.bukkit.plugin.java.JavaPlugin;

public class {PLUGIN} extends JavaPlugin {{
    @Override
    public void onEnable() {{
        getLogger().info("{PLUGIN} enabled");
    }}
}}
"""
READY = "常驻 Maven 已就绪"
FALLBACK = "常驻 Maven 不可用"


def request_body():
    return json.dumps({"pluginName": PLUGIN, "packageName": PACKAGE, "mainClass": PLUGIN,
                       "version": "1.0.0", "author": "bench", "javaCode": JAVA}).encode()


def check_jar(data, what):
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            names = z.namelist()
    except zipfile.BadZipFile:
        raise RuntimeError(f"{what}: not a jar ({len(data)} bytes)")
    if PACKAGE.replace(".", "/") + f"/{PLUGIN}.class" not in names:
        raise RuntimeError(f"{what}: the jar lacks the class: {names}")


def lay_out_app(install, offline, app):
    """The app folder: the executable and the shipped Maven, offline."""
    shutil.rmtree(app, ignore_errors=True)
    os.makedirs(app)
    shutil.copy2(os.path.join(install, "quillhaven"), app)
    maven = os.path.join(app, "resources", "maven")
    bundled = os.path.join(install, "resources", "maven")
    entry = os.path.join(bundled, "quillhaven", "resident-maven.jar")
    if not os.path.isfile(entry):
        raise RuntimeError(f"{entry} is missing: the install has no resident entry point")
    if os.path.isfile(os.path.join(bundled, "bin", "mvn")):
        shutil.copytree(bundled, maven, symlinks=True)
        conf = os.path.join(maven, "conf")
        if os.path.islink(conf):
            target = os.path.realpath(conf)
            os.unlink(conf)
            shutil.copytree(target, conf)
    else:
        dist = os.path.join(offline, "dist", "maven")
        os.makedirs(os.path.join(maven, "bin"))
        for name in ("mvn", "m2.conf"):
            shutil.copy2(os.path.join(dist, "bin", name), os.path.join(maven, "bin", name))
        for name in ("boot", "lib"):
            os.symlink(os.path.realpath(os.path.join(dist, name)), os.path.join(maven, name))
        shutil.copytree(os.path.join(dist, "conf"), os.path.join(maven, "conf"), symlinks=True)
        shutil.copytree(os.path.join(bundled, "quillhaven"), os.path.join(maven, "quillhaven"))
    settings = os.path.join(maven, "conf", "settings.xml")
    if os.path.lexists(settings):
        os.unlink(settings)
    shutil.copy2(os.path.join(offline, "settings.xml"), settings)
    return maven


def environment(maven):
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "MAVEN_OPTS", "MAVEN_ARGS"):
        env.pop(name, None)
    env["MAVEN_HOME"] = maven
    return env


class App:
    """The program, started headless from the app folder."""

    def __init__(self, app, env):
        self.log_path = os.path.join(app, "stderr.log")
        self.log = open(self.log_path, "wb")
        self.started = time.perf_counter()
        self.proc = subprocess.Popen([os.path.join(app, "quillhaven")], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=self.log, env=env)
        self.port = None
        while self.port is None:
            text = self.text()
            marker = "请在浏览器中打开 http://localhost:"
            if marker in text:
                self.port = int(text.split(marker, 1)[1].split()[0])
            elif self.proc.poll() is not None:
                raise RuntimeError(f"the program ended at start:\n{text}")
            else:
                time.sleep(0.02)

    def text(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def wait_ready(self, limit=600):
        """Seconds from the program's start until its resident Maven is ready."""
        end = time.perf_counter() + limit
        while READY not in self.text():
            if time.perf_counter() > end or self.proc.poll() is not None:
                raise RuntimeError(f"the resident Maven did not get ready:\n{self.text()}")
            time.sleep(0.02)
        return time.perf_counter() - self.started

    def jvm(self):
        # The JVM is the child of the thread that started it: look under every thread.
        pids = []
        for task in glob.glob(f"/proc/{self.proc.pid}/task/*/children"):
            try:
                with open(task, encoding="ascii") as f:
                    pids += [int(p) for p in f.read().split()]
            except OSError:
                pass
        for pid in pids:
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    if b"resident.conf" in f.read():
                        return pid
            except OSError:
                pass
        return None

    def build(self, body):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=600)
        t0 = time.perf_counter()
        conn.request("POST", "/api/build", body, {"Content-Type": "application/json"})
        resp = conn.getresponse()
        data = resp.read()
        elapsed = time.perf_counter() - t0
        conn.close()
        if resp.status != 200:
            raise RuntimeError(f"POST /api/build answered {resp.status}: {data[:3000]!r}")
        check_jar(data, "the server's jar")
        if FALLBACK in self.text():
            raise RuntimeError(f"a build fell back to a Maven process:\n{self.text()}")
        return elapsed

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.log.close()


def cold(scaffold, request_file, work, maven, env):
    """Wall seconds of one Maven process on a fresh copy of the project."""
    project = os.path.join(work, PLUGIN)
    shutil.rmtree(project, ignore_errors=True)
    made = subprocess.run([scaffold, request_file, work], capture_output=True, text=True)
    if made.returncode != 0 or made.stdout.strip() != project:
        raise RuntimeError(f"scaffold_project failed: {made.stderr.strip()}")
    t0 = time.perf_counter()
    run = subprocess.run([os.path.join(maven, "bin", "mvn"), "clean", "package", "-DskipTests", "-q"],
                         cwd=project, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT)
    elapsed = time.perf_counter() - t0
    if run.returncode != 0:
        raise RuntimeError(f"the cold Maven run failed:\n{run.stdout.decode('utf-8', 'replace')}")
    jars = glob.glob(os.path.join(project, "target", "*.jar"))
    if len(jars) != 1:
        raise RuntimeError(f"the cold Maven run left {jars}")
    with open(jars[0], "rb") as f:
        check_jar(f.read(), "the cold run's jar")
    return elapsed


def spread(values):
    return f"{min(values):.2f}–{max(values):.2f}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--install", required=True, help="the installed program (cmake --install)")
    ap.add_argument("--offline", required=True, help="the offline Maven fixture's folder")
    ap.add_argument("--scaffold", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--rounds", type=int, default=10)
    ap.add_argument("--at-once-rounds", type=int, default=3)
    ap.add_argument("--results", required=True)
    ap.add_argument("--first-target", type=float, default=0.6)
    ap.add_argument("--later-target", type=float, default=0.3)
    args = ap.parse_args()

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    app_dir = os.path.join(args.work, "app")
    maven = lay_out_app(args.install, args.offline, app_dir)
    env = environment(maven)
    body = request_body()
    request_file = os.path.join(args.work, "request.json")
    with open(request_file, "wb") as f:
        f.write(body)
    cold_work = os.path.join(args.work, "cold")
    os.makedirs(cold_work)

    # Unmeasured: the page cache, and the local repository's files.
    cold(args.scaffold, request_file, cold_work, maven, env)

    print(f"  first build after start-up ({args.rounds} rounds: cold run, start, ready, build)")
    first, first_cold, ready = [], [], []
    for i in range(args.rounds):
        first_cold.append(cold(args.scaffold, request_file, cold_work, maven, env))
        app = App(app_dir, env)
        try:
            ready.append(app.wait_ready())
            first.append(app.build(body))
        finally:
            app.stop()
        print(f"    round {i + 1}: cold {first_cold[-1]:.2f} s; ready after {ready[-1]:.2f} s, "
              f"first build {first[-1]:.2f} s")

    at_once = []
    for i in range(args.at_once_rounds):
        app = App(app_dir, env)
        try:
            at_once.append(app.build(body))
        finally:
            app.stop()
        print(f"    clicked at once {i + 1}: {at_once[-1]:.2f} s")

    print(f"  later builds ({args.rounds} rounds, alternating with cold runs)")
    later, later_cold = [], []
    app = App(app_dir, env)
    try:
        app.wait_ready()
        jvm = app.jvm()
        rss_ready = benchlib.status_kb(jvm, "VmRSS") if jvm else None
        app.build(body)  # the first, measured above
        for i in range(args.rounds):
            order = ("warm", "cold") if i % 2 == 0 else ("cold", "warm")
            for which in order:
                if which == "warm":
                    later.append(app.build(body))
                else:
                    later_cold.append(cold(args.scaffold, request_file, cold_work, maven, env))
            print(f"    round {i + 1}: warm {later[-1]:.2f} s, cold {later_cold[-1]:.2f} s")
        jvm = app.jvm()
        if jvm is None:
            raise RuntimeError("the resident JVM is not among the program's children")
        rss = benchlib.status_kb(jvm, "VmRSS")
        peak = benchlib.status_kb(jvm, "VmHWM")
        with open(f"/proc/{jvm}/cmdline", "rb") as f:
            options = [a.decode() for a in f.read().split(b"\0") if a.startswith(b"-X")]
    finally:
        app.stop()
    shutil.rmtree(args.work, ignore_errors=True)

    def row(name, warm, reference, target):
        ratios = [w / c for w, c in zip(warm, reference)]
        ratio = benchlib.median(ratios)
        print(f"  {name}: warm median {benchlib.median(warm):.2f} s ({spread(warm)}), cold median "
              f"{benchlib.median(reference):.2f} s ({spread(reference)}); per-round ratios "
              f"{', '.join(f'{r:.2f}' for r in ratios)}")
        benchlib.add_result(
            args.results, f"Warm build, {name} ({len(warm)} rounds, median)",
            f"{benchlib.median(warm):.2f} s ({spread(warm)})",
            f"mvn {benchlib.median(reference):.2f} s ({spread(reference)})", f"{ratio:.3f}",
            f"<= {target:g}", benchlib.verdict(ratio <= target))

    row("2nd and later", later, later_cold, args.later_target)
    row("first after start-up", first, first_cold, args.first_target)
    benchlib.add_result(
        args.results, "  start until the resident Maven is ready (its background start)",
        f"{benchlib.median(ready):.2f} s ({spread(ready)})", "", "", "", "(not a target)")
    if at_once:
        benchlib.add_result(
            args.results, f"  first build sent as the server answers ({len(at_once)} rounds)",
            f"{benchlib.median(at_once):.2f} s ({spread(at_once)})",
            f"mvn {benchlib.median(first_cold):.2f} s",
            f"{benchlib.median(at_once) / benchlib.median(first_cold):.3f}", "", "(not a target)")
    if rss is not None:
        benchlib.add_result(
            args.results, f"Resident Maven JVM memory (VmRSS after {len(later) + 1} builds)",
            benchlib.fmt_mb(rss), f"peak {benchlib.fmt_mb(peak)}, when ready {benchlib.fmt_mb(rss_ready)}",
            "", "", "(not a target)")
        print(f"  the resident JVM's options: {' '.join(options)}")


if __name__ == "__main__":
    try:
        main()
    except (RuntimeError, OSError, http.client.HTTPException) as e:
        print(f"warm build benchmark could not run: {e}", file=sys.stderr)
        sys.exit(1)
