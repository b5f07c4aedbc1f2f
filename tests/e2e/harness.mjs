// Runs the installed quillhaven executable in its no-window mode and drives
// the studio in Debian's chromium through playwright-core.
//
//   QH_INSTALL_DIR    the folder made by `cmake --install <build> --prefix DIR`
//                     (default: <repo>/build/install)
//   QH_MAVEN_FIXTURE  the folder made by tests/fixtures/maven/setup-offline-maven.sh
//                     (default: <repo>/test-artifacts/maven-offline, set up on first use)
//   QH_JDK21_FIXTURE  the folder made by tests/fixtures/jdk21/setup-jdk21.sh
//                     (default: <repo>/test-artifacts/jdk21, set up on first use)
//   QH_CHROMIUM       the browser (default: /usr/bin/chromium)

import { spawn, execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { copyFile, cp, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';
import { chromium } from 'playwright-core';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const screenshotDir = path.join(repoRoot, 'test-artifacts', 'screenshots');
const chromiumPath = process.env.QH_CHROMIUM || '/usr/bin/chromium';

export const READY_LINE = /无法创建应用窗口，请在浏览器中打开 (http:\/\/localhost:\d+)/;

// Why the tests of a file cannot run here, or null when they can. The full
// test run sets QH_REQUIRE_BROWSER_TESTS=1: there a missing prerequisite is
// a failure, not a reason to skip.
export function browserTestsMissing() {
  const missing = missingPrerequisite();
  if (missing && process.env.QH_REQUIRE_BROWSER_TESTS === '1') throw new Error(`the browser tests cannot run: ${missing}`);
  if (missing) console.log(`# skipping the browser tests: ${missing}`);
  return missing;
}

// The offline Maven for tests that build (see mavenFixture); where the
// browser tests are required, a missing one is a failure.
export async function offlineMaven() {
  const fixture = await mavenFixture();
  if (fixture.skip && process.env.QH_REQUIRE_BROWSER_TESTS === '1') throw new Error(`no offline Maven: ${fixture.skip}`);
  return fixture;
}

// What the studio in a page holds, through its hooks for tests.
export const project = (page) => page.evaluate(() => window.__quillhaven.project());
export const editorText = (page, id) => page.evaluate((f) => window.__quillhaven.editorText(f), id);
// Waits until the test server's console shows a line matching re: the lines
// come on their own stream, a moment after the state the page shows.
export const consoleHas = (page, re, timeout = 30000) => page.waitForFunction(
  ([source, flags]) => new RegExp(source, flags).test(document.querySelector('#console-log').textContent),
  [re.source, re.flags], { timeout },
);

// Why the browser tests cannot run here, or null when they can.
export function missingPrerequisite() {
  const dir = installDir();
  if (!existsSync(path.join(dir, 'quillhaven'))) {
    return `no installed quillhaven in ${dir}: run \`cmake --install <build> --prefix DIR\` and set QH_INSTALL_DIR=DIR`;
  }
  if (!existsSync(path.join(dir, 'resources', 'index.html'))) return `${dir}/resources holds no studio (index.html)`;
  if (!existsSync(chromiumPath)) return `no browser at ${chromiumPath} (apt-get install chromium)`;
  return null;
}

export function installDir() {
  return path.resolve(process.env.QH_INSTALL_DIR || path.join(repoRoot, 'build', 'install'));
}

let fixturePromise = null;

// The offline Maven's bin folder, set up once per run; or { skip } saying why there is none.
export function mavenFixture() {
  fixturePromise ??= (async () => {
    const dir = path.resolve(process.env.QH_MAVEN_FIXTURE || path.join(repoRoot, 'test-artifacts', 'maven-offline'));
    const mvn = path.join(dir, 'bin', 'mvn');
    const script = path.join(repoRoot, 'tests', 'fixtures', 'maven', 'setup-offline-maven.sh');
    if (!existsSync(mvn) || !process.env.QH_MAVEN_FIXTURE) {
      // the script is a no-op when the folder is already complete
      if (!existsSync(script)) return { skip: `no offline Maven in ${dir} and no ${script} to make one` };
      try {
        execFileSync('bash', [script, dir], { stdio: ['ignore', 'ignore', 'pipe'], timeout: 600000 });
      } catch (e) {
        return { skip: `setting up the offline Maven failed: ${String(e.stderr || e.message).trim()}` };
      }
    }
    if (!existsSync(mvn)) return { skip: `no ${mvn}` };
    return { bin: path.dirname(mvn) };
  })();
  return fixturePromise;
}

let jdk21Promise = null;

// The JDK 21 of the tests as { home } (a JAVA_HOME), set up once per run; or
// { skip } saying why there is none. Where the browser tests are required, a
// missing one is a failure.
export function jdk21Fixture() {
  jdk21Promise ??= (async () => {
    const dir = path.resolve(process.env.QH_JDK21_FIXTURE || path.join(repoRoot, 'test-artifacts', 'jdk21'));
    const script = path.join(repoRoot, 'tests', 'fixtures', 'jdk21', 'setup-jdk21.sh');
    let result;
    try {
      // the script is a no-op when the folder is already complete
      execFileSync('bash', [script, dir], { stdio: ['ignore', 'ignore', 'pipe'], timeout: 900000 });
      result = { home: path.join(dir, 'jdk') };
    } catch (e) {
      result = { skip: `setting up the JDK 21 failed: ${String(e.stderr || e.message).trim()}` };
    }
    if (result.skip && process.env.QH_REQUIRE_BROWSER_TESTS === '1') throw new Error(result.skip);
    return result;
  })();
  return jdk21Promise;
}

// Debian's JDK 17, or null when it is not installed.
export function jdk17Home() {
  const home = '/usr/lib/jvm/java-17-openjdk-amd64';
  return existsSync(path.join(home, 'bin', 'javac')) ? home : null;
}

// Starts a private copy of the installed program (so that its builds and
// projects folders are its own) and waits for the line that names its address.
// options.mavenBin: the offline Maven's bin folder (mavenFixture): put first
// on PATH, and, when the copy carries its own Maven in resources/maven (the
// one the program then runs), that Maven gets the offline settings.xml beside
// the folder; options.env: variables to set for the program (JAVA_HOME to
// choose the JDK its Maven runs on); options.prepare(dir): runs on the copy
// before the start; options.unprivileged: run as the user nobody when the
// tests run as root, so that file modes bind the program (root writes into a
// read-only folder all the same).
// The result's restart() ends the program and starts it again on the same
// copy (its url changes: a new port); stop() ends it and removes the copy.
// options.withoutJava: the program runs where no Java and no Maven of the
// system can be reached (its own mount namespace, with empty folders over
// /usr/lib/jvm and /usr/share/maven; needs root), as on a machine that never
// had them; options.hidden: other folders it cannot see, the same way.
export async function startApp({
  mavenBin = null, env: extraEnv = {}, prepare = null, unprivileged = false, withoutJava = false, hidden = [],
} = {}) {
  const covered = [...(withoutJava ? ['/usr/lib/jvm', '/usr/share/maven'] : []), ...hidden];
  const root = await mkdtemp(path.join(os.tmpdir(), 'qh-e2e-app-'));
  const dir = path.join(root, 'app');
  await cp(installDir(), dir, { recursive: true, filter: (src) => !['builds', 'projects'].includes(path.basename(src)) || path.dirname(src) !== installDir() });
  const bundledConf = path.join(dir, 'resources', 'maven', 'conf');
  if (mavenBin && existsSync(bundledConf)) {
    await copyFile(path.join(path.dirname(mavenBin), 'settings.xml'), path.join(bundledConf, 'settings.xml'));
  }
  if (prepare) await prepare(dir);
  const asNobody = unprivileged && process.getuid && process.getuid() === 0;
  if (asNobody) execFileSync('chown', ['-R', '65534:65534', root]);

  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  if (mavenBin) env.PATH = `${mavenBin}${path.delimiter}${env.PATH || ''}`;
  Object.assign(env, extraEnv);

  let run = null;
  async function launch() {
    const exe = path.join(dir, 'quillhaven');
    // Each folder is covered by an empty one of its own (the folder is an
    // argument of the shell, never part of its script).
    const mounts = covered.map((_, i) => `mount -t tmpfs tmpfs "$${i + 1}"`).join(' && ');
    const [program, args] = covered.length
      ? ['unshare', ['--mount', '--propagation', 'private', 'sh', '-c', `${mounts} && exec "$0"`, exe, ...covered]]
      : [exe, []];
    const child = spawn(program, args, {
      cwd: root, env, stdio: ['ignore', 'ignore', 'pipe'], ...(asNobody ? { uid: 65534, gid: 65534 } : {}),
    });
    const current = { child, log: '', exited: null };
    current.exitPromise = new Promise((resolve) => child.on('exit', (code, signal) => {
      current.exited = { code, signal };
      resolve(current.exited);
    }));
    current.url = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`quillhaven did not name its address within 20 s; its log:\n${current.log}`)), 20000);
      child.stderr.setEncoding('utf8');
      child.stderr.on('data', (chunk) => {
        current.log += chunk;
        const m = READY_LINE.exec(current.log);
        if (m) {
          clearTimeout(timer);
          resolve(m[1]);
        }
      });
      current.exitPromise.then((e) => {
        clearTimeout(timer);
        reject(new Error(`quillhaven ended (${e.code ?? e.signal}) before serving; its log:\n${current.log}`));
      });
    });
    run = current;
  }

  async function end() {
    if (run && !run.exited) {
      run.child.kill('SIGTERM');
      const timeout = new Promise((resolve) => setTimeout(resolve, 5000, 'timeout'));
      if ((await Promise.race([run.exitPromise, timeout])) === 'timeout') {
        run.child.kill('SIGKILL');
        await run.exitPromise;
      }
    }
  }

  await launch();
  const app = {
    url: run.url,
    dir,
    log: () => run.log,
    async restart() {
      await end();
      await launch();
      app.url = run.url;
      return app.url;
    },
    async stop() {
      await end();
      await rm(root, { recursive: true, force: true });
    },
  };
  return app;
}

