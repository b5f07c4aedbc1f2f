// The projects kept on disk by the program's project store: their ids, their
// names, and the text of their documents.
//
// A stored document is what an export writes:
//   {"format":"quillhaven-project","version":1,"project":{...}}
// Members of "project" this studio does not know (the workspace of an editor
// added later, say) are carried along untouched: they stay in the project
// object of the state (every change copies the project with its members) and
// go back into the document when it is saved.

import {
  BLOCK_MEMBERS, FILE_FORMAT, FILE_FORMAT_VERSION, projectFile, projectFromObject, TEXT_FIELDS,
} from './project.js';
import { applyFormChange } from './templates.js';
import { wholeCharacters } from './text.js';

// The store takes ids of 1 to 64 of these characters.
export const PROJECT_ID = /^[A-Za-z0-9_-]{1,64}$/;
export const isProjectId = (id) => typeof id === 'string' && PROJECT_ID.test(id);

const ID_CHARS = '0123456789abcdefghijklmnopqrstuvwxyz';

function randomBytes(n) {
  const bytes = new Uint8Array(n);
  if (globalThis.crypto && globalThis.crypto.getRandomValues) return globalThis.crypto.getRandomValues(bytes);
  for (let i = 0; i < n; i++) bytes[i] = Math.floor(Math.random() * 256);
  return bytes;
}

// A new id: the time in base 36 and 10 random characters, so that two
// windows creating a project at the same moment still differ.
export function newProjectId(now = Date.now(), bytes = randomBytes(10)) {
  return `${Math.max(0, Math.floor(now)).toString(36)}-${Array.from(bytes, (b) => ID_CHARS[b % 36]).join('')}`;
}

const KNOWN = new Set([...TEXT_FIELDS, 'templateId', 'templateLang', 'targetChoice', ...BLOCK_MEMBERS]);

// The members of a project the studio does not know, as they came.
function extraMembers(obj) {
  return Object.entries(obj).filter(([k]) => !KNOWN.has(k) && k !== '__proto__');
}

// The document of a project: { text, replaced }, the text in the exported
// form plus the members of the project the studio does not know, and the
// number of half characters (lone surrogates) it holds as U+FFFD instead, as
// the store takes whole characters only (see wholeCharacters).
export function projectDocument(p) {
  const file = projectFile(p);
  const project = Object.fromEntries([...Object.entries(file.project), ...extraMembers(p)]);
  return wholeCharacters(`${JSON.stringify({ format: FILE_FORMAT, version: FILE_FORMAT_VERSION, project }, null, 2)}\n`);
}

// The text of a project's document.
export const documentText = (p) => projectDocument(p).text;

// Reads a stored document. Returns { project } (with the unknown members of
// the document's project) or { error: { key, params } } as an import does.
export function projectFromDocument(text) {
  let obj;
  try {
    obj = JSON.parse(String(text).replace(/^\uFEFF/, ''));
  } catch {
    return { error: { key: 'import.notJson' } };
  }
  const read = projectFromObject(obj);
  if (read.error) return read;
  const body = obj && obj.format === FILE_FORMAT ? obj.project : obj;
  return { project: Object.fromEntries([...extraMembers(body), ...Object.entries(read.project)]) };
}

// A plugin name not yet among names: "Name-2", "Name-3" ... A name that ends
// in such a number counts on from it. Only characters every server accepts
// in a plugin name are added.
export function unusedName(name, names) {
  const taken = new Set(names);
  if (!taken.has(name)) return name;
  const m = /^(.*?)-(\d+)$/.exec(name);
  const base = m ? m[1] : name;
  let n = m ? Number(m[2]) + 1 : 2;
  while (taken.has(`${base}-${n}`)) n++;
  return `${base}-${n}`;
}

// The project under another plugin name; template code that follows the form follows it.
export const renamed = (p, pluginName) => (p.pluginName === pluginName ? p : applyFormChange(p, { pluginName }));
