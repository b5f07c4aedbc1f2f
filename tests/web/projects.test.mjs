import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  documentText, isProjectId, newProjectId, PROJECT_ID, projectFromDocument, renamed, unusedName,
} from '../../web/src/documents.js';
import { backupStorage, legacyProject, markLegacyOffered, tabId } from '../../web/src/persistence.js';
import { newProject, saveToStorage, serializeProject } from '../../web/src/project.js';
import { chooseStart, readStored, reasonOf } from '../../web/src/projects.js';
import { createSaver } from '../../web/src/saver.js';
import { storeClient } from '../../web/src/store-client.js';
import { fakeClock, fakeStore, memoryStorage, settle } from './fake-store.mjs';

describe('project ids', () => {
  // [id, accepted by the store]
  const cases = [
    ['a', true], ['lq3x9k-0a1b2c3d4e', true], ['A_b-9', true], ['x'.repeat(64), true],
    ['', false], ['x'.repeat(65), false], ['..', false], ['a/b', false], ['a%2Fb', false], ['a b', false],
    ['名字', false], ['a.json', false], [null, false], [42, false],
  ];
  for (const [id, ok] of cases) test(`${JSON.stringify(id)} is ${ok ? '' : 'not '}an id`, () => assert.equal(isProjectId(id), ok));

  test('new ids are ids, and differ', () => {
    const ids = new Set(Array.from({ length: 200 }, () => newProjectId()));
    assert.equal(ids.size, 200);
    for (const id of ids) assert.match(id, PROJECT_ID);
    assert.equal(newProjectId(36 ** 2, new Uint8Array([0, 35, 36, 255])), '100-0z03');
  });
});

describe('stored documents', () => {
  test('a project the studio knows whole is stored exactly as it is exported', () => {
    const p = newProject('hello', 'zh');
    assert.equal(documentText(p), serializeProject(p));
    assert.deepEqual(projectFromDocument(documentText(p)), { project: p });
  });

  test('members of the project the studio does not know go back into the document untouched', () => {
    const workspace = { blocks: [{ type: 'on_join', fields: { text: '你好' } }], version: 3 };
    const text = JSON.stringify({ format: 'quillhaven-project', version: 1, project: { ...newProject(), blockWorkspace: workspace } });
    const { project } = projectFromDocument(text);
    assert.deepEqual(project.blockWorkspace, workspace);
    const edited = { ...project, javaCode: '// edited' };
    const again = JSON.parse(documentText(edited)).project;
    assert.deepEqual(again.blockWorkspace, workspace);
    assert.equal(again.javaCode, '// edited');
  });

  test('a member named __proto__ is dropped, not made the prototype', () => {
    const text = '{"format":"quillhaven-project","version":1,"project":{"pluginName":"X","__proto__":{"polluted":1}}}';
    const { project } = projectFromDocument(text);
    assert.equal(Object.getPrototypeOf(project), Object.prototype);
    assert.equal(project.polluted, undefined);
    assert.equal(Object.hasOwn(project, '__proto__'), false);
  });

  // [document text, the error key]
  const bad = [
    ['{broken', 'import.notJson'],
    ['{"format":"other","project":{}}', 'import.notProject'],
    ['{"format":"quillhaven-project","version":9,"project":{"pluginName":"X"}}', 'import.newerFormat'],
    ['{"format":"quillhaven-project","version":1,"project":{"pluginName":7}}', 'import.badField'],
  ];
  for (const [text, key] of bad) test(`${text} is refused as ${key}`, () => assert.equal(projectFromDocument(text).error.key, key));

  // [name, names taken, the name for a copy]
  const names = [
    ['Foo', [], 'Foo'],
    ['Foo', ['Foo'], 'Foo-2'],
    ['Foo', ['Foo', 'Foo-2', 'Foo-3'], 'Foo-4'],
    ['Foo-2', ['Foo', 'Foo-2'], 'Foo-3'],
    ['Foo-9', ['Foo-9', 'Foo-10'], 'Foo-11'],
    ['a-b', ['a-b'], 'a-b-2'],
  ];
  for (const [name, taken, expected] of names) {
    test(`a copy of ${name} beside ${JSON.stringify(taken)} is ${expected}`, () => assert.equal(unusedName(name, taken), expected));
  }

  test('a renamed project keeps template files following the form', () => {
    const p = newProject('hello', 'en');
    const r = renamed(p, 'Greeter');
    assert.equal(r.pluginName, 'Greeter');
    assert.match(r.pluginYml, /^name: Greeter$/m);
    assert.equal(renamed(p, p.pluginName), p);
  });
});

