// The Blockly workspace on the page: made in a host element with our blocks,
// the toolbox and its search, in the studio's language. The studio hands it
// the workspace JSON and hears of every change; it marks the generator's
// problems and a failed build's blocks on the canvas.
import { translate } from '../i18n.js';
import { checkWorkspace } from '../workspace-limits.js';
import { Blockly } from './blockly.js';
import { defineBlocks } from './definitions.js';
import { problemText } from './problems.js';
import { blockEntry, buildToolbox, searchEntries, SEARCH_CATEGORY } from './toolbox.js';

// Where the page serves Blockly's images (see web/build.mjs).
const MEDIA = 'blockly-media/';

// The warnings the studio sets on blocks carry this id, so that they are
// cleared without touching warnings of other origins.
const PROBLEM_WARNING = 'qh-problem';
const BUILD_WARNING = 'qh-build';

// The blocks of each workspace that carry a failed build's mark.
const buildMarks = new WeakMap();

// Marks the blocks of a failed build: each block found gets a warning and a
// highlight, the first is selected and scrolled into view. text is the
// warning's text, or a function of the block id giving it. Returns the ids
// that named a block of the workspace. Calling it with an empty list clears
// the marks.
export function markBuildErrors(workspace, blockIds, text = '') {
  const textOf = typeof text === 'function' ? text : () => text;
  for (const block of workspace.getAllBlocks(false)) {
    block.setWarningText(null, BUILD_WARNING);
    if (block.setHighlighted) block.setHighlighted(false);
  }
  const found = [];
  for (const id of new Set(blockIds)) {
    const block = workspace.getBlockById(id);
    if (!block) continue;
    block.setWarningText(textOf(id) || id, BUILD_WARNING);
    if (block.setHighlighted) block.setHighlighted(true);
    found.push(id);
  }
  buildMarks.set(workspace, new Set(found));
  if (found.length && workspace.centerOnBlock) {
    const first = workspace.getBlockById(found[0]);
    if (first.select) first.select();
    workspace.centerOnBlock(found[0]);
  }
  return found;
}

// A block was edited, moved, disabled or given other blocks: the failed
// build's marks on it and on the blocks around it go, as the compiler's
// message no longer speaks of what it now writes. ids: the blocks the
// change concerns.
export function clearBuildMarksOf(workspace, ids) {
  const marked = buildMarks.get(workspace);
  if (!marked?.size) return;
  for (const id of ids) {
    for (let block = id && workspace.getBlockById(id); block; block = block.getParent()) {
      if (!marked.delete(block.id)) continue;
      block.setWarningText(null, BUILD_WARNING);
      if (block.setHighlighted) block.setHighlighted(false);
    }
  }
}

// Puts the generator's problems on their blocks in a language; blocks
// without a problem lose the warning they had.
export function markProblems(workspace, problems, lang) {
  const texts = new Map();
  for (const p of problems) {
    if (!p.blockId) continue;
    const line = problemText(p, lang);
    texts.set(p.blockId, texts.has(p.blockId) ? `${texts.get(p.blockId)}\n${line}` : line);
  }
  for (const block of workspace.getAllBlocks(false)) {
    block.setWarningText(texts.get(block.id) ?? null, PROBLEM_WARNING);
  }
}

// The options of the workspace: zoom buttons, trash can, undo, comments, a
// grid to snap to; no sounds (they would be fetched from elsewhere).
function options(lang, minecraft) {
  return {
    toolbox: buildToolbox(lang, undefined, minecraft),
    media: MEDIA,
    sounds: false,
    trashcan: true,
    comments: true,
    collapse: true,
    disable: true,
    maxTrashcanContents: 32,
    grid: { spacing: 24, length: 3, colour: '#e3e6eb', snap: true },
    zoom: { controls: true, wheel: true, startScale: 0.9, maxScale: 2, minScale: 0.4, scaleSpeed: 1.15, pinch: true },
    move: { scrollbars: true, drag: true, wheel: false },
  };
}

