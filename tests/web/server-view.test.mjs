import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { createBlocksEngine, enterBlocks } from '../../web/src/blocks-source.js';
import { studioFiles } from '../../web/src/files.js';
import { newProject } from '../../web/src/project.js';
import { builtFrom } from '../../web/src/run.js';
import {
  consoleOpened, consoleReceived, serverAction, serverDownloadSeen, serverNotice, serverStarted,
  serverStateChanged, serverStatus, showOutputTab,
} from '../../web/src/server-state.js';
import {
  consoleLineView, consoleTabView, droppedText, projectIdOf, runButtonsView, serverPanelView,
} from '../../web/src/server-view.js';
import { chooseTarget } from '../../web/src/target-choice.js';
import { libraryLoaded, message, startBuild, startState, tickBuild, withLang } from '../../web/src/state.js';
import { partsToRender } from '../../web/src/view.js';

const files = studioFiles();
const disk = { kind: 'store', id: 'p1', status: 'saved', at: 0 };
const start = (lang = 'zh') => startState({ lang, files, project: newProject(), disk });
const running = (state, body) => serverStatus(state, {
  state: 'ready', minecraft: '1.20.1', address: 'localhost:25566', project: 'p1', paperBuild: 196, clientVersion: '1.20.1', javaMajor: 17, ...body,
});
const parts = (prev, next) => [...partsToRender(prev, next)].sort();

describe('the test server\'s share of the state', () => {
  test('a page starts knowing nothing of the server, with the build\'s output shown', () => {
    const s = start();
    assert.equal(s.server.status, null);
    assert.equal(s.server.available, null);
    assert.equal(s.outputTab, 'output');
    assert.deepEqual(s.server.console.lines, []);
  });

  test('the same answer twice is no change; a program without a test server says so once', () => {
    const s = running(start());
    assert.equal(running(s), s);
    const none = serverStatus(s, null);
    assert.equal(none.server.available, false);
    assert.equal(serverStatus(none, null), none);
  });

  test('a state announced by the console\'s events; names it does not know change nothing', () => {
    const s = running(start());
    const stopping = serverStateChanged(s, 'stopping');
    assert.equal(stopping.server.status.state, 'stopping');
    assert.equal(stopping.server.status.address, 'localhost:25566');
    assert.equal(serverStateChanged(stopping, 'stopping'), stopping);
    assert.equal(serverStateChanged(s, 'exploded'), s);
    assert.equal(serverStateChanged(start(), 'starting').server.status.state, 'starting');
  });

  test('the download shows only while the server jar downloads', () => {
    let s = serverStateChanged(start(), 'downloading');
    const d = { received: 10, total: 100, started: 0, state: 'running' };
    s = serverDownloadSeen(s, d);
    assert.deepEqual(s.server.download, { ...d, error: null });
    assert.equal(serverDownloadSeen(s, { ...d }), s);
    assert.equal(serverStateChanged(s, 'starting').server.download, null);
    assert.equal(running(s).server.download, null);
  });

  test('a new connection to the console starts afresh; what was built stays unless given', () => {
    const built = { pluginName: 'A', packageName: 'a', mainClass: 'A', lineBlocks: null };
    let s = consoleOpened(start(), built);
    s = consoleReceived(s, ['[1:00:00 INFO]: one', 'two']);
    s = consoleReceived(s, ['> list']);
    assert.equal(s.server.console.lines.length, 3);
    const again = consoleOpened(s);
    assert.deepEqual(again.server.console.lines, []);
    assert.equal(again.server.console.built, built);
    assert.equal(again.server.console.epoch, s.server.console.epoch + 1);
    assert.equal(consoleReceived(again, []), again);
  });

  test('a build brings the output tab forward; the tab is a choice of its own', () => {
    const s = showOutputTab(start(), 'console');
    assert.equal(s.outputTab, 'console');
    assert.equal(showOutputTab(s, 'console'), s);
    assert.equal(startBuild(s, 0).outputTab, 'output');
  });
});

