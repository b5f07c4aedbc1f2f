import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtemp, readdir, readFile, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

// The studio bundle as web/build.mjs writes it: Blockly stays out of app.js
// and comes in a chunk of its own, which only a dynamic import loads.
describe('the studio bundle', () => {
  let out;
  before(async () => {
    out = await mkdtemp(path.join(os.tmpdir(), 'qh-bundle-'));
    execFileSync(process.execPath, [path.join(root, 'web', 'build.mjs'), out], { stdio: 'pipe' });
  });
  after(async () => {
    await rm(out, { recursive: true, force: true });
  });

  test('app.js holds no Blockly; one chunk does, and app.js reaches it only by import()', async () => {
    const app = await readFile(path.join(out, 'app.js'), 'utf8');
    assert.doesNotMatch(app, /blocklyToolboxCategory/);
    const chunks = await readdir(path.join(out, 'chunks'));
    const withBlockly = [];
    for (const c of chunks) {
      if ((await readFile(path.join(out, 'chunks', c), 'utf8')).includes('blocklyToolboxCategory')) withBlockly.push(c);
    }
    assert.equal(withBlockly.length, 1, chunks.join(', '));
    const [blocks] = withBlockly;
    assert.match(app, new RegExp(`import\\("\\./chunks/${blocks.replace('.', '\\.')}"\\)`));
    assert.doesNotMatch(app, new RegExp(`from"\\./chunks/${blocks.replace('.', '\\.')}"`));
  });

  test('index.html loads app.js as a module and preloads exactly the chunks app.js imports at once', async () => {
    const html = await readFile(path.join(out, 'index.html'), 'utf8');
    const app = await readFile(path.join(out, 'app.js'), 'utf8');
    assert.match(html, /<script type="module" src="app\.js"><\/script>/);
    const preloaded = [...html.matchAll(/<link rel="modulepreload" href="([^"]+)">/g)].map((m) => m[1]).sort();
    const imported = [...app.matchAll(/from"\.\/(chunks\/[\w-]+\.js)"/g)].map((m) => m[1]);
    assert.deepEqual(preloaded, [...new Set(imported)].sort());
  });

  test("Blockly's images are there, its sounds are not", async () => {
    const media = await readdir(path.join(out, 'blockly-media'));
    assert.ok(media.includes('sprites.svg'), media.join(', '));
    assert.ok(!media.some((f) => f.endsWith('.mp3')));
    const licences = await readFile(path.join(out, 'THIRD_PARTY_LICENSES.txt'), 'utf8');
    assert.match(licences, /^blockly 13\.3\.0$/m);
  });
});
