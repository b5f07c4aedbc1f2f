// Keeping the project: in the project store on disk (setupStoreAutosave,
// with the saver of saver.js), or, where the store cannot be used, in the
// browser's storage (setupAutosave). Either is saved shortly after every
// change, at once when a project is opened, and when the page goes away.
//
// The browser's storage also holds, per stored project, the change the
// store does not have yet (a backup, see saver.js), and the project that
// the studio kept there before it had a store (offered for the store once).

import { projectDocument } from './documents.js';
import { $ } from './dom.js';
import { loadFromStorage, saveToStorage } from './project.js';
import { diskReport, message, saveDue, savedAt, showNote } from './state.js';
import { saveView } from './view.js';

const BACKUP_PREFIX = 'quillhaven.unsaved.';
const TRASHED_PREFIX = 'quillhaven.trashed.';
const OFFERED_KEY = 'quillhaven.project.offered';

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

// This tab's name among the tabs of this browser: kept in the tab's own
// storage, so a reload keeps it. '' where that storage is refused.
const TAB_KEY = 'quillhaven.tab';
export function tabId(tabStorage = null) {
  try {
    const storage = tabStorage ?? window.sessionStorage;
    let id = storage.getItem(TAB_KEY);
    if (!id || !/^[a-z0-9]{1,16}$/.test(id)) {
      id = Array.from(crypto.getRandomValues(new Uint8Array(8)), (b) => (b % 36).toString(36)).join('');
      storage.setItem(TAB_KEY, id);
    }
    return id;
  } catch {
    return '';
  }
}

// The changes of stored projects the store does not have yet: { id, etag,
// text, at }, etag the version the change was made on. Each tab keeps its
// own per project (tab: see tabId), so that two tabs on one project never
// overwrite each other's; a tab opening a project without one of its own
// takes over the newest another tab left (one closed, say).
export function backupStorage(storage, tab = '') {
  const slot = (id, t = tab) => BACKUP_PREFIX + id + (t ? `.${t}` : '');
  const parse = (key, id) => {
    try {
      const b = JSON.parse(storage.getItem(key) || 'null');
      if (b && b.id === id && typeof b.text === 'string') {
        return { id, etag: typeof b.etag === 'string' ? b.etag : null, text: b.text, at: Number(b.at) || 0 };
      }
    } catch {
      // unreadable: as good as none
    }
    return null;
  };
  // Every kept change's key, with its project id (ids hold no '.').
  const keys = () => {
    const out = [];
    try {
      for (let i = 0; i < storage.length; i++) {
        const key = storage.key(i);
        if (key && key.startsWith(BACKUP_PREFIX)) out.push({ key, id: key.slice(BACKUP_PREFIX.length).split('.')[0] });
      }
    } catch {
      return [];
    }
    return out;
  };
  const remove = (key) => {
    try {
      storage.removeItem(key);
    } catch {
      // nothing to do about it
    }
  };

  return {
    write(backup) {
      try {
        storage.setItem(slot(backup.id), JSON.stringify(backup));
        return true;
      } catch {
        return false;
      }
    },
    read(id) {
      const own = parse(slot(id), id);
      if (own) return own;
      const others = keys()
        .filter((k) => k.id === id && k.key !== slot(id))
        .map((k) => ({ key: k.key, b: parse(k.key, id) }))
        .filter((o) => o.b)
        .sort((x, y) => y.b.at - x.b.at);
      if (!others.length) return null;
      const { key, b } = others[0];
      if (this.write(b)) remove(key);
      return b;
    },
    drop(id) {
      remove(slot(id));
    },
    // A deleted project's change that the store never got moves beside its
    // copy in the trash: it is not offered at start like a project whose
    // creation failed, and comes back with the copy (fromTrash).
    toTrash(id, trashId) {
      const b = this.read(id);
      this.drop(id);
      if (!b) return false;
      try {
        storage.setItem(TRASHED_PREFIX + trashId, JSON.stringify(b));
        return true;
      } catch {
        return false;
      }
    },
    // The trashed copy trashId is back as the project id: its kept change
    // waits for it again, to be recovered when the project is opened.
    fromTrash(trashId, id) {
      let b = null;
      try {
        b = JSON.parse(storage.getItem(TRASHED_PREFIX + trashId) || 'null');
        storage.removeItem(TRASHED_PREFIX + trashId);
      } catch {
        return false;
      }
      if (!b || typeof b.text !== 'string') return false;
      return this.write({ ...b, id });
    },
    // The trash was emptied: the changes kept with its copies go too.
    dropTrashed() {
      try {
        const found = [];
        for (let i = 0; i < storage.length; i++) {
          const key = storage.key(i);
          if (key && key.startsWith(TRASHED_PREFIX)) found.push(key);
        }
        for (const key of found) storage.removeItem(key);
      } catch {
        // nothing to do about it
      }
    },
    // The newest of every project's, newest first.
    all() {
      const newest = new Map();
      for (const { key, id } of keys()) {
        const b = parse(key, id);
        if (b && !(newest.get(id)?.at >= b.at)) newest.set(id, b);
      }
      return [...newest.values()].sort((a, b) => b.at - a.at);
    },
  };
}