describe('the parts drawn after a change of the server', () => {
  const s = running(start());
  const downloading = serverStateChanged(s, 'downloading');
  const building = startBuild(s, 0);
  const cases = [
    ['console lines', s, consoleReceived(s, ['x']), ['console']],
    ['a state event', s, serverStateChanged(s, 'stopping'), ['runButtons', 'server']],
    ['an action starting', s, serverAction(s, 'stopping'), ['runButtons', 'server']],
    ['a notice', s, serverNotice(s, message('run.network')), ['server']],
    ['the download\'s progress', downloading,
      serverDownloadSeen(downloading, { received: 1, total: 2, started: 0, state: 'running' }), ['server']],
    ['the tab', s, showOutputTab(s, 'console'), ['outputTab']],
    ['the build clock does not redraw the buttons', building, tickBuild(building, 2000), ['buildButton', 'buildTime']],
    ['the project list (the other project\'s name)', s, libraryLoaded(s, { projects: [{ id: 'p2', name: 'Other' }] }), ['library', 'server']],
  ];
  for (const [name, prev, next, expected] of cases) test(name, () => assert.deepEqual(parts(prev, next), expected));
});

describe('the run buttons', () => {
  const base = start();
  const shown = (v) => Object.fromEntries(Object.entries(v).filter(([k]) => k !== 'title').map(([k, b]) => [k, b.hidden ? 'hidden'
    : `${b.disabled ? 'disabled' : 'enabled'}${b.busy ? ' busy' : ''} ${b.label}`]));
  // [what, state, { run, restart, stop }]
  const cases = [
    ['nothing known yet', base, { run: 'enabled 试运行', restart: 'hidden', stop: 'hidden' }],
    ['stopped', running(base, { state: 'stopped' }), { run: 'enabled 试运行', restart: 'hidden', stop: 'hidden' }],
    ['while a build runs', startBuild(base, 0), { run: 'disabled 试运行', restart: 'hidden', stop: 'hidden' }],
    ['building for a run', serverAction(startBuild(base, 0), 'building'), { run: 'disabled busy 正在启动…', restart: 'hidden', stop: 'hidden' }],
    ['downloading', running(base, { state: 'downloading' }), { run: 'hidden', restart: 'enabled 重新构建并重启', stop: 'enabled 停止' }],
    ['ready', running(base), { run: 'hidden', restart: 'enabled 重新构建并重启', stop: 'enabled 停止' }],
    ['restarting', serverAction(running(base), 'restarting'),
      { run: 'hidden', restart: 'disabled busy 正在重启…', stop: 'enabled 停止' }],
    ['stopping', running(base, { state: 'stopping' }), { run: 'hidden', restart: 'disabled 重新构建并重启', stop: 'disabled busy 停止' }],
    ['crashed', running(base, { state: 'crashed' }), { run: 'enabled 试运行', restart: 'hidden', stop: 'hidden' }],
    ['another project\'s server runs', running(base, { project: 'p2' }), { run: 'enabled 试运行', restart: 'hidden', stop: 'enabled 停止' }],
    ['no test server in this program', serverStatus(base, null), { run: 'hidden', restart: 'hidden', stop: 'hidden' }],
    ['in English', running(withLang(base, 'en')), { run: 'hidden', restart: 'enabled Rebuild and restart', stop: 'enabled Stop' }],
  ];
  for (const [what, state, expected] of cases) test(what, () => assert.deepEqual(shown(runButtonsView(state)), expected));

  test('a Spigot target says it runs on Paper of its version; a Paper target needs no note', () => {
    assert.equal(runButtonsView(base).run.title,
      '构建插件，并在这台电脑上的 Minecraft 1.20.1 测试服务器（Paper）上运行它\nSpigot 插件在同版本的 Paper 1.20.1 上运行：Paper 能加载 Spigot 插件。');
    const paper = chooseTarget(base, { target: 'paper-1.20.4', dependencies: [] });
    assert.equal(runButtonsView(paper).run.title, '构建插件，并在这台电脑上的 Minecraft 1.20.4 测试服务器（Paper）上运行它');
  });

  test('the project the server knows: the store\'s id, or "browser"', () => {
    assert.equal(projectIdOf(base), 'p1');
    assert.equal(projectIdOf(startState({ lang: 'zh', files, project: newProject() })), 'browser');
    assert.equal(projectIdOf(startState({ lang: 'zh', files, project: newProject(), disk: { kind: 'browser', reason: 'unavailable' } })), 'browser');
  });
});

