// What the page shows for a state: plain data with the texts in the state's
// language, which the page's modules put into the document. Nothing here
// touches the page.

import { translate, translateMessage } from './i18n.js';
import { FORM_FIELDS } from './project.js';
import { tabVisible } from './state.js';
import { formatBytes } from './text.js';
import { validateProject } from './validate.js';

// The parts of the page and the members of the state each one shows. A part
// is drawn again when one of its members changed (by identity); a member
// may be a path into one ('disk.id').
export const PARTS = {
  lang: ['lang'], // the page's fixed texts, the language buttons, the editor's panels
  fields: ['doc', 'project', 'lang'], // form values and their messages
  advanced: ['advancedOpen'],
  target: ['doc', 'project', 'lang'], // the target server choice
  editor: ['doc', 'project', 'sources', 'tab', 'output', 'blocks'], // the files' texts, read-only state, marks
  view: ['view', 'lang', 'blocks'], // the switch between the blocks and the code
  blocks: ['doc', 'project', 'sources', 'lang', 'view', 'blocks', 'output'], // the block editor, its problems
  tabs: ['project', 'sources', 'tab', 'advancedOpen'],
  badges: ['project', 'sources', 'lang'],
  banner: ['project', 'sources', 'tab', 'lang'],
  save: ['saved', 'disk', 'lang'],
  library: ['library', 'disk', 'lang'],
  buildButton: ['building', 'lang'],
  output: ['output', 'lang'],
  buildTime: ['building'],
  outputTab: ['outputTab'],
  // run, rebuild and restart, stop (a build's start time: whether one runs,
  // without the clock's ticks)
  runButtons: ['server.status', 'server.action', 'server.available', 'building.startedAt', 'project.targetChoice', 'disk.id', 'lang'],
  // the console tab's state and the lines above the console
  server: ['server.status', 'server.action', 'server.available', 'server.notice', 'server.download', 'server.started',
    'project.targetChoice', 'disk.id', 'library.projects', 'lang'],
  console: ['server.console', 'lang'], // the console's lines
};

const PATHS = new Map(Object.values(PARTS).flat().filter((m) => m.includes('.')).map((m) => [m, m.split('.')]));
const member = (state, m) => (PATHS.has(m) ? PATHS.get(m).reduce((o, k) => (o == null ? o : o[k]), state) : state[m]);

// The parts to draw after a change from prev to next; all of them at first (no prev).
export function partsToRender(prev, next) {
  const parts = new Set();
  for (const [part, members] of Object.entries(PARTS)) {
    if (!prev || members.some((m) => member(prev, m) !== member(next, m))) parts.add(part);
  }
  return parts;
}

// The checks of a project, run once however many parts show them.
const checks = new WeakMap();
export function validationOf(project) {
  let result = checks.get(project);
  if (!result) {
    result = validateProject(project);
    checks.set(project, result);
  }
  return result;
}

// The most severe issue of a list decides its message.
function topIssue(list) {
  for (const level of ['error', 'warning', 'info']) {
    const found = list.find((i) => i.level === level);
    if (found) return found;
  }
  return null;
}

// Per form field: its value, the level of its most severe issue and that
// issue's text.
export function fieldsView(state) {
  const { fields } = validationOf(state.project);
  const out = {};
  for (const f of FORM_FIELDS) {
    const top = topIssue(fields[f]);
    out[f] = {
      value: state.project[f],
      level: top ? top.level : null,
      message: top ? translate(state.lang, top.key, top.params) : '',
    };
  }
  return out;
}

// The badges of the file list: per file that has one, { text, kind }.
export function badgesView(state, files) {
  const out = {};
  for (const id of files.ids()) {
    const source = files.source(id, state.sources[id]);
    const key = source.badge ? source.badge(state.project, id) : null;
    if (key) out[id] = { text: translate(state.lang, key), kind: key.split('.').pop() };
  }
  return out;
}

// The tabs: which one is active, which are hidden, and their names.
export function tabsView(state, files) {
  const hidden = {};
  const names = {};
  for (const id of files.ids()) {
    hidden[id] = !tabVisible(state, files, id);
    names[id] = files.name(id, state.project);
  }
  return { active: state.tab, hidden, names };
}

// The banner above the file shown: { hidden, kind, text, extra, action }.
// While the user edits a file, its own most severe issue is added.
export function bannerView(state, files) {
  const fileId = state.tab;
  const { project, sources } = state;
  const source = files.source(fileId, sources[fileId]);
  const fallsBack = files.effectiveSource(project, sources, fileId) !== sources[fileId];
  const banner = source.banner ? source.banner({ project, fileId, fallsBack }) : null;
  if (!banner) return { hidden: true, kind: 'info', text: '', extra: [], action: null };
  let kind = banner.kind || 'info';
  const extra = [];
  if (source.editable) {
    const top = topIssue(validationOf(project).fields[fileId] || []);
    if (top) {
      extra.push(translate(state.lang, top.key, top.params));
      kind = 'warning';
    }
  }
  const action = banner.action ? { ...banner.action, fileId, text: translate(state.lang, banner.action.label) } : null;
  return { hidden: false, kind, text: translate(state.lang, banner.key), extra, action };
}

