// The projects kept in the program's project store: which one the studio
// opens at start, and what the project list does (open, create, duplicate,
// rename, delete with undo, restore from the trash, empty it), what happens
// when another window saved newer work (412), and the offer to move a
// project of the browser's storage into the store.
//
// Saving itself is the saver's (saver.js); this module tells it which project
// to save into. Before it opens another project, the one open is saved.

import { showDialog } from './dialog.js';
import { documentText, isProjectId, newProjectId, projectFromDocument, renamed, unusedName } from './documents.js';
import { h } from './dom.js';
import { t, translateMessage } from './i18n.js';
import { legacyProject, markLegacyOffered, restore } from './persistence.js';
import { newProject } from './project.js';
import { loadStartView, startingProject } from './start-view.js';
import {
  changeForm, libraryFailed, libraryLoaded, message, offerUndo, openStored, projectSkipped, showLibrary, showNote,
  startState,
} from './state.js';
import { timeText } from './view.js';

// A failure of the store as a message for the page.
export function reasonOf(res) {
  if (res.status === 0) return message('store.reason.network');
  if (res.status === 413) return message('store.reason.tooLarge');
  if (res.message) return message('store.reason.text', { text: res.message });
  return message('store.reason.status', { status: res.status });
}

// Reads the stored project id, with the change to it that the store does not
// have yet (a backup of this browser), if any. Returns
//   { id, etag, stored, project, recovered, at }
// where etag and stored are what the saver starts from (see saver.open):
// a recovered change is made on the version etag, and is saved over it (or
// meets a 412 when the store has moved on). Or { error: message }: a
// document that throws while it is read (whatever it holds) is one that
// cannot be read, never a failure of the caller.
export async function readStored(api, backups, id) {
  try {
    return await readStoredDocument(api, backups, id);
  } catch (e) {
    return { error: message('import.unreadable', { detail: String((e && e.message) || e).slice(0, 200) }) };
  }
}

async function readStoredDocument(api, backups, id) {
  const r = await api.load(id);
  if (!r.ok && r.status !== 404) return { error: reasonOf(r) };
  const backup = backups.read(id);
  const mine = backup ? projectFromDocument(backup.text) : null;
  if (r.ok) {
    const doc = projectFromDocument(r.text);
    if (mine && mine.project && backup.text !== r.text && !(doc.project && documentText(doc.project) === backup.text)) {
      return {
        id, etag: backup.etag, stored: backup.etag === r.etag ? r.text : null, project: mine.project, recovered: true, at: backup.at,
      };
    }
    if (backup) backups.drop(id);
    if (doc.error) return { error: message(doc.error.key, doc.error.params) };
    return { id, etag: r.etag, stored: documentText(doc.project), project: doc.project, recovered: false };
  }
  if (mine && mine.project) return { id, etag: backup.etag, stored: null, project: mine.project, recovered: true, at: backup.at };
  return { error: message('store.reason.notFound') };
}

// Decides what the page opens at start:
//   { kind: 'browser', reason }        the store cannot be used
//   { kind: 'store', opened }          opened as readStored gives it
//   { kind: 'store', opened: null }    nothing to open: a new project
// The newest of the stored projects and of this browser's backups of
// projects the store lacks (a project whose creation failed) is opened; one
// that cannot be read, and one that was being opened when the page last
// went away (interrupted(id), see open-marks.js), is passed over for the
// next. skipped lists those passed over: [{ id, error: message }].
export async function chooseStart({ api, backups, interrupted = () => false }) {
  const listed = await api.list();
  if (!listed.ok) return { kind: 'browser', reason: listed.status === 503 ? 'unavailable' : 'unreachable' };
  const known = new Set(listed.projects.map((p) => p.id));
  const candidates = [
    ...listed.projects.map((p) => ({ id: p.id, at: p.modified })),
    ...backups.all().filter((b) => !known.has(b.id) && isProjectId(b.id)).map((b) => ({ id: b.id, at: b.at })),
  ].sort((a, b) => b.at - a.at);
  const skipped = [];
  for (const { id } of candidates) {
    if (interrupted(id)) {
      skipped.push({ id, error: message('list.interrupted') });
      continue;
    }
    const opened = await readStored(api, backups, id);
    if (!opened.error) return { kind: 'store', opened, skipped, projects: listed.projects };
    skipped.push({ id, error: opened.error });
  }
  return { kind: 'store', opened: null, skipped, projects: listed.projects };
}

