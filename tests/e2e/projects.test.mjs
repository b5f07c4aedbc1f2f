// The studio's projects in the program's project store, in a real browser
// against the installed program: they outlive a restart on a new port, two
// tabs on one project are asked before one overwrites the other, a failed
// save is shown and loses nothing, the project list does what it offers, and
// without a store the browser's storage stands in.

import assert from 'node:assert/strict';
import { chmod, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  browserTestsMissing, editorText, launchBrowser, openStudio, drawn, reloadStudio, project, screenshot, startApp,
} from './harness.mjs';

const missing = browserTestsMissing();

const projectId = (page) => page.evaluate(() => window.__quillhaven.projectId());
const saveLine = (page) => page.textContent('#save-state');

// What the store holds, read from the page (same origin): the document's project, or null.
const storedProject = (page, id) => page.evaluate(async (pid) => {
  const res = await fetch(`/api/projects/${pid}`, { cache: 'no-store' });
  return res.status === 200 ? (await res.json()).project : null;
}, id);
const storedList = (page) => page.evaluate(async () => (await (await fetch('/api/projects', { cache: 'no-store' })).json()).projects);

// The change of project id this tab keeps in the browser's storage, or null.
const keptChange = (page, id) => page.evaluate((pid) => {
  const key = Object.keys(localStorage).find((k) => k === `quillhaven.unsaved.${pid}` || k.startsWith(`quillhaven.unsaved.${pid}.`));
  return key ? localStorage.getItem(key) : null;
}, id);

async function waitForStatus(page, status, timeout = 30000) {
  await page.waitForFunction((s) => window.__quillhaven.saveStatus() === s, status, { timeout });
}

// Saved, and the store holds the project as the page shows it.
async function waitForStored(page) {
  await waitForStatus(page, 'saved');
  const id = await projectId(page);
  assert.deepEqual(await storedProject(page, id), await project(page));
}

// Types at the end of the text of a file the user may edit.
async function typeInto(page, fileId, text) {
  await page.click(`.tab[data-tab="${fileId}"]`);
  await page.click('.cm-content');
  await page.keyboard.press('Control+End');
  await page.keyboard.type(text);
}

// Puts a project into the store as another program or window would; returns its id.
async function storeProject(page, fields) {
  // the page's own save of what it opened lands first: else that one, saved
  // a moment later, would be the newest project
  await waitForStatus(page, 'saved');
  const id = `t${Date.now().toString(36)}${Math.floor(Math.random() * 1e6)}`;
  const status = await page.evaluate(async ({ pid, body }) => {
    const base = window.__quillhaven.project();
    const res = await fetch(`/api/projects/${pid}`, {
      method: 'PUT',
      headers: { 'Content-Type': 'application/json', 'If-None-Match': '*' },
      body: JSON.stringify({ format: 'quillhaven-project', version: 1, project: { ...base, ...body } }),
    });
    return res.status;
  }, { pid: id, body: fields });
  assert.equal(status, 201);
  return id;
}

// Opens the project list and waits for the store's answer (until then it
// shows the list as it was last read).
async function openList(page) {
  if (await page.isHidden('#library')) {
    const listed = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/projects' && r.request().method() === 'GET');
    await page.click('#btn-projects');
    await listed;
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
  }
  await page.waitForSelector('#library-list .library-row');
}
const listNames = (page) => page.$$eval('#library-list .library-name', (els) => els.map((e) => e.textContent));
const row = (page, name) => page.locator('#library-list .library-row', { has: page.locator('.library-name', { hasText: new RegExp(`^${name}$`) }) });

