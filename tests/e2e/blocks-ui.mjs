// What a person does with the block editor in the browser tests: drags
// blocks from the toolbox or the search, types into fields, clicks a field.
// The page's hooks (window.__quillhaven.blocks()) tell where things are.

// Makes a new empty project in the blocks view through the New dialog, and
// names its plugin, package and main class.
export async function newBlocksProject(page, { pluginName, packageName, mainClass }) {
  await page.click('#btn-new');
  await page.check('input[name="template"][value="empty"]');
  await page.check('input[name="start-view"][value="blocks"]');
  await page.click('.modal-actions .btn-primary');
  await page.waitForFunction(() => window.__quillhaven.blocks() !== null && window.__quillhaven.view() === 'blocks');
  await page.fill('#f-pluginName', pluginName);
  await page.fill('#f-packageName', packageName);
  await page.fill('#f-mainClass', mainClass);
}

// Puts top blocks into the workspace shown, as a user's drags would.
// Returns once the studio has taken them in: its problems list and the marks
// on blocks change then, and may move the canvas under a click that came sooner.
export async function addBlocks(page, blocks) {
  const ids = await page.evaluate((list) => {
    const { workspace, Blockly } = window.__quillhaven.blocks();
    return list.map((json) => Blockly.serialization.blocks.append(json, workspace).id);
  }, blocks);
  await page.waitForFunction((wanted) => {
    const text = JSON.stringify(window.__quillhaven.project().blockWorkspace ?? {});
    return wanted.every((id) => text.includes(JSON.stringify(id)));
  }, ids);
}

// Drags a block of a toolbox category onto the canvas with the mouse.
export async function dragFromToolbox(page, category, type, to) {
  await page.click(`#qh-cat-${category}`);
  const box = await page.waitForFunction((t) => {
    const { workspace } = window.__quillhaven.blocks();
    const flyout = workspace.getToolbox().getFlyout();
    const block = flyout.isVisible() && flyout.getWorkspace().getTopBlocks(false).find((x) => x.type === t);
    if (!block) return null;
    const r = block.getSvgRoot().getBoundingClientRect();
    return { x: r.left + 12, y: r.top + 12 };
  }, type);
  const from = await box.jsonValue();
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  for (let i = 1; i <= 10; i++) await page.mouse.move(from.x + ((to.x - from.x) * i) / 10, from.y + ((to.y - from.y) * i) / 10);
  await page.mouse.up();
}

// Drags a block with the mouse so that it snaps into a block on the canvas:
// into the input named `input` of the block `into`. The block comes from a
// toolbox category, or from what the search box finds for { search }. It is
// picked up a little inside its own connection and let go the same distance
// from the connection it goes to.
export async function dragInto(page, from, type, into, input) {
  await page.evaluate((id) => window.__quillhaven.blocks().workspace.centerOnBlock(id), into);
  if (typeof from === 'string') await page.click(`#qh-cat-${from}`);
  else await page.fill('#blocks-search', from.search);
  const handle = await page.waitForFunction(({ t, target, name }) => {
    const { workspace, Blockly } = window.__quillhaven.blocks();
    const flyout = workspace.getToolbox().getFlyout();
    const block = flyout.isVisible() && flyout.getWorkspace().getTopBlocks(false).find((x) => x.type === t);
    if (!block) return null;
    const own = block.previousConnection || block.outputConnection;
    const goal = workspace.getBlockById(target).getInput(name).connection;
    const screen = (ws, c) => Blockly.utils.svgMath.wsToScreenCoordinates(ws, new Blockly.utils.Coordinate(c.x, c.y));
    const a = screen(flyout.getWorkspace(), own);
    const b = screen(workspace, goal);
    return { from: { x: a.x + 10, y: a.y + 6 }, to: { x: b.x + 10, y: b.y + 6 } };
  }, { t: type, target: into, name: input });
  const { from: a, to: b } = await handle.jsonValue();
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  for (let i = 1; i <= 12; i++) await page.mouse.move(a.x + ((b.x - a.x) * i) / 12, a.y + ((b.y - a.y) * i) / 12);
  await page.mouse.up();
  if (typeof from !== 'string') await page.fill('#blocks-search', '');
  // the id of the block that now sits in that input
  const placed = await page.waitForFunction(({ target, name, t }) => {
    const { workspace } = window.__quillhaven.blocks();
    const child = workspace.getBlockById(target).getInputTargetBlock(name);
    return child && child.type === t ? child.id : null;
  }, { target: into, name: input, t: type });
  return placed.jsonValue();
}

// The id of the only top block of a type on the canvas.
export const topBlockOf = (page, type) => page.evaluate((t) => {
  const found = window.__quillhaven.blocks().workspace.getTopBlocks(false).filter((x) => x.type === t);
  return found.length === 1 ? found[0].id : null;
}, type);

// Where a field of a block is on the page, measured once the canvas has
// settled after bringing the block into view and once nothing (a flyout
// still closing, a bubble) lies over the field there.
async function fieldCenter(page, blockId, field) {
  const found = await page.evaluate(async ({ id, name }) => {
    const { workspace } = window.__quillhaven.blocks();
    workspace.centerOnBlock(id);
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const root = () => workspace.getBlockById(id).getField(name).getSvgRoot();
    const measure = () => {
      const r = root().getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    };
    const onTop = (p) => {
      const hit = document.elementFromPoint(p.x, p.y);
      return { ok: !!hit && root().contains(hit), hit: hit ? `${hit.tagName}.${hit.getAttribute('class') ?? ''}` : 'nothing' };
    };
    let last = measure();
    for (let i = 0; i < 120; i++) {
      await frame();
      await frame();
      const now = measure();
      if (now.x === last.x && now.y === last.y && onTop(now).ok) return now;
      last = now;
    }
    return { ...last, covered: onTop(last).hit };
  }, { id: blockId, name: field });
  if (found.covered) throw new Error(`field ${field} of block ${blockId} is under ${found.covered}`);
  return found;
}

// Types into a field of a block as a user does: a click on it opens
// Blockly's text box.
export async function typeIntoField(page, blockId, field, value) {
  const box = await fieldCenter(page, blockId, field);
  await page.mouse.click(box.x, box.y);
  await page.waitForSelector('.blocklyHtmlInput');
  await page.keyboard.press('Control+A');
  await page.keyboard.type(value);
  await page.keyboard.press('Enter');
  await page.waitForSelector('.blocklyHtmlInput', { state: 'detached' });
  await page.waitForFunction(({ id, name, v }) => String(window.__quillhaven.blocks().workspace.getBlockById(id).getFieldValue(name)) === v,
    { id: blockId, name: field, v: value });
}

// Clicks a field of a block as a user does (a checkbox ticks, a dropdown opens).
export async function clickField(page, blockId, field) {
  const box = await fieldCenter(page, blockId, field);
  await page.mouse.click(box.x, box.y);
}
