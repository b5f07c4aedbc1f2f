import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { buildRequest } from '../../web/src/api.js';
import {
  addBlocksSource, blockProblems, createBlocksEngine, enterBlocks, hasHandWrittenJava, leaveBlocks, LOADING_TEXT,
  mergeYmlSections, requestProject, setBlockWorkspace,
} from '../../web/src/blocks-source.js';
import { blockProblemsView, blocksBarView } from '../../web/src/blocks-view.js';
import { generatePlugin } from '../../web/src/blocks/java.js';
import { blocksUnavailableFor } from '../../web/src/blocks/versions.js';
import { documentText, projectFromDocument } from '../../web/src/documents.js';
import { studioFiles } from '../../web/src/files.js';
import { newProject, parseProjectFile, serializeProject } from '../../web/src/project.js';
import { changeForm, editFile, openProject, setSource, showTab, showView, startState } from '../../web/src/state.js';
import { chooseTarget } from '../../web/src/target-choice.js';
import { chosenPluginYml, defaultPluginYml } from '../../web/src/templates.js';
import { b, command, on, player, send, text, workspace } from './blocks-programs.mjs';

const setup = (generate = generatePlugin) => {
  const engine = createBlocksEngine(generate);
  return { engine, files: addBlocksSource(studioFiles(), engine) };
};
const start = (files, project = newProject('empty')) => startState({ lang: 'zh', files, project });

const greet = (message) => workspace([on('JOIN', send(player(), text(message)))]);
const heal = workspace([
  command({ NAME: 'heal', DESCRIPTION: 'Heal', PERMISSION: 'demo.heal' }, b('qh_reply', {}, { TEXT: text('ok') })),
  b('qh_config_default', { PATH: 'greeting', VALUE: 'hello' }),
]);

describe('blocks the target server is too old for', () => {
  const titled = workspace([on('JOIN', b('qh_title', {}, { PLAYER: player(), TITLE: text('hi'), SUBTITLE: text('') }))]);
  const withTarget = (target) => {
    const engine = createBlocksEngine(generatePlugin);
    engine.unavailable = blocksUnavailableFor;
    const files = addBlocksSource(studioFiles(), engine);
    let s = setBlockWorkspace(enterBlocks(start(files)), titled);
    if (target) s = chooseTarget(s, { target, dependencies: [] });
    return { engine, s };
  };

  test('are warned about, naming the version they need, and do not stop a build', () => {
    const { engine, s } = withTarget('spigot-1.8.8');
    const warned = blockProblems(engine, s).filter((p) => p.key === 'needsNewer');
    assert.equal(warned.length, 1);
    assert.equal(warned[0].level, 'warning');
    assert.equal(warned[0].detail, '1.11');
    assert.equal(typeof warned[0].blockId, 'string');
    assert.match(blockProblemsView(s, engine).items.find((i) => i.blockId === warned[0].blockId).text, /需要 Minecraft 1\.11 或更新/);
    // the same list while nothing changes, so the blocks are not marked again on every render
    assert.equal(blockProblems(engine, s), blockProblems(engine, s));
  });

  test('are none on the default server, and none before the check is loaded', () => {
    const { engine, s } = withTarget(null);
    assert.deepEqual(blockProblems(engine, s).filter((p) => p.key === 'needsNewer'), []);
    const early = withTarget('spigot-1.8.8');
    early.engine.unavailable = null;
    assert.deepEqual(blockProblems(early.engine, early.s).filter((p) => p.key === 'needsNewer'), []);
  });
});

