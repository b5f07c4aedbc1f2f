// The studio page: makes the state and the page's parts and wires them
// together. Every change goes through the store; after each one, render()
// draws the parts of the page whose share of the state changed.

import { setupActions } from './actions.js';
import { $ } from './dom.js';
import { createEditor } from './editor.js';
import { studioFiles } from './files.js';
import { setupForm } from './form.js';
import { loadLang } from './i18n.js';
import { setupLanguage } from './language.js';
import { setupOutput } from './output.js';
import { browserStorage, restore, setupAutosave } from './persistence.js';
import { newProject } from './project.js';
import { createStore, editFile, message, startState } from './state.js';
import { setupTabs } from './tabs.js';
import { partsToRender, timeText } from './view.js';

function start() {
  const storage = browserStorage();
  const files = studioFiles();
  const lang = loadLang(storage);
  const saved = restore(storage);
  const store = createStore(startState({
    lang,
    files,
    project: saved ? saved.project : newProject('empty', lang),
    baseline: saved?.baseline,
    note: saved ? message('save.restored', { time: timeText(saved.savedAt) }) : null,
  }));

  const editor = createEditor($('editor'), {
    languages: files.languages(),
    lang,
    onChange: (id, text) => store.update((s) => editFile(s, files, id, text)),
  });
  const language = setupLanguage({ store, storage, editor });
  const form = setupForm({ store, files });
  const autosave = setupAutosave({ store, storage });
  const actions = setupActions({ store, files, editor, autosave, focusField: form.focusField });
  const tabs = setupTabs({ store, files, editor, onBannerAction: actions.switchSource });
  const output = setupOutput({ storage, on: { jump: tabs.jumpTo, focusField: form.focusField } });

  // The fixed texts first: applying them resets texts that later parts set.
  function render(state, prev) {
    const parts = partsToRender(prev, state);
    language.render(state, parts);
    form.render(state, parts);
    tabs.render(state, prev, parts);
    output.render(state, prev, parts);
    autosave.render(state, parts);
    actions.render(state, parts);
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
  };
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
else start();
