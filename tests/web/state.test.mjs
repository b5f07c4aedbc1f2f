import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { studioFiles } from '../../web/src/files.js';
import { fingerprint, newProject } from '../../web/src/project.js';
import {
  changeForm, createStore, diskReport, editFile, finishBuild, isDirty, libraryFailed, libraryLoaded, markExported, message,
  offerUndo, openProject, openStored, saveDue, savedAt, setAdvancedOpen, showLibrary, setSource, showTab, startBuild, startState, tabVisible, tickBuild, withLang,
} from '../../web/src/state.js';
import { defaultTarget, targetById } from '../../web/src/targets.js';
import { defaultPluginYml } from '../../web/src/templates.js';

const files = studioFiles();
const start = (project = newProject(), more = {}) => startState({ lang: 'zh', files, project, ...more });

describe('the store', () => {
  test('hands every listener each change once, with the state before it', () => {
    const store = createStore({ n: 0 });
    const seen = [];
    store.subscribe((next, prev) => seen.push(['a', prev.n, next.n]));
    store.subscribe((next, prev) => seen.push(['b', prev.n, next.n]));
    store.update((s) => ({ n: s.n + 1 }));
    store.update((s) => ({ n: s.n + 1 }));
    assert.deepEqual(seen, [['a', 0, 1], ['b', 0, 1], ['a', 1, 2], ['b', 1, 2]]);
    assert.equal(store.get().n, 2);
  });

  test('tells nobody of a change that gives the same state', () => {
    const store = createStore({ n: 0 });
    let calls = 0;
    store.subscribe(() => calls++);
    store.update((s) => s);
    assert.equal(calls, 0);
  });

  test('runs a change made by a listener after every listener saw the one before', () => {
    const store = createStore({ n: 0 });
    const seen = [];
    store.subscribe((next) => {
      seen.push(`first ${next.n}`);
      if (next.n === 1) store.update((s) => ({ n: s.n * 10 }));
    });
    store.subscribe((next, prev) => seen.push(`second ${prev.n}->${next.n}`));
    store.update(() => ({ n: 1 }));
    assert.deepEqual(seen, ['first 1', 'second 0->1', 'first 10', 'second 1->10']);
  });

  test('goes on after a change that throws', () => {
    const store = createStore({ n: 0 });
    assert.throws(() => store.update(() => {
      throw new Error('broken');
    }), /broken/);
    store.update((s) => ({ n: s.n + 1 }));
    assert.equal(store.get().n, 1);
  });
});

describe('opening a project', () => {
  test('starts on the code, with the sources the project brings and a note', () => {
    const note = message('save.restored', { time: '10:00:00' });
    const s = start(newProject('hello'), { note });
    assert.equal(s.tab, 'javaCode');
    assert.equal(s.doc, 1);
    assert.deepEqual(s.sources, files.openingSources(newProject('hello')));
    assert.equal(s.sources.pluginYml, 'user');
    assert.equal(s.advancedOpen, false);
    assert.deepEqual(s.output, { kind: 'idle', note });
    assert.equal(isDirty(s), false);
  });

  test('keeps the baseline it is given, so that changes made before a reload still count', () => {
    assert.equal(isDirty(start(newProject(), { baseline: '' })), true);
    assert.equal(start(newProject(), { baseline: '' }).baseline, '');
  });

  test('opens the advanced section for a project with its own pom.xml, and never closes it', () => {
    const own = { ...newProject(), pomXml: '<project/>' };
    assert.equal(start(own).advancedOpen, true);
    const open = { ...start(), advancedOpen: true };
    assert.equal(openProject(open, files, newProject()).advancedOpen, true);
  });

  test('starts the editor afresh on the code tab, whatever was shown', () => {
    const before = showTab(start(), files, 'configYml');
    const after = openProject(before, files, newProject('greeter'));
    assert.equal(after.doc, before.doc + 1);
    assert.equal(after.tab, 'javaCode');
    assert.equal(after.baseline, fingerprint(after.project));
  });
});

describe('editing', () => {
  test('the form: template code follows, and the same value changes nothing', () => {
    const s = start();
    assert.equal(changeForm(s, { mainClass: 'MyPlugin' }), s);
    const next = changeForm(s, { mainClass: 'Renamed' });
    assert.match(next.project.javaCode, /class Renamed /);
    assert.equal(isDirty(next), true);
  });

  test('typing into a preview changes nothing; into the user\'s files it does', () => {
    const s = start();
    assert.equal(editFile(s, files, 'pluginYml', 'typed'), s);
    assert.equal(editFile(s, files, 'pomXml', 'typed'), s);
    assert.equal(editFile(s, files, 'configYml', 'a: 1').project.configYml, 'a: 1');
    assert.equal(editFile(s, files, 'javaCode', 'class X {}').project.javaCode, 'class X {}');
    assert.equal(editFile(s, files, 'javaCode', s.project.javaCode), s);
    const taken = setSource(s, files, 'pluginYml', 'user');
    assert.equal(editFile(taken, files, 'pluginYml', 'typed').project.pluginYml, 'typed');
  });

  test('taking plugin.yml over stops it following the form; handing it back resumes', () => {
    let s = setSource(start(), files, 'pluginYml', 'user');
    const taken = s.project.pluginYml;
    assert.equal(taken, defaultPluginYml(newProject()));
    s = changeForm(s, { pluginName: 'Renamed' });
    assert.equal(files.text(s.project, s.sources, 'pluginYml'), taken);
    s = setSource(s, files, 'pluginYml', 'generated');
    assert.equal(s.project.pluginYml, '');
    assert.match(files.text(s.project, s.sources, 'pluginYml'), /^name: Renamed$/m);
  });
});