// Debian's chromium, headless, with a profile of its own that goes away with it.
export async function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: [
      '--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
}

// A fresh browser context (empty storage) with a page on the studio, the
// way a user sees it in the 1280×800 window. Records every request to the
// build service in page.buildRequests.
// startView: where new projects start ('blocks' or 'code') until the page
// is told otherwise; tests of the files start with code.
// beforeLoad(page): runs before the studio is loaded (init scripts, routes).
export async function openStudio(browser, url, { lang = 'zh', startView = 'code', beforeLoad = null } = {}) {
  const context = await browser.newContext({
    viewport: { width: 1280, height: 800 },
    locale: lang === 'zh' ? 'zh-CN' : 'en-US',
    acceptDownloads: true,
  });
  await context.addInitScript((view) => {
    try {
      if (!localStorage.getItem('quillhaven.startView')) localStorage.setItem('quillhaven.startView', view);
    } catch {
      // a page without storage starts with blocks
    }
  }, startView);
  const page = await context.newPage();
  page.buildRequests = [];
  page.on('request', (req) => {
    if (new URL(req.url()).pathname === '/api/build') page.buildRequests.push(req);
  });
  page.pageErrors = [];
  page.on('pageerror', (e) => page.pageErrors.push(e));
  if (beforeLoad) await beforeLoad(page);
  await page.goto(url);
  await page.waitForSelector('body.is-ready');
  return page;
}

