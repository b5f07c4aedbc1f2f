import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { studioFiles } from '../../web/src/files.js';
import { newProject } from '../../web/src/project.js';
import { chooseTarget } from '../../web/src/target-choice.js';
import {
  blocksStatus, changeForm, diskReport, editFile, finishBuild, libraryFailed, libraryLoaded, message, offerUndo, savedAt, setSource,
  showLibrary, showBlocked, showImportFailed, showTab, showView, startBuild,
  startState, tickBuild, withLang,
} from '../../web/src/state.js';
import {
  badgesView, bannerView, buildButtonView, buildingText, fieldsView, libraryView, outputHeadView, PARTS, partsToRender,
  saveView, tabsView, timeText, whenText,
} from '../../web/src/view.js';

const files = studioFiles();
const start = (project = newProject(), lang = 'zh') => startState({ lang, files, project });
const parts = (prev, next) => [...partsToRender(prev, next)].sort();

describe('the parts drawn after a change', () => {
  const s = start();
  const building = startBuild(s, 0);
  const edited = editFile(s, files, 'javaCode', 'class X {}');
  const stored = startState({ lang: 'zh', files, project: newProject(), disk: { kind: 'store', id: 'a', status: 'saved', at: 0 } });
  // [what changed, the state before, the state after, the parts drawn again]
  const cases = [
    ['typing in the form', s, changeForm(s, { author: 'A' }), ['badges', 'banner', 'blocks', 'editor', 'fields', 'tabs', 'target']],
    // the run button's note and the console's first line name the target
    ['another target server', s, chooseTarget(s, { target: 'paper-1.20.4', dependencies: ['vault'] }),
      ['badges', 'banner', 'blocks', 'editor', 'fields', 'runButtons', 'server', 'tabs', 'target']],
    ['typing in config.yml', s, editFile(s, files, 'configYml', 'a: 1'), ['badges', 'banner', 'blocks', 'editor', 'fields', 'tabs', 'target']],
    ['another tab', s, showTab(s, files, 'configYml'), ['banner', 'editor', 'tabs']],
    ['the pom.xml tab', s, showTab(s, files, 'pomXml'), ['advanced', 'banner', 'editor', 'tabs']],
    ['a save', s, savedAt(s, true, 1), ['save']],
    ['a build starting', s, building, ['blocks', 'buildButton', 'buildTime', 'editor', 'output', 'runButtons']],
    // the clock rewrites its line, not the panel with its spinner
    ['the build clock', building, tickBuild(building, 1000), ['buildButton', 'buildTime']],
    ['the language', edited, withLang(edited, 'en'),
      ['badges', 'banner', 'blocks', 'buildButton', 'console', 'fields', 'lang', 'library', 'output', 'runButtons', 'save',
        'server', 'target', 'view']],
    // the template's code speaks the new language too
    ['the language, with template code', s, withLang(s, 'en'),
      ['badges', 'banner', 'blocks', 'buildButton', 'console', 'editor', 'fields', 'lang', 'library', 'output', 'runButtons',
        'save', 'server', 'tabs', 'target', 'view']],
    ['a save into the store', stored, diskReport(stored, { status: 'saving' }), ['library', 'save']],
    ['the project list opening', s, showLibrary(s, true), ['library']],
    // the block editor: its view, and the files it writes once it is loaded
    ['the blocks view', s, showView(s, 'blocks'), ['blocks', 'view']],
    ['the block editor loaded', s, blocksStatus(s, 'ready'), ['blocks', 'editor', 'view']],
    ['a tab from the blocks view', showView(s, 'blocks'), showTab(showView(s, 'blocks'), files, 'javaCode'), ['blocks', 'view']],
    ['nothing', s, s, []],
  ];
  for (const [name, prev, next, expected] of cases) {
    test(name, () => assert.deepEqual(parts(prev, next), expected));
  }

  test('everything at first', () => {
    assert.deepEqual(parts(null, s), Object.keys(PARTS).sort());
  });
});

describe('a language switch while a build runs', () => {
  test('draws the panel again in the new language, then lets the clock go on in it', () => {
    let s = startBuild(changeForm(start(), { pluginName: 'Demo' }), 0);
    s = tickBuild(s, 3000);
    assert.equal(buildingText(s), '正在构建 Demo… 已用时 3 秒');
    assert.deepEqual(outputHeadView(s), { status: 'building', statusText: '构建中', copyable: null });
    assert.deepEqual(buildButtonView(s), { busy: true, label: '正在构建…' });

    const en = withLang(s, 'en');
    assert.ok(partsToRender(s, en).has('output'));
    assert.equal(buildingText(en), 'Building Demo… 3 s');
    assert.deepEqual(outputHeadView(en), { status: 'building', statusText: 'Building', copyable: null });

    const later = tickBuild(en, 4000);
    assert.deepEqual(parts(en, later), ['buildButton', 'buildTime']);
    assert.equal(buildingText(later), 'Building Demo… 4 s');

    const done = finishBuild(later, { kind: 'network', message: 'Failed to fetch' });
    assert.equal(buildingText(done), '');
    assert.deepEqual(buildButtonView(done), { busy: false, label: 'Build plugin' });
  });
});

