// The studio page: wires the form, the editor, the build and the output panel.

import { postBuild, saveBlob } from './api.js';
import { showDialog } from './dialog.js';
import { clear, copyText, h } from './dom.js';
import { createEditor } from './editor.js';
import { compilerMessagesOf, hintsFor, splitOutput } from './errors.js';
import { applyTranslations, formatSize, getLang, loadLang, saveLang, setLang, t } from './i18n.js';
import {
  exportFileName, fingerprint, FORM_FIELDS, loadFromStorage, MAX_IMPORT_BYTES, newProject, parseProjectFile,
  saveToStorage, serializeProject,
} from './project.js';
import {
  applyFormChange, codeFollowsTemplate, defaultPluginYml, defaultPomXml, switchTemplateLang, TEMPLATE_IDS,
} from './templates.js';
import { isBlank } from './text.js';
import { validateProject } from './validate.js';

const $ = (id) => document.getElementById(id);
const storage = (() => {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
})();
const isMac = /Mac|iPhone|iPad/.test(navigator.platform || '');

// The files the page generates from the form until the user takes one over,
// with their names and the texts of their banners.
const GENERATED = {
  pluginYml: {
    name: 'plugin.yml',
    generate: defaultPluginYml,
    banner: { generated: 'banner.ymlGenerated', custom: 'banner.ymlCustom', blank: 'banner.ymlCustomBlank' },
  },
  pomXml: {
    name: 'pom.xml',
    generate: defaultPomXml,
    banner: { generated: 'banner.pomGenerated', custom: 'banner.pomCustom', blank: 'banner.pomCustomBlank' },
  },
};

// What the page holds besides the project itself.
const ui = {
  project: null,
  baseline: '', // fingerprint of the project when it was last created, imported or exported
  // per generated file: it is the user's own (else the generated preview is shown)
  custom: { pluginYml: false, pomXml: false },
  tab: 'javaCode',
  building: false,
  renderOutput: null, // redraws the output panel (again after a language switch)
  lastSaved: 0,
  saveFailed: false,
};

let editor;
let saveTimer = 0;

// ---- persistence ---------------------------------------------------------

function saveNow() {
  clearTimeout(saveTimer);
  saveTimer = 0;
  if (!storage) {
    ui.saveFailed = true;
  } else {
    const now = Date.now();
    ui.saveFailed = !saveToStorage(storage, ui.project, ui.baseline, now);
    if (!ui.saveFailed) ui.lastSaved = now;
  }
  renderSaveState();
}

function scheduleSave() {
  clearTimeout(saveTimer);
  saveTimer = setTimeout(saveNow, 400);
}

function timeText(ms) {
  const d = new Date(ms);
  return [d.getHours(), d.getMinutes(), d.getSeconds()].map((n) => String(n).padStart(2, '0')).join(':');
}

function renderSaveState() {
  const el = $('save-state');
  el.classList.toggle('is-warning', ui.saveFailed);
  if (ui.saveFailed) el.textContent = t('save.failed');
  else el.textContent = ui.lastSaved ? t('save.saved', { time: timeText(ui.lastSaved) }) : '';
}

const isDirty = () => fingerprint(ui.project) !== ui.baseline;

// ---- loading a project into the page --------------------------------------

// The text the editor shows for a generated file: the user's own, or the preview.
function shownText(id) {
  return ui.custom[id] ? ui.project[id] : GENERATED[id].generate(ui.project);
}

// Shows a project, starting on its code. The baseline is the fingerprint of
// its last safe state; a new or imported project is safe as it is.
function loadProject(p, baseline = fingerprint(p)) {
  ui.project = p;
  ui.baseline = baseline;
  ui.tab = 'javaCode';
  editor.show('javaCode');
  for (const id of Object.keys(GENERATED)) ui.custom[id] = p[id] !== '';
  for (const f of FORM_FIELDS) $(`f-${f}`).value = p[f];
  editor.reset({
    javaCode: p.javaCode,
    pluginYml: shownText('pluginYml'),
    configYml: p.configYml,
    pomXml: shownText('pomXml'),
  });
  for (const id of Object.keys(GENERATED)) editor.setReadOnly(id, !ui.custom[id]);
  if (ui.custom.pomXml) $('advanced').open = true;
  refresh();
  saveNow();
}