describe('the store client', () => {
  test('lists newest first and reads the fields it needs', async () => {
    const fetch = async () => ({
      status: 200,
      headers: { get: (k) => (k === 'Content-Type' ? 'application/json' : null) },
      text: async () => JSON.stringify({ projects: [{ id: 'a', name: 'A', modified: 1, size: 2 }, { id: 'b', modified: 5 }, { name: 'no id' }] }),
    });
    assert.deepEqual(await storeClient(fetch).list(), {
      ok: true,
      status: 200,
      projects: [{ id: 'b', name: '', modified: 5, size: 0 }, { id: 'a', name: 'A', modified: 1, size: 2 }],
    });
  });

  // [the answer, the result]
  const answers = [
    ['503 in plain text', { status: 503, text: '无法创建项目文件夹\n' }, { ok: false, status: 503, message: '无法创建项目文件夹' }],
    ['200 without a list', { status: 200, text: '<html>' }, { ok: false, status: 200, message: 'unexpected answer: <html>' }],
    ['no answer at all', null, { ok: false, status: 0, message: 'Failed to fetch' }],
  ];
  for (const [name, answer, expected] of answers) {
    test(`a list answered by ${name}`, async () => {
      const fetch = async () => {
        if (!answer) throw new TypeError('Failed to fetch');
        return { status: answer.status, headers: { get: () => null }, text: async () => answer.text };
      };
      assert.deepEqual(await storeClient(fetch).list(), expected);
    });
  }

  test('a save takes the ETag from the header, else from the body', async () => {
    const withHeader = async () => ({ status: 201, headers: { get: (k) => (k === 'ETag' ? '"h"' : null) }, text: async () => '{"etag":"\\"b\\""}' });
    const bodyOnly = async () => ({ status: 200, headers: { get: () => null }, text: async () => '{"etag":"\\"b\\""}' });
    const neither = async () => ({ status: 200, headers: { get: () => null }, text: async () => '{}' });
    assert.deepEqual(await storeClient(withHeader).save('a', '{}', null), { ok: true, status: 201, etag: '"h"', created: true });
    assert.deepEqual(await storeClient(bodyOnly).save('a', '{}', '"x"'), { ok: true, status: 200, etag: '"b"', created: false });
    assert.equal((await storeClient(neither).save('a', '{}', '"x"')).ok, false);
  });

  test('deletes into the trash, restores from it and empties it', async () => {
    const store = fakeStore({ now: () => 1234 });
    const api = storeClient(store.fetch);
    await api.save('p', '{"project":{"pluginName":"P"}}', null);
    assert.deepEqual(await api.remove('p'), { ok: true, status: 200, trashId: 'p-1234', dropped: 0 });
    assert.equal((await api.load('p')).status, 404);
    assert.deepEqual((await api.trash()).projects.map((p) => [p.id, p.name]), [['p-1234', 'P']]);
    await api.save('p', '{}', null);
    assert.equal((await api.restore('p-1234')).status, 409);
    await api.remove('p');
    assert.equal((await api.restore('p-1234')).id, 'p');
    assert.deepEqual((await api.emptyTrash()), { ok: true, status: 200 });
    assert.deepEqual((await api.trash()).projects, []);
    assert.deepEqual(store.requests.map((r) => `${r.method} ${r.url}`).slice(0, 3),
      ['PUT /api/projects/p', 'DELETE /api/projects/p', 'GET /api/projects/p']);
  });

  test('failures read as messages for the page', () => {
    assert.deepEqual(reasonOf({ status: 0, message: 'x' }), { key: 'store.reason.network' });
    assert.deepEqual(reasonOf({ status: 413, message: 'big' }), { key: 'store.reason.tooLarge' });
    assert.deepEqual(reasonOf({ status: 500, message: '磁盘已满' }), { key: 'store.reason.text', params: { text: '磁盘已满' } });
    assert.deepEqual(reasonOf({ status: 500, message: '' }), { key: 'store.reason.status', params: { status: 500 } });
  });
});