describe('tabs and the advanced section', () => {
  // [advanced open, pom.xml taken over, pom.xml tab visible]
  const cases = [[false, false, false], [true, false, true], [false, true, true], [true, true, true]];
  for (const [open, taken, visible] of cases) {
    test(`open ${open}, taken over ${taken}: the pom.xml tab is ${visible ? 'shown' : 'hidden'}`, () => {
      let s = { ...start(), advancedOpen: open };
      if (taken) s = setSource(s, files, 'pomXml', 'user');
      assert.equal(tabVisible(s, files, 'pomXml'), visible);
      for (const id of ['javaCode', 'pluginYml', 'configYml']) assert.equal(tabVisible(s, files, id), true);
    });
  }

  test('showing pom.xml opens the section; closing it leaves a preview for the code', () => {
    let s = showTab(start(), files, 'pomXml');
    assert.equal(s.tab, 'pomXml');
    assert.equal(s.advancedOpen, true);
    s = setAdvancedOpen(s, files, false);
    assert.equal(s.tab, 'javaCode');
  });

  test('a taken-over pom.xml stays shown when the section closes, until it is handed back', () => {
    let s = setSource(showTab(start(), files, 'pomXml'), files, 'pomXml', 'user');
    s = setAdvancedOpen(s, files, false);
    assert.equal(s.tab, 'pomXml');
    s = setSource(s, files, 'pomXml', 'generated');
    assert.equal(s.tab, 'javaCode');
  });

  test('showing the tab already shown changes nothing', () => {
    const s = start();
    assert.equal(showTab(s, files, 'javaCode'), s);
    assert.equal(setAdvancedOpen(s, files, false), s);
  });
});

describe('switching the language', () => {
  test('renders untouched template code anew and keeps a clean project clean', () => {
    const s = start(newProject('greeter', 'zh'));
    const en = withLang(s, 'en');
    assert.equal(en.lang, 'en');
    assert.match(en.project.javaCode, /Welcome to the server/);
    assert.equal(isDirty(en), false);
    assert.equal(withLang(en, 'en'), en);
  });

  test('keeps a project with changes one with changes, and edited code as it is', () => {
    const changed = changeForm(start(newProject('greeter', 'zh')), { version: '2.0' });
    const en = withLang(changed, 'en');
    assert.match(en.project.javaCode, /Welcome to the server/);
    assert.equal(isDirty(en), true);
    const edited = editFile(start(), files, 'javaCode', 'class Mine {}');
    assert.equal(withLang(edited, 'en').project, edited.project);
  });
});

describe('building', () => {
  test('runs with a clock that changes the state only when the seconds shown change', () => {
    const s = startBuild(changeForm(start(), { pluginName: 'Clock' }), 1000);
    assert.deepEqual(s.building, { name: 'Clock', startedAt: 1000, seconds: 0, target: defaultTarget() });
    assert.deepEqual(s.output, { kind: 'building' });
    assert.equal(tickBuild(s, 1999), s);
    const later = tickBuild(s, 3100);
    assert.equal(later.building.seconds, 2);
    assert.equal(later.output, s.output, 'the panel\'s content stays the same');
    assert.equal(tickBuild(start(), 5000).building, null, 'no clock without a build');
  });

  test('keeps the answer without the jar, and reads Maven\'s output once', () => {
    const running = startBuild(start(), 0);
    const jar = finishBuild(running, { kind: 'jar', blob: {}, filename: 'A.jar', size: 3 });
    assert.equal(jar.building, null);
    assert.deepEqual(jar.output, { kind: 'done', result: { kind: 'jar', filename: 'A.jar', size: 3 } });

    const text = 'Maven 编译失败: exit status 1\n[ERROR] /p/A.java:[3,5] cannot find symbol\n  symbol: x';
    const failed = finishBuild(running, { kind: 'json', status: 500, message: text });
    assert.equal(failed.output.lines.length, 3);
    assert.deepEqual(failed.output.messages.map((m) => [m.line, m.column, m.detail]), [[3, 5, ['symbol: x']]]);
    assert.equal(failed.output.jdkHint, undefined, 'a compile error is no JDK matter');
  });

  test('a failure of a JDK too old for the target names the JDK to install', () => {
    const paper = { ...newProject(), targetChoice: { target: 'paper-1.21.11', dependencies: [] } };
    const output = '[ERROR] Failed to execute goal ...: Fatal error compiling: error: release version 21 not supported';
    const running = startBuild(start(paper), 0);
    assert.equal(running.building.target, targetById('paper-1.21.11'));
    const failed = finishBuild(running, { kind: 'json', status: 500, message: output });
    assert.deepEqual(failed.output.jdkHint.message, { key: 'hint.jdkTooOldFor', params: { jdk: 21, target: 'Paper 1.21.11' } });

    // the user's own pom.xml names its own API: the hint then names no target
    const own = startBuild(start({ ...paper, pomXml: '<project/>' }), 0);
    assert.equal(own.building.target, null);
    assert.deepEqual(finishBuild(own, { kind: 'json', status: 500, message: output }).output.jdkHint.message,
      { key: 'hint.jdkTooOld', params: { jdk: 21 } });
  });
});