// The note of a start that passed over projects: their names (ids where the
// list has none), each cut short.
export function skippedNote(skipped, projects) {
  const nameOf = (id) => {
    const name = (projects.find((p) => p.id === id) || {}).name || id;
    return name.length > 40 ? `${name.slice(0, 40)}…` : name;
  };
  return message('store.skipped', { count: skipped.length, names: skipped.map((x) => `“${nameOf(x.id)}”`).join(' ') });
}

// store: the page's store; saver: see saver.js; api: see store-client.js;
// backups: see persistence.js; marks: see open-marks.js.
export function setupProjects({ store, files, api, saver, backups, storage, marks = null }) {
  const note = (key, params) => store.update((s) => showNote(s, message(key, params)));
  const failed = (res) => note('out.actionFailed', { reason: reasonOf(res) });
  const currentId = () => store.get().disk.id;
  const skip = (id, reason) => store.update((s) => projectSkipped(s, id, reason));
  const isSkipped = (id) => (store.get().library.skipped || []).some((x) => x.id === id);
  // A deletion's answer: the store may have removed the oldest of the trash for good.
  const trashNote = (res) => (res.ok && res.dropped > 0 ? message('out.trashDropped', { count: res.dropped }) : null);

  // Opens what readStored gave.
  function openRead(opened, noteMessage) {
    saver.open({ id: opened.id, etag: opened.etag, text: opened.stored });
    store.update((s) => showNote(openStored(s, files, opened.project, opened.id),
      opened.recovered ? message('save.recovered', { time: timeText(opened.at) }) : noteMessage));
  }

  // Opens a project that is not stored yet; it is created by the first save.
  function openNew(project, noteMessage) {
    const id = newProjectId();
    saver.open({ id, etag: null, text: null });
    store.update((s) => showNote(openStored(s, files, project, id), noteMessage));
    return id;
  }

  async function refreshList() {
    const [projects, trash] = await Promise.all([api.list(), api.trash()]);
    if (!projects.ok) {
      store.update((s) => libraryFailed(s, message('list.loadFailed', { reason: reasonOf(projects) })));
      return null;
    }
    store.update((s) => libraryLoaded(s, { projects: projects.projects, trash: trash.ok ? trash.projects : [] }));
    return projects.projects;
  }

  // Saves the project open now before another is opened. When that fails,
  // the user decides: its change stays in this browser's storage either way.
  async function saveBeforeLeaving() {
    const result = await saver.flush();
    if (result.ok) return true;
    const reason = store.get().disk.status === 'conflict'
      ? t('save.conflict')
      : translateMessage(store.get().lang, reasonOf(store.get().disk.error || { status: 0 }));
    const answer = await showDialog({
      title: t('dialog.leave.title'),
      body: h('p', null, t('dialog.leave.body', { reason })),
      buttons: [
        { label: t('action.cancel'), value: null },
        { label: t('action.leaveAnyway'), value: 'leave', kind: 'danger' },
      ],
    });
    return answer === 'leave';
  }

  async function open(id) {
    if (id === currentId()) {
      store.update((s) => showLibrary(s, false));
      return;
    }
    if (!(await saveBeforeLeaving())) return;
    const opened = await readStored(api, backups, id);
    if (opened.error) {
      // the list marks it, with the offer to move it into the trash
      skip(id, opened.error);
      note('out.openFailed', { reason: opened.error });
      return;
    }
    skip(id, null);
    openRead(opened, message('out.opened', { name: opened.project.pluginName }));
    store.update((s) => showLibrary(s, false));
  }

  // A new project in the store, opened; the one open stays in the list.
  async function create(project, noteMessage) {
    if (!(await saveBeforeLeaving())) return false;
    openNew(project, noteMessage);
    store.update((s) => showLibrary(s, false));
    await saver.flush();
    return true;
  }

  // The project id as it is now: the page's for the one open, else the store's.
  async function projectOf(id) {
    if (id === currentId()) return { project: store.get().project };
    const r = await api.load(id);
    if (!r.ok) return { error: reasonOf(r) };
    const doc = projectFromDocument(r.text);
    return doc.error ? { error: message(doc.error.key, doc.error.params) } : { project: doc.project, etag: r.etag };
  }

  const names = () => (store.get().library.projects || []).map((p) => p.name);

  async function duplicate(id) {
    const source = await projectOf(id);
    if (source.error) return note('out.actionFailed', { reason: source.error });
    const name = unusedName(source.project.pluginName, names());
    const copy = renamed(source.project, name);
    const res = await api.save(newProjectId(), documentText(copy), null);
    if (!res.ok) return failed(res);
    await refreshList();
    return note('out.duplicated', { name });
  }

  async function rename(id) {
    const row = (store.get().library.projects || []).find((p) => p.id === id);
    const input = h('input', { type: 'text', class: 'dialog-input', id: 'rename-input', spellcheck: 'false' });
    input.value = id === currentId() ? store.get().project.pluginName : row ? row.name : '';
    const shown = showDialog({
      title: t('dialog.rename.title'),
      body: [h('p', null, t('dialog.rename.body')), input],
      buttons: [
        { label: t('action.cancel'), value: null },
        { label: t('action.rename'), value: 'rename', kind: 'primary' },
      ],
    });
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        document.querySelector('#modal-actions .btn-primary')?.click();
      }
    });
    input.focus();
    input.select();
    const answer = await shown;
    const name = input.value.trim();
    if (answer !== 'rename' || name === '') return;
    if (id === currentId()) {
      store.update((s) => changeForm(s, { pluginName: name }));
      await saver.flush();
    } else {
      const source = await projectOf(id);
      if (source.error) return note('out.actionFailed', { reason: source.error });
      const res = await api.save(id, documentText(renamed(source.project, name)), source.etag);
      if (!res.ok) return res.status === 412 ? note('out.changedMeanwhile') : failed(res);
    }
    await refreshList();
  }

  async function remove(id) {
    const isCurrent = id === currentId();
    if (isCurrent) await saver.flush();
    const row = (store.get().library.projects || []).find((p) => p.id === id);
    const name = isCurrent ? store.get().project.pluginName : row ? row.name : '';
    const res = await api.remove(id);
    if (!res.ok && !(isCurrent && res.status === 404)) return failed(res);
    store.update((s) => offerUndo(s, res.ok ? { trashId: res.trashId, id, name, wasOpen: isCurrent } : null));
    if (res.ok) {
      skip(id, null);
      if (marks) marks.clear(id);
    }
    if (isCurrent) {
      // A change the store never got (its save keeps failing) goes into the
      // trash with the copy, so that undo brings back the project as it was.
      if (saver.close() !== null) {
        if (res.ok) backups.toTrash(id, res.trashId);
        else backups.drop(id);
      }
      // the newest that can be opened; those the list marks are left alone
      const left = ((await refreshList()) || []).filter((p) => p.id !== id && !isSkipped(p.id) && !(marks && marks.has(p.id)));
      const next = left.length ? await readStored(api, backups, left[0].id) : null;
      if (next && !next.error) openRead(next, trashNote(res) || message('out.opened', { name: next.project.pluginName }));
      else openNew(startingProject(newProject('empty', store.get().lang), loadStartView(storage), store.get().lang), trashNote(res) || message('out.createdEmpty'));
    } else if (trashNote(res)) {
      store.update((s) => showNote(s, trashNote(res)));
    }
    await refreshList();
    return undefined;
  }

  async function restore(trashId) {
    const undo = store.get().library.undo;
    const res = await api.restore(trashId);
    if (!res.ok) return res.status === 409 ? note('out.restoreExists') : failed(res);
    backups.fromTrash(trashId, res.id);
    store.update((s) => offerUndo(s, null));
    await refreshList();
    if (undo && undo.trashId === trashId && undo.wasOpen) {
      await open(res.id);
      store.update((s) => showLibrary(s, true));
    }
    const row = (store.get().library.projects || []).find((p) => p.id === res.id);
    return note('out.restored', { name: row ? row.name : '' });
  }

  async function emptyTrash() {
    const count = (store.get().library.trash || []).length;
    const answer = await showDialog({
      title: t('dialog.emptyTrash.title'),
      body: h('p', { class: 'dialog-warning' }, t('dialog.emptyTrash.body', { count })),
      buttons: [
        { label: t('action.cancel'), value: null },
        { label: t('action.emptyTrash'), value: 'empty', kind: 'danger', guarded: true },
      ],
    });
    if (answer !== 'empty') return;
    const res = await api.emptyTrash();
    if (!res.ok) return failed(res);
    backups.dropTrashed();
    store.update((s) => offerUndo(s, null));
    await refreshList();
  }

  async function showList(openIt = true) {
    store.update((s) => showLibrary(s, openIt));
    if (!openIt) return;
    await saver.flush();
    await refreshList();
  }

  // Another window or tab saved this project since it was opened here.
  let asking = false;
  async function resolveConflict() {
    if (asking || saver.status() !== 'conflict') return;
    asking = true;
    try {
      const { project } = store.get();
      const id = currentId();
      const copyName = unusedName(project.pluginName, [project.pluginName, ...names()]);
      const answer = await showDialog({
        title: t('dialog.conflict.title'),
        body: [
          h('p', null, t('dialog.conflict.body', { name: project.pluginName })),
          h('p', null, t('dialog.conflict.both', { copy: copyName })),
        ],
        buttons: [
          { label: t('action.keepTheirs'), value: 'theirs' },
          { label: t('action.keepBoth'), value: 'both' },
          { label: t('action.keepMine'), value: 'mine', kind: 'primary' },
        ],
      });
      if (answer === null || saver.status() !== 'conflict' || currentId() !== id) return;
      if (answer === 'both') {
        backups.drop(id);
        openNew(renamed(store.get().project, copyName), message('out.keptBoth', { name: copyName }));
        await saver.flush();
        return;
      }
      const theirs = await api.load(id);
      if (!theirs.ok && theirs.status !== 404) {
        failed(theirs);
        return;
      }
      if (answer === 'mine' || !theirs.ok) {
        // theirs is gone (deleted meanwhile) when the store has none: mine is made again
        await saver.overwrite(theirs.ok ? theirs.etag : null);
        note('out.keptMine');
        return;
      }
      const doc = projectFromDocument(theirs.text);
      if (doc.error) {
        note('out.openFailed', { reason: message(doc.error.key, doc.error.params) });
        return;
      }
      backups.drop(id);
      openRead({ id, etag: theirs.etag, stored: documentText(doc.project), project: doc.project }, message('out.keptTheirs'));
    } finally {
      asking = false;
    }
  }

  // The project the browser's storage held before the store, offered once.
  async function offerLegacy() {
    const legacy = legacyProject(storage);
    if (!legacy) return;
    const answer = await showDialog({
      title: t('dialog.migrate.title'),
      body: h('p', null, t('dialog.migrate.body', { name: legacy.project.pluginName, time: timeText(legacy.savedAt) })),
      buttons: [
        { label: t('action.notNow'), value: null },
        { label: t('action.migrate'), value: 'save', kind: 'primary' },
      ],
    });
    if (answer !== 'save') {
      markLegacyOffered(storage, legacy.savedAt);
      return;
    }
    const id = newProjectId();
    const res = await api.save(id, documentText(legacy.project), null);
    if (!res.ok) {
      // offered again next time
      failed(res);
      return;
    }
    markLegacyOffered(storage, legacy.savedAt);
    if (!(await saveBeforeLeaving())) return;
    openRead({ id, etag: res.etag, stored: documentText(legacy.project), project: legacy.project },
      message('out.migrated', { name: legacy.project.pluginName }));
  }

  return {
    openRead,
    openNew,
    create,
    open,
    duplicate,
    rename,
    remove,
    restore,
    emptyTrash,
    showList,
    resolveConflict,
    offerLegacy,
  };
}

