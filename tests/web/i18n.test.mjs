import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { formatSize, MESSAGES, translate, translateMessage } from '../../web/src/i18n.js';

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'web');
const placeholders = (s) => [...s.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();

test('both languages have every text, with the same placeholders', () => {
  const zh = Object.keys(MESSAGES.zh).sort();
  const en = Object.keys(MESSAGES.en).sort();
  assert.deepEqual(en, zh);
  for (const key of zh) assert.deepEqual(placeholders(MESSAGES.en[key]), placeholders(MESSAGES.zh[key]), key);
});

test('every key the page and its scripts use has a text', () => {
  const used = new Set();
  const html = readFileSync(path.join(web, 'index.html'), 'utf8');
  for (const m of html.matchAll(/data-i18n(?:-title|-placeholder)?="([^"]+)"/g)) used.add(m[1]);
  const scripts = readdirSync(path.join(web, 'src'), { recursive: true }).filter((f) => f.endsWith('.js'));
  for (const file of scripts) {
    const js = readFileSync(path.join(web, 'src', file), 'utf8');
    // literal keys: t('x.y'), translate(lang, 'x.y'), key: 'x.y', and keys in tables
    for (const m of js.matchAll(/'((?:action|app|banner|blocks|console|dialog|eula|form|hint|import|list|out|run|save|size|store|tab|template|title|v|view)\.[\w.]+)'/g)) {
      used.add(m[1]);
    }
  }
  const missing = [...used].filter((k) => !(k in MESSAGES.zh));
  assert.deepEqual(missing, []);
  assert.ok(used.size > 50, `only ${used.size} keys found: the search is broken`);
});

test('texts fill their placeholders and fall back to Chinese, then to the key', () => {
  assert.equal(translate('en', 'out.building', { name: 'X', seconds: 3 }), 'Building X… 3 s');
  assert.equal(translate('zh', 'out.building', { name: 'X', seconds: 3 }), '正在构建 X… 已用时 3 秒');
  assert.equal(translate('fr', 'action.build'), '构建插件');
  assert.equal(translate('en', 'no.such.key'), 'no.such.key');
  assert.equal(translate('en', 'v.keyword', {}), '“{word}” is a Java keyword and cannot be used as a name');
});

test('kept messages are translated with the messages among their parameters', () => {
  const created = { key: 'out.created', params: { template: { key: 'template.hello' } } };
  assert.equal(translateMessage('zh', created), '已创建新项目（模板：/hello 命令）。');
  assert.equal(translateMessage('en', created), 'Created a new project (template: /hello command).');
  assert.equal(translateMessage('en', { key: 'out.imported', params: { name: 'X' } }), 'Imported the project “X”.');
  assert.equal(translateMessage('en', { key: 'import.notJson' }), 'the file is not valid JSON');
});

test('sizes read as bytes, KB or MB', () => {
  assert.equal(formatSize(0, 'zh'), '0 字节');
  assert.equal(formatSize(1023, 'en'), '1023 bytes');
  assert.equal(formatSize(1024, 'en'), '1.0 KB');
  assert.equal(formatSize(3.5 * 1024 * 1024, 'en'), '3.5 MB');
});

test('a value longer than a sentence names is cut short', () => {
  assert.equal(translate('en', 'out.imported', { name: 'N'.repeat(10000) }), `Imported the project “${'N'.repeat(300)}…”.`);
  assert.equal(translate('en', 'out.imported', { name: 'N'.repeat(300) }), `Imported the project “${'N'.repeat(300)}”.`);
});