// Waits until the page has drawn what it opened or showed. Until then the
// page keeps a mark in the browser's storage, and a page that starts
// meanwhile passes that project over as one that broke a page.
export const drawn = (page) => page.waitForFunction(() => !Object.keys(localStorage).some((k) => k.startsWith('quillhaven.opening.')));

// A reload as a person does it: after the page has drawn what it shows.
export async function reloadStudio(page, ready = 'body.is-ready') {
  await drawn(page);
  await page.reload();
  await page.waitForSelector(ready);
}

export async function screenshot(page, name) {
  await mkdir(screenshotDir, { recursive: true });
  await page.screenshot({ path: path.join(screenshotDir, `${name}.png`) });
}

// The entries of a zip file: name -> { method, compressed data }.
export function zipEntries(buf) {
  let eocd = -1;
  for (let i = buf.length - 22; i >= Math.max(0, buf.length - 65557); i--) {
    if (buf.readUInt32LE(i) === 0x06054b50) {
      eocd = i;
      break;
    }
  }
  if (eocd < 0) throw new Error('not a zip file: no end of central directory');
  const count = buf.readUInt16LE(eocd + 10);
  let p = buf.readUInt32LE(eocd + 16);
  const entries = new Map();
  for (let n = 0; n < count; n++) {
    if (buf.readUInt32LE(p) !== 0x02014b50) throw new Error('broken zip central directory');
    const method = buf.readUInt16LE(p + 10);
    const size = buf.readUInt32LE(p + 20);
    const nameLen = buf.readUInt16LE(p + 28);
    const extraLen = buf.readUInt16LE(p + 30);
    const commentLen = buf.readUInt16LE(p + 32);
    const local = buf.readUInt32LE(p + 42);
    const name = buf.toString('utf8', p + 46, p + 46 + nameLen);
    const dataStart = local + 30 + buf.readUInt16LE(local + 26) + buf.readUInt16LE(local + 28);
    entries.set(name, { method, data: buf.subarray(dataStart, dataStart + size) });
    p += 46 + nameLen + extraLen + commentLen;
  }
  return entries;
}