describe('the head of the output panel', () => {
  const s = start();
  // [state, status, copyable]
  const cases = [
    ['a new page', s, 'idle', null],
    ['a blocked build', showBlocked(s, [{ field: 'pluginName', level: 'error', key: 'v.required' }]), 'blocked', null],
    ['a build', startBuild(s, 0), 'building', null],
    ['a jar', finishBuild(s, { kind: 'jar', filename: 'A.jar', size: 1 }), 'success', null],
    ['Maven failing', finishBuild(s, { kind: 'json', status: 500, message: 'log' }), 'error', 'log'],
    ['a refusal', finishBuild(s, { kind: 'text', status: 400, message: 'Invalid JSON' }), 'error', 'Invalid JSON'],
    ['no server', finishBuild(s, { kind: 'network', message: 'gone' }), 'error', 'gone'],
    ['an odd answer', finishBuild(s, { kind: 'unexpected', status: 200, message: '<html>' }), 'error', '<html>'],
    ['a failed import', showImportFailed(s, message('import.notJson')), 'error', null],
  ];
  for (const [name, state, status, copyable] of cases) {
    test(name, () => {
      const head = outputHeadView(state);
      assert.equal(head.status, status);
      assert.equal(head.copyable, copyable);
      assert.notEqual(head.statusText, `out.status.${status}`, 'the status has a text');
    });
  }
});

describe('the banner above the file', () => {
  const s = start();
  const taken = (id, text) => {
    const t = setSource(showTab(s, files, id), files, id, 'user');
    return text === undefined ? t : editFile(t, files, id, text);
  };
  // [name, state, hidden, kind, text, extra, action]
  const cases = [
    ['template code', s, false, 'info', '模板代码会随包名和主类名自动更新，直到你修改代码。', [], null],
    ['edited code', editFile(s, files, 'javaCode', 'class X {}'), true, 'info', '', [], null],
    ['the plugin.yml preview', showTab(s, files, 'pluginYml'), false, 'preview',
      '未填写 plugin.yml 时，服务器会生成下面这份（只读预览）。需要命令或权限时，请接管编辑。', [],
      { to: 'user', text: '接管编辑' }],
    ['a plugin.yml of the user\'s', taken('pluginYml'), false, 'info', '正在使用你自己的 plugin.yml，服务器会原样打包它。', [],
      { to: 'generated', text: '恢复自动生成' }],
    ['a blank plugin.yml of the user\'s', taken('pluginYml', ' \n'), false, 'info',
      '自定义 plugin.yml 为空：构建时会改用自动生成的内容。', [], { to: 'generated', text: '恢复自动生成' }],
    ['a plugin.yml without main', taken('pluginYml', 'name: x\n'), false, 'warning',
      '正在使用你自己的 plugin.yml，服务器会原样打包它。', ['自定义 plugin.yml 缺少 main 一行，服务器无法加载插件'],
      { to: 'generated', text: '恢复自动生成' }],
    ['the pom.xml preview', showTab(s, files, 'pomXml'), false, 'preview',
      '未填写 pom.xml 时，服务器会生成下面这份 Maven 配置（只读预览）。一般不需要修改。', [], { to: 'user', text: '接管编辑' }],
    ['a blank pom.xml of the user\'s', taken('pomXml', ''), false, 'info',
      '自定义 pom.xml 为空：构建时会改用自动生成的内容。', [], { to: 'generated', text: '恢复自动生成' }],
    ['config.yml', showTab(s, files, 'configYml'), false, 'info',
      'config.yml 是可选的插件配置文件；留空则不打包 config.yml。', [], null],
  ];
  for (const [name, state, hidden, kind, text, extra, action] of cases) {
    test(name, () => {
      const view = bannerView(state, files);
      assert.deepEqual(
        { hidden: view.hidden, kind: view.kind, text: view.text, extra: view.extra },
        { hidden, kind, text, extra },
      );
      assert.deepEqual(view.action && { to: view.action.to, text: view.action.text }, action);
      if (action) assert.equal(view.action.fileId, state.tab);
      // handing the file back drops the user's text, so it asks first
      if (action) assert.equal(Boolean(view.action.confirm), action.to === 'generated');
    });
  }

  test('follows the language', () => {
    assert.equal(bannerView(withLang(showTab(s, files, 'configYml'), 'en'), files).text,
      'config.yml is an optional configuration file; leave it empty to pack none.');
  });
});

