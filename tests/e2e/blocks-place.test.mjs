// The place to build with blocks in a real browser at 1280×800: a new
// project starts in the blocks view (the code one click away, the choice
// remembered), the canvas fills its area whatever the output panel and the
// form side do, and the search understands beginners' words and pinyin.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { addBlocks, clickField } from './blocks-ui.mjs';
import {
  browserTestsMissing, editorText, launchBrowser, openStudio, reloadStudio, screenshot, startApp,
} from './harness.mjs';

const missing = browserTestsMissing();

// The block area, Blockly's canvas in it, and where the toolbox and the
// trash can are, in page pixels.
const layout = (page) => page.evaluate(() => {
  const rect = (el) => {
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  };
  const { workspace } = window.__quillhaven.blocks();
  return {
    host: rect(document.getElementById('blocks-host')),
    svg: rect(workspace.getParentSvg()),
    toolbox: rect(document.querySelector('.blocklyToolbox')),
    trash: rect(document.querySelector('.blocklyTrash')),
  };
});

// Waits until the canvas fills the block area (Blockly is told of a new
// size a frame after it changes) and returns the sizes.
async function filled(page) {
  await page.waitForFunction(() => {
    const host = document.getElementById('blocks-host').getBoundingClientRect();
    const svg = window.__quillhaven.blocks().workspace.getParentSvg().getBoundingClientRect();
    return Math.abs(host.width - svg.width) < 1.5 && Math.abs(host.height - svg.height) < 1.5 && Math.abs(host.top - svg.top) < 1.5;
  }, null, { timeout: 5000 }).catch(() => {});
  const l = await layout(page);
  assert.ok(Math.abs(l.host.height - l.svg.height) < 1.5 && Math.abs(l.host.width - l.svg.width) < 1.5, JSON.stringify(l));
  // nothing of Blockly's hangs outside the area: the toolbox is whole, the
  // trash can (an image in a wider sprite box) is inside
  assert.ok(l.toolbox.bottom <= l.host.bottom + 1 && l.trash.top + 40 <= l.host.bottom && l.trash.left + 40 <= l.host.right, JSON.stringify(l));
  return l;
}

const flyoutTypes = (page) => page.evaluate(() => {
  const flyout = window.__quillhaven.blocks().workspace.getToolbox().getFlyout();
  return flyout.isVisible() ? flyout.getWorkspace().getTopBlocks(false).map((x) => ({ type: x.type, material: x.getField('MATERIAL') ? x.getFieldValue('MATERIAL') : null })) : [];
});

