// Writes web/src/blocks/pinyin-table.js: the readings of every Chinese
// character the toolbox search matches typed pinyin against (the blocks'
// texts, their choices and keywords). The readings come from the
// character dictionary of the go-pinyin sources Debian packages:
//
//   apt-get download golang-github-mozillazg-go-pinyin-dev && dpkg-deb -x golang-github-*.deb x
//   node tools/pinyin-table.mjs x/usr/share/gocode/src/github.com/mozillazg/go-pinyin/pinyin_dict.go
//
// Run it after adding block texts with new characters (the test
// tests/web/blocks-toolbox.test.mjs says which are missing).
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { pinyinSourceTexts } from '../web/src/blocks/toolbox.js';

const dictFile = process.argv[2];
if (!dictFile) {
  console.error('usage: node tools/pinyin-table.mjs path/to/pinyin_dict.go');
  process.exit(2);
}
const dict = new Map();
for (const m of readFileSync(dictFile, 'utf8').matchAll(/0x([0-9A-F]+): "([^"]+)"/g)) {
  dict.set(String.fromCodePoint(parseInt(m[1], 16)), m[2].split(','));
}
// tone marks off: "zhòng" -> "zhong"; ü is typed as v
const toneless = (s) => s.normalize('NFD').replace(/[\u0300-\u036f]/g, '').replace(/ü/g, 'v').replace(/u\u0308/g, 'v');

// Characters read two ways in everyday words; the dictionary's other
// readings of the rest are too rare to match typed pinyin against.
const POLYPHONES = new Set('重行长调传还参地的得着了为空数藏便种处背更觉省弹降落分几和干差应系将当间模给');

const chars = new Set();
for (const text of pinyinSourceTexts()) for (const ch of text) if (/\p{Script=Han}/u.test(ch)) chars.add(ch);
const bySyllable = new Map();
const missing = [];
for (const ch of [...chars].sort()) {
  const list = dict.get(ch);
  if (!list) {
    missing.push(ch);
    continue;
  }
  // the most common reading; the second one too where the blocks' words use it (重复 chóngfù)
  const keep = POLYPHONES.has(ch) ? 2 : 1;
  for (const r of [...new Set(list.map(toneless))].slice(0, keep)) bySyllable.set(r, `${bySyllable.get(r) ?? ''}${ch}`);
}
if (missing.length) console.error(`no reading for: ${missing.join('')}`);
const lines = [...bySyllable].sort(([a], [b]) => a.localeCompare(b)).map(([s, c]) => `  ${s}: '${c}',`);
const out = `// The toneless pinyin readings of the Chinese characters in the blocks'
// texts, choices and keywords, by syllable. Written by tools/pinyin-table.mjs.
export const PINYIN = {
${lines.join('\n')}
};
`;
const target = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'web', 'src', 'blocks', 'pinyin-table.js');
writeFileSync(target, out);
console.log(`${chars.size} characters, ${bySyllable.size} syllables -> ${target}`);
