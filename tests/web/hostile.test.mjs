// Projects made to break the studio (tests/fixtures/hostile-projects.mjs):
// each is refused with a message, or opens with its blocks kept but not
// loaded, or opens as it is; none throws, and every one that opens can be
// written back. The limits on block workspaces, half characters, passing
// over stored projects that cannot be opened, and the marks of projects
// being opened.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { HOSTILE_PROJECTS, nestedArrays } from '../fixtures/hostile-projects.mjs';
import { blockProblems, createBlocksEngine, enterBlocks } from '../../web/src/blocks-source.js';
import { problemLine } from '../../web/src/blocks-view.js';
import { generatePlugin } from '../../web/src/blocks/java.js';
import { documentText, projectDocument, projectFromDocument } from '../../web/src/documents.js';
import { studioFiles } from '../../web/src/files.js';
import { MESSAGES, setLang, translateMessage } from '../../web/src/i18n.js';
import { openMarks, watchOpening } from '../../web/src/open-marks.js';
import { backupStorage } from '../../web/src/persistence.js';
import { newProject, parseProjectFile, serializeProject } from '../../web/src/project.js';
import { chooseStart, initialState, readStored, skippedNote } from '../../web/src/projects.js';
import { createStore, projectSkipped, showView, startState } from '../../web/src/state.js';
import { prefetching, storeClient } from '../../web/src/store-client.js';
import { wholeCharacters } from '../../web/src/text.js';
import {
  checkWorkspace, MAX_DOCUMENT_DEPTH, nestingDepth, WORKSPACE_LIMITS, workspaceOverLimits, WorkspaceTooLarge,
} from '../../web/src/workspace-limits.js';
import { fakeStore, memoryStorage } from './fake-store.mjs';

describe('hostile project files', () => {
  for (const { name, text, expect } of HOSTILE_PROJECTS) {
    test(name, () => {
      const read = parseProjectFile(text);
      // a document placed in the store is read the same way as an import
      const stored = projectFromDocument(text);
      if (expect.refused) {
        assert.equal(read.error?.key, expect.refused);
        assert.equal(stored.error?.key, expect.refused);
        assert.ok(translateMessage('en', read.error) !== read.error.key, 'the refusal has a text');
        return;
      }
      assert.equal(read.error, undefined, JSON.stringify(read.error));
      const reason = workspaceOverLimits(read.project.blockWorkspace);
      assert.equal(reason?.key ?? null, expect.blocks ?? null);
      if (reason) assert.doesNotMatch(translateMessage('en', reason), /\{\w+\}/);
      // written back whole (nothing throws), with half characters replaced
      const doc = projectDocument(stored.project);
      assert.equal(doc.replaced, expect.replaced ?? 0);
      assert.doesNotMatch(doc.text, /\\ud[89a-f][0-9a-f]{2}/i);
      const again = projectFromDocument(doc.text);
      assert.equal(again.project.pluginName, stored.project.pluginName.toWellFormed());
      assert.equal(serializeProject(read.project).includes('\\ud'), false);
    });
  }
});