describe('the lines above the console', () => {
  const base = start();
  const view = (state, now = 0) => {
    const v = serverPanelView(state, now);
    return { state: v.state, chip: v.chip, title: v.title, lines: v.lines, input: v.input };
  };

  test('before any start: what Run does, and the Spigot note', () => {
    assert.deepEqual(view(base), {
      state: 'stopped',
      chip: '未运行',
      title: '点“试运行”：构建插件，并在 Minecraft 1.20.1 的测试服务器（Paper）上运行它。',
      lines: ['Spigot 插件会在同版本的 Paper 1.20.1 上运行：Paper 能加载 Spigot 插件。'],
      input: false,
    });
  });

  test('stopped after a run: its last lines stay, and it says so', () => {
    const s = consoleReceived(running(base, { state: 'stopped' }), ['[1:00:00 INFO]: Stopping server']);
    assert.deepEqual(view(s).title, '服务器已停止。');
    assert.deepEqual(view(s).lines, ['Spigot 插件会在同版本的 Paper 1.20.1 上运行：Paper 能加载 Spigot 插件。']);
  });

  test('building for a run', () => {
    assert.equal(view(serverAction(base, 'building')).title, '正在构建插件，构建成功后启动测试服务器…');
  });

  test('downloading, with the progress as the JDK dialog shows it', () => {
    let s = running(base, { state: 'downloading' });
    s = serverDownloadSeen(s, { received: 12e6, total: 48e6, started: 0, state: 'running' });
    const v = serverPanelView(s, 4000);
    assert.equal(v.title, '正在下载 Paper 1.20.1 服务端（构建 196）…');
    assert.deepEqual(v.progress, { fraction: 0.25, text: '12.0 MB / 48.0 MB · 3.0 MB/秒 · 还需约 12 秒' });
    assert.equal(v.input, false);
  });

  test('starting, with the Java it runs on; commands can be sent', () => {
    assert.deepEqual(view(running(base, { state: 'starting' })),
      { state: 'starting', chip: '正在启动', title: '正在启动 Paper 1.20.1 测试服务器…', lines: ['使用 Java 17'], input: true });
  });

  test('ready: the address to join and the client to use', () => {
    const s = serverStarted(running(base, { clientVersion: '1.20.1' }), { onlineMode: false, memory: 2 });
    const v = serverPanelView(s);
    assert.equal(v.title, '服务器已就绪。');
    assert.deepEqual(v.join, {
      address: 'localhost:25566', text: '在 Minecraft 中加入 localhost:25566', before: '在 Minecraft 中加入 ', after: '',
    });
    assert.deepEqual(v.lines, ['请用 Minecraft Java 版 1.20.1 的客户端：多人游戏 → 直接连接。', '正版验证已关闭：离线客户端也能加入。']);
    assert.equal(v.input, true);
    const en = serverPanelView(withLang(s, 'en'));
    assert.deepEqual([en.chip, en.join.text, en.join.before, en.join.after], ['Running', 'Join localhost:25566 in Minecraft', 'Join ', ' in Minecraft']);
  });

  test('crashed, with the reason; the notice of a failed attempt', () => {
    let s = running(base, { state: 'crashed', error: '退出码 1' });
    s = serverNotice(s, message('run.refused', { reason: '端口被占用' }));
    const v = serverPanelView(s);
    assert.equal(v.title, '服务器意外退出了。下面保留了它最后的输出。');
    assert.deepEqual(v.lines, ['原因：退出码 1']);
    assert.equal(v.notice, '测试服务器没有启动：端口被占用');
    assert.equal(v.input, false);
  });

  test('another project\'s server is named by the project list', () => {
    let s = running(base, { project: 'p2' });
    assert.equal(view(s).lines[0], '正在运行的是另一个项目（p2）的测试服务器。');
    s = libraryLoaded(s, { projects: [{ id: 'p2', name: 'Greeter', modified: 0 }] });
    assert.equal(view(s).lines[0], '正在运行的是另一个项目（Greeter）的测试服务器。');
  });

  test('the console tab names the state', () => {
    assert.deepEqual(consoleTabView(running(base)), { label: '服务器控制台', state: 'ready' });
    assert.deepEqual(consoleTabView(withLang(base, 'en')), { label: 'Server console', state: 'stopped' });
  });
});