// A store holding the given projects: [id, project, modified].
function storeWith(entries) {
  let now = 0;
  const store = fakeStore({ now: () => now });
  for (const [id, p, modified] of entries) {
    now = modified;
    store.writeElsewhere(id, documentText(p));
  }
  return store;
}

const named = (pluginName) => ({ ...newProject(), pluginName });

describe('what the studio opens at start', () => {
  const answering = (status, text) => async () => ({ status, headers: { get: () => null }, text: async () => text });
  // [the store's answer to the list, its fetch, where the page keeps the project]
  const unusable = [
    ['503 (no projects folder)', answering(503, '无法创建 projects 文件夹'), 'unavailable'],
    ['no answer', async () => {
      throw new TypeError('Failed to fetch');
    }, 'unreachable'],
    ['500', answering(500, 'x'), 'unreachable'],
    ['a page that is no list', answering(200, '<html></html>'), 'unreachable'],
  ];
  for (const [name, fetch, reason] of unusable) {
    test(`a store answering the list with ${name} leaves the project to the browser (${reason})`, async () => {
      const boot = await chooseStart({ api: storeClient(fetch), backups: backupStorage(memoryStorage()) });
      assert.deepEqual(boot, { kind: 'browser', reason });
    });
  }

  test('an empty store: nothing to open, a new project is made', async () => {
    const boot = await chooseStart({ api: storeClient(fakeStore().fetch), backups: backupStorage(memoryStorage()) });
    assert.equal(boot.kind, 'store');
    assert.equal(boot.opened, null);
  });

  test('the most recently modified project is opened, as stored', async () => {
    const store = storeWith([['old', named('Old'), 10], ['new', named('New'), 30], ['mid', named('Mid'), 20]]);
    const boot = await chooseStart({ api: storeClient(store.fetch), backups: backupStorage(memoryStorage()) });
    assert.equal(boot.opened.id, 'new');
    assert.equal(boot.opened.project.pluginName, 'New');
    assert.equal(boot.opened.etag, store.projects.get('new').etag);
    assert.equal(boot.opened.stored, documentText(named('New')));
    assert.equal(boot.opened.recovered, false);
  });

  test('a project that cannot be read is passed over for the next', async () => {
    const store = storeWith([['good', named('Good'), 10]]);
    store.projects.set('broken', { text: '{"format":"quillhaven-project","version":99,"project":{}}', etag: '"b"', modified: 50 });
    const boot = await chooseStart({ api: storeClient(store.fetch), backups: backupStorage(memoryStorage()) });
    assert.equal(boot.opened.id, 'good');
    assert.deepEqual(boot.skipped.map((s) => [s.id, s.error.key]), [['broken', 'import.newerFormat']]);
  });

  test('a change the store never got is opened from this browser\'s storage, and saved over the version it was made on', async () => {
    const store = storeWith([['p', named('Stored'), 10]]);
    const backups = backupStorage(memoryStorage());
    const base = store.projects.get('p').etag;
    backups.write({ id: 'p', etag: base, text: documentText(named('Mine')), at: 20 });
    const boot = await chooseStart({ api: storeClient(store.fetch), backups });
    assert.equal(boot.opened.recovered, true);
    assert.equal(boot.opened.project.pluginName, 'Mine');
    assert.equal(boot.opened.etag, base);

    // saved as the page would: the store then holds it
    const clock = fakeClock();
    const saver = createSaver({ api: storeClient(store.fetch), clock, backup: backups, report: () => {} });
    saver.open(boot.opened);
    saver.change(documentText(boot.opened.project), { now: true });
    await settle();
    assert.equal(saver.status(), 'saved');
    assert.equal(JSON.parse(store.projects.get('p').text).project.pluginName, 'Mine');
    assert.equal(backups.read('p'), null);
  });

  test('a kept change made on a version another window has replaced meets the choice, not an overwrite', async () => {
    const store = storeWith([['p', named('Theirs'), 10]]);
    const backups = backupStorage(memoryStorage());
    backups.write({ id: 'p', etag: '"stale"', text: documentText(named('Mine')), at: 20 });
    const opened = await readStored(storeClient(store.fetch), backups, 'p');
    assert.equal(opened.recovered, true);
    const conflicts = [];
    const saver = createSaver({ api: storeClient(store.fetch), clock: fakeClock(), backup: backups, report: () => {}, onConflict: (c) => conflicts.push(c) });
    saver.open(opened);
    saver.change(documentText(opened.project), { now: true });
    await settle();
    assert.deepEqual(conflicts, [{ id: 'p' }]);
    assert.equal(JSON.parse(store.projects.get('p').text).project.pluginName, 'Theirs');
    assert.equal(JSON.parse(backups.read('p').text).project.pluginName, 'Mine');
  });

  test('a kept copy equal to what the store holds is dropped', async () => {
    const store = storeWith([['p', named('Same'), 10]]);
    const backups = backupStorage(memoryStorage());
    backups.write({ id: 'p', etag: '"old"', text: documentText(named('Same')), at: 20 });
    const opened = await readStored(storeClient(store.fetch), backups, 'p');
    assert.equal(opened.recovered, false);
    assert.equal(backups.read('p'), null);
  });

  test('a new project whose creation never reached the store is opened when it is the newest work', async () => {
    const store = storeWith([['p', named('Stored'), 10]]);
    const backups = backupStorage(memoryStorage());
    backups.write({ id: 'fresh', etag: null, text: documentText(named('Fresh')), at: 99 });
    backups.write({ id: '../bad', etag: null, text: documentText(named('Bad')), at: 200 });
    const boot = await chooseStart({ api: storeClient(store.fetch), backups });
    assert.equal(boot.opened.id, 'fresh');
    assert.equal(boot.opened.etag, null);
    assert.equal(boot.opened.project.pluginName, 'Fresh');
  });
});