describe('the file list and the tabs', () => {
  test('badges say where each file comes from', () => {
    const s = start();
    assert.deepEqual(badgesView(s, files), {
      pluginYml: { text: '自动生成', kind: 'generated' },
      configYml: { text: '不包含', kind: 'none' },
      pomXml: { text: '自动生成', kind: 'generated' },
    });
    const changed = withLang(editFile(setSource(s, files, 'pluginYml', 'user'), files, 'configYml', 'a: 1'), 'en');
    assert.deepEqual(badgesView(changed, files), {
      pluginYml: { text: 'custom', kind: 'custom' },
      configYml: { text: 'included', kind: 'present' },
      pomXml: { text: 'generated', kind: 'generated' },
    });
  });

  test('tabs: the code is named after the main class, pom.xml waits for the advanced section', () => {
    const s = changeForm(start(), { mainClass: 'Main' });
    assert.deepEqual(tabsView(s, files), {
      active: 'javaCode',
      hidden: { javaCode: false, pluginYml: false, configYml: false, pomXml: true },
      names: { javaCode: 'Main.java', pluginYml: 'plugin.yml', configYml: 'config.yml', pomXml: 'pom.xml' },
    });
    const pom = tabsView(showTab(s, files, 'pomXml'), files);
    assert.equal(pom.active, 'pomXml');
    assert.equal(pom.hidden.pomXml, false);
  });
});

describe('the form', () => {
  test('shows each field\'s value and its most severe issue in the page\'s language', () => {
    const s = changeForm(start(), { mainClass: 'class', author: 'a: b', pluginName: 'Ok' });
    const zh = fieldsView(s);
    assert.deepEqual(zh.mainClass, { value: 'class', level: 'error', message: '“class”是 Java 关键字，不能用作名称' });
    assert.equal(zh.author.level, 'warning');
    assert.deepEqual(zh.pluginName, { value: 'Ok', level: null, message: '' });
    assert.equal(fieldsView(withLang(s, 'en')).mainClass.message, '“class” is a Java keyword and cannot be used as a name');
  });
});

describe('the autosave line', () => {
  const s = start();
  test('is empty before the first save', () => assert.deepEqual(saveView(s), { text: '', warning: false }));
  test('names the time of the last save', () => {
    const at = new Date(2026, 0, 2, 9, 5, 7).getTime();
    assert.equal(timeText(at), '09:05:07');
    assert.deepEqual(saveView(savedAt(s, true, at)), { text: '已自动保存 09:05:07', warning: false });
  });
  test('warns when saving failed', () => {
    assert.deepEqual(saveView(withLang(savedAt(s, false, 1), 'en')), {
      text: 'Cannot save automatically: browser storage is unavailable. Remember to export the project.',
      warning: true,
    });
  });
});