describe('a console line on the page', () => {
  const built = { pluginName: 'Heal', packageName: 'com.example.heal', mainClass: 'Heal', lineBlocks: [null, 'b1', null] };
  let s = consoleOpened(start(), built);
  s = consoleReceived(s, [
    '[1:00:00 INFO]: [Heal] Enabling Heal v1.0',
    '\x1b[33;1m[1:00:01 WARN]: slow\x1b[m',
    '[1:00:02 ERROR]: Could not pass event',
    'java.lang.NullPointerException',
    '\tat com.example.heal.Heal.onJoin(Heal.java:2) ~[Heal.jar:?]',
    '\tat com.example.heal.Heal.onQuit(Heal.java:3) ~[Heal.jar:?]',
    '\tat org.bukkit.Server.run(Server.java:9)',
    `[1:00:03 INFO]: ${'y'.repeat(20000)}`,
  ]);
  s = consoleReceived(s, ['> heal']);
  const con = s.server.console;
  const line = (i, lang = 'zh') => consoleLineView(con.lines[i], con, lang);

  test('marks: the plugin\'s line, warnings, errors, and the exception through the plugin', () => {
    assert.deepEqual(con.lines.map((_, i) => line(i).classes.slice(1)), [
      ['is-plugin'],
      ['level-warn'],
      ['level-error', 'in-exception', 'is-plugin-exception'],
      ['level-error', 'in-exception', 'is-plugin-exception'],
      ['level-error', 'in-exception', 'is-plugin-exception', 'is-plugin-frame'],
      ['level-error', 'in-exception', 'is-plugin-exception', 'is-plugin-frame'],
      ['level-error', 'in-exception', 'is-plugin-exception'],
      [],
      ['is-input'],
    ]);
  });

  test('colours as runs with classes', () => {
    assert.deepEqual(line(1).runs, [{ text: '[1:00:01 WARN]: slow', classes: ['ansi-fg-3', 'ansi-bold'], color: null, background: null }]);
  });

  test('a frame of the main class leads to the block that wrote its line, or to the line', () => {
    assert.deepEqual(line(4).link, {
      title: '标出写出 Heal.java 第 2 行的积木', target: { line: 2, blockId: 'b1', header: 'java.lang.NullPointerException' },
    });
    assert.deepEqual(line(5).link, { title: '打开 Heal.java 第 3 行', target: { line: 3, blockId: null, header: 'java.lang.NullPointerException' } });
    assert.equal(line(5, 'en').link.title, 'Open line 3 of Heal.java');
    assert.equal(line(6).link, null);
    assert.equal(line(3).link, null);
  });

  test('a cut line says how much is not shown', () => {
    const runs = line(7).runs;
    assert.equal(runs[runs.length - 1].text, `…（这一行还有 ${20000 + 16 - con.lines[7].raw.length} 个字符没有显示）`);
    assert.deepEqual(runs[runs.length - 1].classes, ['console-cut']);
  });

  test('the lines that went for the cap are counted above the rest', () => {
    assert.equal(droppedText(s), '');
    const full = consoleReceived(s, Array.from({ length: 5000 }, (_, i) => `l${i}`));
    assert.equal(droppedText(full), '（更早的 9 行已不再保留）');
  });
});

describe('what a jar was built from', () => {
  const project = newProject();
  test('a class written by hand: the names, no blocks', () => {
    const s = startState({ lang: 'zh', files, project });
    assert.deepEqual(builtFrom(s, createBlocksEngine()), {
      pluginName: 'MyPlugin', packageName: 'com.example.myplugin', mainClass: 'MyPlugin', lineBlocks: null,
    });
  });
  test('a class the blocks wrote: the block of each line', () => {
    const engine = createBlocksEngine(() => ({ java: 'a\nb\n', lineBlocks: [null, 'b7'], commandsYml: '', configYml: '', commands: [], problems: [] }));
    const s = enterBlocks(startState({ lang: 'zh', files, project }));
    assert.deepEqual(builtFrom(s, engine).lineBlocks, [null, 'b7']);
  });
});
