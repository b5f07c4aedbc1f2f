// The form checks that run on every change (validateProject), on texts made
// to be slow: how their time grows when the text grows tenfold, for this
// tree's checks and for those of a reference revision (default: main),
// measured in the same run. A check that is linear in the text takes about
// 10 times as long for 10 times the text; one that is quadratic, about 100.
// A benchmark, not a test: it prints numbers and checks no target.
//
//   node bench/validate.mjs [--ref REV] [--size N]
//
// --size: the length in characters of the 1× texts (default 4000).

import { execFileSync } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && args[i + 1] ? args[i + 1] : fallback;
};
const ref = option('--ref', 'main');
const size = Number(option('--size', '4000'));

// The studio's sources of another revision, for their validate.js.
async function referenceModule(rev) {
  const dir = await mkdtemp(path.join(os.tmpdir(), 'qh-bench-validate-'));
  const tar = execFileSync('git', ['-C', repoRoot, 'archive', rev, 'web/src'], { maxBuffer: 64 << 20 });
  execFileSync('tar', ['-x', '-C', dir], { input: tar });
  return { dir, module: await import(pathToFileURL(path.join(dir, 'web', 'src', 'validate.js')).href) };
}

// The fastest of a few rounds (up to 5, fewer when a call takes long), each
// repeating the call until 50 ms have passed: milliseconds per call.
function timeOf(f) {
  let best = Infinity;
  const started = Date.now();
  for (let round = 0; round < 5 && (round < 2 || Date.now() - started < 2000); round++) {
    let n = 0;
    const start = process.hrtime.bigint();
    let elapsed = 0;
    do {
      f();
      n++;
      elapsed = Number(process.hrtime.bigint() - start) / 1e6;
    } while (elapsed < 50);
    best = Math.min(best, elapsed / n);
  }
  return best;
}

const ours = await import(pathToFileURL(path.join(repoRoot, 'web', 'src', 'validate.js')).href);
const { newProject } = await import(pathToFileURL(path.join(repoRoot, 'web', 'src', 'project.js')).href);
const base = newProject('hello');

// Each case: a name and the project for a text of about n characters.
const repeat = (unit, n) => unit.repeat(Math.max(1, Math.round(n / unit.length)));
const cases = [
  ['"/* " repeated in the class', (n) => ({ javaCode: repeat('/* ', n) })],
  ['"\\"" repeated in the class (an unclosed string)', (n) => ({ javaCode: `"${repeat('\\"', n)}` })],
  ['empty lines before the class', (n) => ({ javaCode: `${repeat('\n', n)}class X {}` })],
  ['plugin.yml "main:x", blanks, "y"', (n) => ({ pluginYml: `main:x${' '.repeat(n)}y` })],
  ['an ordinary class, repeated', (n) => ({ javaCode: repeat(`${base.javaCode}\n`, n) })],
];

const { dir, module: theirs } = await referenceModule(ref);
try {
  console.log(`validateProject, 1× = ${size} characters, 10× = ${10 * size}; reference: ${ref}`);
  console.log('(ratio 10×/1×: about 10 when linear, about 100 when quadratic)\n');
  console.log('case | ours 1× (ms) | ours 10× (ms) | ours ratio | ref 1× (ms) | ref 10× (ms) | ref ratio | ref/ours at 10×');
  for (const [name, make] of cases) {
    const small = { ...base, ...make(size) };
    const large = { ...base, ...make(10 * size) };
    // the same answers, or the comparison means nothing
    const same = JSON.stringify(ours.validateProject(small)) === JSON.stringify(theirs.validateProject(small));
    const o1 = timeOf(() => ours.validateProject(small));
    const o10 = timeOf(() => ours.validateProject(large));
    const r1 = timeOf(() => theirs.validateProject(small));
    const r10 = timeOf(() => theirs.validateProject(large));
    console.log([
      `${name}${same ? '' : ' (ANSWERS DIFFER)'}`, o1.toFixed(3), o10.toFixed(3), (o10 / o1).toFixed(1),
      r1.toFixed(3), r10.toFixed(3), (r10 / r1).toFixed(1), (r10 / o10).toFixed(r10 / o10 < 10 ? 2 : 0),
    ].join(' | '));
  }
} finally {
  await rm(dir, { recursive: true, force: true });
}
