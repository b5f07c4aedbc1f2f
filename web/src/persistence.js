// Keeping the project in the browser's storage: saved shortly after every
// change, at once when a project is opened, and when the page goes away.

import { $ } from './dom.js';
import { loadFromStorage, saveToStorage } from './project.js';
import { saveDue, savedAt } from './state.js';
import { saveView } from './view.js';

// The browser's storage, or null where it is refused (some embedded views).
export function browserStorage() {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

// The project saved last time: { project, baseline, savedAt }, or null.
export const restore = (storage) => (storage ? loadFromStorage(storage) : null);

export function setupAutosave({ store, storage, delay = 400 }) {
  let timer = 0;

  function saveNow() {
    clearTimeout(timer);
    timer = 0;
    const { project, baseline } = store.get();
    const now = Date.now();
    const ok = storage !== null && saveToStorage(storage, project, baseline, now);
    store.update((s) => savedAt(s, ok, now));
  }

  store.subscribe((next, prev) => {
    const due = saveDue(prev, next);
    if (due === 'now') {
      saveNow();
    } else if (due === 'soon') {
      clearTimeout(timer);
      timer = setTimeout(saveNow, delay);
    }
  });
  window.addEventListener('pagehide', saveNow);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') saveNow();
  });

  return {
    saveNow,
    render(state, parts) {
      if (!parts.has('save')) return;
      const { text, warning } = saveView(state);
      const el = $('save-state');
      el.classList.toggle('is-warning', warning);
      el.textContent = text;
    },
  };
}
