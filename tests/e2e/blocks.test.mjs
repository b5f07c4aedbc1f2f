// The block editor in a real browser against the real installed program: a
// beginner makes a plugin from blocks alone (a greeting on join, a /heal
// command with a permission, a message kept in config.yml), the blocks'
// errors stop the build and are shown on the blocks, and the ordinary Build
// button turns the blocks into a jar with offline Maven.

import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  addBlocks, clickField, dragFromToolbox, dragInto, topBlockOf, typeIntoField,
} from './blocks-ui.mjs';
import {
  browserTestsMissing, editorText, launchBrowser, offlineMaven, openStudio, reloadStudio, project, screenshot,
  startApp, tempDir, zipEntries, zipText,
} from './harness.mjs';

const missing = browserTestsMissing();


// Blocks as Blockly's JSON serialization writes them.
const b = (type, id, fields, inputs, next) => {
  const block = { type, id };
  if (fields) block.fields = fields;
  if (inputs) block.inputs = Object.fromEntries(Object.entries(inputs).map(([k, v]) => [k, { block: v }]));
  if (next) block.next = { block: next };
  return block;
};
const text = (id, s) => b('text', id, { TEXT: s });

// The greeting: config default, and on join a coloured message read from config.yml.
const greetingDefault = { ...b('qh_config_default', 'cfg-greeting', { PATH: 'greeting', VALUE: '&a欢迎来到服务器，' }), x: 420, y: 30 };
const onJoin = {
  ...b('qh_event', 'join', { EVENT: 'JOIN' }, {
    DO: b('qh_send_message', 'greet', null, {
      WHO: b('qh_event_player', 'greet-who'),
      TEXT: b('qh_colour', 'greet-colour', null, {
        TEXT: b('text_join', 'greet-join', null, {
          ADD0: b('qh_config_get', 'greet-read', { TYPE: 'TEXT', PATH: 'greeting' }),
          ADD1: b('qh_name_of', 'greet-name', null, { WHO: b('qh_event_player', 'greet-name-who') }),
        }),
      }),
    }),
  }),
  x: 420,
  y: 110,
};
onJoin.inputs.DO.block.inputs.TEXT.block.inputs.TEXT.block.extraState = { itemCount: 2 };

// /heal: only a player can be healed; the health is left out at first.
const heal = (withAmount) => ({
  ...b('qh_command', 'heal', {
    NAME: 'heal', DESCRIPTION: '回满生命值', USAGE: '/heal', ALIASES: '', PERMISSION: 'greeter.heal',
  }, {
    DO: {
      ...b('controls_if', 'heal-if', null, {
        IF0: b('qh_sender_is_player', 'heal-check'),
        DO0: b('qh_set_health', 'heal-set', null, {
          PLAYER: b('qh_sender_player', 'heal-who'),
          ...(withAmount ? { AMOUNT: b('math_number', 'heal-amount', { NUM: 20 }) } : {}),
        }, b('qh_reply', 'heal-done', null, { TEXT: text('heal-done-text', '&a生命值已回满') })),
        ELSE: b('qh_reply', 'heal-console', null, { TEXT: text('heal-console-text', '只有玩家可以使用这个命令') }),
      }),
      extraState: { hasElse: true },
    },
  }),
  x: 420,
  y: 330,
});

// Lays the blocks out for a screenshot: one column, a little smaller, the
// output panel low, and the given block's warning open beside it.
async function tidy(page, openWarningOf = null) {
  await page.evaluate(async (id) => {
    document.documentElement.style.setProperty('--output-h', '150px');
    window.dispatchEvent(new Event('resize'));
    const { workspace } = window.__quillhaven.blocks();
    workspace.cleanUp();
    workspace.setScale(0.8);
    workspace.scrollCenter();
    if (id) {
      workspace.centerOnBlock(id);
      await workspace.getBlockById(id).getIcon('warning').setBubbleVisible(true);
    } else {
      workspace.scroll(40, 20);
    }
  }, openWarningOf);
  await page.waitForTimeout(300); // the bubble's and the scroll's animation
}

// The workspace's blocks as "type" lines, in a fixed order.
const blockTypes = (page) => page.evaluate(() => window.__quillhaven.blocks().workspace.getAllBlocks(true).map((x) => x.type));
const warningOf = (page, id) => page.evaluate((bid) => {
  const block = window.__quillhaven.blocks().workspace.getBlockById(bid);
  const icon = block && block.getIcon('warning');
  return icon ? icon.getText() : null;
}, id);

