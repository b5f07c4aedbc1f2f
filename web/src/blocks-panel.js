// The block editor on the page: the switch between the blocks and the code,
// the line above the blocks, the list of the blocks' problems, and the
// Blockly workspace itself, kept in step with the state.
//
// Blockly and the generator come in a chunk of their own, loaded when the
// blocks view is first opened or a project whose files the blocks write is
// opened; the studio's first paint never waits for it.

import {
  BLOCK_FILE_IDS, blockProblems, enterBlocks, hasHandWrittenJava, leaveBlocks, setBlockWorkspace,
} from './blocks-source.js';
import { blockProblemsView, blocksBarView, viewSwitchView } from './blocks-view.js';
import { showDialog } from './dialog.js';
import { $, clear, h } from './dom.js';
import { t } from './i18n.js';
import { browserStorage } from './persistence.js';
import { saveStartView } from './start-view.js';
import { blocksStatus, showNote, showView } from './state.js';
import { resolveChoice } from './targets.js';

const targetMinecraft = (state) => resolveChoice(state.project.targetChoice).target.minecraft;
const writesAny = (state) => BLOCK_FILE_IDS.some((id) => state.sources[id] === 'blocks');

// engine: the blocks' generator holder (blocks-source.js), filled in here
// once the chunk is loaded.
export function setupBlocks({ store, files, engine }) {
  let loading = null;
  let chunk = null;
  let editor = null;
  let shownDoc = null;
  let shownLang = null;
  let marked = null; // the problems the blocks show
  let built = null; // what the blocks generated when the last build started

  // Loads the block editor's chunk once; resolves with it, or with null when
  // it cannot be loaded (the line above the blocks says why).
  function load() {
    if (!loading) {
      store.update((s) => blocksStatus(s, 'loading'));
      loading = import('./blocks/index.js').then((m) => {
        chunk = m;
        engine.generate = m.generatePlugin;
        engine.unavailable = m.blocksUnavailableFor;
        store.update((s) => blocksStatus(s, 'ready'));
        return m;
      }, (e) => {
        loading = null;
        store.update((s) => blocksStatus(s, 'failed', String((e && e.message) || e)));
        return null;
      });
    }
    return loading;
  }

  // Lets the blocks write the files; asks first when that hides Java the
  // user wrote by hand. Returns false when the user said no.
  async function useBlocks() {
    if (hasHandWrittenJava(store.get())) {
      const answer = await showDialog({
        title: t('dialog.useBlocks.title'),
        body: h('p', null, t('dialog.useBlocks.body', { file: files.name('javaCode', store.get().project) })),
        buttons: [
          { label: t('action.cancel'), value: null },
          { label: t('action.useBlocks'), value: 'yes', kind: 'primary' },
        ],
      });
      if (answer !== 'yes') return false;
    }
    store.update((s) => showView(enterBlocks(s), 'blocks'));
    // the next new project starts with blocks too
    saveStartView(browserStorage(), 'blocks');
    return true;
  }

  async function stopBlocks() {
    const answer = await showDialog({
      title: t('dialog.leaveBlocks.title'),
      body: h('p', null, t('dialog.leaveBlocks.body')),
      buttons: [
        { label: t('action.cancel'), value: null },
        { label: t('action.leaveBlocks'), value: 'yes', kind: 'danger' },
      ],
    });
    if (answer !== 'yes') return;
    store.update((s) => leaveBlocks(s, files));
    // the next new project starts with code
    saveStartView(browserStorage(), 'code');
  }

  // The switch's "blocks": a project that has never had blocks starts using them.
  async function openBlocks() {
    const s = store.get();
    if (!writesAny(s) && !s.project.blockWorkspace) {
      if (!(await useBlocks())) return;
    }
    store.update((x) => showView(x, 'blocks'));
  }

  $('view-blocks').addEventListener('click', openBlocks);
  $('view-code').addEventListener('click', () => store.update((s) => showView(s, 'code')));
  $('blocks-mode').addEventListener('click', () => {
    const { action } = blocksBarView(store.get(), files);
    if (action.kind === 'use') useBlocks();
    else stopBlocks();
  });

  function selectBlock(blockId) {
    store.update((s) => showView(s, 'blocks'));
    if (editor && blockId) editor.select(blockId);
  }

  function ensureEditor(state) {
    if (editor || !chunk || state.view !== 'blocks') return;
    editor = chunk.createBlockEditor($('blocks-host'), {
      lang: state.lang,
      minecraft: targetMinecraft(state),
      workspace: state.project.blockWorkspace,
      search: $('blocks-search'),
      onChange: (json) => store.update((s) => setBlockWorkspace(s, json)),
    });
    shownDoc = state.doc;
    shownLang = state.lang;
    marked = null;
  }

  // A build of the blocks' class that javac refused: the blocks whose lines
  // it names get its messages, and the blocks view shows them.
  function markCompileErrors(state) {
    const { output } = state;
    if (output.kind !== 'done' || output.result.kind !== 'json' || !built) return;
    // Maven's output as the panel shows it, without its colour codes
    const text = output.lines.map((l) => l.text).join('\n');
    // javac's line numbers are those of the class that was sent, whatever
    // was edited while it built
    const found = chunk.blocksForBuildOutput(text, built.output, built.names);
    const texts = new Map();
    for (const { blockId, message } of found) {
      if (blockId) texts.set(blockId, texts.has(blockId) ? `${texts.get(blockId)}\n${message}` : message);
    }
    if (!texts.size) return;
    const marked = editor.markBuildErrors([...texts.keys()], (id) => `${t('blocks.buildMarked')}\n${texts.get(id)}`);
    if (marked.length) store.update((s) => showView(s, 'blocks'));
  }

  function renderView(state) {
    const view = viewSwitchView(state);
    $('view-blocks').setAttribute('aria-pressed', String(view.blocks));
    $('view-code').setAttribute('aria-pressed', String(view.code));
    document.querySelector('.editor-area').classList.toggle('is-blocks', view.blocks);
    $('blocks-area').hidden = !view.blocks;
    if (view.blocks && !chunk) load();
  }

  function renderProblems(state) {
    const view = blockProblemsView(state, engine);
    const box = $('block-problems');
    box.hidden = view.hidden;
    clear(box);
    if (view.hidden) return;
    box.append(h('div', { class: 'block-problems-title' }, view.summary),
      h('ul', null, view.items.map((item) => h('li', null,
        h('button', { type: 'button', class: `link-plain level-${item.level}`, onclick: () => selectBlock(item.blockId) }, item.text)))));
  }

  function renderBlocks(state, prev) {
    const bar = blocksBarView(state, files);
    $('blocks-status').textContent = bar.status;
    const mode = $('blocks-mode');
    mode.hidden = state.blocks.status !== 'ready';
    mode.textContent = bar.action.text;
    mode.dataset.kind = bar.action.kind;
    const note = $('blocks-loading');
    if (note) {
      note.textContent = bar.loading;
      note.hidden = !bar.loading;
    }
    // a project whose files the blocks write needs the generator even in the code view
    if (writesAny(state) && state.blocks.status === 'idle') load();
    if (prev && state.output !== prev.output && state.output.kind === 'building') {
      const { project } = state;
      const output = state.sources.javaCode === 'blocks' ? engine.output(project) : null;
      built = output && { output, names: { className: project.mainClass, packageName: project.packageName } };
    }

    ensureEditor(state);
    if (editor) {
      if (state.doc !== shownDoc) {
        editor.load(state.project.blockWorkspace);
        shownDoc = state.doc;
        marked = null;
      }
      if (state.lang !== shownLang) {
        editor.setLanguage(state.lang);
        shownLang = state.lang;
        marked = null;
      }
      editor.setTarget(targetMinecraft(state));
      const problems = writesAny(state) ? blockProblems(engine, state) : [];
      if (problems !== marked) {
        editor.markProblems(problems);
        marked = problems;
      }
      if (prev && state.output !== prev.output && state.output.kind === 'building') editor.markBuildErrors([]);
      if (prev && state.output !== prev.output) markCompileErrors(state);
      if (prev && state.view !== prev.view && state.view === 'blocks') requestAnimationFrame(() => editor && editor.resize());
    }
    renderProblems(state);
    // a refused build's list goes once the blocks have no errors left
    if (state.output.kind === 'blocksBlocked' && !blockProblems(engine, state).some((p) => p.level === 'error')) {
      store.update((s) => (s.output.kind === 'blocksBlocked' ? showNote(s, null) : s));
    }
  }

  window.addEventListener('resize', () => {
    if (editor && store.get().view === 'blocks') editor.resize();
  });

  return {
    render(state, prev, parts) {
      if (parts.has('view')) renderView(state);
      if (parts.has('blocks')) renderBlocks(state, prev);
    },
    // Resolves once the generator can be used (true), or false when it cannot be loaded.
    ready: () => load().then(Boolean),
    selectBlock,
    // Where a failed build's blocks are marked: ids of the blocks the
    // compiler's messages came from (the mapping from messages to blocks is
    // worked out elsewhere), and the text their warning shows (by default a
    // line saying the build failed there). Returns the ids found in the
    // workspace; the marks go when the next build starts.
    markBuildErrors(blockIds, text = t('blocks.buildMarked')) {
      if (!editor) return [];
      store.update((s) => showView(s, 'blocks'));
      return editor.markBuildErrors(blockIds, text);
    },
    // For the browser tests: the Blockly workspace and Blockly itself.
    testHooks: () => (editor && chunk ? { workspace: editor.workspace(), Blockly: chunk.Blockly } : null),
  };
}
