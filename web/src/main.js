// The studio page: makes the state and the page's parts and wires them
// together. Every change goes through the store; after each one, render()
// draws the parts of the page whose share of the state changed.
//
// The project comes from the program's project store (projects.js) and is
// saved back into it (saver.js); where the store cannot be used, the
// browser's storage keeps it as before the store existed.

import { setupActions } from './actions.js';
import { setupBlocks } from './blocks-panel.js';
import { addBlocksSource, createBlocksEngine } from './blocks-source.js';
import { $ } from './dom.js';
import { createEditor } from './editor.js';
import { studioFiles } from './files.js';
import { setupForm } from './form.js';
import { loadLang } from './i18n.js';
import { setupLanguage } from './language.js';
import { setupLibrary } from './library.js';
import { setupOutput } from './output.js';
import {
  backupStorage, browserStorage, reportInto, setupAutosave, setupStoreAutosave, tabId,
} from './persistence.js';
import { chooseStart, initialState, setupProjects } from './projects.js';
import { createSaver } from './saver.js';
import { createStore, editFile, showLibrary } from './state.js';
import { storeClient } from './store-client.js';
import { setupTabs } from './tabs.js';
import { setupTargetForm } from './target-form.js';
import { partsToRender } from './view.js';

async function start() {
  const storage = browserStorage();
  // the block editor writes files too; its generator is loaded when needed
  const engine = createBlocksEngine();
  const files = addBlocksSource(studioFiles(), engine);
  const lang = loadLang(storage);
  const api = storeClient();
  const backups = backupStorage(storage, tabId());
  const boot = await chooseStart({ api, backups });
  const store = createStore(initialState({ boot, lang, files, storage }));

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
    projects = setupProjects({ store, files, api, saver, backups, storage });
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

  // The fixed texts first: applying them resets texts that later parts set.
  function render(state, prev) {
    const parts = partsToRender(prev, state);
    language.render(state, parts);
    form.render(state, parts);
    targetForm.render(state, parts);
    tabs.render(state, prev, parts);
    blocks.render(state, prev, parts);
    output.render(state, prev, parts);
    autosave.render(state, parts);
    actions.render(state, parts);
    library.render(state, parts);
  }
  store.subscribe(render);
  render(store.get(), null);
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

  if (projects) projects.offerLegacy();
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
else start();
