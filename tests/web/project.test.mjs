import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  exportFileName, fingerprint, loadFromStorage, newProject, parseProjectFile, saveToStorage, serializeProject,
  STORAGE_KEY, TEXT_FIELDS,
} from '../../web/src/project.js';
import { DEFAULT_CHOICE } from '../../web/src/targets.js';

// A stand-in for window.localStorage; `refuse` makes every call throw as a
// disabled or full storage does.
function memoryStorage({ refuse = false } = {}) {
  const map = new Map();
  return {
    map,
    getItem(k) {
      if (refuse) throw new Error('SecurityError');
      return map.has(k) ? map.get(k) : null;
    },
    setItem(k, v) {
      if (refuse) throw new Error('QuotaExceededError');
      map.set(k, String(v));
    },
  };
}

test('a new project starts from the defaults and its template', () => {
  const p = newProject('greeter', 'en');
  assert.equal(p.pluginName, 'MyPlugin');
  assert.equal(p.packageName, 'com.example.myplugin');
  assert.equal(p.mainClass, 'MyPlugin');
  assert.equal(p.version, '1.0.0');
  assert.equal(p.templateId, 'greeter');
  assert.match(p.javaCode, /PlayerJoinEvent/);
  assert.equal(p.pluginYml, '');
  assert.match(newProject('hello').pluginYml, /commands:/);
  assert.equal(newProject('nonsense').templateId, 'empty');
});

test('a new project can keep the details of the old one', () => {
  const p = newProject('hello', 'zh', { ...newProject(), pluginName: 'Kept', mainClass: 'KeptMain' });
  assert.equal(p.pluginName, 'Kept');
  assert.match(p.javaCode, /class KeptMain /);
  assert.match(p.pluginYml, /^name: Kept$/m);
});

test('an exported project reads back the same', () => {
  const p = {
    ...newProject('hello'), pluginName: '插件', author: 'quote " and \\ backslash', configYml: 'a: 1\n',
    pomXml: '<project>\r\n</project>', javaCode: 'class X {}\u2028',
  };
  const text = serializeProject(p);
  assert.equal(JSON.parse(text).format, 'quillhaven-project');
  const back = parseProjectFile(text);
  assert.deepEqual(back, { project: p });
  assert.deepEqual(parseProjectFile(`\uFEFF${text}`), { project: p });
});

describe('files that are not projects', () => {
  const cases = [
    ['not json', 'import.notJson'],
    ['', 'import.notJson'],
    ['[]', 'import.notProject'],
    ['"text"', 'import.notProject'],
    ['null', 'import.notProject'],
    ['{}', 'import.notProject'],
    ['{"something": "else"}', 'import.notProject'],
    ['{"format": "other", "project": {}}', 'import.notProject'],
    ['{"format": "quillhaven-project", "version": 99, "project": {"pluginName": "x"}}', 'import.newerFormat'],
    ['{"pluginName": 42}', 'import.badField'],
    ['{"format": "quillhaven-project", "version": 1, "project": {"javaCode": ["x"]}}', 'import.badField'],
    ['x'.repeat(5 * 1024 * 1024 + 1), 'import.tooLarge'],
  ];
  for (const [text, key] of cases) {
    test(JSON.stringify(text.slice(0, 60)), () => assert.equal(parseProjectFile(text).error?.key, key));
  }

  test('a plain object with the build request\'s keys is taken, missing fields empty', () => {
    const { project } = parseProjectFile('{"pluginName": "Bare", "javaCode": "x", "fullMain": "ignored", "extra": 1}');
    assert.equal(project.pluginName, 'Bare');
    assert.equal(project.javaCode, 'x');
    assert.equal(project.version, '');
    assert.deepEqual(Object.keys(project).sort(), [...TEXT_FIELDS, 'templateId', 'templateLang', 'targetChoice'].sort());
    assert.deepEqual(project.targetChoice, DEFAULT_CHOICE, 'without a target choice the default one');
  });
});

describe('the browser storage', () => {
  test('keeps the project and the fingerprint of its last safe state', () => {
    const storage = memoryStorage();
    const p = { ...newProject(), javaCode: 'edited' };
    assert.equal(saveToStorage(storage, p, 'base', 1234), true);
    assert.deepEqual(loadFromStorage(storage), { project: p, baseline: 'base', savedAt: 1234 });
  });

  test('has nothing before the first save, and nothing usable when damaged', () => {
    const storage = memoryStorage();
    assert.equal(loadFromStorage(storage), null);
    storage.setItem(STORAGE_KEY, '{broken');
    assert.equal(loadFromStorage(storage), null);
    storage.setItem(STORAGE_KEY, '{"file": {"format": "other"}}');
    assert.equal(loadFromStorage(storage), null);
  });

  test('reports a storage that refuses instead of throwing', () => {
    const storage = memoryStorage({ refuse: true });
    assert.equal(saveToStorage(storage, newProject(), ''), false);
    assert.equal(loadFromStorage(storage), null);
  });
});

test('the fingerprint changes with any field and only then', () => {
  const p = newProject();
  assert.equal(fingerprint(p), fingerprint({ ...p }));
  for (const f of TEXT_FIELDS) assert.notEqual(fingerprint({ ...p, [f]: `${p[f]}x` }), fingerprint(p), f);
});

describe('export file names', () => {
  const cases = [
    ['MyPlugin', 'MyPlugin.quillhaven.json'],
    ['a/b:c', 'a_b_c.quillhaven.json'],
    ['', 'project.quillhaven.json'],
    ['插件', '插件.quillhaven.json'],
  ];
  for (const [name, expected] of cases) {
    test(JSON.stringify(name), () => assert.equal(exportFileName({ ...newProject(), pluginName: name }), expected));
  }
});