// A time of day as 14:05:09.
export function timeText(ms) {
  const d = new Date(ms);
  return [d.getHours(), d.getMinutes(), d.getSeconds()].map((n) => String(n).padStart(2, '0')).join(':');
}

// A date and time as 14:05 today, else as 2026-01-02 14:05.
export function whenText(ms, now = Date.now()) {
  const d = new Date(ms);
  const n = new Date(now);
  const hm = [d.getHours(), d.getMinutes()].map((x) => String(x).padStart(2, '0')).join(':');
  if (d.getFullYear() === n.getFullYear() && d.getMonth() === n.getMonth() && d.getDate() === n.getDate()) return hm;
  const ymd = [d.getFullYear(), d.getMonth() + 1, d.getDate()].map((x) => String(x).padStart(2, '0')).join('-');
  return `${ymd} ${hm}`;
}

// Why a save into the store failed, in words.
function failureText(lang, error) {
  if (!error || error.status === 0) return translate(lang, 'store.reason.network');
  if (error.status === 413) return translate(lang, 'store.reason.tooLarge');
  // the server's sentence, without its full stop: the line goes on after it
  const text = String(error.message || '').trim().replace(/[。．.!！]+$/, '');
  if (text) return text;
  return translate(lang, 'store.reason.status', { status: error.status });
}

// The line about saving into the store: { text, warning }.
function storeSaveView(state) {
  const { lang, disk } = state;
  switch (disk.status) {
    case 'saved':
      return { text: disk.at ? translate(lang, 'save.stored', { time: timeText(disk.at) }) : '', warning: false };
    case 'pending':
      return { text: translate(lang, 'save.pending'), warning: false };
    case 'saving':
      return { text: translate(lang, disk.retrying ? 'save.retrying' : 'save.saving'), warning: disk.retrying };
    case 'failed':
      return {
        text: translate(lang, disk.retryIn === null ? 'save.storeFailedHeld' : 'save.storeFailed',
          { reason: failureText(lang, disk.error) }),
        warning: true,
      };
    case 'conflict':
      return { text: translate(lang, 'save.conflict'), warning: true };
    default:
      return { text: '', warning: false };
  }
}

// The line about the autosave: { text, warning }.
export function saveView(state) {
  if (state.disk && state.disk.kind === 'store') return storeSaveView(state);
  if (state.disk && state.disk.kind === 'browser' && !state.saved.failed) {
    return { text: translate(state.lang, 'save.browserOnly', { time: timeText(state.saved.at) }), warning: true };
  }
  if (state.saved.failed) return { text: translate(state.lang, 'save.failed'), warning: true };
  const text = state.saved.at ? translate(state.lang, 'save.saved', { time: timeText(state.saved.at) }) : '';
  return { text, warning: false };
}

// The project list: { available, note, error, rows, trash, undo } with rows
// [{ id, name, when, current, problem }] and trash [{ id, name, when }],
// newest first; problem says why a project could not be opened ('' when it can).
export function libraryView(state, now = Date.now()) {
  const { lang, disk, library } = state;
  const tr = (key, params) => translate(lang, key, params);
  if (!disk || disk.kind !== 'store') {
    return { available: false, note: tr(disk ? `store.${disk.reason}` : 'store.unreachable'), error: '', rows: [], trash: [], undo: null };
  }
  const name = (p) => p.name || tr('list.unnamed');
  const problems = new Map((library.skipped || []).map((x) => [x.id, tr('list.unopenable', { reason: translateMessage(lang, x.reason) })]));
  return {
    available: true,
    note: '',
    error: library.error ? translateMessage(lang, library.error) : '',
    loading: library.projects === null,
    rows: (library.projects || []).map((p) => ({
      id: p.id, name: name(p), when: whenText(p.modified, now), current: p.id === disk.id, problem: problems.get(p.id) || '',
    })),
    trash: (library.trash || []).map((p) => ({ id: p.id, name: name(p), when: whenText(p.modified, now) })),
    undo: library.undo ? { text: tr('list.deleted', { name: library.undo.name || tr('list.unnamed') }), trashId: library.undo.trashId } : null,
  };
}

export function buildButtonView(state) {
  const busy = state.building !== null;
  return { busy, label: translate(state.lang, busy ? 'action.building' : 'action.build') };
}

// The state of the output panel, as its status chip names it.
function outputStatus(output) {
  switch (output.kind) {
    case 'done':
      return output.result.kind === 'jar' ? 'success' : 'error';
    case 'importFailed':
      return 'error';
    case 'blocksBlocked':
      return 'blocked';
    default:
      return output.kind;
  }
}

// The head of the output panel: { status, statusText, copyable }; copyable is
// the text the copy button copies, or null when there is none.
export function outputHeadView(state) {
  const status = outputStatus(state.output);
  const { output } = state;
  const copyable = output.kind === 'done' && output.result.kind !== 'jar' ? output.result.message : null;
  return { status, statusText: translate(state.lang, `out.status.${status}`), copyable };
}

// The line of a running build, with the seconds it has taken so far and
// what Maven has fetched meanwhile.
export function buildingText(state) {
  if (!state.building) return '';
  const { name, seconds, downloaded } = state.building;
  const line = translate(state.lang, 'out.building', { name, seconds });
  if (!downloaded) return line;
  return `${line} · ${translate(state.lang, 'out.buildingFetched', { size: formatBytes(downloaded) })}`;
}
