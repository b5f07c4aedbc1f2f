// The studio page: makes the state and the page's parts and wires them
// together. Every change goes through the store; after each one, render()
// draws the parts of the page whose share of the state changed. Started by
// boot.js, which has drawn the page's frame and asked the project store for
// its list already.
//
// The project comes from the program's project store (projects.js) and is
// saved back into it (saver.js); where the store cannot be used, the
// browser's storage keeps it as before the store existed. No one stored
// project can keep the studio from starting: one that cannot be read, or
// that broke the page when it was last opened (open-marks.js), is passed
// over, and the project list says why and offers to move it to the trash.

import { setupActions } from './actions.js';
import { setupBlocks } from './blocks-panel.js';
import { setupConsole } from './console-panel.js';
import { addBlocksSource, createBlocksEngine } from './blocks-source.js';
import { $ } from './dom.js';
import { createEditor } from './editor.js';
import { studioFiles } from './files.js';
import { setupForm } from './form.js';
import { setupLanguage } from './language.js';
import { setupLibrary } from './library.js';
import { openMarks, watchOpening } from './open-marks.js';
import { setupOutput } from './output.js';
import {
  backupStorage, reportInto, setupAutosave, setupStoreAutosave, tabId,
} from './persistence.js';
import { newProject } from './project.js';
import { chooseStart, initialState, setupProjects, skippedNote } from './projects.js';
import { setupRun } from './run.js';
import { createSaver } from './saver.js';
import {
  createStore, editFile, message, projectSkipped, showLibrary, showNote,
} from './state.js';
import { setupTabs } from './tabs.js';
import { setupTargetForm } from './target-form.js';
import { partsToRender } from './view.js';
import { workspaceOverLimits } from './workspace-limits.js';

// A project whose blocks are more than the block editor takes says so as it opens.
function overLimits(state) {
  const reason = workspaceOverLimits(state.project.blockWorkspace);
  return reason ? showNote(state, message('blocks.limit.note', { name: state.project.pluginName, reason })) : state;
}

const failure = (e) => message('import.unreadable', { detail: String((e && e.message) || e).slice(0, 200) });

