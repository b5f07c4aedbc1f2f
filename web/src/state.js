// What the studio holds, and every change of it.
//
// The state is one plain object that is never changed in place; each change
// is a function from the state to the next one. The store runs a change and
// hands the old and the new state to its listeners: the page's render (see
// main.js) and the autosave. The functions here know nothing of the page, so
// they run in node as they are.
//
// The state:
//   lang          the language of the page, 'zh' | 'en'
//   project       the project (see project.js)
//   baseline      fingerprint of the project when it was last created,
//                 imported or exported: it differs once there are changes to lose
//   sources       per file, the id of the source its text comes from (files.js)
//   doc           counts the projects opened; the editor starts afresh when it changes
//   tab           the file shown in the editor
//   view          'code' (the files) or 'blocks' (the block editor)
//   blocks        the block editor's loading: { status, error } with status
//                 'idle' | 'loading' | 'ready' | 'failed'
//   advancedOpen  the form's advanced section is open
//   output        what the output panel shows:
//                   { kind: 'idle', note: message | null }
//                   { kind: 'blocked', errors }         the form's errors
//                   { kind: 'blocksBlocked', problems } the blocks' errors
//                   { kind: 'building' }
//                   { kind: 'done', result, lines?, messages?, jdkHint? }
//                                                       postBuild's answer (without
//                                                       the jar), Maven's output read once;
//                                                       jdkHint when it shows the JDK
//                                                       is too old (targets.js)
//                   { kind: 'importFailed', reason: message }
//                 where a message is { key, params } (see translateMessage)
//   building      null, or { name, startedAt, seconds, target } while a build runs;
//                 target the row of the target server whose pom.xml the build
//                 uses, null when the project brings its own pom.xml
//   saved         { at, failed }: the last autosave into the browser's storage,
//                 and whether the latest failed
//   disk          where the project is kept besides:
//                   null                     nowhere else (the browser's storage only)
//                   { kind: 'browser', reason }
//                                            the project store cannot be used
//                                            (reason 'unavailable' | 'unreachable'):
//                                            the browser's storage stands in
//                   { kind: 'store', id, status, at, error, retryIn }
//                                            the project id of the store; the
//                                            rest tells how saving goes (saver.js)
//   library       the project list: { open, projects, trash, error, undo, skipped }
//                 projects and trash as the store lists them (null until
//                 loaded), error a message when loading failed, undo
//                 { trashId, id, name } after a deletion, skipped the
//                 projects that could not be opened: [{ id, reason: message }]
//   server, outputTab
//                 the test server and its console, and which of the output
//                 panel's tabs shows (see server-state.js)

import { compilerMessagesOf, repositoryHintFor, splitOutput } from './errors.js';
import { fingerprint } from './project.js';
import { initialServer } from './server-state.js';
import { jdkHintFor, resolveChoice } from './targets.js';
import { applyFormChange, switchTemplateLang } from './templates.js';
import { isBlank } from './text.js';

// A store of one state. update(change) runs change(state); when that returns
// another state, every listener gets (next, previous). A change made while
// the listeners run waits until they are done, so each listener sees every
// step in order.
export function createStore(initial) {
  let state = initial;
  const listeners = [];
  const queue = [];
  let running = false;
  return {
    get: () => state,
    subscribe(listener) {
      listeners.push(listener);
    },
    update(change) {
      queue.push(change);
      if (running) return;
      running = true;
      try {
        while (queue.length) {
          const next = queue.shift()(state);
          if (next === state) continue;
          const prev = state;
          state = next;
          for (const listener of listeners) listener(state, prev);
        }
      } finally {
        running = false;
      }
    },
  };
}

export const message = (key, params) => (params ? { key, params } : { key });

// The state of a page that has just opened a project.
export function startState({ lang, files, project, baseline, note = null, disk = null }) {
  const empty = {
    lang,
    project: null,
    baseline: '',
    sources: {},
    doc: 0,
    tab: 'javaCode',
    view: 'code',
    blocks: { status: 'idle', error: null },
    advancedOpen: false,
    output: { kind: 'idle', note: null },
    building: null,
    saved: { at: 0, failed: false },
    disk,
    library: { open: false, projects: null, trash: null, error: null, undo: null, skipped: [] },
    server: initialServer(),
    outputTab: 'output',
  };
  return showNote(openProject(empty, files, project, baseline), note);
}

