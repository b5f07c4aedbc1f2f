import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { backupStorage } from '../../web/src/persistence.js';
import {
  createSaver, fitsKeepalive, KEEPALIVE_LIMIT, RETRY_DELAYS, retryDelay, SAVE_DELAY,
} from '../../web/src/saver.js';
import { storeClient } from '../../web/src/store-client.js';
import { fakeClock, fakeStore, memoryStorage, settle } from './fake-store.mjs';

const doc = (name, code = '') => JSON.stringify({ format: 'quillhaven-project', version: 1, project: { pluginName: name, javaCode: code } });

// A saver on a fake store and clock, with what it reported and the backups it kept.
function setup({ id = 'p1', etag = null, text = null } = {}) {
  const clock = fakeClock();
  const store = fakeStore({ now: clock.now });
  const storage = memoryStorage();
  const backups = backupStorage(storage);
  const reports = [];
  const conflicts = [];
  const saver = createSaver({
    api: storeClient(store.fetch),
    clock,
    backup: backups,
    report: (r) => reports.push(r),
    onConflict: (c) => conflicts.push(c),
  });
  saver.open({ id, etag, text });
  const puts = () => store.requests.filter((r) => r.method === 'PUT');
  const statuses = () => reports.map((r) => r.status);
  return { clock, store, backups, storage, reports, conflicts, saver, puts, statuses };
}