// Brings previews, tabs, banners and messages in line with the project.
function refresh() {
  const p = ui.project;
  for (const id of Object.keys(GENERATED)) {
    if (!ui.custom[id]) editor.setText(id, shownText(id));
  }
  $('tab-java-name').textContent = `${p.mainClass || '?'}.java`;
  renderFileStates();
  renderTabs();
  renderValidation(false);
}

// ---- form ----------------------------------------------------------------

// Puts what a template changed outside the editor (the code, and plugin.yml
// when it is the user's own) into the editor.
function syncTemplateFiles(before) {
  if (ui.project.javaCode !== before.javaCode) editor.setText('javaCode', ui.project.javaCode);
  if (ui.project.pluginYml !== before.pluginYml && ui.custom.pluginYml) editor.setText('pluginYml', ui.project.pluginYml);
}

function onFieldInput(name, value) {
  const before = ui.project;
  ui.project = applyFormChange(before, { [name]: value });
  syncTemplateFiles(before);
  refresh();
  scheduleSave();
}

function setupForm() {
  const form = $('project-form');
  form.addEventListener('submit', (e) => e.preventDefault());
  for (const f of FORM_FIELDS) {
    const input = $(`f-${f}`);
    input.addEventListener('input', () => onFieldInput(f, input.value));
    // Blanks at either end are almost always a slip; drop them when the field is left.
    input.addEventListener('change', () => {
      const trimmed = input.value.trim();
      if (trimmed !== input.value) {
        input.value = trimmed;
        onFieldInput(f, trimmed);
      }
    });
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') e.preventDefault();
    });
  }
  $('advanced').addEventListener('toggle', renderTabs);
  for (const b of document.querySelectorAll('[data-open]')) {
    b.addEventListener('click', () => showTab(b.dataset.open));
  }
}

// The most severe issue of a field decides its message.
function topIssue(list) {
  for (const level of ['error', 'warning', 'info']) {
    const found = list.find((i) => i.level === level);
    if (found) return found;
  }
  return null;
}

function renderValidation(focusFirst) {
  const result = validateProject(ui.project);
  for (const f of FORM_FIELDS) {
    const field = document.querySelector(`.field[data-field="${f}"]`);
    const msg = $(`m-${f}`);
    const top = topIssue(result.fields[f]);
    field.classList.remove('has-error', 'has-warning', 'has-info');
    $(`f-${f}`).setAttribute('aria-invalid', top && top.level === 'error' ? 'true' : 'false');
    if (top) {
      field.classList.add(`has-${top.level}`);
      msg.textContent = t(top.key, top.params);
    } else {
      msg.textContent = '';
    }
  }
  renderBanner(result);
  if (focusFirst && result.errors.length) focusField(result.errors[0].field);
  return result;
}

function focusField(field) {
  if (field === 'groupId' || field === 'artifactId') $('advanced').open = true;
  const input = $(`f-${field}`);
  if (input) {
    input.focus();
    input.select();
  }
}

// ---- files, tabs and banners ---------------------------------------------

function renderFileStates() {
  const p = ui.project;
  const set = (id, key) => {
    const el = $(id);
    el.textContent = t(key);
    el.dataset.kind = key.split('.').pop();
  };
  for (const id of Object.keys(GENERATED)) {
    set(`state-${id}`, ui.custom[id] ? 'form.file.custom' : 'form.file.generated');
  }
  set('state-configYml', isBlank(p.configYml) ? 'form.file.none' : 'form.file.present');
}

function renderTabs() {
  const pomTab = document.querySelector('.tab[data-tab="pomXml"]');
  pomTab.hidden = !($('advanced').open || ui.custom.pomXml);
  if (pomTab.hidden && ui.tab === 'pomXml') showTab('javaCode');
  for (const tab of document.querySelectorAll('.tab')) {
    const on = tab.dataset.tab === ui.tab;
    tab.classList.toggle('is-active', on);
    tab.setAttribute('aria-selected', on ? 'true' : 'false');
  }
}

function showTab(id) {
  if (id === 'pomXml') $('advanced').open = true;
  ui.tab = id;
  editor.show(id);
  renderTabs();
  renderBanner(validateProject(ui.project));
}

