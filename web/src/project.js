// The project a user works on: the form values, the files, the template it
// started from, and the server it is built for (targetChoice: a target id
// and the ids of other plugins' APIs, see targets.js). Kept in the browser's
// storage and in exported .json files.

import { DEFAULT_CHOICE, normalizeChoice } from './targets.js';
import { renderJava, renderPluginYml, TEMPLATE_IDS } from './templates.js';
import { UNSAFE_FILE_CHARS, wholeCharacters } from './text.js';
import { MAX_DOCUMENT_DEPTH, nestingDepth } from './workspace-limits.js';

// The fields the form shows, in the order of the form.
export const FORM_FIELDS = [
  'pluginName', 'packageName', 'mainClass', 'version', 'author', 'website', 'groupId', 'artifactId',
];

// The text fields of a project, in the order the build request lists them:
// the form (what "keep the current details" carries over), then the files.
export const TEXT_FIELDS = [...FORM_FIELDS, 'javaCode', 'pluginYml', 'configYml', 'pomXml'];

// The block editor's members: the workspace as Blockly saves it, and the
// files the blocks write (see blocks-source.js). Projects without blocks
// leave them out.
export const BLOCK_MEMBERS = ['blockWorkspace', 'blockFiles'];
const BLOCK_FILES = ['javaCode', 'pluginYml', 'configYml'];

export const FILE_FORMAT = 'quillhaven-project';
export const FILE_FORMAT_VERSION = 1;
export const STORAGE_KEY = 'quillhaven.project';
export const MAX_IMPORT_BYTES = 5 * 1024 * 1024;

export const DEFAULT_DETAILS = Object.freeze({
  pluginName: 'MyPlugin',
  packageName: 'com.example.myplugin',
  mainClass: 'MyPlugin',
  version: '1.0.0',
  author: '',
  website: '',
  groupId: '',
  artifactId: '',
});

// A fresh project from a template, with the default details or the given
// ones, for the default target server or the given choice.
export function newProject(templateId = 'empty', lang = 'zh', details = DEFAULT_DETAILS, choice = DEFAULT_CHOICE) {
  const id = TEMPLATE_IDS.includes(templateId) ? templateId : 'empty';
  const p = { templateId: id, templateLang: lang };
  for (const f of FORM_FIELDS) p[f] = details[f] ?? DEFAULT_DETAILS[f];
  p.targetChoice = normalizeChoice(choice);
  p.javaCode = renderJava(id, p, lang);
  p.pluginYml = renderPluginYml(id, p, lang);
  p.configYml = '';
  p.pomXml = '';
  return p;
}

// Checks a decoded object and turns it into a project: every text field a
// string (missing ones empty), the target choice made valid (the default
// when there is none), unknown members dropped.
// Returns { project } or { error: { key, params } }.
export function projectFromObject(obj) {
  if (obj === null || typeof obj !== 'object' || Array.isArray(obj)) return { error: { key: 'import.notProject' } };
  let body = obj;
  if (obj.format !== undefined || obj.project !== undefined) {
    if (obj.format !== FILE_FORMAT || typeof obj.project !== 'object' || obj.project === null) {
      return { error: { key: 'import.notProject' } };
    }
    if (typeof obj.version === 'number' && obj.version > FILE_FORMAT_VERSION) {
      return { error: { key: 'import.newerFormat', params: { version: obj.version } } };
    }
    body = obj.project;
  }
  // saved again, the project sits one level down in its document
  if (nestingDepth(body, MAX_DOCUMENT_DEPTH) > MAX_DOCUMENT_DEPTH - 1) {
    return { error: { key: 'import.tooDeep', params: { max: MAX_DOCUMENT_DEPTH } } };
  }
  const p = {};
  for (const f of TEXT_FIELDS) {
    const v = body[f];
    if (v === undefined || v === null) p[f] = '';
    else if (typeof v === 'string') p[f] = v;
    else return { error: { key: 'import.badField', params: { field: f } } };
  }
  if (!TEXT_FIELDS.some((f) => typeof body[f] === 'string')) return { error: { key: 'import.notProject' } };
  p.templateId = TEMPLATE_IDS.includes(body.templateId) ? body.templateId : '';
  p.templateLang = body.templateLang === 'en' ? 'en' : 'zh';
  p.targetChoice = normalizeChoice(body.targetChoice);
  const ws = body.blockWorkspace;
  if (ws !== undefined && ws !== null) {
    if (typeof ws !== 'object' || Array.isArray(ws)) return { error: { key: 'import.badWorkspace' } };
    p.blockWorkspace = ws;
  }
  if (Array.isArray(body.blockFiles)) {
    const files = BLOCK_FILES.filter((f) => body.blockFiles.includes(f));
    if (files.length) p.blockFiles = files;
  }
  return { project: p };
}

// The object an exported file holds.
export function projectFile(p) {
  const project = {};
  for (const f of TEXT_FIELDS) project[f] = p[f];
  project.templateId = p.templateId;
  project.templateLang = p.templateLang;
  project.targetChoice = normalizeChoice(p.targetChoice);
  if (p.blockWorkspace && typeof p.blockWorkspace === 'object') project.blockWorkspace = p.blockWorkspace;
  if (Array.isArray(p.blockFiles) && p.blockFiles.length) project.blockFiles = [...p.blockFiles];
  return { format: FILE_FORMAT, version: FILE_FORMAT_VERSION, project };
}

// The project as the text of an exported file (half characters replaced,
// see wholeCharacters).
export function serializeProject(p) {
  return wholeCharacters(`${JSON.stringify(projectFile(p), null, 2)}\n`).text;
}

// Reads the text of an exported file. Returns { project } or { error }.
export function parseProjectFile(text) {
  if (text.length > MAX_IMPORT_BYTES) return { error: { key: 'import.tooLarge' } };
  let obj;
  try {
    obj = JSON.parse(text.replace(/^\uFEFF/, ''));
  } catch {
    return { error: { key: 'import.notJson' } };
  }
  return projectFromObject(obj);
}

export function exportFileName(p) {
  const base = p.pluginName.replace(UNSAFE_FILE_CHARS, '_').trim() || 'project';
  return `${base}.quillhaven.json`;
}

// A short fingerprint of a project's content, to tell whether it changed
// since it was last created, imported or exported.
export function fingerprint(p) {
  const text = serializeProject(p);
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return `${text.length}:${h.toString(16)}`;
}

// Saves the project with the fingerprint of its last safe state. Returns
// false when the storage refuses (no storage, quota exceeded, disabled).
export function saveToStorage(storage, p, baseline, now = Date.now()) {
  try {
    storage.setItem(STORAGE_KEY, JSON.stringify({ savedAt: now, baseline, file: projectFile(p) }));
    return true;
  } catch {
    return false;
  }
}

// The saved project, or null when there is none or it cannot be read.
export function loadFromStorage(storage) {
  let raw;
  try {
    raw = storage.getItem(STORAGE_KEY);
  } catch {
    return null;
  }
  if (!raw) return null;
  try {
    const saved = JSON.parse(raw);
    const { project } = projectFromObject(saved.file);
    if (!project) return null;
    return {
      project,
      baseline: typeof saved.baseline === 'string' ? saved.baseline : '',
      savedAt: typeof saved.savedAt === 'number' ? saved.savedAt : 0,
    };
  } catch {
    return null;
  }
}