describe('the blocks as the source of the files', () => {
  test('a project enters blocks mode with an empty workspace and the files follow the blocks', () => {
    const { files } = setup();
    let s = enterBlocks(start(files));
    assert.deepEqual(s.sources, { javaCode: 'blocks', pluginYml: 'blocks', configYml: 'blocks', pomXml: 'generated' });
    assert.deepEqual(s.project.blockFiles, ['javaCode', 'pluginYml', 'configYml']);
    assert.deepEqual(s.project.blockWorkspace, {});
    assert.equal(files.editable(s.sources, 'javaCode'), false);
    assert.doesNotMatch(files.text(s.project, s.sources, 'javaCode'), /onPlayerJoin/);

    s = setBlockWorkspace(s, greet('你好'));
    const java = files.text(s.project, s.sources, 'javaCode');
    assert.match(java, /public void onPlayerJoin\(PlayerJoinEvent event\)/);
    assert.match(java, /sendMessage\("你好"\)/);
    s = setBlockWorkspace(s, greet('再见'));
    assert.match(files.text(s.project, s.sources, 'javaCode'), /sendMessage\("再见"\)/);
    // the class follows the form
    s = changeForm(s, { mainClass: 'Greeter', packageName: 'org.demo' });
    assert.match(files.text(s.project, s.sources, 'javaCode'), /^package org\.demo;[\s\S]*class Greeter extends JavaPlugin/);
    // typing into a file the blocks write changes nothing
    assert.equal(editFile(s, files, 'javaCode', 'class X {}'), s);
  });

  test('plugin.yml gets the commands section, config.yml the defaults', () => {
    const { files } = setup();
    const s = setBlockWorkspace(enterBlocks(start(files)), heal);
    const yml = files.text(s.project, s.sources, 'pluginYml');
    assert.ok(yml.startsWith(defaultPluginYml(s.project)), yml);
    assert.match(yml, /\ncommands:\n {2}heal:\n {4}description: Heal\n {4}permission: demo\.heal\n$/);
    assert.equal(files.text(s.project, s.sources, 'configYml'), 'greeting: "hello"\n');
  });

  test('plugin.yml of another target server keeps its lines; permissions the blocks declare are merged too', () => {
    const { files } = setup();
    const withPermission = workspace([
      command({ NAME: 'heal', PERMISSION: 'demo.heal' }, b('qh_reply', {}, { TEXT: text('ok') })),
      b('qh_permission', { NAME: 'demo.heal', DESCRIPTION: 'may heal', DEFAULT: 'op' }),
    ]);
    const s = setBlockWorkspace(enterBlocks(chooseTarget(start(files), { target: 'paper-1.20.4', dependencies: ['vault'] })), withPermission);
    const base = chosenPluginYml(s.project);
    assert.match(base, /depend: \[Vault\]/);
    const yml = files.text(s.project, s.sources, 'pluginYml');
    const out = generatePlugin(withPermission, { packageName: s.project.packageName, className: s.project.mainClass });
    assert.match(out.permissionsYml, /^permissions:\n {2}demo\.heal:\n/);
    assert.equal(yml, `${base}\n${out.commandsYml}${out.permissionsYml}`);
    assert.equal(buildRequest(requestProject(files, s)).pluginYml, yml);
  });

  test('the build request carries what the blocks make; other files as before', () => {
    const { files } = setup();
    const s = setBlockWorkspace(enterBlocks(start(files)), heal);
    const sent = buildRequest(requestProject(files, s));
    assert.equal(sent.javaCode, files.text(s.project, s.sources, 'javaCode'));
    assert.match(sent.pluginYml, /permission: demo\.heal/);
    assert.equal(sent.configYml, 'greeting: "hello"\n');
    assert.equal(sent.pomXml, '', 'pom.xml is still left to the server');
    // without blocks, the request is the project's
    const plain = start(files);
    assert.deepEqual(buildRequest(requestProject(files, plain)), buildRequest(plain.project));
  });

  test('taking a file over keeps its text; the blocks then no longer write it, also after reopening', () => {
    const { files } = setup();
    let s = setBlockWorkspace(enterBlocks(start(files)), greet('hi'));
    const generated = files.text(s.project, s.sources, 'javaCode');
    s = setSource(s, files, 'javaCode', 'user');
    assert.equal(s.sources.javaCode, 'user');
    assert.equal(s.project.javaCode, generated);
    assert.deepEqual(s.project.blockFiles, ['pluginYml', 'configYml']);
    s = setBlockWorkspace(s, greet('changed'));
    assert.equal(files.text(s.project, s.sources, 'javaCode'), generated);
    const reopened = openProject(s, files, s.project);
    assert.deepEqual(reopened.sources, { javaCode: 'user', pluginYml: 'blocks', configYml: 'blocks', pomXml: 'generated' });
    assert.equal(reopened.view, 'blocks');
    // a file's tab shows the code; the switch shows the blocks again
    const coded = showTab(reopened, files, 'pluginYml');
    assert.deepEqual([coded.view, coded.tab], ['code', 'pluginYml']);
    assert.equal(showView(coded, 'blocks').view, 'blocks');
    assert.equal(showView(reopened, 'blocks'), reopened);
    // a project without blocks opens on its code
    assert.equal(openProject(reopened, files, newProject()).view, 'code');
  });

  test('hand-written Java is kept while the blocks write the class, and comes back when they stop', () => {
    const { files } = setup();
    let s = start(files);
    assert.equal(hasHandWrittenJava(s), false, 'template code is not hand-written');
    s = editFile(s, files, 'javaCode', `${s.project.javaCode}\n// mine`);
    s = editFile(s, files, 'configYml', 'lives: 3\n');
    assert.equal(hasHandWrittenJava(s), true);
    const mine = s.project.javaCode;
    s = setBlockWorkspace(enterBlocks(s), heal);
    assert.equal(s.project.javaCode, mine);
    assert.notEqual(files.text(s.project, s.sources, 'javaCode'), mine);
    // the user's config.yml keeps its own keys beside the blocks' defaults
    assert.equal(files.text(s.project, s.sources, 'configYml'), 'lives: 3\ngreeting: "hello"\n');
    s = leaveBlocks(s, files);
    assert.deepEqual(s.sources, { javaCode: 'user', pluginYml: 'generated', configYml: 'user', pomXml: 'generated' });
    assert.equal(files.text(s.project, s.sources, 'javaCode'), mine);
    assert.equal(files.text(s.project, s.sources, 'configYml'), 'lives: 3\n');
    assert.equal(s.project.blockFiles.length, 0);
    assert.deepEqual(s.project.blockWorkspace, heal, 'the blocks stay for later');
  });

  test('until the generator is loaded the class says so and nothing else is written', () => {
    const { engine, files } = setup(null);
    const s = setBlockWorkspace(enterBlocks(start(files)), heal);
    assert.equal(files.text(s.project, s.sources, 'javaCode'), LOADING_TEXT);
    assert.deepEqual(blockProblems(engine, s), []);
    engine.generate = generatePlugin;
    assert.match(files.text(s.project, s.sources, 'javaCode'), /onHealCommand/);
  });

  test('a workspace the generator cannot read is a problem, not a crash', () => {
    const { engine, files } = setup();
    const s = setBlockWorkspace(enterBlocks(start(files)), { blocks: { blocks: [{ type: 'no_such_block' }] } });
    const problems = blockProblems(engine, s);
    assert.equal(problems.length, 1);
    assert.equal(problems[0].key, 'unreadable');
    assert.equal(problems[0].level, 'error');
    assert.match(blockProblemsView(s, engine).items[0].text, /^错误：积木工作区无法读取/);
  });
});