function renderBanner(result) {
  const p = ui.project;
  const banner = $('file-banner');
  const text = $('file-banner-text');
  const action = $('file-banner-action');
  let message = '';
  let kind = 'info';
  let button = null;
  const extra = [];
  switch (ui.tab) {
    case 'javaCode':
      if (codeFollowsTemplate(p)) message = t('banner.javaFollows');
      break;
    case 'pluginYml':
    case 'pomXml': {
      const id = ui.tab;
      const texts = GENERATED[id].banner;
      if (!ui.custom[id]) {
        message = t(texts.generated);
        kind = 'preview';
        button = { label: t('action.takeOver'), run: () => takeOver(id) };
      } else {
        message = t(isBlank(p[id]) ? texts.blank : texts.custom);
        button = { label: t('action.resetGenerated'), run: () => resetGenerated(id) };
        // only plugin.yml has checks of its own
        const top = topIssue(result.fields[id] || []);
        if (top) {
          extra.push(t(top.key, top.params));
          kind = 'warning';
        }
      }
      break;
    }
    case 'configYml':
      message = t('banner.config');
      break;
    default:
      break;
  }
  banner.hidden = message === '';
  banner.dataset.kind = kind;
  clear(text);
  text.append(message);
  for (const line of extra) text.append(h('span', { class: 'file-banner-extra' }, line));
  action.hidden = !button;
  if (button) {
    action.textContent = button.label;
    action.onclick = button.run;
  }
}

// Makes a generated file the user's own, starting from the preview.
function takeOver(id) {
  ui.custom[id] = true;
  ui.project = { ...ui.project, [id]: GENERATED[id].generate(ui.project) };
  editor.setText(id, ui.project[id]);
  editor.setReadOnly(id, false);
  refresh();
  editor.focus();
  scheduleSave();
}

async function resetGenerated(file) {
  const { name } = GENERATED[file];
  const answer = await showDialog({
    title: t('dialog.reset.title'),
    body: h('p', null, t('dialog.reset.body', { file: name })),
    buttons: [
      { label: t('action.cancel'), value: null },
      { label: t('action.resetGenerated'), value: 'reset', kind: 'danger' },
    ],
  });
  if (answer !== 'reset') return;
  ui.project = { ...ui.project, [file]: '' };
  ui.custom[file] = false;
  editor.setReadOnly(file, true);
  refresh();
  scheduleSave();
}

function onEditorChange(id, text) {
  if (id in GENERATED && !ui.custom[id]) return;
  ui.project = { ...ui.project, [id]: text };
  renderFileStates();
  renderValidation(false);
  scheduleSave();
}

// ---- output panel ----------------------------------------------------------

function setStatus(state) {
  const chip = $('status-chip');
  chip.dataset.state = state;
  chip.textContent = t(`out.status.${state}`);
}

// Draws the output panel with render(), and again after a language switch.
function showOutput(state, render, copyable = null) {
  ui.renderOutput = () => {
    setStatus(state);
    const body = $('output-body');
    clear(body);
    const nodes = [render()].flat();
    body.classList.toggle('is-split', nodes.length === 1 && nodes[0].classList.contains('result-grid'));
    body.append(...nodes);
    body.scrollTop = 0;
    const copy = $('btn-copy');
    copy.hidden = copyable === null;
    copy.onclick = async () => {
      if (await copyText(copyable)) {
        copy.firstElementChild.textContent = t('action.copied');
        setTimeout(() => {
          copy.firstElementChild.textContent = t('action.copy');
        }, 1500);
      }
    };
  };
  ui.renderOutput();
}

function notice(kind, title, ...lines) {
  return h('div', { class: `notice notice-${kind}` },
    h('div', { class: 'notice-title' }, title),
    lines.filter(Boolean).map((l) => h('p', null, l)));
}

function showIdle(extra) {
  showOutput('idle', () => [extra ? notice('info', extra) : null, h('p', { class: 'muted' }, t('out.idle'))].filter(Boolean));
}

function hintList(text, extraKeys = []) {
  const keys = [...extraKeys, ...hintsFor(text)];
  if (keys.length === 0) return null;
  return h('div', { class: 'hints' },
    h('div', { class: 'hints-title' }, t('out.hints')),
    h('ul', null, keys.map((k) => h('li', null, t(k)))));
}

function jumpTo(msg) {
  showTab('javaCode');
  editor.goTo('javaCode', msg.line, msg.column);
}

function positionText(m) {
  return m.column == null ? t('out.line', { line: m.line }) : t('out.lineCol', { line: m.line, col: m.column });
}