describe('the project of the browser\'s storage from before the store', () => {
  test('is offered once, and again only when saved anew', () => {
    const storage = memoryStorage();
    assert.equal(legacyProject(storage), null);
    const p = named('Legacy');
    saveToStorage(storage, p, '', 1000);
    assert.deepEqual(legacyProject(storage), { project: p, baseline: '', savedAt: 1000 });
    markLegacyOffered(storage, 1000);
    assert.equal(legacyProject(storage), null);
    saveToStorage(storage, p, '', 2000);
    assert.equal(legacyProject(storage).savedAt, 2000);
  });

  test('is not offered where the storage is refused', () => {
    assert.equal(legacyProject(null), null);
    const refusing = { getItem: () => { throw new Error('SecurityError'); } };
    assert.equal(legacyProject(refusing), null);
  });
});

describe('the kept changes of this browser', () => {
  test('are read back per project, newest first, and unreadable ones are none', () => {
    const storage = memoryStorage();
    const backups = backupStorage(storage);
    backups.write({ id: 'a', etag: '"1"', text: 'A', at: 5 });
    backups.write({ id: 'b', etag: null, text: 'B', at: 9 });
    storage.setItem('quillhaven.unsaved.c', '{broken');
    storage.setItem('quillhaven.project', '{}');
    assert.deepEqual(backups.all().map((b) => b.id), ['b', 'a']);
    assert.deepEqual(backups.read('a'), { id: 'a', etag: '"1"', text: 'A', at: 5 });
    assert.equal(backups.read('c'), null);
    backups.drop('a');
    assert.equal(backups.read('a'), null);
  });

  test('do nothing, and throw nothing, without a storage', () => {
    const backups = backupStorage(null);
    assert.equal(backups.write({ id: 'a', etag: null, text: 'A', at: 1 }), false);
    assert.equal(backups.read('a'), null);
    assert.deepEqual(backups.all(), []);
    backups.drop('a');
    assert.equal(backups.toTrash('a', 'a-1'), false);
    assert.equal(backups.fromTrash('a-1', 'a'), false);
    backups.dropTrashed();
  });

  test('of a deleted project go into the trash with it, are not offered at start, and come back with it', async () => {
    const store = storeWith([['p', named('Stored'), 10], ['q', named('Other'), 5]]);
    const api = storeClient(store.fetch);
    const backups = backupStorage(memoryStorage());
    // the open project's last change never reaches the store
    const clock = fakeClock();
    const saver = createSaver({ api, clock, backup: backups, report: () => {} });
    saver.open(await readStored(api, backups, 'p'));
    store.failNext(507, '磁盘已满', 10);
    saver.change(documentText(named('Unsaved')), { now: true });
    await settle();
    assert.equal(saver.status(), 'failed');

    // deleted as the project list does it
    const removed = await api.remove('p');
    assert.equal(saver.close(), documentText(named('Unsaved')));
    assert.equal(backups.toTrash('p', removed.trashId), true);
    assert.equal(backups.read('p'), null);
    const boot = await chooseStart({ api, backups });
    assert.equal(boot.opened.id, 'q');

    // undo: the restored project opens with the change, ready to be saved over the restored copy
    const back = await api.restore(removed.trashId);
    assert.equal(backups.fromTrash(removed.trashId, back.id), true);
    const opened = await readStored(api, backups, 'p');
    assert.equal(opened.recovered, true);
    assert.equal(opened.project.pluginName, 'Unsaved');
    assert.equal(opened.stored, store.projects.get('p').text);
  });

  test('are kept per tab: two tabs on one project keep both, and a tab without its own takes over the newest', () => {
    const storage = memoryStorage();
    const [a, b, c] = ['a1', 'b2', 'c3'].map((tab) => backupStorage(storage, tab));
    a.write({ id: 'p', etag: '"1"', text: 'A', at: 5 });
    b.write({ id: 'p', etag: '"1"', text: 'B', at: 9 });
    assert.equal(a.read('p').text, 'A');
    assert.equal(b.read('p').text, 'B');
    assert.deepEqual(c.all().map((k) => [k.id, k.text]), [['p', 'B']]);

    // a third tab opening p takes B's over; A's tab keeps its own
    assert.equal(c.read('p').text, 'B');
    assert.equal(storage.getItem('quillhaven.unsaved.p.b2'), null);
    assert.equal(a.read('p').text, 'A');
    a.drop('p');
    assert.deepEqual(b.all().map((k) => k.text), ['B']);
    c.drop('p');
    assert.deepEqual(b.all(), []);
    assert.equal(b.read('p'), null);
  });

  test('a tab keeps its name across reloads, and is named anew without one', () => {
    const session = memoryStorage();
    const first = tabId(session);
    assert.match(first, /^[a-z0-9]{8}$/);
    assert.equal(tabId(session), first);
    assert.notEqual(tabId(memoryStorage()), first);
    assert.equal(tabId({ getItem: () => { throw new Error('refused'); } }), '');
  });

  test('kept with the trash go when it is emptied', () => {
    const backups = backupStorage(memoryStorage());
    backups.write({ id: 'a', etag: '"1"', text: 'A', at: 5 });
    backups.write({ id: 'b', etag: '"2"', text: 'B', at: 6 });
    backups.toTrash('a', 'a-1');
    backups.dropTrashed();
    assert.equal(backups.fromTrash('a-1', 'a'), false);
    assert.deepEqual(backups.all().map((b) => b.id), ['b']);
  });
});