describe('block editor in the browser', { skip: missing ?? false }, () => {
  let browser;
  let app;
  let fixture;

  before(async () => {
    browser = await launchBrowser();
    fixture = await offlineMaven();
    app = await startApp({ mavenBin: fixture.skip ? null : fixture.bin });
  });
  after(async () => {
    await app?.stop();
    await browser?.close();
  });

  test('a plugin from blocks alone: greeting on join, /heal with a permission, a message in config.yml', async (t) => {
    if (fixture.skip) return t.skip(fixture.skip);
    const page = await openStudio(browser, app.url);
    await page.fill('#f-pluginName', 'Greeter');
    await page.fill('#f-packageName', 'org.example.greeter');
    await page.fill('#f-mainClass', 'GreeterPlugin');
    // the studio does not load Blockly until the blocks are asked for
    assert.equal(await page.evaluate(() => window.__quillhaven.blocks()), null);
    const scripts = await page.evaluate(() => performance.getEntriesByType('resource').map((r) => r.name).filter((n) => /chunks\/blocks-/.test(n)));
    assert.deepEqual(scripts, []);

    // the view switch, clicked: the project now takes its files from the blocks
    await page.click('#view-blocks');
    await page.waitForFunction(() => window.__quillhaven.blocks() !== null);
    assert.equal(await page.getAttribute('#view-blocks', 'aria-pressed'), 'true');
    assert.deepEqual(await page.evaluate(() => window.__quillhaven.sources()),
      { javaCode: 'blocks', pluginYml: 'blocks', configYml: 'blocks', pomXml: 'generated' });

    // a real drag from the toolbox: "when the plugin is enabled" onto the canvas
    await dragFromToolbox(page, 'start', 'qh_on_enable', { x: 1000, y: 200 });
    await page.waitForFunction(() => window.__quillhaven.blocks().workspace.getTopBlocks(false).some((x) => x.type === 'qh_on_enable'));
    // the search finds blocks by their Chinese text
    await page.fill('#blocks-search', '生命值');
    await page.waitForFunction(() => {
      const flyout = window.__quillhaven.blocks().workspace.getToolbox().getFlyout();
      return flyout.isVisible() && flyout.getWorkspace().getTopBlocks(false).map((x) => x.type).join() === 'qh_set_health,qh_get_health,qh_get_max_health';
    });
    await page.fill('#blocks-search', '');
    await page.keyboard.press('Escape');

    // the rest through Blockly's own loading, with the health still missing
    await addBlocks(page, [greetingDefault, onJoin, heal(false)]);
    await page.waitForFunction(() => JSON.stringify(window.__quillhaven.project().blockWorkspace).includes('heal-set'));
    await page.waitForFunction(() => window.__quillhaven.blocks().workspace.getBlockById('heal-set').getIcon('warning'));
    assert.match(await warningOf(page, 'heal-set'), /空着的位置（数量）/);
    assert.match(await page.textContent('#block-problems'), /1 个错误/);

    // Build refuses while a block has an error, and says which
    await page.click('#btn-build');
    await page.waitForSelector('#status-chip[data-state="blocked"]');
    assert.match(await page.textContent('#output-body'), /积木还有 1 个错误，修正后才能构建/);
    assert.equal(page.buildRequests.length, 0);
    await tidy(page, 'heal-set');
    await screenshot(page, 'blocks-01-error-zh');

    await page.evaluate(() => {
      const { workspace, Blockly } = window.__quillhaven.blocks();
      Blockly.serialization.blocks.append({ type: 'math_number', id: 'heal-amount', fields: { NUM: 20 } }, workspace);
      workspace.getBlockById('heal-set').getInput('AMOUNT').connection.connect(workspace.getBlockById('heal-amount').outputConnection);
    });
    await page.waitForFunction(() => !window.__quillhaven.blocks().workspace.getBlockById('heal-set').getIcon('warning'));
    await page.waitForFunction(() => document.getElementById('block-problems').hidden);
    await tidy(page);
    await screenshot(page, 'blocks-02-program-zh');

    // the generated files, read-only in the code view
    await page.click('#view-code');
    const java = await editorText(page, 'javaCode');
    assert.match(java, /^package org\.example\.greeter;/);
    assert.match(java, /public class GreeterPlugin extends JavaPlugin implements Listener/);
    assert.match(java, /setHealth\(healthWithin\(player, 20\)\)/);
    await page.click('.tab[data-tab="pluginYml"]');
    assert.match(await page.textContent('#file-banner-text'), /由积木自动生成/);
    const pluginYml = await editorText(page, 'pluginYml');
    await screenshot(page, 'blocks-03-generated-yml-zh');

    const download = page.waitForEvent('download', { timeout: 300000 });
    await page.click('#btn-build');
    const file = await download;
    const saved = path.join(await tempDir('qh-e2e-blocks-'), 'Greeter.jar');
    await file.saveAs(saved);
    await page.waitForSelector('#status-chip[data-state="success"]');

    // what was sent is what the blocks make
    const sent = JSON.parse(page.buildRequests.at(-1).postData());
    assert.equal(sent.javaCode, java);
    assert.equal(sent.pluginYml, pluginYml);

    const entries = zipEntries(await readFile(saved));
    assert.ok(entries.has('org/example/greeter/GreeterPlugin.class'), [...entries.keys()].join(', '));
    const yml = zipText(entries, 'plugin.yml');
    assert.match(yml, /^main: org\.example\.greeter\.GreeterPlugin$/m);
    assert.match(yml, /^commands:\n {2}heal:\n(?: {4}.*\n)* {4}permission: greeter\.heal$/m);
    assert.match(yml, /^ {4}description: 回满生命值$/m);
    assert.equal(zipText(entries, 'config.yml'), 'greeting: "&a欢迎来到服务器，"\n');

    // the place where a failed build marks its blocks: the block named gets
    // the warning, an id the workspace does not have is passed over
    assert.deepEqual(await page.evaluate(() => window.__quillhaven.markBuildErrors(['heal-set', 'no-such-block'])), ['heal-set']);
    assert.equal(await page.evaluate(() => window.__quillhaven.view()), 'blocks');
    assert.equal(await warningOf(page, 'heal-set'), '构建失败：Java 编译器在这个积木写出的代码里报错');

    // a reload keeps the blocks and their files
    const blocksBefore = await blockTypes(page);
    await reloadStudio(page);
    assert.equal(await page.evaluate(() => window.__quillhaven.view()), 'blocks');
    await page.waitForFunction(() => window.__quillhaven.blocks() !== null);
    assert.deepEqual(await blockTypes(page), blocksBefore);
    assert.equal(await editorText(page, 'javaCode'), java);

    // English: the same blocks, the built-in ones in Blockly's English
    await page.click('.lang-switch [data-lang="en"]');
    await page.waitForFunction(() => document.querySelector('#qh-cat-player')?.textContent.includes('Players'));
    assert.deepEqual(await blockTypes(page), blocksBefore);
    await tidy(page);
    await screenshot(page, 'blocks-04-program-en');
    await page.click('.lang-switch [data-lang="zh"]');
    await page.waitForFunction(() => document.querySelector('#qh-cat-player')?.textContent.includes('玩家'));
    assert.equal((await project(page)).blockWorkspace !== undefined, true);
    assert.deepEqual(page.pageErrors, []);

    await page.context().close();
  });

  test('dragged together with the mouse: a greeting on join and /heal for players only with a permission, built into a jar', async (t) => {
    if (fixture.skip) return t.skip(fixture.skip);
    const page = await openStudio(browser, app.url);
    await page.click('#btn-new');
    await page.check('input[name="template"][value="empty"]');
    await page.click('.modal-actions .btn-primary');
    await page.fill('#f-pluginName', 'Dragged');
    await page.click('#view-blocks');
    await page.waitForFunction(() => window.__quillhaven.blocks() !== null);

    // when a player joins: send that player a greeting
    await dragFromToolbox(page, 'start', 'qh_event', { x: 760, y: 180 });
    await page.waitForFunction(() => window.__quillhaven.blocks().workspace.getTopBlocks(false).some((x) => x.type === 'qh_event'));
    const join = await topBlockOf(page, 'qh_event');
    assert.equal(await page.evaluate((id) => window.__quillhaven.blocks().workspace.getBlockById(id).getFieldValue('EVENT'), join), 'JOIN');
    const greet = await dragInto(page, 'player', 'qh_send_message', join, 'DO');
    await dragInto(page, 'event', 'qh_event_player', greet, 'WHO');
    const greeting = await page.evaluate((id) => window.__quillhaven.blocks().workspace.getBlockById(id).getInputTargetBlock('TEXT').id, greet);
    await typeIntoField(page, greeting, 'TEXT', '欢迎来到服务器！');

    // /heal, for those with dragged.heal: the sender's health back to 20
    await dragFromToolbox(page, 'start', 'qh_command', { x: 760, y: 420 });
    await page.waitForFunction(() => window.__quillhaven.blocks().workspace.getTopBlocks(false).some((x) => x.type === 'qh_command'));
    const heal = await topBlockOf(page, 'qh_command');
    await typeIntoField(page, heal, 'NAME', 'heal');
    await typeIntoField(page, heal, 'PERMISSION', 'dragged.heal');
    const setHealth = await dragInto(page, { search: '回血' }, 'qh_set_health', heal, 'DO');
    await dragInto(page, 'command', 'qh_sender_player', setHealth, 'PLAYER');
    const amount = await page.evaluate((id) => window.__quillhaven.blocks().workspace.getBlockById(id).getInputTargetBlock('AMOUNT').id, setHealth);
    await typeIntoField(page, amount, 'NUM', '25');

    // the console may run /heal: the sender's player is warned about until
    // the command is ticked "players only"
    await page.waitForFunction(() => document.getElementById('block-problems').textContent.includes('控制台也能执行这个命令'));
    await clickField(page, heal, 'PLAYERS_ONLY');
    await page.waitForFunction((id) => window.__quillhaven.blocks().workspace.getBlockById(id).getFieldValue('PLAYERS_ONLY') === 'TRUE', heal);
    await typeIntoField(page, heal, 'CONSOLE_REPLY', '控制台不能回血');
    await page.waitForFunction(() => document.getElementById('block-problems').hidden);
    await page.click('#view-code');
    const java = await editorText(page, 'javaCode');
    assert.match(java, /public void onPlayerJoin\(PlayerJoinEvent event\)/);
    assert.match(java, /event\.getPlayer\(\)\.sendMessage\("欢迎来到服务器！"\);/);
    assert.match(java, /if \(!\(sender instanceof Player\)\) \{\n {12}sender\.sendMessage\("控制台不能回血"\);\n {12}return true;\n {8}\}\n {8}Player player = \(Player\) sender;\n {8}player\.setHealth\(healthWithin\(player, 25\)\);/);

    const download = page.waitForEvent('download', { timeout: 300000 });
    await page.click('#btn-build');
    const file = await download;
    const saved = path.join(await tempDir('qh-e2e-dragged-'), 'Dragged.jar');
    await file.saveAs(saved);
    const entries = zipEntries(await readFile(saved));
    const mainClass = (await project(page)).mainClass;
    assert.ok([...entries.keys()].some((k) => k.endsWith(`/${mainClass}.class`)), [...entries.keys()].join(', '));
    const yml = zipText(entries, 'plugin.yml');
    assert.match(yml, /^commands:\n {2}heal:\n(?: {4}.*\n)* {4}permission: dragged\.heal$/m);
    assert.deepEqual(page.pageErrors, []);
    await page.context().close();
  });

  test('a raw Java block that does not compile is marked with the compiler\'s message after the build', async (t) => {
    if (fixture.skip) return t.skip(fixture.skip);
    const page = await openStudio(browser, app.url);
    await page.click('#btn-new');
    await page.check('input[name="template"][value="empty"]');
    await page.click('.modal-actions .btn-primary');
    await page.fill('#f-pluginName', 'RawJava');
    await page.click('#view-blocks');
    await page.waitForFunction(() => window.__quillhaven.blocks() !== null);
    await addBlocks(page, [
      { ...b('qh_on_enable', 'enable', null, { DO: b('qh_java_statement', 'raw', { CODE: 'getLogger().info(noSuchThing);' }) }), x: 40, y: 40 },
      { ...b('qh_on_disable', 'disable', null, { DO: b('qh_log', 'fine', null, { TEXT: text('fine-text', 'bye') }) }), x: 40, y: 200 },
    ]);
    await page.waitForFunction(() => window.__quillhaven.project().blockWorkspace?.blocks?.blocks?.length === 2);
    await page.click('#view-code'); // the marks bring the blocks back into view
    await page.click('#btn-build');
    // a statement put before the raw one while Maven runs moves it down a line:
    // the compiler's line numbers still lead to the raw block of the class sent
    await page.waitForSelector('.notice-building');
    await page.evaluate((json) => {
      const { workspace, Blockly } = window.__quillhaven.blocks();
      const log = Blockly.serialization.blocks.append(json, workspace);
      workspace.getBlockById('raw').previousConnection.targetConnection.connect(log.previousConnection);
    }, b('qh_log', 'added', null, { TEXT: text('added-text', 'hi') }));
    await page.waitForFunction(() => window.__quillhaven.project().blockWorkspace.blocks.blocks[0].inputs.DO.block.id === 'added');
    await page.waitForSelector('#status-chip[data-state="error"]', { timeout: 300000 });
    await page.waitForFunction(() => window.__quillhaven.view() === 'blocks');
    const warning = await warningOf(page, 'raw');
    assert.match(warning, /^构建失败：Java 编译器在这个积木写出的代码里报错\n.*cannot find symbol/s);
    assert.match(warning, /noSuchThing/);
    assert.equal(await warningOf(page, 'fine'), null);
    await tidy(page, 'raw');
    await screenshot(page, 'blocks-05-compile-error-zh');
    // the next build starts without the marks
    await page.click('#btn-build');
    await page.waitForFunction(() => !window.__quillhaven.blocks().workspace.getBlockById('raw').getIcon('warning'));
    await page.waitForSelector('#status-chip[data-state="error"]', { timeout: 300000 });
    assert.deepEqual(page.pageErrors, []);
    await page.context().close();
  });

  test('switching to blocks asks before it hides hand-written Java, and stopping brings the Java back', async () => {
    const page = await openStudio(browser, app.url);
    await page.click('#btn-new');
    await page.check('input[name="template"][value="empty"]');
    await page.click('.modal-actions .btn-primary');
    await page.click('.tab[data-tab="javaCode"]');
    await page.click('.cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('\n// 我自己写的');
    const mine = await editorText(page, 'javaCode');

    await page.click('#view-blocks');
    await page.waitForSelector('#modal:not([hidden])');
    assert.match(await page.textContent('#modal-body'), /你的代码不会丢失/);
    await page.click('.modal-actions button:not(.btn-primary)'); // cancel
    assert.equal(await page.evaluate(() => window.__quillhaven.view()), 'code');
    assert.equal((await page.evaluate(() => window.__quillhaven.sources())).javaCode, 'user');

    await page.click('#view-blocks');
    await page.click('.modal-actions .btn-primary');
    await page.waitForFunction(() => window.__quillhaven.blocks() !== null);
    assert.equal((await page.evaluate(() => window.__quillhaven.sources())).javaCode, 'blocks');
    assert.equal((await project(page)).javaCode, mine); // kept, though not shown

    // the blocks' keyboard shortcuts act only in the blocks: undo and delete
    // typed in the code editor leave the blocks alone
    await addBlocks(page, [{ ...b('qh_on_enable', 'hat'), x: 400, y: 40 }]);
    await page.evaluate(() => window.__quillhaven.blocks().workspace.getBlockById('hat').select());
    await page.click('#view-code');
    await page.click('.tab[data-tab="configYml"]');
    await page.click('.cm-content');
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Delete');
    await page.click('#view-blocks');
    assert.ok(await page.evaluate(() => window.__quillhaven.blocks().workspace.getBlockById('hat') !== null));
    await page.click('#blocks-mode');
    await page.click('.modal-actions .btn-danger');
    assert.equal(await editorText(page, 'javaCode'), mine);
    assert.equal((await page.evaluate(() => window.__quillhaven.sources())).javaCode, 'user');
    assert.ok(JSON.stringify((await project(page)).blockWorkspace).includes('qh_on_enable'));
    assert.deepEqual(page.pageErrors, []);
    await page.context().close();
  });

  test('a project whose blocks cannot be read keeps them: read-only canvas, a problem, no build', async () => {
    const page = await openStudio(browser, app.url);
    const damaged = { blocks: { languageVersion: 0, blocks: [{ type: 'qh_from_a_newer_version', id: 'x' }] } };
    const file = {
      format: 'quillhaven-project',
      version: 1,
      project: { pluginName: 'Damaged', packageName: 'org.example.damaged', mainClass: 'Damaged', version: '1.0.0',
        javaCode: '', blockWorkspace: damaged, blockFiles: ['javaCode', 'pluginYml', 'configYml'] },
    };
    await page.setInputFiles('#import-file', { name: 'damaged.quillhaven.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(file)) });
    await page.waitForFunction(() => window.__quillhaven.project().pluginName === 'Damaged');
    assert.equal(await page.evaluate(() => window.__quillhaven.view()), 'blocks');
    await page.waitForFunction(() => window.__quillhaven.blocks() !== null);
    assert.equal(await page.evaluate(() => window.__quillhaven.blocks().workspace.isReadOnly()), true);
    await page.waitForFunction(() => document.getElementById('block-problems').textContent.includes('积木工作区无法读取'));
    const requests = page.buildRequests.length;
    await page.click('#btn-build');
    await page.waitForSelector('#status-chip[data-state="blocked"]');
    assert.equal(page.buildRequests.length, requests);
    assert.deepEqual((await project(page)).blockWorkspace, damaged);
    assert.deepEqual(page.pageErrors, []);
    await page.context().close();
  });
});
