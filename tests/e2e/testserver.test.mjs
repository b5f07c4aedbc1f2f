// Trying a plugin on the test server, in a real browser against the real
// installed program: Run builds the plugin with offline Maven and hands the
// jar to the test server API, here a stand-in (testserver-standin.mjs) that
// plays a Paper server. The EULA is agreed to, the states show (the
// download's progress, the address to join), the console streams in colour,
// commands go out with their history, an exception's frame leads to the code
// line or to the block that wrote it, Rebuild and restart stops before it
// starts again, and Stop stops.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { addBlocks, newBlocksProject } from './blocks-ui.mjs';
import {
  browserTestsMissing, consoleHas, editorText, launchBrowser, offlineMaven, openStudio, reloadStudio, screenshot, startApp, zipEntries, zipText,
} from './harness.mjs';
import { paperLine, routeTo, startStandIn } from './testserver-standin.mjs';

const missing = browserTestsMissing();

const BUILD_MS = 240000;
// the state as the console's chip names it (on the page also while the output tab shows)
const chip = (page, state, timeout = 20000) => page.waitForSelector(`#server-chip[data-state="${state}"]`, { state: 'attached', timeout });
const consoleText = (page) => page.textContent('#console-log');
const starts = (standin) => standin.requests.filter((r) => r.path === '/api/testserver/start');
// Waits until a condition on this side (the stand-in's state) holds.
async function until(condition, timeout) {
  const end = Date.now() + timeout;
  while (!condition()) {
    if (Date.now() > end) throw new Error(`not so after ${timeout} ms: ${condition}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// An exception of the plugin's command, as Paper logs it, with a frame at the
// given line of the main class.
function commandException(pkg, main, line) {
  return [
    paperLine('ERROR', 'null'),
    `org.bukkit.command.CommandException: Unhandled exception executing command 'boom' in plugin ${main} v1.0.0`,
    '\tat org.bukkit.command.PluginCommand.execute(PluginCommand.java:47) ~[paper-api-1.20.1.jar:?]',
    'Caused by: java.lang.IllegalStateException: boom',
    `\tat ${pkg}.${main}.onCommand(${main}.java:${line}) ~[${main}-1.0.0.jar:?]`,
    '\tat org.bukkit.command.PluginCommand.execute(PluginCommand.java:45) ~[paper-api-1.20.1.jar:?]',
    '\t... 12 more',
  ];
}

describe('the test server in the browser', { skip: missing ?? false }, () => {
  let browser;
  let app;
  let fixture;
  let standin;
  // what the plugin's command answers: the main class's package and name,
  // and the line an exception comes from
  const plugin = { pkg: 'com.example.myplugin', main: 'MyPlugin', line: 10 };

  before(async () => {
    browser = await launchBrowser();
    fixture = await offlineMaven();
    app = await startApp({ mavenBin: fixture.skip ? null : fixture.bin });
    standin = await startStandIn({
      downloadMs: 3000,
      onCommand(line, s) {
        if (line === 'heal') s.emit(paperLine('INFO', '\x1b[32mYou have been healed\x1b[0m'));
        else if (line === 'boom') {
          // the frame in the plugin comes after the page has drawn the lines
          // above it: they are marked as the plugin's afterwards
          const lines = commandException(plugin.pkg, plugin.main, plugin.line);
          for (const l of lines.slice(0, 4)) s.emit(l);
          setTimeout(() => lines.slice(4).forEach((l) => s.emit(l)), 400);
        }
        else if (line === 'crash') {
          s.emit(paperLine('ERROR', 'Encountered an unexpected exception'));
          s.crash('退出码 1');
        } else s.emit(paperLine('INFO', `Unknown command. Type "/help" for help. (${line})`));
      },
    });
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    await standin?.close();
  });

  const open = (lang = 'zh') => openStudio(browser, app.url, { lang, beforeLoad: (page) => routeTo(page, standin) });

  test('Run: EULA, download, ready, a coloured console, commands with history, a frame to the code, Stop', async (t) => {
    if (fixture.skip) return t.skip(fixture.skip);
    const page = await open();
    // before anything runs: what Run does, and that a Spigot target runs on Paper
    assert.match(await page.getAttribute('#btn-run', 'title'), /Spigot 插件在同版本的 Paper 1\.20\.1 上运行/);
    await page.click('#out-tab-console');
    assert.match(await page.textContent('#console-status'), /点“试运行”.*Minecraft 1\.20\.1.*Paper 能加载 Spigot 插件/s);
    assert.equal(await page.isDisabled('#console-input'), true);

    await page.click('#btn-run');
    // the build shows in the output tab as any build
    await page.waitForSelector('#status-chip[data-state="building"]', { timeout: 10000 });
    assert.equal(await page.isDisabled('#btn-run'), true);
    await page.waitForSelector('#eula-agree', { timeout: BUILD_MS });
    assert.equal(await page.textContent('#modal-title'), 'Minecraft 最终用户许可协议（EULA）');
    assert.equal(await page.getAttribute('.eula-link a', 'href'), 'https://aka.ms/MinecraftEULA');
    assert.equal(await page.isDisabled('#modal-actions .btn-primary'), true);
    await screenshot(page, 'testserver-01-eula-zh');
    await page.check('#eula-agree');
    await page.click('#modal-actions .btn-primary');

    // the first start asked, the second carried the agreement and the jar
    await chip(page, 'downloading');
    const [first, second] = starts(standin);
    const id = await page.evaluate(() => window.__quillhaven.projectId());
    assert.deepEqual(first.query, { project: id, minecraft: '1.20.1', name: 'MyPlugin', memory: '2G' });
    assert.deepEqual(second.query, { project: id, minecraft: '1.20.1', name: 'MyPlugin', eula: 'agree', memory: '2G' });
    assert.equal(second.type, 'application/java-archive');
    const jar = zipEntries(second.body);
    assert.ok(jar.has('com/example/myplugin/MyPlugin.class'), [...jar.keys()].join(', '));
    assert.match(zipText(jar, 'plugin.yml'), /^name: MyPlugin$/m);
    // built for the server: nothing went to the downloads
    assert.match(await page.textContent('#output-body'), /插件已交给测试服务器/);

    // the download's progress, as the JDK dialog shows it
    await page.waitForFunction(() => /^\d+\.\d MB \/ 50\.3 MB/.test(document.querySelector('#console-figures').textContent));
    assert.equal(await page.isVisible('#console-progress'), true);
    assert.match(await page.textContent('#console-status'), /正在下载 Paper 1\.20\.1 服务端（构建 496）/);
    await screenshot(page, 'testserver-02-downloading-zh');

    await chip(page, 'ready');
    assert.equal((await page.textContent('#console-join')).replace(/\s+/g, ' ').trim(), '在 Minecraft 中加入 localhost:25566 复制地址');
    assert.match(await page.textContent('#console-status'), /Minecraft Java 版 1\.20\.1 的客户端/);
    assert.equal(await page.isVisible('#btn-run'), false);
    assert.equal(await page.isVisible('#btn-restart'), true);
    // the console in colour, warnings, errors and the plugin's lines marked
    await page.waitForFunction(() => /Done \(2\.345s\)!/.test(document.querySelector('#console-log').textContent));
    assert.equal(await page.locator('.console-line.level-warn .ansi-fg-3.ansi-bold').count(), 1);
    assert.equal(await page.locator('.console-line.level-error .ansi-fg-1').count(), 1);
    assert.equal(await page.locator('.console-line.is-plugin').count(), 2);
    assert.equal(await page.locator('.console-line .ansi-fg-2').count(), 1);
    assert.equal(await page.locator('.console-line .ansi-fg-12').count(), 1);
    assert.doesNotMatch(await consoleText(page), /\x1b|\[0m/);

    // commands, and their history
    await page.fill('#console-input', 'heal');
    await page.press('#console-input', 'Enter');
    await page.waitForFunction(() => /You have been healed/.test(document.querySelector('#console-log').textContent));
    assert.match(await consoleText(page), /> heal/);
    plugin.line = (await editorText(page, 'javaCode')).split('\n').findIndex((l) => l.includes('getLogger().info(')) + 1;
    assert.ok(plugin.line > 1);
    await page.fill('#console-input', '/boom');
    await page.press('#console-input', 'Enter');
    await page.waitForFunction(() => /Caused by: java\.lang\.IllegalStateException: boom/.test(document.querySelector('#console-log').textContent));
    assert.equal(await page.locator('.console-line.in-exception').count(), 4);
    assert.equal(await page.locator('.console-line.is-plugin-exception').count(), 0);
    await page.waitForSelector('.console-frame');
    const sent = standin.requests.filter((r) => r.path === '/api/testserver/command').map((r) => [r.type, r.body.toString()]);
    assert.deepEqual(sent, [['text/plain; charset=utf-8', 'heal'], ['text/plain; charset=utf-8', 'boom']]);
    const history = [];
    for (const key of ['ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowDown', 'ArrowDown']) {
      await page.press('#console-input', key);
      history.push(await page.inputValue('#console-input'));
    }
    assert.deepEqual(history, ['/boom', 'heal', 'heal', '/boom', '']);

    // the exception passes through the plugin: marked, its frame a link to the line
    assert.equal(await page.locator('.console-line.is-plugin-exception').count(), 7);
    assert.equal(await page.locator('.console-line.is-plugin-frame').count(), 1);
    assert.equal(await page.getAttribute('.console-frame', 'title'), `打开 MyPlugin.java 第 ${plugin.line} 行`);
    await screenshot(page, 'testserver-03-console-zh');
    await page.click('.console-frame');
    assert.deepEqual(await page.evaluate(() => window.__quillhaven.cursor()), { file: 'javaCode', line: plugin.line, column: 1 });

    // the same in English
    await page.click('[data-lang="en"]');
    assert.equal((await page.textContent('#console-join')).replace(/\s+/g, ' ').trim(), 'Join localhost:25566 in Minecraft Copy address');
    assert.equal(await page.textContent('#btn-restart-label'), 'Rebuild and restart');
    assert.equal(await page.getAttribute('.console-frame', 'title'), `Open line ${plugin.line} of MyPlugin.java`);
    await screenshot(page, 'testserver-03-console-en');
    await page.click('[data-lang="zh"]');

    await page.click('#btn-stop');
    await chip(page, 'stopped');
    assert.ok(standin.requests.some((r) => r.path === '/api/testserver/stop'));
    assert.equal(await page.isVisible('#btn-run'), true);
    assert.equal(await page.isVisible('#btn-stop'), false);
    // the lines stay
    assert.match(await consoleText(page), /Disabling MyPlugin/);
    assert.deepEqual(page.pageErrors, []);
    await page.context().close();
  });

  test('Rebuild and restart: a new jar, the server stopped before it starts again, never /reload', async (t) => {
    if (fixture.skip) return t.skip(fixture.skip);
    const page = await open();
    await page.click('#btn-run');
    // agreed once: no question this time
    await chip(page, 'ready', BUILD_MS);
    assert.equal(await page.isVisible('#modal'), false);
    const before = starts(standin).length;
    const oldJar = starts(standin).at(-1).body;

    await page.fill('#f-version', '1.0.1');
    const from = standin.requests.length;
    await page.click('#btn-restart');
    await page.waitForFunction(() => document.querySelector('#btn-restart-label').textContent === '正在重启…');
    await page.waitForFunction(() => document.querySelector('#btn-restart-label').textContent === '重新构建并重启', null, { timeout: BUILD_MS });
    await chip(page, 'ready');
    const after = standin.requests.slice(from).map((r) => r.path);
    assert.deepEqual(after.filter((p) => p !== '/api/testserver/console'),
      ['/api/testserver/stop', '/api/testserver/start']);
    assert.equal(starts(standin).length, before + 1);
    const newJar = starts(standin).at(-1).body;
    assert.notDeepEqual(newJar, oldJar);
    assert.match(zipText(zipEntries(newJar), 'plugin.yml'), /^version: 1\.0\.1$/m);
    assert.ok(!standin.requests.some((r) => r.path === '/api/testserver/command' && /reload/.test(r.body.toString())));
    // the console started afresh with the new server's lines
    await consoleHas(page, /Done \(2\.345s\)!/);
    const text = await consoleText(page);
    assert.equal(text.match(/Done \(2\.345s\)!/g).length, 1);
    await page.context().close();
  });

  test('a crash keeps the last lines; a refused JDK and another project\'s server are asked about', async (t) => {
    if (fixture.skip) return t.skip(fixture.skip);
    const page = await open();
    // a page opened while the server runs shows it, with its console
    await chip(page, 'ready');
    await page.click('#out-tab-console');
    await consoleHas(page, /Done \(2\.345s\)!/);
    await page.fill('#console-input', 'crash');
    await page.press('#console-input', 'Enter');
    await chip(page, 'crashed');
    assert.match(await page.textContent('#console-status'), /服务器意外退出了。下面保留了它最后的输出。.*原因：退出码 1/s);
    assert.match(await consoleText(page), /Encountered an unexpected exception[\s\S]*---- Minecraft Crash Report ----/);
    assert.equal(await page.isVisible('#btn-run'), true);
    await screenshot(page, 'testserver-04-crashed-zh');

    // the server needs a JDK the program does not have: the JDK dialog, for the server
    standin.nextStart = { code: 409, body: { error: 'jdk', major: 21, message: '需要 Java 21' } };
    await page.click('#btn-run');
    await page.waitForFunction(() => document.querySelector('#modal-title').textContent === '需要 JDK 21', null, { timeout: BUILD_MS });
    assert.match(await page.textContent('#modal-body'), /Minecraft 1\.20\.1 的测试服务器需要 Java 21/);
    assert.deepEqual(await page.locator('#modal-actions button').allTextContents(), ['下载并启动', '取消']);
    await page.click('#modal-actions button:has-text("取消")');
    await page.waitForSelector('#console-notice:not([hidden])');
    assert.equal(await page.textContent('#console-notice'), '测试服务器需要 Java 21，还没有这个 JDK，服务器没有启动。');

    // another project's server runs: shown, and stopped when the user says so
    standin.setState('ready', { project: 'another-project' });
    await reloadStudio(page);
    await page.click('#out-tab-console');
    await page.waitForFunction(() => /另一个项目（another-project）/.test(document.querySelector('#console-status').textContent));
    assert.equal(await page.isVisible('#btn-run'), true);
    assert.equal(await page.isVisible('#btn-stop'), true);
    await page.click('#btn-run');
    await page.waitForFunction(() => document.querySelector('#modal-title').textContent === '已有一个测试服务器在运行', null, { timeout: BUILD_MS });
    const id = await page.evaluate(() => window.__quillhaven.projectId());
    await page.click('#modal-actions .btn-primary');
    // the chip said "ready" for the other server as well: wait for this
    // project's server, then for the page to show it
    await until(() => standin.status().project === id && standin.status().state === 'ready', 20000);
    await page.waitForFunction(() => !/另一个项目/.test(document.querySelector('#console-status').textContent));
    await chip(page, 'ready');
    await page.click('#btn-stop');
    await chip(page, 'stopped');
    await page.context().close();
  });

  test('a frame in a class the blocks wrote marks the block that wrote its line', async (t) => {
    if (fixture.skip) return t.skip(fixture.skip);
    const page = await open();
    await newBlocksProject(page, { pluginName: 'Healer', packageName: 'org.example.healer', mainClass: 'Healer' });
    await addBlocks(page, [{
      type: 'qh_command',
      id: 'boom',
      fields: { NAME: 'boom', DESCRIPTION: '', USAGE: '/boom', ALIASES: '', PERMISSION: '' },
      inputs: { DO: { block: { type: 'qh_reply', id: 'boom-reply', inputs: { TEXT: { block: { type: 'text', id: 'boom-text', fields: { TEXT: '出错了' } } } } } } },
      x: 60,
      y: 60,
    }]);
    await page.waitForFunction(() => window.__quillhaven.editorText('javaCode').includes('出错了'));
    const java = await editorText(page, 'javaCode');
    Object.assign(plugin, { pkg: 'org.example.healer', main: 'Healer', line: java.split('\n').findIndex((l) => l.includes('出错了')) + 1 });
    assert.ok(plugin.line > 1);

    await page.click('#btn-run');
    await chip(page, 'ready', BUILD_MS);
    await consoleHas(page, /\[Healer\] Enabling Healer/);
    await page.fill('#console-input', 'boom');
    await page.press('#console-input', 'Enter');
    await page.waitForSelector('.console-frame');
    assert.equal(await page.getAttribute('.console-frame', 'title'), `标出写出 Healer.java 第 ${plugin.line} 行的积木`);
    await page.click('.console-frame');
    await page.waitForFunction(() => window.__quillhaven.blocks().workspace.getAllBlocks(false).some((b) => b.getIcon('warning')));
    const marked = await page.evaluate(() => window.__quillhaven.blocks().workspace.getAllBlocks(false)
      .filter((b) => b.getIcon('warning')).map((b) => [b.id, b.getIcon('warning').getText()]));
    assert.equal(marked.length, 1);
    assert.ok(['boom-reply', 'boom-text'].includes(marked[0][0]), marked[0][0]);
    assert.match(marked[0][1], new RegExp(`^服务器运行时，这个积木写出的第 ${plugin.line} 行抛出了异常：\\norg\\.bukkit\\.command\\.CommandException`));
    assert.equal(await page.evaluate(() => window.__quillhaven.view()), 'blocks');
    await page.evaluate((id) => window.__quillhaven.blocks().workspace.getBlockById(id).getIcon('warning').setBubbleVisible(true), marked[0][0]);
    await page.waitForTimeout(300);
    await screenshot(page, 'testserver-05-block-marked-zh');
    await page.click('#btn-stop');
    await chip(page, 'stopped');
    assert.deepEqual(page.pageErrors, []);
    await page.context().close();
  });
});