export function zipBytes(entries, name) {
  const e = entries.get(name);
  if (!e) return null;
  return e.method === 8 ? zlib.inflateRawSync(e.data) : e.data;
}

export function zipText(entries, name) {
  return zipBytes(entries, name)?.toString('utf8') ?? null;
}

export async function tempDir(prefix) {
  return mkdtemp(path.join(os.tmpdir(), prefix));
}

// The local stand-in of the download services (tests/fixtures/fake-services),
// started with config; its http and https ports, and stop().
export async function startFakeServices(config) {
  const dir = await tempDir('qh-e2e-services-');
  const file = path.join(dir, 'config.json');
  await writeFile(file, JSON.stringify(config));
  const child = spawn(process.execPath, [path.join(repoRoot, 'tests', 'fixtures', 'fake-services', 'server.mjs'), '--config', file], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const ports = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) resolve(JSON.parse(out.split('\n')[0]));
    });
    child.on('exit', (code) => reject(new Error(`the fake services ended (${code})`)));
  });
  return {
    ...ports,
    base: `http://127.0.0.1:${ports.http}`,
    async stop() {
      child.stdin.end();
      child.kill();
      await rm(dir, { recursive: true, force: true });
    },
  };
}

let archivesPromise = null;

// Real JDK 17 and 21 archives as Adoptium ships them for Linux x64
// (tests/fixtures/jdk-archives/make-archives.sh, made once per machine):
// [{major, version, folder, file, size, sha256}] with file an absolute path.
export function jdkArchives() {
  archivesPromise ??= (async () => {
    const jdk21 = await jdk21Fixture();
    if (jdk21.skip) return { skip: jdk21.skip };
    const out = path.join(repoRoot, 'test-artifacts', 'jdk-archives');
    const script = path.join(repoRoot, 'tests', 'fixtures', 'jdk-archives', 'make-archives.sh');
    try {
      execFileSync('bash', [script, out, path.dirname(jdk21.home)], { stdio: ['ignore', 'ignore', 'pipe'], timeout: 900000 });
    } catch (e) {
      return { skip: `making the JDK archives failed: ${String(e.stderr || e.message).trim()}` };
    }
    const list = JSON.parse(await readFile(path.join(out, 'archives.json'), 'utf8'));
    return { archives: list.map((a) => ({ ...a, file: path.join(out, a.file) })) };
  })();
  return archivesPromise;
}

// The JDKs under /usr/lib/jvm newer than major, as their release files say
// (for a test that needs the program to find none of them).
export async function systemJdksNewerThan(major) {
  const { readdir } = await import('node:fs/promises');
  const out = [];
  for (const name of await readdir('/usr/lib/jvm').catch(() => [])) {
    const home = path.join('/usr/lib/jvm', name);
    const release = await readFile(path.join(home, 'release'), 'utf8').catch(() => '');
    const m = /^JAVA_VERSION="(?:1\.)?(\d+)/m.exec(release);
    if (m && Number(m[1]) > major) out.push(home);
  }
  return out;
}
