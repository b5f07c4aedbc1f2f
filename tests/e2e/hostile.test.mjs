// Hostile project files in a real browser against the installed program
// (tests/fixtures/hostile-projects.mjs): imported one after another, each
// is refused with a sentence or opens at once, and the studio stays usable;
// placed in projects/ directly, the studio starts, lists the others and
// offers to move those it cannot open to the trash; a project that broke the
// page last time is not opened by itself; emptying the trash cannot be
// clicked through blind; a trash that dropped its oldest says so.

import assert from 'node:assert/strict';
import { mkdir, utimes, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { HOSTILE_PROJECTS } from '../fixtures/hostile-projects.mjs';
import { browserTestsMissing, launchBrowser, openStudio, screenshot, startApp } from './harness.mjs';

const missing = browserTestsMissing();

const projectId = (page) => page.evaluate(() => window.__quillhaven.projectId());
const outputText = (page) => page.textContent('#output-body');
const storedList = (page) => page.evaluate(async () => (await (await fetch('/api/projects', { cache: 'no-store' })).json()).projects);
const trashList = (page) => page.evaluate(async () => (await (await fetch('/api/trash', { cache: 'no-store' })).json()).projects);

// The page answers (a frame is drawn) within the wait: it is not frozen.
const responsive = (page) => page.waitForFunction(() => new Promise((resolve) => requestAnimationFrame(() => resolve(true))), null, { timeout: 5000 });

// What a case must show once imported or opened, in Chinese.
const LIMIT_TEXT = /积木超出了积木编辑器的上限/;

describe('hostile project files', { skip: missing ?? false }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  test('imported one after another: each is refused with a sentence or opens at once, and the studio stays usable', async (t) => {
    const app = await startApp();
    try {
      const page = await openStudio(browser, app.url);
      await page.waitForFunction(() => window.__quillhaven.saveStatus() === 'saved');
      const times = [];
      for (const { name, text, expect } of HOSTILE_PROJECTS) {
        const before = await projectId(page);
        const started = Date.now();
        await page.setInputFiles('#import-file', { name: 'shared.quillhaven.json', mimeType: 'application/json', buffer: Buffer.from(text) });
        if (expect.refused) {
          await page.waitForFunction(() => /无法导入这个文件/.test(document.querySelector('#output-body').textContent), null, { timeout: 10000 });
          const shown = await outputText(page);
          assert.doesNotMatch(shown, /import\.|\{\w+\}/, `${name}: a sentence, not a key`);
          assert.equal(await projectId(page), before, `${name}: the project open stays open`);
        } else {
          await page.waitForFunction((id) => window.__quillhaven.projectId() !== id && window.__quillhaven.saveStatus() === 'saved', before, { timeout: 10000 });
          if (expect.blocks || expect.unreadable || JSON.parse(text).project.blockWorkspace) {
            // the blocks view shows, with the block editor loaded
            await page.waitForFunction(() => window.__quillhaven.blocks() !== null, null, { timeout: 10000 });
          }
          await responsive(page);
          if (expect.blocks) {
            assert.match(await outputText(page), LIMIT_TEXT, name);
            const ws = await page.evaluate(() => {
              const { workspace } = window.__quillhaven.blocks();
              return { blocks: workspace.getAllBlocks(false).length, readOnly: workspace.isReadOnly() };
            });
            assert.deepEqual(ws, { blocks: 0, readOnly: true }, name);
            assert.match(await page.textContent('#block-problems'), /积木超出上限，没有载入/, name);
            // the project keeps its blocks as they came
            const stored = await page.evaluate(async (id) => (await fetch(`/api/projects/${id}`)).text(), await projectId(page));
            assert.deepEqual(JSON.parse(stored).project.blockWorkspace, JSON.parse(text).project.blockWorkspace, name);
          } else if (expect.replaced) {
            await page.waitForFunction(() => /残缺的字符/.test(document.querySelector('#output-body').textContent), null, { timeout: 10000 });
            const stored = await page.evaluate(async (id) => (await fetch(`/api/projects/${id}`)).text(), await projectId(page));
            assert.doesNotMatch(stored, /\\ud[89a-f]/i, name);
            assert.match(stored, /\ufffd/, name);
          } else if (!expect.unreadable && JSON.parse(text).project.blockWorkspace) {
            assert.ok(await page.evaluate(() => window.__quillhaven.blocks().workspace.getAllBlocks(false).length) > 0, name);
          }
        }
        times.push(`${name}: ${Date.now() - started} ms`);
      }
      t.diagnostic(`from choosing the file to the project open or refused:\n${times.join('\n')}`);

      // still usable: the form edits the project, which is saved
      await page.click('#view-code');
      await page.fill('#f-pluginName', 'StillHere');
      await page.waitForFunction(() => window.__quillhaven.saveStatus() === 'saved');
      const list = await storedList(page);
      assert.ok(list.some((p) => p.name === 'StillHere'));
      await screenshot(page, 'hostile-01-after-imports');
      assert.deepEqual(page.pageErrors, []);
      await page.context().close();
    } finally {
      await app.stop();
    }
  });

  test('placed in projects/ directly: the studio starts, lists the others and offers to move the ones it cannot open to the trash', async () => {
    // The documents that cannot be read are the newest, so that a start would
    // open them first; among the rest, one whose blocks are over the limits.
    const order = [
      ...HOSTILE_PROJECTS.filter((c) => !c.expect.refused),
      HOSTILE_PROJECTS.find((c) => c.name.includes('60,000 items')),
      ...HOSTILE_PROJECTS.filter((c) => c.expect.refused),
    ];
    const files = order.map((c, i) => ({ id: `hostile-${i}`, case: c }));
    const app = await startApp({
      prepare: async (dir) => {
        const projects = path.join(dir, 'projects');
        await mkdir(projects, { recursive: true });
        await writeFile(path.join(projects, 'ordinary.json'), JSON.stringify({
          format: 'quillhaven-project', version: 1, project: { pluginName: 'Ordinary', javaCode: 'class Ordinary {}' },
        }));
        await utimes(path.join(projects, 'ordinary.json'), 1000, 1000);
        for (const [i, f] of files.entries()) {
          const file = path.join(projects, `${f.id}.json`);
          await writeFile(file, f.case.text);
          await utimes(file, 2000 + i, 2000 + i);
        }
      },
    });
    try {
      const page = await openStudio(browser, app.url);
      await responsive(page);
      // the newest that can be opened: its blocks over the limits, shown read-only
      assert.equal(await projectId(page), files.at(-1 - HOSTILE_PROJECTS.filter((c) => c.expect.refused).length).id);
      // the list is open and marks each document it could not read, with the way out
      await page.waitForSelector('#library:not([hidden]) .library-row.is-unopenable');
      const refused = files.filter((f) => f.case.expect.refused);
      assert.match(await outputText(page), new RegExp(`有 ${refused.length} 个项目没有自动打开`));
      await page.waitForFunction((n) => document.querySelectorAll('#library-list .library-row').length === n, files.length + 1);
      const marked = await page.$$eval('#library-list .library-row.is-unopenable', (rows) => rows.map((r) => r.dataset.id));
      assert.deepEqual(marked.sort(), refused.map((f) => f.id).sort());
      const first = refused[0].id;
      assert.match(await page.textContent(`#library-list [data-id="${first}"] .library-problem`), /无法打开：内容嵌套太深/);
      await screenshot(page, 'hostile-02-start-with-bad-documents');

      // the blocks over the limits stay unloaded and read-only in the other language too
      const canvas = () => page.evaluate(() => {
        const { workspace } = window.__quillhaven.blocks();
        return { blocks: workspace.getAllBlocks(false).length, readOnly: workspace.isReadOnly() };
      });
      await page.waitForFunction(() => window.__quillhaven.blocks() !== null);
      assert.deepEqual(await canvas(), { blocks: 0, readOnly: true });
      await page.click('[data-lang="en"]');
      await page.waitForFunction(() => /over the limit/.test(document.querySelector('#block-problems').textContent));
      assert.deepEqual(await canvas(), { blocks: 0, readOnly: true });
      await page.click('[data-lang="zh"]');

      // moved to the trash with one click: gone from the list, there in the trash
      await page.click(`#library-list [data-id="${first}"] [data-action="delete"]:text-is("移到回收站")`);
      await page.waitForFunction((id) => !document.querySelector(`#library-list [data-id="${id}"]`), first);
      assert.ok((await trashList(page)).length === 1);
      assert.ok(!(await storedList(page)).some((p) => p.id === first));

      // the ordinary project opens from the list
      await page.click('#library-list [data-id="ordinary"] .library-open');
      await page.waitForFunction(() => window.__quillhaven.project().pluginName === 'Ordinary');
      assert.deepEqual(page.pageErrors, []);
      await page.context().close();

      // a new start passes over them again, whatever the browser keeps
      const again = await openStudio(browser, app.url);
      await responsive(again);
      assert.equal(await projectId(again), files.at(-1 - refused.length).id);
      assert.deepEqual(again.pageErrors, []);
      await again.context().close();
    } finally {
      await app.stop();
    }
  });

  test('a project that did not finish opening last time is not opened at start, and opens when asked', async () => {
    const app = await startApp();
    try {
      // two stored projects; the newer "froze" the page when it was opened last
      let page = await openStudio(browser, app.url);
      const put = (id, name) => page.evaluate(async ({ pid, pluginName }) => (await fetch(`/api/projects/${pid}`, {
        method: 'PUT',
        headers: { 'Content-Type': 'application/json', 'If-None-Match': '*' },
        body: JSON.stringify({ format: 'quillhaven-project', version: 1, project: { ...window.__quillhaven.project(), pluginName } }),
      })).status, { pid: id, pluginName: name });
      assert.equal(await put('older', 'Older'), 201);
      await page.waitForTimeout(20);
      assert.equal(await put('frozen', 'Frozen'), 201);
      const context = page.context();
      await page.evaluate(() => localStorage.setItem('quillhaven.opening.frozen', String(Date.now())));
      await page.close();

      page = await context.newPage();
      page.pageErrors = [];
      page.on('pageerror', (e) => page.pageErrors.push(e));
      await page.goto(app.url);
      await page.waitForSelector('body.is-ready');
      assert.notEqual(await projectId(page), 'frozen');
      assert.match(await outputText(page), /没有自动打开：“Frozen”/);
      await page.waitForSelector('#library-list [data-id="frozen"].is-unopenable');
      assert.match(await page.textContent('#library-list [data-id="frozen"] .library-problem'), /上次打开它时页面没有完成/);

      // opened when asked: it opens, and the mark goes once it is drawn
      await page.click('#library-list [data-id="frozen"] .library-open');
      await page.waitForFunction(() => window.__quillhaven.projectId() === 'frozen');
      await page.waitForFunction(() => localStorage.getItem('quillhaven.opening.frozen') === null);
      await page.reload();
      await page.waitForSelector('body.is-ready');
      assert.equal(await projectId(page), 'frozen');
      assert.deepEqual(page.pageErrors, []);
      await context.close();
    } finally {
      await app.stop();
    }
  });

  test('emptying the trash cannot be clicked through blind, and works from the keyboard', async () => {
    const app = await startApp();
    try {
      const page = await openStudio(browser, app.url);
      await page.waitForFunction(() => window.__quillhaven.saveStatus() === 'saved');
      const id = await projectId(page);
      await page.evaluate(async (pid) => fetch(`/api/projects/${pid}`, { method: 'DELETE' }), id);
      await page.click('#btn-projects');
      await page.click('#library-trash summary');
      await page.waitForFunction(() => !document.querySelector('#library-empty-trash').disabled);

      // Enter at once answers the button that has the focus: cancel
      await page.click('#library-empty-trash');
      assert.equal(await page.evaluate(() => document.activeElement.textContent), '取消');
      await page.keyboard.press('Enter');
      await page.waitForSelector('#modal', { state: 'hidden' });
      assert.equal((await trashList(page)).length, 1);

      // a burst of clicks where the confirmation appears: nothing is deleted
      await page.click('#library-empty-trash');
      const danger = page.locator('#modal-actions .btn-danger');
      const box = await danger.boundingBox();
      for (let i = 0; i < 5; i++) await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      assert.equal(await page.isVisible('#modal'), true);
      assert.equal((await trashList(page)).length, 1);
      // nor a press that began before the button could be used
      await page.mouse.down();
      await page.waitForFunction(() => !document.querySelector('#modal-actions .btn-danger').disabled);
      await page.mouse.up();
      await page.waitForTimeout(100);
      assert.equal(await page.isVisible('#modal'), true);
      assert.equal((await trashList(page)).length, 1);
      await page.keyboard.press('Escape');
      await page.waitForSelector('#modal', { state: 'hidden' });

      // with the keyboard, after the short wait: Tab to it, Enter
      await page.click('#library-empty-trash');
      await page.waitForFunction(() => !document.querySelector('#modal-actions .btn-danger').disabled);
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.classList.contains('btn-danger')), true);
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => /回收站是空的/.test(document.querySelector('#library-trash-list').textContent));
      assert.deepEqual(await trashList(page), []);
      assert.deepEqual(page.pageErrors, []);
      await page.context().close();
    } finally {
      await app.stop();
    }
  });

  test('a deletion that made the trash drop its oldest projects says so', async () => {
    const app = await startApp();
    try {
      const page = await openStudio(browser, app.url);
      await page.waitForFunction(() => window.__quillhaven.saveStatus() === 'saved');
      // the store's answer as it comes when the trash is over its cap
      await page.route(/\/api\/projects\/[\w-]+$/, async (route) => {
        if (route.request().method() !== 'DELETE') return route.continue();
        const res = await route.fetch();
        return route.fulfill({ response: res, json: { ...(await res.json()), dropped: 3 } });
      });
      await page.click('#btn-projects');
      await page.click('#library-list .is-current [data-action="delete"]');
      await page.waitForFunction(() => /最早删除的 3 个项目已被永久删除/.test(document.querySelector('#output-body').textContent));
      assert.deepEqual(page.pageErrors, []);
      await page.context().close();
    } finally {
      await app.stop();
    }
  });
});