describe('the saver', () => {
  test('saves once, a second after the last of a run of changes', async () => {
    const s = setup();
    s.saver.change(doc('A'));
    await s.clock.advance(600);
    s.saver.change(doc('AB'));
    await s.clock.advance(600);
    s.saver.change(doc('ABC'));
    await s.clock.advance(SAVE_DELAY - 1);
    assert.equal(s.puts().length, 0);
    await s.clock.advance(1);
    assert.equal(s.puts().length, 1);
    assert.equal(s.puts()[0].body, doc('ABC'));
    assert.equal(s.store.projects.get('p1').text, doc('ABC'));
    assert.equal(s.saver.status(), 'saved');
    assert.deepEqual(s.statuses(), ['pending', 'saving', 'saved']);
    assert.equal(s.reports.at(-1).at, s.clock.now());
  });

  test('creates a new project with If-None-Match: *, then replaces it with If-Match and the last ETag', async () => {
    const s = setup();
    s.saver.change(doc('A'), { now: true });
    await settle();
    s.saver.change(doc('B'), { now: true });
    await settle();
    const [first, second] = s.puts();
    assert.equal(first.headers['If-None-Match'], '*');
    assert.equal(first.headers['If-Match'], undefined);
    assert.equal(first.headers['Content-Type'], 'application/json');
    assert.equal(second.headers['If-Match'], '"1"');
    assert.equal(second.headers['If-None-Match'], undefined);
    assert.equal(s.store.projects.get('p1').etag, '"2"');
  });

  test('sends nothing for a project opened as stored until it changes, nor for a change undone', async () => {
    const s = setup({ etag: '"9"', text: doc('A') });
    s.saver.change(doc('A'), { now: true });
    await s.clock.advance(5000);
    assert.equal(s.puts().length, 0);
    s.saver.change(doc('B'));
    s.saver.change(doc('A'));
    await s.clock.advance(5000);
    assert.equal(s.puts().length, 0);
    assert.equal(s.saver.status(), 'saved');
  });

  test('keeps one request on its way at a time and sends the change made meanwhile after it', async () => {
    const s = setup();
    s.store.hold = true;
    s.saver.change(doc('A'), { now: true });
    await settle();
    s.saver.change(doc('B'), { now: true });
    s.saver.change(doc('C'));
    await s.clock.advance(3000);
    assert.equal(s.puts().length, 1);
    s.store.hold = false;
    s.store.release();
    await s.clock.advance(3000);
    assert.equal(s.store.maxInFlight, 1);
    assert.deepEqual(s.puts().map((r) => r.body), [doc('A'), doc('C')]);
    assert.equal(s.puts()[1].headers['If-Match'], '"1"');
    assert.equal(s.store.projects.get('p1').text, doc('C'));
    assert.equal(s.saver.status(), 'saved');
  });

  test('keeps the change in the browser\'s storage until the store has it', async () => {
    const s = setup({ etag: '"0"', text: doc('old') });
    s.store.projects.set('p1', { text: doc('old'), etag: '"0"', modified: 0 });
    s.store.failNext(500, '无法写入项目文件');
    s.saver.change(doc('new'));
    await s.clock.advance(SAVE_DELAY);
    assert.equal(s.saver.status(), 'failed');
    assert.deepEqual(s.backups.read('p1'), { id: 'p1', etag: '"0"', text: doc('new'), at: s.clock.now() });
    await s.clock.advance(retryDelay(1));
    assert.equal(s.saver.status(), 'saved');
    assert.equal(s.backups.read('p1'), null);
    assert.equal(s.store.projects.get('p1').text, doc('new'));
  });

  // [the failure, what the store answers, is it tried again by itself]
  const failures = [
    ['a failed write', (st) => st.failNext(500, '无法写入项目文件'), true, { status: 500, message: '无法写入项目文件' }],
    ['an unreachable program', (st) => {
      st.down = true;
    }, true, { status: 0, message: 'Failed to fetch' }],
    ['a refused body', (st) => st.failNext(400, '不是 JSON'), false, { status: 400, message: '不是 JSON' }],
    ['a document over the limit', (st) => st.failNext(413, '项目太大'), false, { status: 413, message: '项目太大' }],
  ];
  for (const [name, fault, retries, error] of failures) {
    test(`reports ${name}, and ${retries ? 'tries again' : 'waits for the next change'}`, async () => {
      const s = setup();
      fault(s.store);
      s.saver.change(doc('A'), { now: true });
      await settle();
      const last = s.reports.at(-1);
      assert.equal(last.status, 'failed');
      assert.deepEqual(last.error, error);
      assert.equal(last.retryIn, retries ? RETRY_DELAYS[0] : null);
      s.store.down = false;
      await s.clock.advance(60000);
      assert.equal(s.puts().length, retries ? 2 : 1);
      assert.equal(s.saver.status(), retries ? 'saved' : 'failed');
      if (!retries) {
        s.saver.change(doc('AB'));
        await s.clock.advance(SAVE_DELAY);
        assert.equal(s.saver.status(), 'saved');
        assert.equal(s.store.projects.get('p1').text, doc('AB'));
      }
    });
  }

  test('waits longer after each failure in a row, up to half a minute, and starts over after a success', async () => {
    const s = setup();
    s.store.failNext(500, 'x', 6);
    s.saver.change(doc('A'), { now: true });
    await settle();
    const times = [s.clock.now()];
    for (let i = 0; i < 6; i++) {
      const before = s.puts().length;
      for (let waited = 0; s.puts().length === before; waited += 500) {
        assert.ok(waited < 120000, `no attempt ${i + 2} within two minutes`);
        await s.clock.advance(500);
      }
      times.push(s.clock.now());
    }
    const gaps = times.slice(1).map((t, i) => t - times[i]);
    assert.deepEqual(gaps, [2000, 5000, 10000, 30000, 30000, 30000]);
    assert.equal(s.saver.status(), 'saved');
    s.store.failNext(500, 'x');
    s.saver.change(doc('B'), { now: true });
    await settle();
    assert.equal(s.reports.at(-1).retryIn, RETRY_DELAYS[0]);
  });

  test('a change while a retry waits is saved a second later instead', async () => {
    const s = setup();
    s.store.failNext(500, 'x', 3);
    s.saver.change(doc('A'), { now: true });
    await s.clock.advance(2000 + 5000); // two retries, both failed
    assert.equal(s.puts().length, 3);
    s.saver.change(doc('AB'));
    assert.deepEqual(s.clock.waits(), [SAVE_DELAY]);
    await s.clock.advance(SAVE_DELAY);
    assert.equal(s.store.projects.get('p1').text, doc('AB'));
  });

  test('stops at a 412, tells once, and sends nothing more until the user decides', async () => {
    const s = setup({ etag: null, text: null });
    s.saver.change(doc('A'), { now: true });
    await settle();
    const theirs = s.store.writeElsewhere('p1', doc('theirs'));
    s.saver.change(doc('mine'));
    await s.clock.advance(SAVE_DELAY);
    assert.equal(s.saver.status(), 'conflict');
    assert.deepEqual(s.conflicts, [{ id: 'p1' }]);
    s.saver.change(doc('mine, more'));
    await s.clock.advance(120000);
    assert.equal(s.puts().length, 2);
    assert.equal(s.store.projects.get('p1').text, doc('theirs'));
    // the change waits in the browser's storage, on the version it was made on
    assert.equal(s.backups.read('p1').text, doc('mine'));
    assert.equal((await s.saver.flush()).ok, false);

    // keep mine: it replaces theirs, named by their ETag
    await s.saver.overwrite(theirs);
    assert.equal(s.puts().at(-1).headers['If-Match'], theirs);
    assert.equal(s.store.projects.get('p1').text, doc('mine, more'));
    assert.equal(s.saver.status(), 'saved');
    assert.equal(s.conflicts.length, 1);
  });

  test('a project deleted elsewhere is made again when the user keeps theirs gone and mine', async () => {
    const s = setup({ etag: '"5"', text: doc('A') });
    s.saver.change(doc('B'), { now: true });
    await settle();
    assert.equal(s.saver.status(), 'conflict');
    await s.saver.overwrite(null);
    assert.equal(s.puts().at(-1).headers['If-None-Match'], '*');
    assert.equal(s.store.projects.get('p1').text, doc('B'));
  });

  test('flush resolves once the store has the text, and says so', async () => {
    const s = setup();
    s.saver.change(doc('A'));
    assert.deepEqual(await s.saver.flush(), { ok: true, status: 'saved' });
    assert.equal(s.store.projects.get('p1').text, doc('A'));
    s.store.failNext(500, 'x');
    s.saver.change(doc('B'));
    assert.deepEqual(await s.saver.flush(), { ok: false, status: 'failed' });
    assert.deepEqual(await s.saver.flush(), { ok: true, status: 'saved' });
    assert.equal(s.store.projects.get('p1').text, doc('B'));
  });

  test('a hidden page keeps its change in the browser and sends it with keepalive', async () => {
    const s = setup();
    s.saver.change(doc('A'));
    s.saver.pageHidden();
    assert.equal(s.backups.read('p1').text, doc('A'));
    await settle();
    assert.equal(s.puts().length, 1);
    assert.equal(s.puts()[0].keepalive, true);
  });

  test('a change too large for keepalive is still sent when the page hides, as an ordinary request', async () => {
    const s = setup();
    s.saver.change(doc('A', 'x'.repeat(KEEPALIVE_LIMIT)));
    s.saver.pageHidden();
    await settle();
    assert.equal(s.puts().length, 1);
    assert.equal(s.puts()[0].keepalive, false);
    assert.equal(s.store.projects.get('p1').text, doc('A', 'x'.repeat(KEEPALIVE_LIMIT)));
  });

  // [what happens before the page is left, whether leaving then could lose work]
  const small = doc('A');
  const large = doc('A', '汉'.repeat(KEEPALIVE_LIMIT / 3));
  const leaving = [
    ['nothing changed', () => {}, false],
    ['a small change waits', (s) => s.saver.change(small), false],
    ['a large change waits', (s) => s.saver.change(large), true],
    ['a large change is saved', async (s) => { s.saver.change(large, { now: true }); await settle(); }, false],
    ['a large change is on its way', async (s) => { s.store.hold = true; s.saver.change(large, { now: true }); await settle(); }, true],
    ['a small change is on its way', async (s) => { s.store.hold = true; s.saver.change(small, { now: true }); await settle(); }, false],
    ['a small change failed', async (s) => { s.store.failNext(500, 'x'); s.saver.change(small, { now: true }); await settle(); }, true],
    ['a small change met another version', async (s) => {
      s.store.projects.set('p1', { text: doc('theirs'), etag: '"9"', modified: 0 });
      s.saver.change(small, { now: true });
      await settle();
    }, true],
    ['the project was closed', async (s) => { s.saver.change(large); s.saver.close(); }, false],
  ];
  for (const [name, before, unsafe] of leaving) {
    test(`leaving when ${name} ${unsafe ? 'asks first' : 'loses nothing'}`, async () => {
      const s = setup();
      await before(s);
      assert.equal(s.saver.unsafeToLeave(), unsafe);
    });
  }

  test('keepalive carries texts up to its limit in UTF-8 bytes, not characters', () => {
    assert.equal(fitsKeepalive('a'.repeat(KEEPALIVE_LIMIT)), true);
    assert.equal(fitsKeepalive('a'.repeat(KEEPALIVE_LIMIT + 1)), false);
    assert.equal(fitsKeepalive('汉'.repeat(KEEPALIVE_LIMIT / 3)), true);
    assert.equal(fitsKeepalive('汉'.repeat(KEEPALIVE_LIMIT / 3 + 1)), false);
  });

  test('an answer for a project left meanwhile changes nothing of the one opened', async () => {
    const s = setup();
    s.store.hold = true;
    s.saver.change(doc('A'), { now: true });
    await settle();
    s.saver.open({ id: 'p2', etag: '"7"', text: doc('other') });
    s.store.hold = false;
    s.store.release();
    await s.clock.advance(5000);
    assert.deepEqual(s.saver.current(), { id: 'p2', etag: '"7"' });
    assert.equal(s.saver.status(), 'saved');
    assert.equal(s.puts().length, 1);
  });

  test('close stops sending what waits, and leaves it in the backup for the caller', async () => {
    const s = setup();
    s.store.failNext(500, 'x');
    s.saver.change(doc('A'), { now: true });
    await settle();
    s.saver.change(doc('AB'));
    assert.equal(s.saver.close(), doc('AB'));
    await s.clock.advance(60000);
    assert.equal(s.puts().length, 1);
    assert.equal(s.backups.read('p1').text, doc('AB'));
    assert.equal(s.saver.current(), null);
  });

  test('close with nothing waiting leaves no backup behind', async () => {
    const s = setup();
    s.saver.change(doc('A'), { now: true });
    await settle();
    s.backups.write({ id: 'p1', etag: null, text: doc('old'), at: 0 });
    assert.equal(s.saver.close(), null);
    assert.equal(s.backups.read('p1'), null);
  });
});