describe('the blocks of a hostile project never reach Blockly', () => {
  const cases = HOSTILE_PROJECTS.filter((c) => c.expect.blocks || c.name.startsWith('a stack of 150') || c.expect.unreadable);
  for (const { name, text, expect } of cases) {
    test(name, () => {
      const { project } = parseProjectFile(text);
      let asked = 0;
      const engine = createBlocksEngine(generatePlugin);
      engine.unavailable = () => {
        asked++;
        return [];
      };
      const state = enterBlocks(startState({ lang: 'zh', files: studioFiles(), project }));
      const problems = blockProblems(engine, state);
      if (expect.blocks) {
        // the generator reports it as a workspace it cannot read, in a sentence naming the limit
        assert.deepEqual(problems.map((p) => [p.key, p.level]), [['unreadable', 'error']]);
        assert.match(problems[0].detail, /积木超出上限/);
        // in the page's language, whichever it was when the generator ran
        assert.match(problemLine(problems[0], 'en'), /^The block workspace cannot be read \(the blocks are over the limit and were not loaded: /);
        assert.match(problemLine(problems[0], 'zh'), /^积木工作区无法读取（积木超出上限，没有载入：/);
        assert.equal(asked, 0, 'the version check loads nothing either');
        assert.throws(() => checkWorkspace(project.blockWorkspace), WorkspaceTooLarge);
      } else if (expect.unreadable) {
        assert.equal(problems[0].key, 'unreadable');
      } else {
        assert.ok(!problems.some((p) => p.key === 'unreadable'), JSON.stringify(problems.slice(0, 2)));
        assert.equal(asked, 1);
      }
    });
  }
});

describe('the limits of a block workspace', () => {
  const L = WORKSPACE_LIMITS;
  const ws = (blocks, extra = {}) => ({ blocks: { languageVersion: 0, blocks }, ...extra });
  const log = (i, more = {}) => ({ type: 'qh_log', id: `b${i}`, ...more });
  const chain = (n) => {
    let b = null;
    for (let i = n - 1; i >= 0; i--) b = log(i, b ? { next: { block: b } } : {});
    return b;
  };
  const nested = (n) => {
    let b = null;
    for (let i = n - 1; i >= 0; i--) b = { type: 'controls_if', id: `c${i}`, ...(b ? { inputs: { DO0: { block: b } } } : {}) };
    return b;
  };
  // [name, workspace, the limit broken or null]
  const cases = [
    ['nothing', {}, null],
    ['not a workspace', 'text', null],
    ['blocks up to the limit', ws(Array.from({ length: L.size }, (_, i) => log(i))), null],
    ['one block more', ws(Array.from({ length: L.size + 1 }, (_, i) => log(i))), 'size'],
    ['shadow blocks count', ws([log(0, { inputs: Object.fromEntries(Array.from({ length: L.size }, (_, i) => [`I${i}`, { shadow: log(i + 1) }])) })]), 'size'],
    ['items count with the blocks', ws([
      { type: 'lists_create_with', id: 'l1', extraState: { itemCount: L.items } },
      ...Array.from({ length: L.size - L.items }, (_, i) => log(i)),
    ]), 'size'],
    ['a stack as deep as the limit', ws([chain(L.depth)]), null],
    ['a stack one deeper', ws([chain(L.depth + 1)]), 'depth'],
    ['blocks inside blocks one deeper', ws([nested(L.depth + 1)]), 'depth'],
    ['as many items as allowed', ws([{ type: 'lists_create_with', id: 'l', extraState: { itemCount: L.items } }]), null],
    ['one item more', ws([{ type: 'text_join', id: 't', extraState: { itemCount: L.items + 1 } }]), 'items'],
    ['else-if branches', ws([{ type: 'controls_if', id: 'i', extraState: { elseIfCount: L.items + 1, hasElse: true } }]), 'items'],
    ['a count of infinity', ws([{ type: 'lists_create_with', id: 'l', extraState: { itemCount: 1e400 } }]), 'items'],
    ['a negative count', ws([{ type: 'lists_create_with', id: 'l', extraState: { itemCount: -1e9 } }]), 'items'],
    ['a count deep in the state', ws([{ type: 'x', id: 'x', extraState: { a: { b: [{ c: L.items + 1 }] } } }]), 'items'],
    ['a list in the state', ws([{ type: 'x', id: 'x', extraState: { params: new Array(L.items + 1).fill(0) } }]), 'items'],
    ['a state nested deeper than any block has', ws([{ type: 'x', id: 'x', extraState: nestedArrays(40) }]), 'extraState'],
    ['a state kept as too long a text', ws([{ type: 'x', id: 'x', extraState: `<mutation>${' '.repeat(L.extraStateText)}</mutation>` }]), 'extraState'],
    ['XML within the limits', ws([{ type: 'lists_create_with', id: 'l', extraState: '<mutation items="3"></mutation>' }]), null],
    ['variables', ws([], { variables: new Array(L.variables + 1).fill({ name: 'v' }) }), 'variables'],
    ['comments on the workspace', ws([], { workspaceComments: new Array(L.comments + 1).fill({ text: 'c' }) }), 'comments'],
    ['comments on the workspace count with the blocks', ws(Array.from({ length: L.size - 5 * L.comments + 1 }, (_, i) => log(i)), {
      workspaceComments: new Array(L.comments).fill({ text: 'c' }),
    }), 'size'],
    ['a comment on a block counts as one more', ws(Array.from({ length: L.size / 2 + 1 }, (_, i) => log(i, { icons: { comment: { text: 'c' } } }))), 'size'],
    ['as many commented blocks as fit', ws(Array.from({ length: L.size / 2 }, (_, i) => log(i, { icons: { comment: { text: 'c' } } }))), null],
    ['members of the wrong shape are left to Blockly', ws([null, 3, 'x', log(0, { next: 'x', inputs: [1, 2] })]), null],
  ];
  for (const [name, workspace, limit] of cases) {
    test(name, () => assert.equal(workspaceOverLimits(workspace)?.key ?? null, limit && `blocks.limit.${limit}`));
  }

  test('a refusal reads as a sentence in either language', () => {
    const reason = workspaceOverLimits(ws([{ type: 'lists_create_with', id: 'l', extraState: { itemCount: 60000 } }]));
    assert.equal(translateMessage('zh', reason), `积木“lists_create_with”有 60000 项，最多 ${L.items} 项`);
    assert.equal(translateMessage('en', reason), `the block “lists_create_with” has 60000 items, at most ${L.items}`);
    setLang('en');
    try {
      assert.throws(() => checkWorkspace(ws([chain(L.depth + 1)])), { message: `the blocks are over the limit and were not loaded: blocks nested or stacked more than ${L.depth} deep` });
    } finally {
      setLang('zh');
    }
  });

  test('the nesting of any value is measured without recursion', () => {
    assert.equal(nestingDepth(3), 0);
    assert.equal(nestingDepth({}), 1);
    assert.equal(nestingDepth({ a: [1, { b: [] }] }), 4);
    assert.equal(nestingDepth(nestedArrays(MAX_DOCUMENT_DEPTH)), MAX_DOCUMENT_DEPTH);
    assert.equal(nestingDepth(nestedArrays(200000)), MAX_DOCUMENT_DEPTH + 1);
    assert.equal(nestingDepth(nestedArrays(50), 10), 11);
  });

  test('a project as deep as a document may be is kept, one level more is refused', () => {
    const at = (depth) => JSON.stringify({ format: 'quillhaven-project', version: 1, project: { ...newProject(), future: nestedArrays(depth - 2) } });
    // the document: { project: { future: [[...]] } }
    assert.equal(parseProjectFile(at(MAX_DOCUMENT_DEPTH)).error, undefined);
    assert.equal(parseProjectFile(at(MAX_DOCUMENT_DEPTH + 1)).error.key, 'import.tooDeep');
    // stored, the member the studio does not know goes back whole
    const { project } = projectFromDocument(at(MAX_DOCUMENT_DEPTH));
    assert.equal(nestingDepth(JSON.parse(documentText(project)), Infinity), MAX_DOCUMENT_DEPTH);
    assert.equal(projectFromDocument(at(MAX_DOCUMENT_DEPTH + 1)).error.key, 'import.tooDeep');
  });
});

describe('half characters', () => {
  // [text, the JSON written, how many replaced]
  const cases = [
    ['whole 😀 characters', '"whole 😀 characters"', 0],
    ['a\ud83d', '"a\ufffd"', 1],
    ['\udc00\ud83d\ude00\ud800', '"\ufffd😀\ufffd"', 2],
    ['\\ud83d as typed', '"\\\\ud83d as typed"', 0],
    ['\\\ud800', '"\\\\\ufffd"', 1],
    ['\\\\\\ud800x', '"\\\\\\\\\\\\ud800x"', 0],
  ];
  for (const [text, json, replaced] of cases) {
    test(JSON.stringify(text), () => assert.deepEqual(wholeCharacters(JSON.stringify(text)), { text: json, replaced }));
  }

  test('are written into a document as U+FFFD, everywhere in it', () => {
    const p = { ...newProject(), javaCode: 'x\ud83d', future: { ['k\udbff']: ['\udc01'] } };
    const doc = projectDocument(p);
    assert.equal(doc.replaced, 3);
    assert.deepEqual(JSON.parse(doc.text).project.future, { 'k\ufffd': ['\ufffd'] });
    assert.equal(documentText(p), doc.text);
  });
});

describe('a start that meets stored projects it cannot open', () => {
  const named = (pluginName) => ({ ...newProject(), pluginName });
  function storeOf(entries) {
    const store = fakeStore();
    for (const [id, text, modified] of entries) store.projects.set(id, { text, etag: `"${id}"`, modified });
    return store;
  }

  test('passes over each hostile document for the next, and names it', async () => {
    const refused = HOSTILE_PROJECTS.filter((c) => c.expect.refused);
    const store = storeOf([
      ['good', documentText(named('Good')), 1],
      ...refused.map((c, i) => [`bad${i}`, c.text, 100 + i]),
    ]);
    const boot = await chooseStart({ api: storeClient(store.fetch), backups: backupStorage(memoryStorage()) });
    assert.equal(boot.opened.id, 'good');
    assert.deepEqual(boot.skipped.map((s) => s.error.key).sort(), refused.map((c) => c.expect.refused).sort());
  });

  test('a document that throws while it is read is one that cannot be read', async () => {
    const api = {
      load: async () => ({ ok: true, status: 200, text: '{}', etag: '"x"' }),
    };
    const backups = { read: () => { throw new RangeError('Maximum call stack size exceeded'); }, drop: () => {} };
    const read = await readStored(api, backups, 'x');
    assert.equal(read.error.key, 'import.unreadable');
    assert.match(translateMessage('en', read.error), /Maximum call stack size exceeded/);
  });

  test('passes over a project that was being opened when the page went away, and says why', async () => {
    const store = storeOf([['a', documentText(named('A')), 1], ['b', documentText(named('B')), 2]]);
    const boot = await chooseStart({ api: storeClient(store.fetch), backups: backupStorage(memoryStorage()), interrupted: (id) => id === 'b' });
    assert.equal(boot.opened.id, 'a');
    assert.deepEqual(boot.skipped, [{ id: 'b', error: { key: 'list.interrupted' } }]);

    // the page starts on the next, names the one passed over, and the list marks it
    const state = initialState({ boot, lang: 'zh', files: studioFiles(), storage: memoryStorage() });
    assert.equal(state.project.pluginName, 'A');
    assert.deepEqual(state.library.skipped, [{ id: 'b', reason: { key: 'list.interrupted' } }]);
    assert.equal(translateMessage('zh', state.output.note), MESSAGES.zh['store.skipped'].replace('{count}', 1).replace('{names}', '“B”'));
  });

  test('the note names each project passed over, cut short, or by id without a name', () => {
    const note = skippedNote([{ id: 'a' }, { id: 'b' }], [{ id: 'a', name: 'N'.repeat(1000) }]);
    assert.equal(translateMessage('en', note), MESSAGES.en['store.skipped'].replace('{count}', 2).replace('{names}', `“${'N'.repeat(40)}…” “b”`));
  });

  test('the list forgets a project passed over once it opens or goes into the trash', () => {
    let s = startState({ lang: 'zh', files: studioFiles(), project: newProject() });
    s = projectSkipped(s, 'a', { key: 'list.interrupted' });
    s = projectSkipped(s, 'b', { key: 'import.tooDeep' });
    assert.deepEqual(s.library.skipped.map((x) => x.id), ['a', 'b']);
    assert.equal(projectSkipped(s, 'c', null), s);
    assert.deepEqual(projectSkipped(s, 'a', null).library.skipped.map((x) => x.id), ['b']);
  });
});

describe('the store answered ahead at start', () => {
  test('the list and the newest project are asked for once, at once, and used once', async () => {
    const store = fakeStore();
    store.projects.set('p', { text: documentText(newProject()), etag: '"1"', modified: 5 });
    const api = prefetching(storeClient(store.fetch));
    assert.deepEqual(store.requests.map((r) => r.method), ['GET']);
    const boot = await chooseStart({ api, backups: backupStorage(memoryStorage()) });
    assert.equal(boot.opened.id, 'p');
    assert.deepEqual(store.requests.map((r) => `${r.method} ${r.url}`), ['GET /api/projects', 'GET /api/projects/p']);
    api.done();
    await api.list();
    await api.load('p');
    assert.equal(store.requests.length, 4, 'asked anew after the start');
  });

  test('an answer asked for ahead is not handed out after the start', async () => {
    const store = fakeStore();
    store.projects.set('p', { text: documentText(newProject()), etag: '"1"', modified: 5 });
    const api = prefetching(storeClient(store.fetch));
    api.done();
    store.writeElsewhere('p', documentText({ ...newProject(), pluginName: 'Newer' }));
    assert.equal(projectFromDocument((await api.load('p')).text).project.pluginName, 'Newer');
  });
});

describe('the marks of projects being opened', () => {
  const files = studioFiles();
  const storeAt = (id) => createStore(startState({
    lang: 'zh', files, project: newProject(), disk: { kind: 'store', id, status: 'saved', at: 0 },
  }));
  // frames run when the test says so
  const frames = () => {
    const queue = [];
    return { frame: (f) => queue.push(f), run: () => queue.splice(0).forEach((f) => f()) };
  };

  test('a project opened is marked until the page has drawn it', () => {
    const storage = memoryStorage();
    const marks = openMarks(storage);
    const store = storeAt('a');
    const f = frames();
    const watch = watchOpening({ store, marks, frame: f.frame });
    watch.opening('a');
    watch.settled(store.get());
    assert.equal(marks.has('a'), true);
    f.run();
    assert.equal(marks.has('a'), false);

    // another project: marked before anything else hears of it, cleared after its frame
    let seen = null;
    store.subscribe(() => {
      seen = marks.has('b');
    });
    store.update((s) => ({ ...s, doc: s.doc + 1, disk: { ...s.disk, id: 'b' } }));
    assert.equal(seen, true);
    f.run();
    assert.equal(marks.has('b'), false);
  });

  test('a new project, not yet stored, is marked once its first save gives it an id', () => {
    const storage = memoryStorage();
    const marks = openMarks(storage);
    const store = storeAt(null);
    const f = frames();
    const watch = watchOpening({ store, marks, frame: f.frame });
    watch.opening(null);
    watch.settled(store.get());
    f.run();
    assert.deepEqual([...storage.map.keys()], [], 'nothing to mark without an id');

    store.update((s) => ({ ...s, disk: { ...s.disk, id: 'n' } }));
    assert.deepEqual([...storage.map.keys()], ['quillhaven.opening.n']);
    f.run();
    assert.deepEqual([...storage.map.keys()], [], 'no mark is left behind');
  });

  test('showing blocks waits for the block editor: a page that breaks meanwhile keeps the mark', () => {
    const marks = openMarks(memoryStorage());
    const store = storeAt('a');
    const f = frames();
    watchOpening({ store, marks, frame: f.frame });
    store.update((s) => showView(s, 'blocks'));
    f.run();
    assert.equal(marks.has('a'), true, 'the block editor is not loaded yet');
    store.update((s) => ({ ...s, blocks: { status: 'loading', error: null } }));
    f.run();
    assert.equal(marks.has('a'), true);
    store.update((s) => ({ ...s, blocks: { status: 'ready', error: null } }));
    assert.equal(marks.has('a'), true, 'not before the frame');
    f.run();
    assert.equal(marks.has('a'), false);
  });

  test('without a storage nothing is remembered and nothing throws', () => {
    const marks = openMarks(null);
    marks.set('a');
    assert.equal(marks.has('a'), false);
    marks.clear('a');
  });
});