// Opens a project, starting on its code, or on its blocks when they write a
// file. The baseline is the fingerprint of its last safe state; a new or
// imported project is safe as it is. A file the project brings its own text
// for opens as the user's; the advanced section opens when an advanced file does.
export function openProject(state, files, project, baseline = fingerprint(project)) {
  const sources = files.openingSources(project);
  const advanced = files.ids().some((id) => files.file(id).advanced && files.isTakenOver(sources, id));
  return {
    ...state,
    project,
    baseline,
    sources,
    doc: state.doc + 1,
    tab: 'javaCode',
    view: Object.values(sources).includes('blocks') ? 'blocks' : 'code',
    advancedOpen: state.advancedOpen || advanced,
  };
}

export const isDirty = (state) => fingerprint(state.project) !== state.baseline;

// A change of form values; template code that still follows the form follows it.
export function changeForm(state, changes) {
  if (Object.entries(changes).every(([k, v]) => state.project[k] === v)) return state;
  return { ...state, project: applyFormChange(state.project, changes) };
}

// The user typed into a file. Files that are not editable (a preview) keep
// their text.
export function editFile(state, files, fileId, text) {
  if (!files.editable(state.sources, fileId) || state.project[fileId] === text) return state;
  return { ...state, project: { ...state.project, [fileId]: text } };
}

// Hands a file to another source: 'user' takes a preview over, starting from
// it; 'generated' drops the user's text and shows the preview again.
export function setSource(state, files, fileId, sourceId) {
  const { project, sources } = files.switchSource(state.project, state.sources, fileId, sourceId);
  if (sources === state.sources) return state;
  return settle({ ...state, project, sources }, files);
}

// True when the file has a tab the user can see: an advanced file only once
// the advanced section is open or the file has been taken over.
export function tabVisible(state, files, fileId) {
  return !files.file(fileId).advanced || state.advancedOpen || files.isTakenOver(state.sources, fileId);
}

// Shows a file (in the code view); an advanced file opens the advanced section.
export function showTab(state, files, fileId) {
  const advancedOpen = state.advancedOpen || files.file(fileId).advanced;
  const view = 'code';
  if (state.tab === fileId && state.advancedOpen === advancedOpen && (state.view ?? view) === view) return state;
  return { ...state, tab: fileId, advancedOpen, view };
}

// Shows the block editor ('blocks') or the files ('code').
export function showView(state, view) {
  return state.view === view ? state : { ...state, view };
}

// How loading the block editor goes: 'loading', 'ready' or 'failed' (with
// the reason, a message).
export function blocksStatus(state, status, error = null) {
  if (state.blocks.status === status && state.blocks.error === error) return state;
  return { ...state, blocks: { status, error } };
}

// The build was refused for the blocks' errors.
export function showBlocksBlocked(state, problems) {
  return { ...state, output: { kind: 'blocksBlocked', problems } };
}

export function setAdvancedOpen(state, files, open) {
  if (state.advancedOpen === open) return state;
  return settle({ ...state, advancedOpen: open }, files);
}

// Leaves a tab that has just been hidden for the code.
function settle(state, files) {
  return tabVisible(state, files, state.tab) ? state : { ...state, tab: 'javaCode' };
}

// Switches the language. Template code nobody has edited speaks the new
// language too, and a project without changes stays one without changes.
export function withLang(state, lang) {
  if (state.lang === lang) return state;
  const project = switchTemplateLang(state.project, lang);
  let { baseline } = state;
  if (project !== state.project && baseline === fingerprint(state.project)) baseline = fingerprint(project);
  return { ...state, lang, project, baseline };
}

// The project was exported: it is safe as it is.
export function markExported(state) {
  return { ...state, baseline: fingerprint(state.project) };
}

export function showNote(state, note) {
  return { ...state, output: { kind: 'idle', note } };
}

export function showBlocked(state, errors) {
  return { ...state, output: { kind: 'blocked', errors } };
}

export function showImportFailed(state, reason) {
  return { ...state, output: { kind: 'importFailed', reason } };
}