// storage: the browser's storage (or null); lang: the page's language;
// api: the project store's client (store-client.js, with boot.js's answers
// asked for ahead).
export async function start({ storage, lang, api }) {
  // the block editor writes files too; its generator is loaded when needed
  const engine = createBlocksEngine();
  const files = addBlocksSource(studioFiles(), engine);
  const backups = backupStorage(storage, tabId());
  const marks = openMarks(storage);
  let boot = await chooseStart({ api, backups, interrupted: marks.has });
  if (api.done) api.done();
  // The project to open is marked until it is drawn (see open-marks.js).
  const firstId = boot.kind === 'store' && boot.opened ? boot.opened.id : null;
  if (firstId) marks.set(firstId);
  let state;
  try {
    state = initialState({ boot, lang, files, storage });
  } catch (e) {
    if (!firstId) throw e;
    // what the page needs of the project could not be made: start without it
    boot = { ...boot, opened: null, skipped: [...boot.skipped, { id: firstId, error: failure(e) }] };
    state = initialState({ boot, lang, files, storage });
  }
  // (the note of projects passed over goes first: the list says the rest)
  const store = createStore(state.library.skipped.length ? state : overLimits(state));
  const opening = watchOpening({ store, marks });
  if (store.get().disk && store.get().disk.kind === 'store' && store.get().disk.id === firstId) opening.opening(firstId);

  const editor = createEditor($('editor'), {
    languages: files.languages(),
    lang,
    onChange: (id, text) => store.update((s) => editFile(s, files, id, text)),
  });
  const language = setupLanguage({ store, storage, editor });
  const form = setupForm({ store, files });
  const targetForm = setupTargetForm({ store });

  let autosave;
  let projects = null;
  if (boot.kind === 'store') {
    const saver = createSaver({
      api,
      backup: backups,
      report: reportInto(store),
      onConflict: () => projects.resolveConflict(),
    });
    projects = setupProjects({ store, files, api, saver, backups, storage, marks });
    if (boot.opened) {
      saver.open({ id: boot.opened.id, etag: boot.opened.etag, text: boot.opened.stored, at: store.get().disk.at || null });
    } else {
      // nothing stored yet: the first save creates the project
      projects.openNew(store.get().project, null);
    }
    autosave = setupStoreAutosave({ store, saver });
  } else {
    autosave = setupAutosave({ store, storage });
  }

  const blocks = setupBlocks({ store, files, engine });
  const actions = setupActions({
    store, files, editor, autosave, projects, focusField: form.focusField, blocks: { engine, panel: blocks },
  });
  const tabs = setupTabs({ store, files, editor, onBannerAction: actions.switchSource });
  const output = setupOutput({
    storage, on: { jump: tabs.jumpTo, focusField: form.focusField, selectBlock: blocks.selectBlock },
  });
  const run = setupRun({ store, buildJar: actions.buildJar, blocks: { engine, panel: blocks }, jumpTo: tabs.jumpTo });
  const serverConsole = setupConsole({
    store, on: { command: run.command, openFrame: run.openFrame, settings: run.settings },
  });
  const library = setupLibrary({
    store,
    on: {
      show: () => (projects ? projects.showList() : store.update((s) => showLibrary(s, true))),
      create: () => actions.newProjectDialog(),
      open: (id) => projects.open(id),
      duplicate: (id) => projects.duplicate(id),
      rename: (id) => projects.rename(id),
      remove: (id) => projects.remove(id),
      restore: (trashId) => projects.restore(trashId),
      emptyTrash: () => projects.emptyTrash(),
    },
  });
  // The save line: a conflict asks again which version to keep; a failed save is tried again now.
  $('save-state').addEventListener('click', () => {
    const { disk } = store.get();
    if (!projects || !disk) return;
    if (disk.status === 'conflict') projects.resolveConflict();
    else if (disk.status === 'failed') autosave.saveNow();
  });

  store.subscribe((next, prev) => {
    if (next.doc !== prev.doc) store.update(overLimits);
  });

  // The fixed texts first: applying them resets texts that later parts set.
  function render(state, prev) {
    const parts = partsToRender(prev, state);
    language.render(state, parts);
    form.render(state, parts);
    targetForm.render(state, parts);
    tabs.render(state, prev, parts);
    blocks.render(state, prev, parts);
    output.render(state, prev, parts);
    serverConsole.render(state, prev, parts);
    run.render(state, parts);
    autosave.render(state, parts);
    actions.render(state, parts);
    library.render(state, parts);
  }
  store.subscribe(render);
  try {
    render(store.get(), null);
  } catch (e) {
    if (!projects || !firstId || store.get().disk.id !== firstId) throw e;
    // the project opened first broke the page: the studio starts without it
    store.update((s) => projectSkipped(s, firstId, failure(e)));
    projects.openNew(newProject('empty', lang), skippedNote(store.get().library.skipped, boot.projects));
    // not opened by itself at the next start either
    marks.set(firstId);
    render(store.get(), null);
  }
  opening.settled(store.get());
  autosave.saveNow();
  document.body.classList.add('is-ready');

  // Read-only hooks for the browser tests and for support questions.
  window.__quillhaven = {
    cursor: () => editor.cursor(),
    project: () => ({ ...store.get().project }),
    editorText: (id) => editor.getText(id),
    projectId: () => store.get().disk?.id ?? null,
    saveStatus: () => store.get().disk?.status ?? null,
    view: () => store.get().view,
    sources: () => ({ ...store.get().sources }),
    // the block editor, once it is shown: { workspace, Blockly }
    blocks: () => blocks.testHooks(),
    markBuildErrors: (ids, text) => blocks.markBuildErrors(ids, text),
  };

  // projects passed over are shown in the list, with the way out
  if (projects && store.get().library.skipped.length) projects.showList(true);
  if (projects) projects.offerLegacy();
}