// The project of the browser's storage from before the store (or from a
// start without it), when it has not been offered for the store yet:
// { project, baseline, savedAt } or null.
export function legacyProject(storage) {
  if (!storage) return null;
  const saved = loadFromStorage(storage);
  if (!saved) return null;
  try {
    if (storage.getItem(OFFERED_KEY) === String(saved.savedAt)) return null;
  } catch {
    return null;
  }
  return saved;
}

// Remembers that the project saved at savedAt was offered; one saved later is offered again.
export function markLegacyOffered(storage, savedAt) {
  try {
    storage.setItem(OFFERED_KEY, String(savedAt));
  } catch {
    // offered again next time
  }
}

// Saves into the project store through saver (see saver.js): the document
// text of every change of the project goes to the saver, which reports back
// into the state.
export function setupStoreAutosave({ store, saver }) {
  // Half characters (lone surrogates) are saved as U+FFFD; the user hears
  // of it once per project.
  const told = new Set();
  const text = () => {
    const { project, disk } = store.get();
    const doc = projectDocument(project);
    // (not over a build's output: told with the next save after it)
    if (doc.replaced && disk && !told.has(disk.id) && store.get().output.kind !== 'building') {
      told.add(disk.id);
      store.update((s) => showNote(s, message('save.replacedChars', { count: doc.replaced })));
    }
    return doc.text;
  };
  store.subscribe((next, prev) => {
    const due = saveDue(prev, next);
    if (due) saver.change(text(), { now: due === 'now' });
  });
  window.addEventListener('pagehide', () => {
    saver.change(text());
    saver.pageHidden();
  });
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') saver.change(text(), { now: true });
  });
  // Closing the tab or reloading while a change could be lost: the save
  // starts at once and the browser asks the user to stay (it shows its own
  // text; the page's is ignored).
  window.addEventListener('beforeunload', (event) => {
    saver.change(text(), { now: true });
    if (saver.unsafeToLeave()) event.preventDefault();
  });

  const saveNow = () => {
    saver.change(text());
    return saver.flush();
  };
  whenWindowCloses(saveNow);
  return {
    // Resolves once the store has the project as it is now, or saving failed: { ok }.
    saveNow,
    render: renderSaveLine,
  };
}

// The program's own window asks the page before it closes: it calls
// window.quillhavenBeforeClose() and closes once the promise settles (or
// after a few seconds, whatever the page does).
export const CLOSE_WAIT = 4000;
function whenWindowCloses(saveNow) {
  window.quillhavenBeforeClose = () =>
    Promise.race([saveNow().catch(() => null), new Promise((resolve) => setTimeout(resolve, CLOSE_WAIT))]);
}

// The saver's reports, for the state.
export const reportInto = (store) => (report) => store.update((s) => diskReport(s, report));

function renderSaveLine(state, parts) {
  if (!parts.has('save')) return;
  const { text, warning } = saveView(state);
  const el = $('save-state');
  el.classList.toggle('is-warning', warning);
  el.dataset.status = state.disk && state.disk.kind === 'store' ? state.disk.status : state.saved.failed ? 'failed' : 'saved';
  el.textContent = text;
  // the line may be cut short in a narrow window
  el.title = text;
}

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
  whenWindowCloses(() => {
    saveNow();
    return Promise.resolve();
  });

  return {
    saveNow() {
      saveNow();
      return Promise.resolve({ ok: !store.get().saved.failed });
    },
    render: renderSaveLine,
  };
}