describe('the blocks in the project file', () => {
  test('export and import keep the workspace and the files the blocks write', () => {
    const { files } = setup();
    const s = setBlockWorkspace(enterBlocks(start(files)), heal);
    const { project } = parseProjectFile(serializeProject(s.project));
    assert.deepEqual(project.blockWorkspace, heal);
    assert.deepEqual(project.blockFiles, ['javaCode', 'pluginYml', 'configYml']);
    assert.deepEqual(files.openingSources(project), s.sources);
    // the store's document too, with the blocks once only
    const text = documentText(s.project);
    assert.equal(text.match(/"blockWorkspace"/g).length, 1);
    assert.deepEqual(projectFromDocument(text).project.blockWorkspace, heal);
  });

  // [what the file holds, the members read]
  const cases = [
    ['no blocks', {}, {}],
    ['an unknown file id and a repeated one', { blockFiles: ['javaCode', 'pomXml', 'javaCode', 7] }, { blockFiles: ['javaCode'] }],
    ['an empty file list', { blockFiles: [] }, {}],
    ['a workspace of null', { blockWorkspace: null }, {}],
  ];
  for (const [name, members, expected] of cases) {
    test(name, () => {
      const { project } = parseProjectFile(JSON.stringify({ ...newProject(), ...members }));
      assert.deepEqual({ blockWorkspace: project.blockWorkspace, blockFiles: project.blockFiles },
        { blockWorkspace: undefined, blockFiles: undefined, ...expected });
    });
  }

  test('a workspace that is not an object is refused', () => {
    for (const ws of ['text', 3, [1]]) {
      assert.deepEqual(parseProjectFile(JSON.stringify({ ...newProject(), blockWorkspace: ws })).error,
        { key: 'import.badWorkspace' });
    }
  });
});

