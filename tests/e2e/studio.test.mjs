// The studio in a real browser against the real installed program: a user
// fills in a plugin, builds it with offline Maven and gets the jar; errors
// are shown and lead to the code; the project survives reload and export.

import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  browserTestsMissing, editorText, launchBrowser, offlineMaven, openStudio, reloadStudio, project, screenshot,
  startApp, tempDir, zipEntries, zipText,
} from './harness.mjs';

const missing = browserTestsMissing();

const cursor = (page) => page.evaluate(() => window.__quillhaven.cursor());
const status = (page) => page.getAttribute('#status-chip', 'data-state');

async function waitForStatus(page, state, timeout = 180000) {
  await page.waitForSelector(`#status-chip[data-state="${state}"]`, { timeout });
}

// Waits until the autosave has written the project as it is now: into the
// project store, or where there is none into the browser's storage.
async function waitForSave(page) {
  await page.waitForFunction(() => {
    const status = window.__quillhaven.saveStatus();
    if (status !== null) return status === 'saved';
    const saved = JSON.parse(localStorage.getItem('quillhaven.project') || 'null');
    const now = window.__quillhaven.project();
    return saved && saved.file.project.javaCode === now.javaCode && saved.file.project.pluginName === now.pluginName &&
      saved.file.project.configYml === now.configYml;
  });
}

// Projects live on in the program's store from page to page: a test that
// needs the empty template starts a new project, as a user would.
async function newEmptyProject(page) {
  const before = await page.evaluate(() => window.__quillhaven.projectId());
  await page.click('#btn-new');
  await page.check('input[name="template"][value="empty"]');
  await page.click('.modal-actions .btn-primary');
  await page.waitForFunction((id) => window.__quillhaven.projectId() !== id, before);
}

// Types into the Java editor at the end of a 1-based line, on a new line.
async function typeNewLineAfter(page, line, text) {
  await page.click('.tab[data-tab="javaCode"]');
  await page.click('.cm-content');
  await page.keyboard.press('Control+Home');
  for (let i = 1; i < line; i++) await page.keyboard.press('ArrowDown');
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await page.keyboard.type(text);
}