describe('the save line with the project store', () => {
  const at = new Date(2026, 0, 2, 9, 5, 7).getTime();
  const stored = startState({ lang: 'zh', files, project: newProject(), disk: { kind: 'store', id: 'a', status: 'saved', at: 0, error: null, retryIn: null } });
  const report = (r, lang = 'zh') => saveView(withLang(diskReport(stored, r), lang));
  // [the saver's report, the line in Chinese, in English, a warning]
  const cases = [
    [{ status: 'saved', at }, '已保存 09:05:07', 'Saved 09:05:07', false],
    [{ status: 'pending' }, '有尚未保存的修改', 'Unsaved changes', false],
    [{ status: 'saving' }, '正在保存…', 'Saving…', false],
    [{ status: 'saving', retrying: true }, '正在重试保存…', 'Trying to save again…', true],
    [{ status: 'failed', error: { status: 500, message: '无法写入项目文件' }, retryIn: 2000 },
      '保存失败：无法写入项目文件。修改已暂存在浏览器中，稍后自动重试',
      'Saving failed: 无法写入项目文件. The changes are kept in the browser; retrying shortly', true],
    // the server's full stop is dropped: the sentence goes on
    [{ status: 'failed', error: { status: 500, message: '项目文件读写失败，请稍后重试。' }, retryIn: 2000 },
      '保存失败：项目文件读写失败，请稍后重试。修改已暂存在浏览器中，稍后自动重试',
      'Saving failed: 项目文件读写失败，请稍后重试. The changes are kept in the browser; retrying shortly', true],
    [{ status: 'failed', error: { status: 0, message: 'Failed to fetch' }, retryIn: 2000 },
      '保存失败：无法连接到 Quillhaven。修改已暂存在浏览器中，稍后自动重试',
      'Saving failed: cannot reach Quillhaven. The changes are kept in the browser; retrying shortly', true],
    [{ status: 'failed', error: { status: 413, message: '' }, retryIn: null },
      '保存失败：项目太大（超过 16 MB）。修改已暂存在浏览器中',
      'Saving failed: the project is too large (over 16 MB). The changes are kept in the browser', true],
    [{ status: 'failed', error: { status: 502, message: '' }, retryIn: 5000 },
      '保存失败：服务器返回 502。修改已暂存在浏览器中，稍后自动重试',
      'Saving failed: the server answered 502. The changes are kept in the browser; retrying shortly', true],
    [{ status: 'conflict' }, '另一个窗口保存了这个项目的新版本：点此选择保留哪一份',
      'Another window saved a newer version of this project: click to choose which to keep', true],
  ];
  for (const [r, zh, en, warning] of cases) {
    test(`${r.status}${r.error ? ` (${r.error.status})` : ''}${r.retrying ? ' again' : ''}`, () => {
      assert.deepEqual(report(r), { text: zh, warning });
      assert.deepEqual(report(r, 'en'), { text: en, warning });
    });
  }

  test('where the store cannot be used, the line says the project is in the browser only', () => {
    const browser = startState({ lang: 'zh', files, project: newProject(), disk: { kind: 'browser', reason: 'unavailable' } });
    assert.deepEqual(saveView(savedAt(browser, true, at)), { text: '已保存到浏览器 09:05:07（无法保存到磁盘，请导出备份）', warning: true });
    assert.equal(saveView(savedAt(browser, false, at)).text, '无法自动保存：浏览器存储不可用，请记得导出项目');
  });
});

describe('the project list', () => {
  const now = new Date(2026, 4, 20, 18, 0).getTime();
  const today = new Date(2026, 4, 20, 9, 3).getTime();
  const earlier = new Date(2025, 11, 31, 23, 59).getTime();
  const stored = startState({ lang: 'zh', files, project: newProject(), disk: { kind: 'store', id: 'b', status: 'saved', at: 0 } });

  test('times read as the time of day today, else with the date', () => {
    assert.equal(whenText(today, now), '09:03');
    assert.equal(whenText(earlier, now), '2025-12-31 23:59');
  });

  test('shows names and times, marks the project open, and names the unnamed', () => {
    const s = libraryLoaded(stored, {
      projects: [{ id: 'a', name: 'Alpha', modified: today }, { id: 'b', name: '', modified: earlier }],
      trash: [{ id: 'c-1', name: 'Gone', modified: today }],
    });
    const view = libraryView(s, now);
    assert.equal(view.available, true);
    assert.equal(view.loading, false);
    assert.deepEqual(view.rows, [
      { id: 'a', name: 'Alpha', when: '09:03', current: false, problem: '' },
      { id: 'b', name: '（未命名）', when: '2025-12-31 23:59', current: true, problem: '' },
    ]);
    assert.deepEqual(view.trash, [{ id: 'c-1', name: 'Gone', when: '09:03' }]);
    assert.equal(view.undo, null);
  });

  test('is loading until the store answered, and says why it could not', () => {
    assert.equal(libraryView(stored, now).loading, true);
    const failed = libraryFailed(stored, message('list.loadFailed', { reason: message('store.reason.network') }));
    assert.equal(libraryView(withLang(failed, 'en'), now).error, 'Cannot read the project list: cannot reach Quillhaven');
  });

  test('offers to undo a deletion', () => {
    const s = offerUndo(libraryLoaded(stored, { projects: [], trash: [] }), { trashId: 'a-9', id: 'a', name: 'Alpha' });
    assert.deepEqual(libraryView(s, now).undo, { text: '已删除“Alpha”', trashId: 'a-9' });
  });

  // [why the store cannot be used, the note]
  const reasons = [
    ['unavailable', /无法创建 projects 文件夹/],
    ['unreachable', /无法连接到 Quillhaven 的项目存储/],
  ];
  for (const [reason, note] of reasons) {
    test(`without a store (${reason}) it lists nothing and says why`, () => {
      const s = showLibrary(startState({ lang: 'zh', files, project: newProject(), disk: { kind: 'browser', reason } }), true);
      const view = libraryView(s, now);
      assert.equal(view.available, false);
      assert.match(view.note, note);
      assert.match(view.note, /导出/);
      assert.deepEqual(view.rows, []);
    });
  }
});