// The state the page starts with, as chooseStart decided.
export function initialState({ boot, lang, files, storage }) {
  if (boot.kind === 'browser') {
    const saved = restore(storage);
    return startState({
      lang,
      files,
      project: saved ? saved.project : startingProject(newProject('empty', lang), loadStartView(storage), lang),
      baseline: saved?.baseline,
      note: message(`store.${boot.reason}`),
      disk: { kind: 'browser', reason: boot.reason },
    });
  }
  const { opened } = boot;
  const skipped = boot.skipped || [];
  // projects passed over are named first: the list then shows why
  const skippedMessage = skipped.length ? skippedNote(skipped, boot.projects) : null;
  const marked = (state) => skipped.reduce((s, x) => projectSkipped(s, x.id, x.error), state);
  const disk = { kind: 'store', id: opened ? opened.id : null, status: 'pending', at: 0, error: null, retryIn: null };
  if (!opened) {
    return marked(startState({
      lang, files, project: startingProject(newProject('empty', lang), loadStartView(storage), lang), disk, note: skippedMessage,
    }));
  }
  const modified = boot.projects.find((p) => p.id === opened.id)?.modified || 0;
  const note = skippedMessage || (opened.recovered
    ? message('save.recovered', { time: timeText(opened.at) })
    : message('save.restored', { time: timeText(modified) }));
  return marked(startState({ lang, files, project: opened.project, note, disk: { ...disk, status: 'saved', at: modified } }));
}
