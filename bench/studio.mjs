// The studio front end in Chromium on this machine: first paint of the
// studio, the time until the block editor is usable after its view is
// opened, and the bundle sizes. First paint is given against the studio of a
// reference revision (default: main) served by the same program in the same
// run. A benchmark, not a test: it prints numbers and checks no target.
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

// First paint and "ready" (the studio's scripts done) of a fresh page, in ms.
async function paint(browser, url) {
  const page = await openStudio(browser, url);
  const times = await page.evaluate(() => {
    const fcp = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
    return { paint: fcp ? fcp.startTime : NaN };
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
  const walk = async (file) => {
    const text = await readFile(path.join(resources, file), 'utf8');
    for (const [name] of text.matchAll(/chunks\/[\w-]+\.js/g)) {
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

  const paints = { ours: [], ref: [] };
  const usable = [];
  for (let i = 0; i < runs; i++) {
    // alternate, so that both see the same machine
    const r = await paint(browser, theirs.url);
    paints.ref.push(r.paint);
    await r.page.context().close();
    const o = await paint(browser, ours.url);
    paints.ours.push(o.paint);
    const started = await o.page.evaluate(() => performance.now());
    await o.page.click('#view-blocks');
    await o.page.waitForFunction(() => window.__quillhaven.blocks() !== null);
    // usable: the toolbox drawn and the canvas able to take a block
    await o.page.waitForSelector('.blocklyToolboxCategory');
    usable.push((await o.page.evaluate(() => performance.now())) - started);
    await o.page.context().close();
  }

  const row = (name, value, refValue, target) => [name, value, refValue, target];
  const rows = [
    row('first paint (ms, median)', median(paints.ours).toFixed(0), median(paints.ref).toFixed(0),
      `≤ 1.10 × reference (ratio ${(median(paints.ours) / median(paints.ref)).toFixed(2)})`),
    row('blocks usable after opening the view (ms, median)', median(usable).toFixed(0), '-', '≤ 1000'),
  ];
  console.log(`studio in Chromium, ${runs} runs each, ${os.cpus().length} cores; reference: ${ref}\n`);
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
