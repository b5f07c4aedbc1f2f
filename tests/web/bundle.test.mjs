import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtemp, readdir, readFile, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

// The studio bundle as web/build.mjs writes it: app.js is the small first
// script, which imports the studio's chunk (with the code editor) once the
// page is drawn; Blockly stays out of both and comes in a chunk of its own,
// which only a dynamic import loads.
describe('the studio bundle', () => {
  let out;
  before(async () => {
    out = await mkdtemp(path.join(os.tmpdir(), 'qh-bundle-'));
    execFileSync(process.execPath, [path.join(root, 'web', 'build.mjs'), out], { stdio: 'pipe' });
  });
  after(async () => {
    await rm(out, { recursive: true, force: true });
  });

  // The chunks a file imports: { static: [...], dynamic: [...] } as paths under out.
  const importsOf = async (file) => {
    const text = await readFile(path.join(out, file), 'utf8');
    const at = (spec) => path.posix.join(path.posix.dirname(file), spec);
    return {
      text,
      static: [...text.matchAll(/from"\.\/((?:chunks\/)?[\w-]+\.js)"/g)].map((m) => at(m[1])),
      dynamic: [...text.matchAll(/import\("\.\/((?:chunks\/)?[\w-]+\.js)"\)/g)].map((m) => at(m[1])),
    };
  };

  test('app.js is small and holds no code editor; it loads the studio by import()', async () => {
    const app = await importsOf('app.js');
    assert.ok(app.text.length < 16 * 1024, `app.js has ${app.text.length} bytes`);
    assert.doesNotMatch(app.text, /cm-content/);
    assert.equal(app.dynamic.length, 1, app.dynamic.join(', '));
    const studio = await readFile(path.join(out, app.dynamic[0]), 'utf8');
    assert.match(studio, /cm-content/);
  });

  test('no chunk but one holds Blockly, and the studio reaches it only by import()', async () => {
    const app = await importsOf('app.js');
    assert.doesNotMatch(app.text, /blocklyToolboxCategory/);
    const studio = await importsOf(app.dynamic[0]);
    assert.doesNotMatch(studio.text, /blocklyToolboxCategory/);
    const chunks = await readdir(path.join(out, 'chunks'));
    const withBlockly = [];
    for (const c of chunks) {
      if ((await readFile(path.join(out, 'chunks', c), 'utf8')).includes('blocklyToolboxCategory')) withBlockly.push(`chunks/${c}`);
    }
    assert.equal(withBlockly.length, 1, chunks.join(', '));
    assert.deepEqual(studio.dynamic, withBlockly);
    assert.ok(!studio.static.includes(withBlockly[0]) && !app.static.includes(withBlockly[0]));
  });

  test('index.html loads app.js as a module and preloads exactly the chunks app.js imports at once', async () => {
    const html = await readFile(path.join(out, 'index.html'), 'utf8');
    const app = await importsOf('app.js');
    assert.match(html, /<script type="module" src="app\.js"><\/script>/);
    const preloaded = [...html.matchAll(/<link rel="modulepreload" href="([^"]+)">/g)].map((m) => m[1]).sort();
    assert.deepEqual(preloaded, [...new Set(app.static)].sort());
  });

  test("Blockly's images are there, its sounds are not", async () => {
    const media = await readdir(path.join(out, 'blockly-media'));
    assert.ok(media.includes('sprites.svg'), media.join(', '));
    assert.ok(!media.some((f) => f.endsWith('.mp3')));
    const licences = await readFile(path.join(out, 'THIRD_PARTY_LICENSES.txt'), 'utf8');
    assert.match(licences, /^blockly 13\.3\.0$/m);
  });
});
