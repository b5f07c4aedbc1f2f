// Bundles the studio into OUTDIR: index.html, app.js (an ES module: the
// small first script, boot.js), the chunks it loads (chunks/: the studio
// itself, main.js with the code editor, loaded once the page is drawn; the
// block editor, loaded when its view is first opened), app.css, Blockly's images
// (blockly-media/) and the licences of the bundled packages. Everything is
// local; the page loads nothing from the network.
//
//   node web/build.mjs [OUTDIR]      (default: dist/resources)

import { build } from 'esbuild';
import { mkdir, readFile, writeFile, copyFile, readdir, rm } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const webDir = path.dirname(fileURLToPath(import.meta.url));
const rootDir = path.dirname(webDir);
const out = path.resolve(process.argv[2] || path.join(rootDir, 'dist', 'resources'));
await mkdir(out, { recursive: true });

// WebKitGTK of Debian 12 and current Chromium; nothing newer is assumed.
const target = ['es2020', 'chrome90', 'safari15'];

await rm(path.join(out, 'chunks'), { recursive: true, force: true });
const js = await build({
  entryPoints: { app: path.join(webDir, 'src', 'boot.js') },
  outdir: out,
  chunkNames: 'chunks/[name]-[hash]',
  bundle: true,
  format: 'esm',
  splitting: true,
  minify: true,
  target,
  legalComments: 'none',
  metafile: true,
  logLevel: 'warning',
});
await build({
  entryPoints: [path.join(webDir, 'styles.css')],
  outfile: path.join(out, 'app.css'),
  bundle: true,
  minify: true,
  target,
  logLevel: 'warning',
});
// The chunks app.js imports at once are named in index.html too, so that the
// browser fetches them beside app.js rather than after it. The studio's own
// chunk is not: a preloaded module is read as soon as it arrives, which
// would hold up the first paint that app.js waits for before importing it.
const appOutput = Object.entries(js.metafile.outputs).find(([, o]) => o.entryPoint
  && path.resolve(o.entryPoint) === path.join(webDir, 'src', 'boot.js'))[1];
const preloads = appOutput.imports
  .filter((i) => i.kind === 'import-statement')
  .map((i) => `  <link rel="modulepreload" href="${path.relative(out, path.resolve(i.path)).replace(/\\/g, '/')}">\n`)
  .join('');
const html = await readFile(path.join(webDir, 'index.html'), 'utf8');
await writeFile(path.join(out, 'index.html'), html.replace('  <script type="module" src="app.js"></script>\n',
  (tag) => `${preloads}${tag}`));

// The images Blockly draws its trash can, zoom buttons and icons with; its
// sounds are switched off, so they are left out.
const mediaFrom = path.join(rootDir, 'node_modules', 'blockly', 'media');
const mediaTo = path.join(out, 'blockly-media');
await mkdir(mediaTo, { recursive: true });
for (const f of await readdir(mediaFrom)) {
  if (/\.(svg|png|gif|cur)$/.test(f)) await copyFile(path.join(mediaFrom, f), path.join(mediaTo, f));
}

// The licences of the npm packages that went into app.js.
const packages = new Set();
for (const input of Object.keys(js.metafile.inputs)) {
  const m = /node_modules\/((?:@[^/]+\/)?[^/]+)\//.exec(input.replace(/\\/g, '/'));
  if (m) packages.add(m[1]);
}
const notices = [];
for (const name of [...packages].sort()) {
  const dir = path.join(rootDir, 'node_modules', name);
  const meta = JSON.parse(await readFile(path.join(dir, 'package.json'), 'utf8'));
  const licenceFile = (await readdir(dir)).find((f) => /^licen[cs]e/i.test(f));
  const text = licenceFile ? await readFile(path.join(dir, licenceFile), 'utf8') : `${meta.license}\n`;
  notices.push(`${name} ${meta.version}\n${'-'.repeat(name.length + meta.version.length + 1)}\n${text.trim()}\n`);
}
await writeFile(path.join(out, 'THIRD_PARTY_LICENSES.txt'),
  `The studio page (app.js and its chunks) bundles these packages:\n\n${notices.join('\n')}`);

console.log(`studio built into ${out}`);