// Maven's output: beside it the compiler's messages and hints; in it each
// compiler line is a link to the code. lines and messages are the output as
// splitOutput() and compilerMessagesOf() read it.
function mavenFailure(result, lines, messages) {
  const side = [notice('error', t('out.failed', { status: result.status }))];
  if (messages.length) {
    side.push(h('div', { class: 'error-list-title' }, t('out.errors')));
    side.push(h('ul', { class: 'error-list' }, messages.map((m) => h('li', null,
      h('button', {
        type: 'button',
        class: `error-link level-${m.level}`,
        onclick: () => jumpTo(m),
      }, h('span', { class: 'error-pos' }, `${m.file}:${m.line}${m.column == null ? '' : `:${m.column}`}`),
      h('span', { class: 'error-msg' }, m.message || positionText(m)),
      m.detail.length ? h('span', { class: 'error-detail' }, m.detail.join('\n')) : null)))));
  }
  side.push(hintList(result.message));
  const log = h('pre', { class: 'log', tabindex: '0' });
  for (const { text, message: m } of lines) {
    if (m) {
      log.append(h('a', {
        href: '#',
        class: `log-link level-${m.level}`,
        title: positionText(m),
        onclick: (e) => {
          e.preventDefault();
          jumpTo(m);
        },
      }, text), '\n');
    } else {
      log.append(`${text}\n`);
    }
  }
  return h('div', { class: 'result-grid' },
    h('div', { class: 'result-side' }, side.filter(Boolean)),
    h('div', { class: 'result-log' }, h('div', { class: 'log-title' }, t('out.mavenOutput')), log));
}

function showResult(result) {
  switch (result.kind) {
    case 'jar':
      showOutput('success', () => notice('success',
        t('out.success', { file: result.filename, size: formatSize(result.size) }),
        result.size === 0 ? t('out.emptyJar') : null,
        t('out.successWhere'),
        t('out.successNext', { file: result.filename })));
      break;
    case 'json': {
      // read once; the panel is drawn again after a language switch
      const lines = splitOutput(result.message);
      const messages = compilerMessagesOf(lines);
      editor.markErrors('javaCode', messages);
      growOutput();
      showOutput('error', () => mavenFailure(result, lines, messages), result.message);
      break;
    }
    case 'text': {
      const title = result.status === 500 ? 'out.refused500' : 'out.refused';
      const extra = result.status === 500 ? ['hint.workspace'] : result.status === 400 ? ['hint.nameRefused'] : [];
      showOutput('error', () => [
        notice('error', t(title, { status: result.status })),
        h('pre', { class: 'log log-short' }, result.message),
        result.status === 400 && result.message === 'Invalid JSON' ? null : hintList(result.message, extra),
      ].filter(Boolean), result.message);
      break;
    }
    case 'network':
      showOutput('error', () => [
        notice('error', t('out.network'), t('out.networkBody')),
        h('details', { class: 'details' }, h('summary', null, t('out.details')), h('pre', { class: 'log log-short' }, result.message)),
      ], result.message);
      break;
    default:
      showOutput('error', () => [
        notice('error', t('out.unexpected', { status: result.status })),
        h('pre', { class: 'log log-short' }, result.message),
      ], result.message);
  }
}

// The output panel's height: dragged by its top edge, kept in storage.
const OUTPUT_HEIGHT_KEY = 'quillhaven.outputHeight';

function setOutputHeight(px) {
  const max = Math.max(140, window.innerHeight - 52 - 160);
  const height = Math.round(Math.min(Math.max(px, 120), max));
  document.documentElement.style.setProperty('--output-h', `${height}px`);
  return height;
}

// Makes room for Maven's output, unless the user has made the panel larger.
function growOutput() {
  const current = $('output').getBoundingClientRect().height;
  const wanted = window.innerHeight * 0.46;
  if (current < wanted) setOutputHeight(wanted);
}