describe('merging sections into a YAML file', () => {
  const commands = 'commands:\n  heal:\n    permission: demo.heal\n';
  // [name, base, extra, result]
  const cases = [
    ['added at the end', 'name: A\nversion: 1', commands, `name: A\nversion: 1\n${commands}`],
    ['replaces the section of the same key where it stood',
      'name: A\ncommands:\n  old: {}\n  other:\n    usage: /other\nversion: 1\n', commands,
      `name: A\n${commands}version: 1\n`],
    ['keeps comments and other sections', '# mine\nname: A\n\nlibraries:\n  - a.b:c:1\n', commands,
      `# mine\nname: A\n\nlibraries:\n  - a.b:c:1\n${commands}`],
    ['a quoted key counts as the key', 'name: A\n"commands":\n  x: {}\n', commands, `name: A\n${commands}`],
    ['nothing to merge leaves the base as it is', 'name: A', '', 'name: A'],
    ['into nothing', '', 'greeting: "hi"\n', 'greeting: "hi"\n'],
    ['CRLF lines', 'name: A\r\ncommands:\r\n  x: {}\r\n', commands, `name: A\n${commands}`],
  ];
  for (const [name, base, extra, expected] of cases) {
    test(name, () => {
      const merged = mergeYmlSections(base, extra);
      assert.equal(merged, expected);
      assert.equal(mergeYmlSections(merged, extra), merged, 'merging again changes nothing');
      // well-formed: each top-level key once, every other line indented, a comment or blank
      const keys = merged.split('\n').filter((l) => /^[^\s#-]/.test(l)).map((l) => l.split(':')[0].replace(/"/g, ''));
      assert.deepEqual(keys, [...new Set(keys)]);
    });
  }

  test('the commands of the blocks merged into a target\'s plugin.yml', () => {
    const base = defaultPluginYml(newProject());
    const out = generatePlugin(heal, {});
    const merged = mergeYmlSections(base, out.commandsYml);
    assert.equal(merged, `${base}\n${out.commandsYml}`);
    assert.equal(mergeYmlSections(merged, out.commandsYml), merged);
  });
});

describe('what the page shows of the blocks', () => {
  test('problems: errors first, in the language of the page, with their blocks', () => {
    const { engine, files } = setup();
    const ws = workspace([
      b('qh_broadcast', {}, { TEXT: text('loose') }),
      on('JOIN', b('qh_set_health', {}, { PLAYER: player() })),
    ]);
    const s = setBlockWorkspace(enterBlocks(start(files)), ws);
    const zh = blockProblemsView(s, engine);
    assert.equal(zh.summary, '积木：1 个错误，1 个提示');
    assert.deepEqual(zh.items.map((i) => i.level), ['error', 'warning']);
    assert.match(zh.items[0].text, /^错误：这个积木还有空着的位置（数量）/);
    const en = blockProblemsView({ ...s, lang: 'en' }, engine);
    assert.match(en.items[1].text, /^Hint: This block is not inside any event or command/);
    assert.deepEqual(zh.items.map((i) => i.blockId), en.items.map((i) => i.blockId));
    assert.ok(zh.items.every((i) => typeof i.blockId === 'string'));
    // no blocks in use: nothing to show
    assert.equal(blockProblemsView(leaveBlocks(s, files), engine).hidden, true);
  });

  test('the line above the blocks names the files they write and offers the way in or out', () => {
    const { files } = setup();
    const s = enterBlocks(start(files));
    const ready = { ...s, blocks: { status: 'ready', error: null } };
    assert.deepEqual(blocksBarView(ready, files),
      { loading: '', status: '积木正在生成：MyPlugin.java、plugin.yml、config.yml', action: { kind: 'leave', text: '停用积木' } });
    assert.equal(blocksBarView({ ...ready, lang: 'en' }, files).status, 'The blocks write: MyPlugin.java, plugin.yml, config.yml');
    const out = leaveBlocks(ready, files);
    assert.deepEqual(blocksBarView({ ...out, lang: 'en' }, files).action, { kind: 'use', text: 'Write the code with blocks' });
    assert.equal(blocksBarView(s, files).loading, '正在载入积木编辑器…');
    assert.equal(blocksBarView({ ...s, blocks: { status: 'failed', error: 'boom' } }, files).loading, '积木编辑器载入失败：boom');
  });
});