export function startBuild(state, now) {
  const { project } = state;
  const target = isBlank(project.pomXml) ? resolveChoice(project.targetChoice).target : null;
  return {
    ...state,
    building: { name: project.pluginName, startedAt: now, seconds: 0, target },
    output: { kind: 'building' },
    // the build's progress shows, whichever tab showed before
    outputTab: 'output',
  };
}

// The clock of a running build; a new state only when the seconds shown change.
export function tickBuild(state, now) {
  if (!state.building) return state;
  const seconds = Math.max(0, Math.floor((now - state.building.startedAt) / 1000));
  if (seconds === state.building.seconds) return state;
  return { ...state, building: { ...state.building, seconds } };
}

// What Maven has fetched so far during the build, in bytes; a new state only
// when it changed.
export function buildDownloaded(state, bytes) {
  if (!state.building || state.building.downloaded === bytes) return state;
  return { ...state, building: { ...state.building, downloaded: bytes } };
}

// The build's answer from postBuild(). Maven's output is read here once and
// kept, so drawing the panel again (after a language switch) does not read it again.
export function finishBuild(state, outcome) {
  const { blob, ...result } = outcome;
  const output = { kind: 'done', result };
  if (result.kind === 'json') {
    output.lines = splitOutput(result.message);
    output.messages = compilerMessagesOf(output.lines);
    const hint = jdkHintFor(result.message, state.building?.target ?? undefined);
    if (hint) output.jdkHint = hint;
    const repository = repositoryHintFor(result.message);
    if (repository) output.repositoryHint = repository;
  }
  return { ...state, building: null, output };
}

// The outcome of an autosave at the time now.
export function savedAt(state, ok, now) {
  const saved = ok ? { at: now, failed: false } : { at: state.saved.at, failed: true };
  if (saved.at === state.saved.at && saved.failed === state.saved.failed) return state;
  return { ...state, saved };
}

// Opens a project kept in the store under id.
export function openStored(state, files, project, id, baseline) {
  const opened = openProject(state, files, project, baseline);
  return { ...opened, disk: { status: 'pending', at: 0, error: null, retryIn: null, ...state.disk, kind: 'store', id } };
}

// How saving into the store goes, as the saver reports it (see saver.js).
export function diskReport(state, { status, at = null, error = null, retryIn = null, retrying = false }) {
  const { disk } = state;
  if (!disk || disk.kind !== 'store') return state;
  const next = { ...disk, status, at: at ?? disk.at, error, retryIn, retrying };
  const same = Object.keys(next).every((k) => k === 'error'
    ? JSON.stringify(next.error) === JSON.stringify(disk.error)
    : next[k] === disk[k]);
  return same ? state : { ...state, disk: next };
}

export function showLibrary(state, open) {
  if (state.library.open === open) return state;
  return { ...state, library: { ...state.library, open, error: open ? null : state.library.error } };
}

// What the store lists: { projects, trash }, either may be left out.
export function libraryLoaded(state, lists) {
  return { ...state, library: { ...state.library, ...lists, error: null } };
}

export function libraryFailed(state, error) {
  return { ...state, library: { ...state.library, error } };
}

// A stored project could not be opened (reason: a message), or, with
// reason null, it can be again (it opened, or went into the trash).
export function projectSkipped(state, id, reason) {
  const others = (state.library.skipped || []).filter((x) => x.id !== id);
  if (!reason && others.length === (state.library.skipped || []).length) return state;
  const skipped = reason ? [...others, { id, reason }] : others;
  return { ...state, library: { ...state.library, skipped } };
}

// After a deletion, the offer to undo it: { trashId, id, name }, or null.
export function offerUndo(state, undo) {
  if (state.library.undo === undo) return state;
  return { ...state, library: { ...state.library, undo } };
}

// When a change asks for an autosave: 'now' for a project just opened, 'soon'
// for a change of the project (typing goes on), else null.
export function saveDue(prev, next) {
  if (next.doc !== prev.doc || next.disk?.id !== prev.disk?.id) return 'now';
  if (next.project !== prev.project || next.baseline !== prev.baseline) return 'soon';
  return null;
}
