import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { addBlocksSource, createBlocksEngine } from '../../web/src/blocks-source.js';
import { generatePlugin } from '../../web/src/blocks/java.js';
import { studioFiles } from '../../web/src/files.js';
import { newProject } from '../../web/src/project.js';
import { startState } from '../../web/src/state.js';
import {
  loadStartView, saveStartView, START_VIEW_KEY, startingProject,
} from '../../web/src/start-view.js';
import { TEMPLATE_IDS } from '../../web/src/templates.js';

const memory = (init = {}) => {
  const data = { ...init };
  return { getItem: (k) => data[k] ?? null, setItem: (k, v) => { data[k] = String(v); }, data };
};

describe('where a new project starts', () => {
  // [what the browser keeps, the view]
  const rows = [[{}, 'blocks'], [{ [START_VIEW_KEY]: 'code' }, 'code'], [{ [START_VIEW_KEY]: 'blocks' }, 'blocks'], [{ [START_VIEW_KEY]: 'other' }, 'blocks']];
  for (const [kept, view] of rows) {
    test(`${JSON.stringify(kept)} starts with ${view}`, () => assert.equal(loadStartView(memory(kept)), view));
  }

  test('the choice is kept; a storage that refuses or is missing starts with blocks', () => {
    const s = memory();
    saveStartView(s, 'code');
    assert.equal(loadStartView(s), 'code');
    saveStartView(s, 'nonsense');
    assert.equal(loadStartView(s), 'code');
    const refusing = { getItem: () => { throw new Error('denied'); }, setItem: () => { throw new Error('denied'); } };
    assert.doesNotThrow(() => saveStartView(refusing, 'code'));
    assert.equal(loadStartView(refusing), 'blocks');
    assert.equal(loadStartView(null), 'blocks');
  });

  // [template, a line its blocks' Java holds]
  const templates = {
    empty: 'getLogger().info("插件已启用");',
    greeter: 'event.getPlayer().sendMessage("欢迎来到服务器，" + event.getPlayer().getName() + "!");',
    hello: 'sender.sendMessage("你好，" + sender.getName() + "!");',
    title: 'event.getPlayer().sendTitle("欢迎！", event.getPlayer().getName(), 10, 70, 20);',
  };
  assert.deepEqual(Object.keys(templates).sort(), [...TEMPLATE_IDS].sort());
  for (const [id, line] of Object.entries(templates)) {
    test(`a new "${id}" project with blocks opens in the blocks view, its template made of blocks`, () => {
      const project = startingProject(newProject(id, 'zh'), 'blocks', 'zh');
      const files = addBlocksSource(studioFiles(), createBlocksEngine(generatePlugin));
      const state = startState({ lang: 'zh', files, project });
      assert.equal(state.view, 'blocks');
      assert.deepEqual([state.sources.javaCode, state.sources.pluginYml, state.sources.configYml], ['blocks', 'blocks', 'blocks']);
      const r = generatePlugin(project.blockWorkspace, { packageName: project.packageName, className: project.mainClass });
      assert.deepEqual(r.problems, []);
      assert.ok(r.java.includes(`        ${line}\n`), r.java);
      if (id === 'hello') assert.match(r.commandsYml, /^ {2}hello:$/m);
    });
  }

  test('with code, the project is the template as it was', () => {
    const p = newProject('greeter', 'en');
    assert.equal(startingProject(p, 'code', 'en'), p);
    const english = startingProject(newProject('greeter', 'en'), 'blocks', 'en');
    assert.match(JSON.stringify(english.blockWorkspace), /Welcome to the server, /);
  });
});