// Makes the editor in host. search is the search box's <input>; onChange(json)
// hears the workspace after each change the user makes; minecraft is the
// target server's version (blocks it lacks are not offered).
export function createBlockEditor(host, { lang, workspace, search, onChange, minecraft = null }) {
  let ws = null;
  let current = lang;
  let target = minecraft;
  let loading = false;
  let query = '';
  let loaded = null; // the workspace last handed to load()

  function searchFlyout() {
    if (!query.trim()) return [{ kind: 'label', text: translate(current, 'blocks.search.hint') }];
    const found = searchEntries(query, undefined, target);
    if (!found.length) return [{ kind: 'label', text: translate(current, 'blocks.search.empty', { query: query.trim() }) }];
    return found.map(({ type, fields }) => blockEntry(type, fields));
  }

  function inject(json) {
    defineBlocks(current);
    ws = Blockly.inject(host, options(current, target));
    ws.registerToolboxCategoryCallback(SEARCH_CATEGORY, searchFlyout);
    load(json);
    ws.addChangeListener((e) => {
      if (loading || e.isUiEvent) return;
      if (e.blockId) clearBuildMarksOf(ws, [e.blockId, e.oldParentId, e.newParentId]);
      // one save per group of events (a drag moves many blocks at once)
      if (e.type === Blockly.Events.FINISHED_LOADING) return;
      queueSave();
    });
  }

  let saveQueued = false;
  function queueSave() {
    if (saveQueued) return;
    saveQueued = true;
    setTimeout(() => {
      saveQueued = false;
      if (ws) onChange(Blockly.serialization.workspaces.save(ws));
    }, 0);
  }

  // Loads a workspace. One the editor cannot read (a damaged file, blocks of
  // a newer version) leaves the canvas empty and read-only, so that no edit
  // can overwrite the project's copy; the generator reports it as a problem.
  function load(json) {
    loaded = json;
    loading = true;
    try {
      Blockly.Events.disable();
      ws.setIsReadOnly(false);
      ws.clear();
      checkWorkspace(json);
      Blockly.serialization.workspaces.load(json && typeof json === 'object' ? json : {}, ws, { recordUndo: false });
      return true;
    } catch {
      ws.clear();
      ws.setIsReadOnly(true);
      return false;
    } finally {
      Blockly.Events.enable();
      loading = false;
      ws.clearUndo();
    }
  }

  search.addEventListener('input', () => {
    query = search.value;
    const toolbox = ws.getToolbox();
    const item = toolbox.getToolboxItemById('qh-cat-search');
    if (toolbox.getSelectedItem() !== item) toolbox.setSelectedItem(item);
    else toolbox.refreshSelection();
  });
  search.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') {
      search.value = '';
      query = '';
      ws.getToolbox().clearSelection();
    }
  });

  inject(workspace);

  // The canvas follows its area: the output panel's splitter, a list of
  // problems that grows, a collapsed form. (Blockly measures only when told.)
  const observer = typeof ResizeObserver === 'function'
    ? new ResizeObserver(() => {
      if (ws && host.offsetParent !== null) Blockly.svgResize(ws);
    })
    : null;
  observer?.observe(host);

  return {
    workspace: () => ws,
    // Another project's blocks.
    load,
    // The texts of another language: the workspace is made again with its
    // blocks, as Blockly draws texts only when a block is made.
    setLanguage(lang) {
      if (lang === current) return;
      // a canvas left read-only (a workspace it could not or would not load) loads that again
      const json = ws.isReadOnly() ? loaded : Blockly.serialization.workspaces.save(ws);
      const { x, y } = { x: ws.scrollX, y: ws.scrollY };
      const scale = ws.scale;
      ws.dispose();
      current = lang;
      inject(json);
      ws.setScale(scale);
      ws.scroll(x, y);
    },
    // Another target server: the toolbox offers what it has.
    setTarget(minecraft) {
      if (minecraft === target) return;
      target = minecraft;
      ws.updateToolbox(buildToolbox(current, undefined, target));
    },
    // After the host was hidden or resized.
    resize: () => Blockly.svgResize(ws),
    markProblems: (problems) => markProblems(ws, problems, current),
    markBuildErrors: (ids, text) => markBuildErrors(ws, ids, text),
    select(blockId) {
      const block = ws.getBlockById(blockId);
      if (!block) return;
      block.select();
      ws.centerOnBlock(blockId);
    },
    save: () => Blockly.serialization.workspaces.save(ws),
  };
}