function setupSplitter() {
  const splitter = $('splitter');
  try {
    const saved = Number(storage && storage.getItem(OUTPUT_HEIGHT_KEY));
    if (saved > 0) setOutputHeight(saved);
  } catch {
    // default height
  }
  splitter.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    splitter.setPointerCapture(e.pointerId);
    document.body.classList.add('is-resizing');
    const move = (ev) => setOutputHeight(window.innerHeight - ev.clientY);
    const up = (ev) => {
      splitter.removeEventListener('pointermove', move);
      splitter.removeEventListener('pointerup', up);
      splitter.removeEventListener('pointercancel', up);
      document.body.classList.remove('is-resizing');
      const height = setOutputHeight(window.innerHeight - ev.clientY);
      try {
        storage.setItem(OUTPUT_HEIGHT_KEY, String(height));
      } catch {
        // the height then lasts for this page only
      }
    };
    splitter.addEventListener('pointermove', move);
    splitter.addEventListener('pointerup', up);
    splitter.addEventListener('pointercancel', up);
  });
}

// ---- building ---------------------------------------------------------------

let buildTimer = 0;

function setBuilding(on, name) {
  ui.building = on;
  const btn = $('btn-build');
  btn.disabled = on;
  btn.classList.toggle('is-busy', on);
  $('btn-build-label').textContent = t(on ? 'action.building' : 'action.build');
  clearInterval(buildTimer);
  if (!on) return;
  const started = Date.now();
  const draw = () => {
    const seconds = Math.floor((Date.now() - started) / 1000);
    const el = document.querySelector('#output-body .building-text');
    if (el) el.textContent = t('out.building', { name, seconds });
  };
  showOutput('building', () => h('div', { class: 'notice notice-building' },
    h('div', { class: 'notice-title' }, h('span', { class: 'spinner', 'aria-hidden': 'true' }), h('span', { class: 'building-text' })),
    h('p', null, t('out.buildingNote'))));
  // redraw the elapsed time at once after a language switch as well
  const render = ui.renderOutput;
  ui.renderOutput = () => {
    render();
    draw();
  };
  draw();
  buildTimer = setInterval(draw, 250);
}

async function build() {
  if (ui.building) return;
  saveNow();
  const result = renderValidation(true);
  if (result.errors.length) {
    showOutput('blocked', () => h('div', { class: 'notice notice-error' },
      h('div', { class: 'notice-title' }, t('v.blocked', { count: result.errors.length })),
      h('ul', { class: 'blocked-list' }, result.errors.map((e) => h('li', null,
        h('button', { type: 'button', class: 'link-plain', onclick: () => focusField(e.field) },
          `${t(`form.${e.field}`)}：${t(e.key, e.params)}`))))));
    return;
  }
  const project = ui.project;
  editor.markErrors('javaCode', []);
  setBuilding(true, project.pluginName);
  const outcome = await postBuild(project);
  setBuilding(false);
  if (outcome.kind === 'jar') saveBlob(outcome.blob, outcome.filename);
  showResult(outcome);
}

// ---- new project, import, export -----------------------------------------

async function newProjectDialog() {
  const dirty = isDirty();
  const current = ui.project.templateId || 'empty';
  const choices = TEMPLATE_IDS.map((id) => h('label', { class: 'template-choice' },
    h('input', { type: 'radio', name: 'template', value: id, checked: id === current }),
    h('span', { class: 'template-text' },
      h('span', { class: 'template-name' }, t(`template.${id}`)),
      h('span', { class: 'template-desc' }, t(`template.${id}.desc`)))));
  const keep = h('input', { type: 'checkbox', id: 'keep-details' });
  const body = [
    h('p', null, t('dialog.new.choose')),
    h('div', { class: 'template-choices' }, choices),
    h('label', { class: 'checkbox' }, keep, t('template.keepInfo')),
    dirty ? h('p', { class: 'dialog-warning' }, t('dialog.discardWarning')) : null,
  ].filter(Boolean);
  const answer = await showDialog({
    title: t('dialog.new.title'),
    body,
    buttons: [
      { label: t('action.cancel'), value: null },
      { label: t(dirty ? 'action.discardAndCreate' : 'action.create'), value: 'create', kind: dirty ? 'danger' : 'primary' },
    ],
  });
  if (answer !== 'create') return;
  const templateId = document.querySelector('input[name="template"]:checked')?.value || 'empty';
  const details = keep.checked ? Object.fromEntries(FORM_FIELDS.map((f) => [f, ui.project[f]])) : undefined;
  loadProject(newProject(templateId, getLang(), details));
  showIdle(t('out.created', { template: t(`template.${templateId}`) }));
}

function importFailed(reason) {
  showOutput('error', () => notice('error', t('out.importFailed', { reason })));
}