describe('projects in the project store', { skip: missing ?? false }, () => {
  let browser;

  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  test('an edited project is there after a restart on a new port, with every file and the members the studio does not know', async () => {
    const app = await startApp();
    try {
      let page = await openStudio(browser, app.url);
      // a block workspace as the block editor saves it (Blockly's JSON): the
      // project keeps it while its files are written by hand
      const workspace = {
        blocks: {
          languageVersion: 0,
          blocks: [{
            type: 'qh_event', id: 'join-hat', x: 40, y: 40, fields: { EVENT: 'JOIN' },
            inputs: { DO: { block: { type: 'qh_broadcast', id: 'greet', inputs: { TEXT: { block: { type: 'text', id: 'greet-text', fields: { TEXT: '欢迎' } } } } } } },
          }],
        },
      };
      const id = await storeProject(page, { pluginName: 'Survivor', blockWorkspace: workspace });
      await reloadStudio(page);
      assert.equal(await projectId(page), id);
      assert.equal(await page.inputValue('#f-pluginName'), 'Survivor');

      await page.fill('#f-author', '小红');
      await typeInto(page, 'javaCode', '\n// 重启后还在');
      await page.click('.tab[data-tab="pluginYml"]');
      await page.click('#file-banner-action'); // take plugin.yml over
      await typeInto(page, 'pluginYml', '\ncommands:\n  survive: {}');
      await typeInto(page, 'configYml', 'lives: 3');
      await page.click('#advanced summary');
      await page.click('.tab[data-tab="pomXml"]');
      await page.click('#file-banner-action'); // take pom.xml over
      await typeInto(page, 'pomXml', '\n<!-- mine -->');
      await waitForStored(page);
      const before = await project(page);
      assert.match(before.pluginYml, /survive/);
      assert.match(before.pomXml, /<!-- mine -->$/);
      await page.context().close();

      const firstUrl = app.url;
      await app.restart();
      assert.notEqual(app.url, firstUrl);
      // a new browser profile too: nothing can come from the browser's storage
      page = await openStudio(browser, app.url);
      assert.equal(await projectId(page), id);
      assert.deepEqual(await project(page), before);
      for (const f of ['javaCode', 'pluginYml', 'configYml', 'pomXml']) assert.equal(await editorText(page, f), before[f], f);
      assert.equal(await page.inputValue('#f-author'), '小红');
      assert.match(await page.textContent('#output-body'), /已恢复上次的项目/);
      const stored = await page.evaluate(async (pid) => (await (await fetch(`/api/projects/${pid}`)).json()), id);
      assert.deepEqual(stored.project.blockWorkspace, workspace);
      assert.equal(stored.format, 'quillhaven-project');
      // the blocks view shows the kept blocks, and showing them changes no file
      await page.click('#view-blocks');
      await page.waitForFunction(() => window.__quillhaven.blocks() !== null);
      const shown = await page.evaluate(() => window.__quillhaven.blocks().workspace.getAllBlocks(true)
        .map((b) => `${b.id}:${b.type}:${b.getFieldValue('TEXT') ?? ''}`));
      assert.deepEqual(shown, ['join-hat:qh_event:', 'greet:qh_broadcast:', 'greet-text:text:欢迎']);
      assert.deepEqual(await project(page), before);
      assert.deepEqual(page.pageErrors, []);
      await page.context().close();
    } finally {
      await app.stop();
    }
  });

  describe('two tabs on one project', () => {
    let app;
    before(async () => {
      app = await startApp();
    });
    after(async () => {
      await app?.stop();
    });

    // [the choice, what the store holds afterwards under the project's id,
    //  the project the second tab shows, whether another project holds mine]
    const choices = [
      ['keep mine', '保留我的', 'mine', 'mine', false],
      ['keep theirs', '保留另一份', 'theirs', 'theirs', false],
      ['keep both', '两份都保留', 'theirs', 'mine', true],
    ];
    for (const [name, button, storedSide, shownSide, copied] of choices) {
      test(`meet the choice instead of one losing its work: ${name}`, async () => {
        const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'zh-CN' });
        const first = await openStudio(browser, app.url);
        const id = await storeProject(first, { pluginName: `Shared${choices.findIndex((c) => c[0] === name)}`, configYml: '' });
        await first.context().close();
        const [a, b] = [await context.newPage(), await context.newPage()];
        for (const page of [a, b]) {
          page.pageErrors = [];
          page.on('pageerror', (e) => page.pageErrors.push(e));
          await page.goto(app.url);
          await page.waitForSelector('body.is-ready');
          assert.equal(await projectId(page), id);
          // a page marks the project it opens until it has drawn it, a frame
          // after it is ready; a tab that starts before then passes the
          // project over as one that broke a page
          await drawn(page);
        }
        // the first tab saves its change; the second, edited on the old version, must not overwrite it
        await typeInto(a, 'configYml', 'theirs: 1');
        await waitForStored(a);
        const theirs = await project(a);
        await typeInto(b, 'configYml', 'mine: 2');
        await b.waitForSelector('#modal:not([hidden])');
        assert.match(await b.textContent('#modal-title'), /这个项目在别处被修改了/);
        assert.match(await b.textContent('#modal-body'), /另一个窗口或标签页已经保存了/);
        assert.equal(await b.evaluate(() => window.__quillhaven.saveStatus()), 'conflict');
        assert.deepEqual(await storedProject(a, id), theirs);
        await screenshot(b, `10-conflict-${name.replace(/ /g, '-')}`);
        const mine = await project(b);
        assert.equal(mine.configYml, 'mine: 2');

        await b.click(`#modal-actions button:text-is("${button}")`);
        await waitForStatus(b, 'saved');
        const expected = { mine, theirs };
        assert.deepEqual(await storedProject(b, id), expected[storedSide]);
        const shown = await project(b);
        assert.equal(shown.configYml, expected[shownSide].configYml);
        if (copied) {
          const copyId = await projectId(b);
          assert.notEqual(copyId, id);
          const copy = await storedProject(b, copyId);
          assert.equal(copy.configYml, 'mine: 2');
          assert.equal(copy.pluginName, `${mine.pluginName}-2`);
          assert.ok((await storedList(b)).some((p) => p.id === copyId && p.name === `${mine.pluginName}-2`));
        } else {
          assert.equal(await projectId(b), id);
        }
        if (storedSide === 'mine') {
          // the first tab is now the one behind: its next change meets the choice too
          await typeInto(a, 'configYml', '\nagain: 3');
          await a.waitForSelector('#modal:not([hidden])');
          assert.deepEqual(await storedProject(a, id), mine);
        }
        assert.deepEqual([...a.pageErrors, ...b.pageErrors], []);
        await context.close();
      });
    }
  });

  test('a failed save is shown, kept in the browser, and reaches the store once it can', async () => {
    const app = await startApp({ unprivileged: true });
    try {
      const page = await openStudio(browser, app.url);
      await waitForStored(page);
      const id = await projectId(page);
      const projectsDir = path.join(app.dir, 'projects');
      await chmod(projectsDir, 0o555);

      await page.fill('#f-pluginName', 'Unsaved');
      await typeInto(page, 'configYml', 'kept: true');
      await waitForStatus(page, 'failed');
      assert.match(await saveLine(page), /^保存失败：.+。修改已暂存在浏览器中，稍后自动重试$/);
      assert.equal(await page.getAttribute('#save-state', 'class'), 'save-state is-warning');
      await screenshot(page, '11-save-failed');
      const wanted = await project(page);
      // the store still holds the version before, whole
      assert.equal((await storedProject(page, id)).pluginName, 'MyPlugin');
      const backup = JSON.parse(await keptChange(page, id));
      assert.equal(JSON.parse(backup.text).project.configYml, 'kept: true');

      // a reload while the store still refuses: the change comes back from the browser's storage
      await reloadStudio(page);
      assert.deepEqual(await project(page), wanted);
      assert.match(await page.textContent('#output-body'), /已恢复尚未保存到磁盘的修改/);
      await waitForStatus(page, 'failed');

      // writable again: a retry saves it without anything more from the user
      await chmod(projectsDir, 0o755);
      await waitForStatus(page, 'saved', 40000);
      assert.deepEqual(await storedProject(page, id), wanted);
      assert.match(await saveLine(page), /^已保存 \d\d:\d\d:\d\d$/);
      assert.equal(await keptChange(page, id), null);
      await page.context().close();

      await app.restart();
      const again = await openStudio(browser, app.url);
      assert.deepEqual(await project(again), wanted);
      await again.context().close();
    } finally {
      await app.stop();
    }
  });

  test('deleting the open project while its saves fail keeps the change, and undo brings it back', async () => {
    const app = await startApp();
    try {
      const page = await openStudio(browser, app.url);
      await waitForStored(page);
      const id = await projectId(page);
      const refuse = (route) => (route.request().method() === 'PUT'
        ? route.fulfill({ status: 507, contentType: 'text/plain; charset=utf-8', body: '磁盘空间不足\n' })
        : route.continue());
      await page.route(`**/api/projects/${id}`, refuse);
      await page.fill('#f-pluginName', 'Unsaved');
      await waitForStatus(page, 'failed');

      await openList(page);
      await page.locator('#library-list .is-current [data-action="delete"]').click();
      await page.waitForFunction((pid) => window.__quillhaven.projectId() !== pid, id);
      assert.equal(await storedProject(page, id), null);
      await page.unroute(`**/api/projects/${id}`, refuse);

      await page.click('#library-undo-button');
      await page.waitForFunction((pid) => window.__quillhaven.projectId() === pid, id);
      assert.equal((await project(page)).pluginName, 'Unsaved');
      await waitForStored(page);
      assert.equal((await storedProject(page, id)).pluginName, 'Unsaved');
      assert.deepEqual(page.pageErrors, []);
      await page.context().close();
    } finally {
      await app.stop();
    }
  });

  test('leaving the page asks first only while a change could be lost', async () => {
    const app = await startApp();
    try {
      const page = await openStudio(browser, app.url);
      await waitForStored(page);
      const dialogs = [];
      page.on('dialog', (d) => {
        dialogs.push(d.type());
        d.dismiss();
      });
      // a small change waiting for its save goes with the page's last request
      await page.click('#f-pluginName');
      await page.fill('#f-pluginName', 'Small');
      await page.close({ runBeforeUnload: true });
      assert.deepEqual(dialogs, []);

      // a change larger than such a request can carry: the browser asks, and staying saves it
      const again = await openStudio(browser, app.url);
      await waitForStored(again);
      assert.equal((await project(again)).pluginName, 'Small');
      again.on('dialog', (d) => {
        dialogs.push(d.type());
        d.dismiss();
      });
      const large = 'x'.repeat(70 * 1024);
      await again.click('#f-website');
      await again.fill('#f-website', large);
      await again.close({ runBeforeUnload: true });
      await again.waitForEvent('dialog', { predicate: () => dialogs.length > 0, timeout: 10000 }).catch(() => {});
      assert.deepEqual(dialogs, ['beforeunload']);
      await waitForStored(again);
      assert.equal((await storedProject(again, await projectId(again))).website, large);
      await again.context().close();
    } finally {
      await app.stop();
    }
  });

  test('the project list opens, creates, duplicates, renames, deletes with undo, restores and empties the trash', async () => {
    const app = await startApp();
    try {
      const page = await openStudio(browser, app.url);
      await waitForStored(page);
      await openList(page);
      assert.deepEqual(await listNames(page), ['MyPlugin']);
      assert.match(await page.textContent('#library-list .is-current'), /当前/);

      // rename the open project: the form follows
      await row(page, 'MyPlugin').locator('[data-action="rename"]').click();
      await page.fill('#rename-input', 'Alpha');
      await page.click('#modal-actions .btn-primary');
      await page.waitForFunction(() => [...document.querySelectorAll('#library-list .library-name')].some((e) => e.textContent === 'Alpha'));
      assert.equal(await page.inputValue('#f-pluginName'), 'Alpha');

      // a new project from the list; the first stays
      await page.click('#library-new');
      await page.check('input[name="template"][value="hello"]');
      await page.click('.modal-actions .btn-primary');
      await waitForStored(page);
      await page.fill('#f-pluginName', 'Beta');
      await waitForStored(page);
      await openList(page);
      assert.deepEqual(await listNames(page), ['Beta', 'Alpha']);

      // duplicate the one not open, then open it
      await row(page, 'Alpha').locator('[data-action="duplicate"]').click();
      await page.waitForFunction(() => document.querySelectorAll('#library-list .library-row').length === 3);
      assert.deepEqual((await listNames(page)).sort(), ['Alpha', 'Alpha-2', 'Beta']);
      await row(page, 'Alpha-2').locator('.library-open').click();
      await page.waitForFunction(() => window.__quillhaven.project().pluginName === 'Alpha-2');
      assert.equal(await page.isHidden('#library'), true);
      assert.match(await page.textContent('#output-body'), /已打开项目“Alpha-2”/);

      // rename one not open: the store's document gets the name
      await openList(page);
      await row(page, 'Beta').locator('[data-action="rename"]').click();
      await page.fill('#rename-input', 'Gamma');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => [...document.querySelectorAll('#library-list .library-name')].some((e) => e.textContent === 'Gamma'));
      const gamma = (await storedList(page)).find((p) => p.name === 'Gamma');
      const gammaProject = await storedProject(page, gamma.id);
      assert.match(gammaProject.pluginYml, /^name: Gamma$/m);

      // delete one not open, and undo it
      await row(page, 'Gamma').locator('[data-action="delete"]').click();
      await page.waitForSelector('#library-undo:not([hidden])');
      assert.match(await page.textContent('#library-undo'), /已删除“Gamma”/);
      assert.equal(await row(page, 'Gamma').count(), 0);
      await page.click('#library-undo-button');
      await page.waitForFunction(() => [...document.querySelectorAll('#library-list .library-name')].some((e) => e.textContent === 'Gamma'));
      assert.deepEqual(await storedProject(page, gamma.id), gammaProject);

      // delete the open one: the newest other opens, the deleted one waits in the trash
      const openId = await projectId(page);
      await row(page, 'Alpha-2').locator('[data-action="delete"]').click();
      await page.waitForFunction((pid) => window.__quillhaven.projectId() !== pid, openId);
      await page.click('#library-trash summary');
      await page.waitForFunction(() => /Alpha-2/.test(document.querySelector('#library-trash-list').textContent));
      assert.equal(await storedProject(page, openId), null);
      await page.click('#library-trash-list [data-action="restore"]');
      await page.waitForFunction(() => [...document.querySelectorAll('#library-list .library-name')].some((e) => e.textContent === 'Alpha-2'));
      assert.equal((await storedProject(page, openId)).pluginName, 'Alpha-2');
      await screenshot(page, '12-project-list');

      // empty the trash, after asking
      await row(page, 'Gamma').locator('[data-action="delete"]').click();
      await page.waitForFunction(() => /Gamma/.test(document.querySelector('#library-trash-list').textContent));
      await page.click('#library-empty-trash');
      assert.match(await page.textContent('#modal-body'), /永久删除/);
      await page.click('#modal-actions .btn-danger');
      await page.waitForFunction(() => /回收站是空的/.test(document.querySelector('#library-trash-list').textContent));
      assert.equal((await page.evaluate(async () => (await (await fetch('/api/trash')).json()).projects)).length, 0);
      assert.deepEqual(page.pageErrors, []);
      await page.context().close();
    } finally {
      await app.stop();
    }
  });

  test('a project of the browser\'s storage from before is offered for the store once', async () => {
    const app = await startApp();
    try {
      const page = await openStudio(browser, app.url);
      await waitForStored(page);
      await page.evaluate(() => {
        const project = { ...window.__quillhaven.project(), pluginName: 'Legacy', configYml: 'old: true' };
        localStorage.setItem('quillhaven.project', JSON.stringify({
          savedAt: 1700000000000, baseline: '', file: { format: 'quillhaven-project', version: 1, project },
        }));
      });
      await reloadStudio(page, '#modal:not([hidden])');
      assert.match(await page.textContent('#modal-body'), /找到一个以前自动保存的项目“Legacy”/);
      await page.click('#modal-actions .btn-primary');
      await page.waitForFunction(() => window.__quillhaven.project().pluginName === 'Legacy');
      await waitForStored(page);
      assert.equal((await project(page)).configYml, 'old: true');
      assert.deepEqual((await storedList(page)).map((p) => p.name).sort(), ['Legacy', 'MyPlugin']);

      // not offered again
      await reloadStudio(page);
      await page.waitForTimeout(500);
      assert.equal(await page.isHidden('#modal'), true);
      assert.equal((await storedList(page)).length, 2);
      await page.context().close();
    } finally {
      await app.stop();
    }
  });

  test('without a projects folder the studio says so and keeps the project in the browser', async () => {
    // a file where the projects folder should be: the store cannot be made
    const app = await startApp({ prepare: (dir) => writeFile(path.join(dir, 'projects'), 'not a folder') });
    try {
      const page = await openStudio(browser, app.url);
      assert.match(await page.textContent('#output-body'), /无法在磁盘上保存项目/);
      assert.equal(await projectId(page), null);
      await page.fill('#f-pluginName', 'Fallback');
      await page.waitForFunction(() => /^已保存到浏览器/.test(document.querySelector('#save-state').textContent));
      assert.equal(await page.getAttribute('#save-state', 'class'), 'save-state is-warning');
      await page.click('#btn-projects');
      assert.match(await page.textContent('#library-note'), /无法在磁盘上保存项目/);
      await screenshot(page, '13-no-store');
      await reloadStudio(page);
      assert.equal(await page.inputValue('#f-pluginName'), 'Fallback');
      assert.deepEqual(page.pageErrors, []);
      await page.context().close();
    } finally {
      await app.stop();
    }
  });
});