describe('studio in the browser', { skip: missing ?? false }, () => {
  let browser;
  let app;

  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  describe('with offline Maven', () => {
    let fixture;
    before(async () => {
      fixture = await offlineMaven();
      if (fixture.skip) return;
      app = await startApp({ mavenBin: fixture.bin });
    });
    after(async () => {
      await app?.stop();
    });

    test('a new project builds into a downloaded jar holding plugin.yml and the main class', async (t) => {
      if (fixture.skip) return t.skip(fixture.skip);
      const page = await openStudio(browser, app.url);
      assert.equal(await page.inputValue('#f-pluginName'), 'MyPlugin');
      assert.equal(await page.inputValue('#f-packageName'), 'com.example.myplugin');
      assert.equal(await page.inputValue('#f-mainClass'), 'MyPlugin');
      assert.equal(await page.inputValue('#f-version'), '1.0.0');
      await screenshot(page, '01-empty-project');

      await page.fill('#f-pluginName', 'QuillGreeter');
      await page.fill('#f-packageName', 'org.example.greeter');
      await page.fill('#f-mainClass', 'GreeterPlugin');
      await page.fill('#f-author', 'Steve');
      // the template's declarations followed the form
      const code = await editorText(page, 'javaCode');
      assert.match(code, /^package org\.example\.greeter;/);
      assert.match(code, /public final class GreeterPlugin extends JavaPlugin/);
      assert.equal(await page.textContent('#tab-java-name'), 'GreeterPlugin.java');
      const expectedYml = await editorText(page, 'pluginYml');
      assert.equal(expectedYml, 'name: QuillGreeter\nversion: 1.0.0\nmain: org.example.greeter.GreeterPlugin\n' +
        'author: Steve\nwebsite: \napi-version: 1.20');

      const download = page.waitForEvent('download', { timeout: 180000 });
      await page.click('#btn-build');
      await waitForStatus(page, 'building', 10000);
      assert.equal(await page.isDisabled('#btn-build'), true);
      assert.match(await page.textContent('#output-body'), /正在构建 QuillGreeter… 已用时 \d+ 秒/);
      await screenshot(page, '02-building');

      const file = await download;
      assert.equal(file.suggestedFilename(), 'QuillGreeter.jar');
      const saved = path.join(await tempDir('qh-e2e-jar-'), 'QuillGreeter.jar');
      await file.saveAs(saved);
      await waitForStatus(page, 'success');
      assert.equal(await page.isDisabled('#btn-build'), false);

      const jar = await readFile(saved);
      const entries = zipEntries(jar);
      assert.ok(entries.has('org/example/greeter/GreeterPlugin.class'), [...entries.keys()].join(', '));
      assert.equal(zipText(entries, 'plugin.yml'), expectedYml);
      const out = await page.textContent('#output-body');
      const size = jar.length < 1024 ? `${jar.length} 字节` : `${(jar.length / 1024).toFixed(1)} KB`;
      assert.ok(out.includes(`构建成功：QuillGreeter.jar（${size}）`), out);
      assert.match(out, /下载/);
      await screenshot(page, '03-success');
      assert.deepEqual(page.pageErrors, []);
      await page.context().close();
    });

    test('a jar is saved under its plugin\'s name whatever the name holds', async (t) => {
      if (fixture.skip) return t.skip(fixture.skip);
      const page = await openStudio(browser, app.url);
      // Posted straight to the build service by a plain form, so that the
      // browser itself reads Content-Disposition and names the download.
      const cases = [
        // quotes that would end the file name early and add a name of their own
        ['x"; filename*=UTF-8\'\'evil.exe; a="', (name) => name.startsWith('x') && !/evil\.exe$/.test(name)],
        ['插件 "引号"', (name) => name.startsWith('插件')],
      ];
      for (const [pluginName, looksRight] of cases) {
        const download = page.waitForEvent('download', { timeout: 180000 });
        await page.evaluate((request) => {
          const json = JSON.stringify(request);
          const form = document.createElement('form');
          form.method = 'post';
          form.action = '/api/build';
          form.enctype = 'text/plain';
          const input = document.createElement('input');
          // text/plain sends name=value: the JSON is split around one "=".
          input.name = `${json.slice(0, -1)},"pad":"`;
          input.value = '"}';
          form.append(input);
          document.body.append(form);
          form.submit();
        }, { pluginName, packageName: '', mainClass: 'Main', groupId: 'org.test', artifactId: 'name-test', version: '1', javaCode: 'public class Main {}' });
        const name = (await download).suggestedFilename();
        assert.ok(name.endsWith('.jar') && looksRight(name), `${JSON.stringify(pluginName)} was saved as ${JSON.stringify(name)}`);
      }
      await page.context().close();
    });

    test('the /hello template packs its own plugin.yml with the command', async (t) => {
      if (fixture.skip) return t.skip(fixture.skip);
      const page = await openStudio(browser, app.url);
      await page.click('#btn-new');
      await page.check('input[name="template"][value="hello"]');
      await page.click('.modal-actions .btn-primary');
      await page.fill('#f-pluginName', 'HelloCmd');
      const yml = await editorText(page, 'pluginYml');
      assert.match(yml, /^name: HelloCmd$/m);
      assert.match(yml, /^commands:\n {2}hello:$/m);

      const download = page.waitForEvent('download', { timeout: 180000 });
      await page.keyboard.press('Control+b');
      const file = await download;
      const saved = path.join(await tempDir('qh-e2e-jar-'), 'HelloCmd.jar');
      await file.saveAs(saved);
      const entries = zipEntries(await readFile(saved));
      assert.equal(zipText(entries, 'plugin.yml'), yml);
      assert.ok(entries.has('com/example/myplugin/MyPlugin.class'));
      await page.context().close();
    });

    test('a compile error shows Maven output whose line link moves the editor cursor', async (t) => {
      if (fixture.skip) return t.skip(fixture.skip);
      const page = await openStudio(browser, app.url);
      await newEmptyProject(page);
      // line 10 of the empty template is the getLogger() call in onEnable
      await typeNewLineAfter(page, 10, 'undefinedCall();');
      const code = (await editorText(page, 'javaCode')).split('\n');
      assert.equal(code[10], '        undefinedCall();');

      await page.click('#btn-build');
      await waitForStatus(page, 'error');
      const log = await page.textContent('#output-body pre.log');
      assert.match(log, /Maven 编译失败: exit status 1/);
      assert.match(log, /MyPlugin\.java:\[11,9\]/);
      const links = page.locator('#output-body .log-link');
      assert.ok((await links.count()) >= 1);
      await screenshot(page, '04-compile-error');

      // from another tab and another place, the link brings the editor back
      await page.click('.tab[data-tab="pluginYml"]');
      await links.first().click();
      assert.deepEqual(await cursor(page), { file: 'javaCode', line: 11, column: 9 });
      assert.equal(await page.getAttribute('.tab[data-tab="javaCode"]', 'aria-selected'), 'true');

      await page.click('.tab[data-tab="configYml"]');
      await page.click('#output-body .error-link');
      assert.deepEqual(await cursor(page), { file: 'javaCode', line: 11, column: 9 });
      // the edited code no longer follows the form
      await page.fill('#f-mainClass', 'Other');
      assert.match(await editorText(page, 'javaCode'), /public final class MyPlugin /);
      await page.context().close();
    });
  });

  describe('without Maven', () => {
    before(async () => {
      app = await startApp();
    });
    after(async () => {
      await app?.stop();
    });

    test('an invalid plugin name is stopped before any request', async () => {
      const page = await openStudio(browser, app.url);
      for (const [value, message] of [
        ['../evil', '不能包含“/”或“\\”'],
        ['..', '不能是“.”或“..”'],
        ['', '不能为空'],
      ]) {
        await page.fill('#f-pluginName', value);
        assert.equal(await page.textContent('#m-pluginName'), message);
        await page.click('#btn-build');
        await page.keyboard.press('Control+b');
        assert.equal(await status(page), 'blocked');
      }
      await page.fill('#f-pluginName', 'a\\b');
      await page.fill('#f-mainClass', 'class');
      assert.equal(await page.textContent('#m-mainClass'), '“class”是 Java 关键字，不能用作名称');
      await page.click('#btn-build');
      assert.match(await page.textContent('#output-body'), /请先修正下面 2 个问题再构建/);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'f-pluginName');
      await screenshot(page, '05-invalid-name');
      // let any request that was wrongly sent arrive before looking
      await page.waitForTimeout(300);
      assert.equal(page.buildRequests.length, 0);
      await page.context().close();
    });

    test('reloading the page restores the project', async () => {
      const page = await openStudio(browser, app.url);
      await newEmptyProject(page);
      await page.fill('#f-pluginName', 'Keeper');
      await page.fill('#f-website', 'https://example.org');
      await typeNewLineAfter(page, 10, '// 保留这一行');
      await page.click('.tab[data-tab="pluginYml"]');
      await page.click('#file-banner-action');
      await page.click('.tab[data-tab="configYml"]');
      await page.click('.cm-content');
      await page.keyboard.type('greeting: hi');
      await waitForSave(page);
      const before = await project(page);
      assert.equal(before.configYml, 'greeting: hi');
      assert.match(before.pluginYml, /^name: Keeper$/m);

      await reloadStudio(page);
      assert.deepEqual(await project(page), before);
      assert.equal(await page.inputValue('#f-pluginName'), 'Keeper');
      assert.equal(await editorText(page, 'javaCode'), before.javaCode);
      assert.equal(await editorText(page, 'configYml'), 'greeting: hi');
      assert.equal(await page.textContent('#state-pluginYml'), '自定义');
      assert.match(await page.textContent('#output-body'), /已恢复上次的项目/);
      await page.context().close();
    });

    test('export then import gives the same project, and a new project keeps the one open', async () => {
      const page = await openStudio(browser, app.url);
      await newEmptyProject(page);
      await page.fill('#f-pluginName', 'Traveller');
      await page.fill('#f-author', '小明');
      await page.click('#advanced summary');
      await page.fill('#f-groupId', 'org.example');
      await typeNewLineAfter(page, 10, 'getLogger().info("导出");');
      const original = await project(page);
      const travellerId = await page.evaluate(() => window.__quillhaven.projectId());

      // with the project store nothing is discarded: no warning, and cancelling changes nothing
      await page.click('#btn-new');
      assert.doesNotMatch(await page.textContent('#modal'), /尚未导出的修改/);
      await page.click('.modal-actions .btn:not(.btn-primary)');
      assert.equal(await page.isHidden('#modal'), true);
      assert.deepEqual(await project(page), original);

      const download = page.waitForEvent('download');
      await page.click('#btn-export');
      const file = await download;
      assert.equal(file.suggestedFilename(), 'Traveller.quillhaven.json');
      const saved = path.join(await tempDir('qh-e2e-export-'), file.suggestedFilename());
      await file.saveAs(saved);

      // a new project: the one before stays in the store as it was
      await page.click('#btn-new');
      assert.doesNotMatch(await page.textContent('#modal'), /尚未导出的修改/);
      await page.check('input[name="template"][value="greeter"]');
      await page.click('.modal-actions .btn-primary');
      await page.waitForFunction((id) => window.__quillhaven.projectId() !== id, travellerId);
      const fresh = await project(page);
      assert.equal(fresh.pluginName, 'MyPlugin');
      assert.match(fresh.javaCode, /PlayerJoinEvent/);
      const kept = await page.evaluate(async (id) => (await (await fetch(`/api/projects/${id}`)).json()).project, travellerId);
      assert.deepEqual(kept, original);

      await page.setInputFiles('#import-file', saved);
      await page.waitForFunction(() => window.__quillhaven.project().pluginName === 'Traveller');
      assert.deepEqual(await project(page), original);
      assert.equal(await page.inputValue('#f-author'), '小明');
      assert.equal(await editorText(page, 'javaCode'), original.javaCode);

      // a file that is no project is refused with a message, and nothing changes
      const bogus = path.join(path.dirname(saved), 'bogus.json');
      await writeFile(bogus, '{"pluginName": 42}');
      await page.setInputFiles('#import-file', bogus);
      await page.waitForSelector('#status-chip[data-state="error"]');
      assert.match(await page.textContent('#output-body'), /无法导入这个文件：字段“pluginName”必须是文本/);
      assert.deepEqual(await project(page), original);
      await page.context().close();
    });
  });

  test('a workspace failure is shown as the server\'s plain text', async () => {
    // a file where the builds folder should be: the workspace stage cannot create its folder
    const broken = await startApp({ prepare: (dir) => writeFile(path.join(dir, 'builds'), 'not a folder') });
    try {
      const page = await openStudio(browser, broken.url);
      await page.click('#btn-build');
      await waitForStatus(page, 'error', 60000);
      const out = await page.textContent('#output-body');
      assert.match(out, /服务器无法准备构建目录（500）/);
      assert.match(await page.textContent('#output-body pre.log'), /^无法(清除旧构建目录，请稍后重试|创建项目目录)$/);
      await page.context().close();
    } finally {
      await broken.stop();
    }
  });

  test('a server that has gone away is reported', async () => {
    const gone = await startApp();
    const page = await openStudio(browser, gone.url);
    await gone.stop();
    await page.click('#btn-build');
    await waitForStatus(page, 'error', 30000);
    assert.match(await page.textContent('#output-body'), /无法连接到 Quillhaven 服务/);
    assert.equal(await page.isDisabled('#btn-build'), false);
    await page.context().close();
  });

  test('the studio speaks English on request and keeps the choice', async () => {
    const any = await startApp();
    try {
      const page = await openStudio(browser, any.url);
      await page.click('[data-lang="en"]');
      assert.equal(await page.textContent('#btn-build-label'), 'Build plugin');
      await page.fill('#f-packageName', 'com.example.class');
      assert.equal(await page.textContent('#m-packageName'), '“class” is a Java keyword and cannot be part of a package');
      await reloadStudio(page);
      assert.equal(await page.textContent('#btn-build-label'), 'Build plugin');
      assert.equal(await page.textContent('#m-packageName'), '“class” is a Java keyword and cannot be part of a package');
      await screenshot(page, '06-english');
      await page.context().close();
    } finally {
      await any.stop();
    }
  });
});
