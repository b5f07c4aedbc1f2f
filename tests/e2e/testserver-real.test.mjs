// Run, end to end with nothing stood in for the program: the installed
// program builds a plugin made of blocks with offline Maven, fetches the
// Paper jar of its target from a local stand-in of PaperMC's download
// service, and runs it with the machine's JDK 17. The "Paper" is the
// stand-in server of tests/fixtures/test-server, which loads the plugin and
// answers console commands through it. The EULA is agreed to, /heal answers,
// Rebuild and restart brings the new answer, and Stop leaves no process.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync, readlinkSync } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { addBlocks, newBlocksProject, typeIntoField } from './blocks-ui.mjs';
import {
  browserTestsMissing, consoleHas, launchBrowser, offlineMaven, openStudio, repoRoot, screenshot, startApp, startFakeServices,
} from './harness.mjs';

const missing = browserTestsMissing();

const BUILD_MS = 240000;
const chip = (page, state, timeout = 60000) => page.waitForSelector(`#server-chip[data-state="${state}"]`, { state: 'attached', timeout });

// The stand-in Paper server and its plugins, built here from source.
function standInServer() {
  const out = path.join(repoRoot, 'test-artifacts', 'test-server');
  try {
    execFileSync('bash', [path.join(repoRoot, 'tests', 'fixtures', 'test-server', 'build-test-server.sh'), out],
      { stdio: ['ignore', 'ignore', 'pipe'], timeout: 300000 });
  } catch (e) {
    return { skip: `building the stand-in server failed: ${String(e.stderr || e.message).trim()}` };
  }
  return { jar: path.join(out, 'paper.jar') };
}

// The ids of the processes whose working folder is inside folder.
function processesIn(folder) {
  const found = [];
  for (const pid of readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    let cwd;
    try {
      cwd = readlinkSync(`/proc/${pid}/cwd`);
    } catch {
      continue; // gone, or not ours to read
    }
    if (cwd === folder || cwd.startsWith(folder + path.sep)) found.push(Number(pid));
  }
  return found;
}

describe('Run on a real test server', { skip: missing ?? false }, () => {
  let browser;
  let app;
  let services;
  let fixture;
  let server;

  before(async () => {
    fixture = await offlineMaven();
    server = standInServer();
    if (fixture.skip || server.skip) return;
    browser = await launchBrowser();
    services = await startFakeServices({ paper: [{ version: '1.20.1', build: 196, file: server.jar, java: 17 }] });
    app = await startApp({
      mavenBin: fixture.bin,
      prepare: async (dir) => {
        await writeFile(path.join(dir, 'resources', 'download-sources.json'), JSON.stringify({
          jdk: [{ id: 'adoptium', name: 'Eclipse Adoptium', api: services.base }],
          server: [{ id: 'papermc', name: 'PaperMC', api: services.base }],
        }));
      },
    });
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    await services?.stop();
  });

  test('blocks /heal: Run, the EULA, ready, an answer; Rebuild and restart, the new answer; Stop, nothing left', async (t) => {
    if (fixture.skip || server.skip) return t.skip(fixture.skip || server.skip);
    const page = await openStudio(browser, app.url, { lang: 'zh' });
    await newBlocksProject(page, { pluginName: 'Healer', packageName: 'org.example.healer', mainClass: 'Healer' });
    await addBlocks(page, [{
      type: 'qh_command',
      id: 'heal',
      fields: { NAME: 'heal', DESCRIPTION: '回血', USAGE: '/heal', ALIASES: '', PERMISSION: '' },
      inputs: { DO: { block: { type: 'qh_reply', id: 'heal-reply', inputs: { TEXT: { block: { type: 'text', id: 'heal-text', fields: { TEXT: '你的生命值已回满' } } } } } } },
      x: 60,
      y: 60,
    }]);
    await page.waitForFunction(() => window.__quillhaven.editorText('javaCode').includes('你的生命值已回满'));

    await page.click('#btn-run');
    await page.waitForSelector('#eula-agree', { timeout: BUILD_MS });
    await page.check('#eula-agree');
    await page.click('#modal-actions .btn-primary');
    await chip(page, 'ready', BUILD_MS);
    assert.match(await page.textContent('#console-join'), /在 Minecraft 中加入 localhost:\d+/);
    await consoleHas(page, /\[Healer\] Enabling Healer/);

    await page.fill('#console-input', 'heal');
    await page.press('#console-input', 'Enter');
    await consoleHas(page, /你的生命值已回满/);
    // the command shows once, as the program wrote it, and the MOTD names the plugin
    assert.equal(await page.locator('.console-line', { hasText: /^> heal$/ }).count(), 1);
    await consoleHas(page, /MOTD: .*Healer/);
    await screenshot(page, 'testserver-real-01-heal-zh');

    // the blocks say something else; the server is stopped, given the new jar and started again
    await page.click('#view-blocks');
    await typeIntoField(page, 'heal-text', 'TEXT', '已经治好了');
    await page.waitForFunction(() => window.__quillhaven.editorText('javaCode').includes('已经治好了'));
    await page.click('#btn-restart');
    await page.waitForFunction(() => document.querySelector('#btn-restart-label').textContent === '正在重启…');
    await page.waitForFunction(() => document.querySelector('#btn-restart-label').textContent === '重新构建并重启', null, { timeout: BUILD_MS });
    await chip(page, 'ready', BUILD_MS);
    await consoleHas(page, /\[Healer\] Enabling Healer/);
    await page.fill('#console-input', 'heal');
    await page.press('#console-input', 'Enter');
    await consoleHas(page, /已经治好了/);
    // the plugin folder holds the new jar only: a restart, never a second copy beside the old one
    const projectId = await page.evaluate(() => window.__quillhaven.projectId());
    const plugins = readdirSync(path.join(app.dir, 'servers', 'projects', projectId, 'plugins')).filter((n) => n.endsWith('.jar'));
    assert.equal(plugins.length, 1, plugins.join(', '));

    // the Paper jar came from the download service once, with the program's name in the request
    const log = await (await fetch(`${services.base}/_control/log`)).json();
    const jars = log.filter((r) => r.url.startsWith('/v1/objects/'));
    assert.equal(jars.length, 1, JSON.stringify(log));
    assert.match(jars[0].userAgent, /^Quillhaven\/\S+ \(.*\)$/);

    await page.click('#btn-stop');
    await chip(page, 'stopped');
    const serversDir = path.join(app.dir, 'servers');
    for (let i = 0; i < 50 && processesIn(serversDir).length; i++) await new Promise((resolve) => setTimeout(resolve, 100));
    assert.deepEqual(processesIn(serversDir), []);
    assert.deepEqual(page.pageErrors, []);
    await page.context().close();
  });
});
