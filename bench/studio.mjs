// The studio front end in Chromium on this machine: first paint of the
// studio, its load event, the time until the code editor is there with the
// project (the page marked ready), the time until the block editor is usable
// after its view is opened, and the bundle sizes. The first three are given
// against the studio of a reference revision (default: main) served by the
// same program in the same run, each in a fresh browser context (nothing
// cached). A benchmark, not a test: it prints numbers and checks no target.
//
//   node bench/studio.mjs [--runs N] [--ref REV]
//
// Needs the installed program (QH_INSTALL_DIR, default build/install) and
// Debian's chromium, as the browser tests do.

import { execFileSync } from 'node:child_process';
import { mkdtemp, readFile, rm, stat, symlink } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import {
  installDir, launchBrowser, missingPrerequisite, openStudio, repoRoot, startApp,
} from '../tests/e2e/harness.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && args[i + 1] ? args[i + 1] : fallback;
};
const runs = Number(option('--runs', '9'));
const ref = option('--ref', 'main');

const missing = missingPrerequisite();
if (missing) {
  console.error(`bench/studio: ${missing}`);
  process.exit(1);
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// The studio of another revision, bundled with this tree's npm packages.
async function referenceResources(rev) {
  const dir = await mkdtemp(path.join(os.tmpdir(), 'qh-bench-ref-'));
  const tar = execFileSync('git', ['-C', repoRoot, 'archive', rev, 'web'], { maxBuffer: 64 << 20 });
  execFileSync('tar', ['-x', '-C', dir], { input: tar });
  await symlink(path.join(repoRoot, 'node_modules'), path.join(dir, 'node_modules'));
  execFileSync('node', [path.join(dir, 'web', 'build.mjs'), path.join(dir, 'resources')], { stdio: 'ignore' });
  execFileSync('cp', [path.join(installDir(), 'resources', 'favicon.ico'), path.join(dir, 'resources')]);
  return dir;
}

// Records when the page is marked ready (the studio's start done: the code
// editor shows the project), for revisions that record nothing themselves.
const WATCH_READY = `new MutationObserver((changes, observer) => {
  if (document.body && document.body.classList.contains('is-ready')) {
    window.__benchReady = performance.now();
    observer.disconnect();
  }
}).observe(document, { subtree: true, attributes: true, attributeFilter: ['class'] });`;

// First paint, the load event and "editor ready" of a fresh page, in ms from
// the start of the navigation.
async function paint(browser, url) {
  const page = await openStudio(browser, url, { beforeLoad: (p) => p.addInitScript(WATCH_READY) });
  await page.waitForFunction(() => performance.getEntriesByType('navigation')[0]?.loadEventEnd > 0);
  const times = await page.evaluate(() => {
    const fcp = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
    return {
      paint: fcp ? fcp.startTime : NaN,
      load: performance.getEntriesByType('navigation')[0].loadEventEnd,
      ready: window.__benchReady ?? NaN,
    };
  });
  return { page, ...times };
}

// The sizes of app.js, app.css and the chunks app.js loads (an install may
// hold older chunks beside them).
async function sizes(resources) {
  const out = {};
  const size = async (f) => (await stat(path.join(resources, f))).size;
  out['app.js'] = await size('app.js');
  out['app.css'] = await size('app.css');
  const seen = new Set();
  // imports name chunks from app.js as "./chunks/x.js", and from a chunk as "./x.js"
  const walk = async (file) => {
    const text = await readFile(path.join(resources, file), 'utf8');
    for (const [, spec] of text.matchAll(/(?:from\s*|import\s*\(\s*)["']\.\/((?:chunks\/)?[\w-]+\.js)["']/g)) {
      const name = path.posix.join(path.posix.dirname(file), spec);
      if (seen.has(name)) continue;
      seen.add(name);
      out[name] = await size(name);
      await walk(name);
    }
  };
  await walk('app.js');
  return out;
}

const browser = await launchBrowser();
let refDir = null;
const apps = [];
try {
  refDir = await referenceResources(ref);
  const ours = await startApp();
  apps.push(ours);
  const theirs = await startApp({
    prepare: async (dir) => {
      await rm(path.join(dir, 'resources'), { recursive: true, force: true });
      execFileSync('cp', ['-r', path.join(refDir, 'resources'), path.join(dir, 'resources')]);
    },
  });
  apps.push(theirs);
  // the block editor is timed in a program of its own, so that the project
  // the other two open stays one of code
  const blocksApp = await startApp();
  apps.push(blocksApp);

  // Each store gets its project (made by the first save of a first visit),
  // which every later visit opens, as a returning user's studio does.
  for (const app of [ours, theirs]) {
    const page = await openStudio(browser, app.url);
    await page.waitForFunction(() => window.__quillhaven.saveStatus() === 'saved');
    await page.context().close();
  }

  const measures = ['paint', 'load', 'ready'];
  const times = { ours: { paint: [], load: [], ready: [] }, ref: { paint: [], load: [], ready: [] } };
  const usable = [];
  for (let i = 0; i < runs; i++) {
    // alternate, and which goes first, so that both see the same machine
    for (const side of i % 2 ? ['ours', 'ref'] : ['ref', 'ours']) {
      const r = await paint(browser, side === 'ours' ? ours.url : theirs.url);
      for (const m of measures) times[side][m].push(r[m]);
      await r.page.context().close();
    }

    // a new project each time, whose blocks are opened the first time
    const b = await openStudio(browser, blocksApp.url);
    const started = await b.evaluate(() => performance.now());
    await b.click('#view-blocks');
    await b.waitForFunction(() => window.__quillhaven.blocks() !== null);
    // usable: the toolbox drawn and the canvas able to take a block
    await b.waitForSelector('.blocklyToolboxCategory');
    usable.push((await b.evaluate(() => performance.now())) - started);
    // the next visit starts with a new project again
    await b.waitForFunction(() => window.__quillhaven.saveStatus() === 'saved');
    await b.evaluate(async () => {
      const list = await (await fetch('/api/projects', { cache: 'no-store' })).json();
      for (const p of list.projects) await fetch(`/api/projects/${p.id}`, { method: 'DELETE' });
    });
    await b.context().close();
  }

  const row = (name, value, refValue, target) => [name, value, refValue, target];
  const compared = (name, m, target) => {
    const o = median(times.ours[m]);
    const r = median(times.ref[m]);
    return row(`${name} (ms, median)`, o.toFixed(0), r.toFixed(0), `${target} (ratio ${(o / r).toFixed(2)})`);
  };
  const rows = [
    compared('first paint', 'paint', '≤ 250'),
    compared('load event', 'load', '-'),
    compared('editor ready', 'ready', '≤ 600'),
    row('blocks usable after opening the view (ms, median)', median(usable).toFixed(0), '-', '≤ 1000'),
  ];
  console.log(`studio in Chromium, ${runs} runs each, ${os.cpus().length} cores; reference: ${ref}`);
  console.log('measure | ours | reference | target\n');
  for (const r of rows) console.log(r.join(' | '));
  console.log('\nbundle sizes (bytes): ours | reference');
  const a = await sizes(path.join(installDir(), 'resources'));
  const b = await sizes(path.join(refDir, 'resources'));
  for (const f of new Set([...Object.keys(a), ...Object.keys(b)])) console.log(`${f} | ${a[f] ?? '-'} | ${b[f] ?? '-'}`);
} finally {
  for (const app of apps) await app.stop();
  await browser.close();
  if (refDir) await rm(refDir, { recursive: true, force: true });
}