describe('saving', () => {
  test('remembers the last save, and a failure beside it', () => {
    let s = savedAt(start(), true, 5000);
    assert.deepEqual(s.saved, { at: 5000, failed: false });
    s = savedAt(s, false, 6000);
    assert.deepEqual(s.saved, { at: 5000, failed: true });
    assert.equal(savedAt(s, false, 7000), s);
  });

  test('marks an exported project as safe', () => {
    const s = markExported(changeForm(start(), { author: 'A' }));
    assert.equal(isDirty(s), false);
  });

  // [what changed, when the autosave is due]
  const base = start();
  const cases = [
    ['another project', openProject(base, files, newProject()), 'now'],
    ['the form', changeForm(base, { author: 'A' }), 'soon'],
    ['a file', editFile(base, files, 'configYml', 'x: 1'), 'soon'],
    ['the baseline (export)', { ...base, baseline: 'x' }, 'soon'],
    ['the tab', showTab(base, files, 'configYml'), null],
    ['the output', startBuild(base, 0), null],
    ['the save line', savedAt(base, true, 1), null],
  ];
  for (const [name, next, due] of cases) {
    test(`a change of ${name} saves ${due ?? 'never'}`, () => assert.equal(saveDue(base, next), due));
  }
});

describe('the project store', () => {
  const stored = start(newProject(), { disk: { kind: 'store', id: 'a', status: 'saved', at: 5, error: null, retryIn: null } });

  test('opening a stored project names its id and keeps how saving goes', () => {
    const other = { ...newProject('hello'), pluginName: 'Other' };
    const s = openStored(diskReport(stored, { status: 'pending' }), files, other, 'b');
    assert.equal(s.disk.id, 'b');
    assert.equal(s.disk.status, 'pending');
    assert.equal(s.project, other);
    assert.equal(s.doc, stored.doc + 1);
    assert.equal(saveDue(stored, s), 'now');
  });

  test('a change of the project id alone asks for a save at once', () => {
    assert.equal(saveDue(stored, { ...stored, disk: { ...stored.disk, id: 'c' } }), 'now');
  });

  test('takes the saver\'s reports, and the same report twice is no change', () => {
    const failed = diskReport(stored, { status: 'failed', error: { status: 500, message: 'x' }, retryIn: 2000 });
    assert.deepEqual(failed.disk, { kind: 'store', id: 'a', status: 'failed', at: 5, error: { status: 500, message: 'x' }, retryIn: 2000, retrying: false });
    assert.equal(diskReport(failed, { status: 'failed', error: { status: 500, message: 'x' }, retryIn: 2000 }), failed);
    const saved = diskReport(failed, { status: 'saved', at: 9 });
    assert.equal(saved.disk.at, 9);
    assert.equal(saved.disk.error, null);
    // a report without a time keeps the time of the last save
    assert.equal(diskReport(saved, { status: 'pending' }).disk.at, 9);
  });

  test('reports are ignored where the browser keeps the project', () => {
    const browser = start(newProject(), { disk: { kind: 'browser', reason: 'unavailable' } });
    assert.equal(diskReport(browser, { status: 'saved', at: 1 }), browser);
    const plain = start();
    assert.equal(diskReport(plain, { status: 'saved', at: 1 }), plain);
  });

  test('the project list opens, loads, fails and offers an undo', () => {
    let s = showLibrary(stored, true);
    assert.equal(s.library.open, true);
    assert.equal(showLibrary(s, true), s);
    s = libraryLoaded(s, { projects: [{ id: 'a' }], trash: [] });
    assert.deepEqual([s.library.projects, s.library.trash, s.library.error], [[{ id: 'a' }], [], null]);
    s = libraryFailed(s, message('list.loadFailed'));
    assert.deepEqual(s.library.error, { key: 'list.loadFailed' });
    s = libraryLoaded(s, { trash: [{ id: 't' }] });
    assert.equal(s.library.error, null);
    assert.deepEqual(s.library.projects, [{ id: 'a' }]);
    const undo = { trashId: 'a-1', id: 'a', name: 'A' };
    s = offerUndo(s, undo);
    assert.equal(s.library.undo, undo);
    assert.equal(offerUndo(s, undo), s);
    assert.equal(showLibrary(s, false).library.open, false);
  });
});