async function importFile(file) {
  if (file.size > MAX_IMPORT_BYTES) {
    importFailed(t('import.tooLarge'));
    return;
  }
  let text;
  try {
    text = await file.text();
  } catch {
    importFailed(t('import.readFailed'));
    return;
  }
  const { project, error } = parseProjectFile(text);
  if (error) {
    importFailed(t(error.key, error.params));
    return;
  }
  if (isDirty()) {
    const answer = await showDialog({
      title: t('dialog.import.title'),
      body: [h('p', null, t('dialog.import.body', { name: file.name })), h('p', { class: 'dialog-warning' }, t('dialog.discardWarning'))],
      buttons: [
        { label: t('action.cancel'), value: null },
        { label: t('action.discardAndImport'), value: 'import', kind: 'danger' },
      ],
    });
    if (answer !== 'import') return;
  }
  loadProject(project);
  showIdle(t('out.imported', { name: project.pluginName }));
}

function exportProject() {
  const name = exportFileName(ui.project);
  saveBlob(new Blob([serializeProject(ui.project)], { type: 'application/json' }), name);
  ui.baseline = fingerprint(ui.project);
  saveNow();
  showIdle(t('out.exported', { file: name }));
}

// ---- language ---------------------------------------------------------------

function applyLang(lang) {
  setLang(lang);
  document.documentElement.lang = lang === 'zh' ? 'zh-CN' : 'en';
  applyTranslations(document);
  for (const b of document.querySelectorAll('[data-lang]')) {
    b.classList.toggle('is-active', b.dataset.lang === lang);
    b.setAttribute('aria-pressed', b.dataset.lang === lang ? 'true' : 'false');
  }
  $('btn-build-label').textContent = t(ui.building ? 'action.building' : 'action.build');
  if (editor) {
    // untouched template code speaks the new language too
    const before = ui.project;
    ui.project = switchTemplateLang(before, lang);
    if (ui.project !== before) {
      syncTemplateFiles(before);
      // a project without changes stays one without changes
      if (ui.baseline === fingerprint(before)) ui.baseline = fingerprint(ui.project);
      scheduleSave();
    }
    editor.setLang(lang);
    refresh();
    renderSaveState();
    if (ui.renderOutput) ui.renderOutput();
  }
}

// ---- start ----------------------------------------------------------------

function start() {
  applyLang(loadLang(storage));
  $('build-shortcut').textContent = isMac ? '⌘B' : 'Ctrl+B';

  const saved = storage ? loadFromStorage(storage) : null;
  const first = saved ? saved.project : newProject('empty', getLang());
  editor = createEditor($('editor'), {
    languages: { javaCode: 'java', pluginYml: 'yaml', configYml: 'yaml', pomXml: 'xml' },
    lang: getLang(),
    onChange: onEditorChange,
  });

  setupForm();
  setupSplitter();
  for (const tab of document.querySelectorAll('.tab')) tab.addEventListener('click', () => showTab(tab.dataset.tab));
  for (const b of document.querySelectorAll('[data-lang]')) {
    b.addEventListener('click', () => {
      saveLang(storage, b.dataset.lang);
      applyLang(b.dataset.lang);
    });
  }
  $('btn-build').addEventListener('click', build);
  $('btn-new').addEventListener('click', newProjectDialog);
  $('btn-export').addEventListener('click', exportProject);
  const fileInput = $('import-file');
  $('btn-import').addEventListener('click', () => fileInput.click());
  fileInput.addEventListener('change', () => {
    const file = fileInput.files && fileInput.files[0];
    fileInput.value = '';
    if (file) importFile(file);
  });

  // Ctrl+B / Cmd+B builds from anywhere, the editor included.
  window.addEventListener('keydown', (e) => {
    if ((e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && (e.key === 'b' || e.key === 'B')) {
      e.preventDefault();
      e.stopPropagation();
      if (!$('modal').hidden) return;
      build();
    }
  }, true);
  window.addEventListener('pagehide', saveNow);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') saveNow();
  });

  loadProject(first, saved?.baseline);
  showIdle(saved ? t('save.restored', { time: timeText(saved.savedAt) }) : null);
  document.body.classList.add('is-ready');

  // Read-only hooks for the browser tests and for support questions.
  window.__quillhaven = {
    cursor: () => editor.cursor(),
    project: () => ({ ...ui.project }),
    editorText: (id) => editor.getText(id),
  };
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
else start();