describe('a bigger place to build', { skip: missing ?? false }, () => {
  let browser;
  let app;

  before(async () => {
    browser = await launchBrowser();
    app = await startApp({});
  });
  after(async () => {
    await app?.stop();
    await browser?.close();
  });

  test('a new project starts in the blocks view; the code is one click away; the choice of code is remembered', async () => {
    const page = await openStudio(browser, app.url, { startView: 'blocks' });
    // the very first project already: its template as blocks
    assert.equal(await page.evaluate(() => window.__quillhaven.view()), 'blocks');
    await page.waitForFunction(() => window.__quillhaven.blocks() !== null);
    assert.deepEqual(await page.evaluate(() => window.__quillhaven.blocks().workspace.getTopBlocks(true).map((x) => x.type)), ['qh_on_enable', 'qh_on_disable']);
    await page.click('#view-code');
    assert.match(await editorText(page, 'javaCode'), /getLogger\(\)\.info\("插件已启用"\);/);
    await page.click('#view-blocks');
    assert.equal(await page.evaluate(() => window.__quillhaven.view()), 'blocks');

    // a new project offers blocks first; this one is asked to start with code
    await page.click('#btn-new');
    assert.equal(await page.isChecked('input[name="start-view"][value="blocks"]'), true);
    await page.check('input[name="template"][value="greeter"]');
    await page.check('input[name="start-view"][value="code"]');
    await page.click('.modal-actions .btn-primary');
    await page.waitForFunction(() => window.__quillhaven.project().templateId === 'greeter');
    assert.equal(await page.evaluate(() => window.__quillhaven.view()), 'code');
    assert.equal(await page.evaluate(() => window.__quillhaven.sources().javaCode), 'user');

    // the next one offers code, also after a reload
    await reloadStudio(page);
    await page.click('#btn-new');
    assert.equal(await page.isChecked('input[name="start-view"][value="code"]'), true);
    await page.check('input[name="start-view"][value="blocks"]');
    await page.check('input[name="template"][value="hello"]');
    await page.click('.modal-actions .btn-primary');
    await page.waitForFunction(() => window.__quillhaven.project().templateId === 'hello' && window.__quillhaven.view() === 'blocks');
    await page.waitForFunction(() => window.__quillhaven.blocks()?.workspace.getTopBlocks(false).some((x) => x.type === 'qh_command'));
    assert.deepEqual(page.pageErrors, []);
    await page.context().close();
  });

  test('the canvas fills its area when the splitter moves, the output grows or the form side folds away', async () => {
    const page = await openStudio(browser, app.url, { startView: 'blocks' });
    await page.waitForFunction(() => window.__quillhaven.blocks() !== null);
    const first = await filled(page);

    // the output panel dragged up by its splitter: the canvas is smaller, and still fills
    const splitter = await page.locator('#splitter').boundingBox();
    const x = splitter.x + splitter.width / 2;
    const y = splitter.y + splitter.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    for (let i = 1; i <= 8; i++) await page.mouse.move(x, y - i * 20);
    await page.mouse.up();
    const dragged = await filled(page);
    assert.ok(dragged.host.height < first.host.height - 100, `${dragged.host.height} vs ${first.host.height}`);

    // and down again, below where it started
    await page.mouse.move(x, y - 160);
    await page.mouse.down();
    for (let i = 1; i <= 8; i++) await page.mouse.move(x, y - 160 + i * 35);
    await page.mouse.up();
    const lowered = await filled(page);
    assert.ok(lowered.host.height > first.host.height + 50, `${lowered.host.height} vs ${first.host.height}`);

    // blocks with problems: their list grows in the output panel
    await addBlocks(page, Array.from({ length: 6 }, (_, i) => ({ type: 'qh_broadcast', id: `loose-${i}`, x: 600, y: 40 + i * 50 })));
    await page.waitForFunction(() => !document.getElementById('block-problems').hidden);
    await filled(page);

    // the form side folded away: the canvas takes the width, and the choice stays after a reload
    const before = await layout(page);
    await page.click('#form-toggle');
    const wide = await filled(page);
    assert.ok(wide.host.width > before.host.width + 250, `${wide.host.width} vs ${before.host.width}`);
    assert.equal(await page.isVisible('#f-pluginName'), false);
    await screenshot(page, 'blocks-06-form-folded-zh');
    await reloadStudio(page);
    assert.equal(await page.isVisible('#f-pluginName'), false);
    await page.click('#form-toggle');
    assert.equal(await page.isVisible('#f-pluginName'), true);
    assert.deepEqual(page.pageErrors, []);
    await page.context().close();
  });

  test('the search understands beginners\' words and pinyin, and offers a block with the choice searched for', async () => {
    const page = await openStudio(browser, app.url, { startView: 'blocks' });
    await page.waitForFunction(() => window.__quillhaven.blocks() !== null);
    // [what is typed, a block the flyout must show (with its material, where it has one)]
    const rows = [
      ['回血', { type: 'qh_set_health', material: null }],
      ['飞', { type: 'qh_set_allow_flight', material: null }],
      ['分钟', { type: 'qh_repeat', material: null }],
      ['玩家数据', { type: 'qh_data_add', material: null }],
      ['smz', { type: 'qh_get_health', material: null }],
      ['zxrs', { type: 'qh_online_count', material: null }],
      ['钻石矿石', { type: 'qh_block_is', material: 'DIAMOND_ORE' }],
    ];
    for (const [query, expected] of rows) {
      await page.fill('#blocks-search', query);
      const found = await page.waitForFunction((e) => {
        const flyout = window.__quillhaven.blocks().workspace.getToolbox().getFlyout();
        const blocks = flyout.isVisible() ? flyout.getWorkspace().getTopBlocks(false) : [];
        return blocks.some((x) => x.type === e.type && (!e.material || x.getFieldValue('MATERIAL') === e.material));
      }, expected, { timeout: 5000 }).then(() => true, () => false);
      assert.ok(found, `${query}: ${JSON.stringify(await flyoutTypes(page))}`);
    }
    await screenshot(page, 'blocks-07-search-pinyin-zh');
    await page.fill('#blocks-search', '');
    await page.keyboard.press('Escape');

    // the long list of block kinds has a search box of its own: typed pinyin, then Enter
    await addBlocks(page, [{ type: 'qh_block_is', id: 'kind', x: 60, y: 1200 }]); // clear of the blocks earlier tests left
    await clickField(page, 'kind', 'MATERIAL');
    await page.waitForSelector('.qh-dropdown-search');
    await page.keyboard.type('zsks');
    // 钻石矿石 first, then 深层钻石矿石 (shen ceng zuan shi kuang shi), nothing else of the 76 kinds
    await page.waitForFunction(() => [...document.querySelectorAll('.blocklyDropdownMenu .blocklyMenuItem')]
      .filter((el) => el.style.display !== 'none').map((el) => el.textContent).join() === '钻石矿石,深层钻石矿石');
    await screenshot(page, 'blocks-08-kinds-search-zh');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.__quillhaven.blocks().workspace.getBlockById('kind').getFieldValue('MATERIAL') === 'DIAMOND_ORE');
    assert.deepEqual(page.pageErrors, []);
    await page.context().close();
  });
});
