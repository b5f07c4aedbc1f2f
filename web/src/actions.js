// What the buttons of the top bar and the file banner do: build, new
// project, import, export, and handing a file to another source.

import { postBuild, saveBlob, watchBuildProgress } from './api.js';
import { blockProblems, BLOCK_FILE_IDS, requestProject } from './blocks-source.js';
import { showDialog } from './dialog.js';
import { $, h } from './dom.js';
import { t } from './i18n.js';
import {
  exportFileName, FORM_FIELDS, MAX_IMPORT_BYTES, newProject, parseProjectFile, serializeProject,
} from './project.js';
import {
  buildDownloaded, finishBuild, isDirty, markExported, message, openProject, setSource, showBlocked, showBlocksBlocked, showImportFailed,
  showNote, showView, startBuild, tickBuild,
} from './state.js';
import { browserStorage } from './persistence.js';
import { loadStartView, saveStartView, START_VIEWS, startingProject } from './start-view.js';
import { ensureJdk } from './jdk-dialog.js';
import { TEMPLATE_IDS } from './templates.js';
import { jdkNeeded } from './toolchains.js';
import { buildButtonView, validationOf } from './view.js';

const isMac = /Mac|iPhone|iPad/.test(navigator.platform || '');

// autosave: { saveNow }; projects: the project store's (projects.js), or
// null where the browser's storage keeps the one project; focusField(field)
// puts the cursor into the form; blocks: the block editor (blocks-panel.js)
// with its engine, or null without one.
export function setupActions({ store, files, editor, autosave, projects = null, focusField, blocks = null }) {
  // A new or imported project: with the store it is one more project and the
  // one open stays in the list; without, it replaces the one open.
  const discards = projects === null;
  function openAsNew(project, note) {
    if (projects) return projects.create(project, note);
    store.update((s) => showNote(openProject(s, files, project), note));
    return Promise.resolve(true);
  }

  let starting = false;
  // The form's errors stop a build at once; else the project is saved (a
  // failed save is shown on its own and does not stop the build) and built.
  function blocked() {
    const { errors } = validationOf(store.get().project);
    if (errors.length === 0) return false;
    focusField(errors[0].field);
    store.update((s) => showBlocked(s, errors));
    return true;
  }

  const writesBlocks = (s) => BLOCK_FILE_IDS.some((id) => s.sources[id] === 'blocks');

  // The blocks' errors stop a build as the form's do; the blocks view shows them.
  function blocksBlocked() {
    if (!blocks || !writesBlocks(store.get())) return false;
    const errors = blockProblems(blocks.engine, store.get()).filter((p) => p.level === 'error');
    if (errors.length === 0) return false;
    store.update((s) => showView(showBlocksBlocked(s, errors), 'blocks'));
    return true;
  }

  // Builds the project as the build button does and shows the answer in the
  // output panel. Resolves with { outcome, state }: postBuild's answer and
  // the state the request was made from; or with null when no build was
  // started (the form's or the blocks' errors, a build under way, a JDK the
  // user did not get). forRun: the jar goes to the test server, not to the
  // user's downloads, and the panel says so.
  async function buildJar({ forRun = false } = {}) {
    if (store.get().building || starting || blocked()) return null;
    starting = true;
    try {
      // the files the blocks write need the generator
      if (blocks && writesBlocks(store.get())) await blocks.panel.ready();
      await autosave.saveNow();
      // typing may have gone on while saving
      if (store.get().building || blocked() || blocksBlocked()) return null;
      // a JDK the build can run on, downloaded first if the user wants
      if (!(await ensureJdk(jdkNeeded(store.get().project)))) return null;
    } finally {
      starting = false;
    }
    if (store.get().building || blocked() || blocksBlocked()) return null;
    const state = store.get();
    const project = requestProject(files, state);
    store.update((s) => startBuild(s, Date.now()));
    const clock = setInterval(() => store.update((s) => tickBuild(s, Date.now())), 250);
    const stopWatching = watchBuildProgress((bytes) => store.update((s) => buildDownloaded(s, bytes)));
    const outcome = await postBuild(project);
    stopWatching();
    clearInterval(clock);
    store.update((s) => finishBuild(s, forRun && outcome.kind === 'jar' ? { ...outcome, forRun } : outcome));
    return { outcome, state };
  }

  async function build() {
    const built = await buildJar();
    if (built && built.outcome.kind === 'jar') saveBlob(built.outcome.blob, built.outcome.filename);
  }

  async function newProjectDialog() {
    const state = store.get();
    const dirty = discards && isDirty(state);
    const current = state.project.templateId || 'empty';
    const choices = TEMPLATE_IDS.map((id) => h('label', { class: 'template-choice' },
      h('input', { type: 'radio', name: 'template', value: id, checked: id === current }),
      h('span', { class: 'template-text' },
        h('span', { class: 'template-name' }, t(`template.${id}`)),
        h('span', { class: 'template-desc' }, t(`template.${id}.desc`)))));
    const keep = h('input', { type: 'checkbox', id: 'keep-details' });
    // blocks or code: the last choice made here, blocks for someone new
    const storage = browserStorage();
    const startView = loadStartView(storage);
    const starts = START_VIEWS.map((view) => h('label', { class: 'start-choice' },
      h('input', { type: 'radio', name: 'start-view', value: view, checked: view === startView }),
      t(view === 'blocks' ? 'dialog.new.startBlocks' : 'dialog.new.startCode')));
    const answer = await showDialog({
      title: t('dialog.new.title'),
      body: [
        h('p', null, t('dialog.new.choose')),
        h('div', { class: 'template-choices' }, choices),
        h('div', { class: 'start-choices', role: 'radiogroup' }, h('span', { class: 'start-label' }, t('dialog.new.startWith')), starts),
        h('label', { class: 'checkbox' }, keep, t('template.keepInfo')),
        dirty ? h('p', { class: 'dialog-warning' }, t('dialog.discardWarning')) : null,
      ].filter(Boolean),
      buttons: [
        { label: t('action.cancel'), value: null },
        { label: t(dirty ? 'action.discardAndCreate' : 'action.create'), value: 'create', kind: dirty ? 'danger' : 'primary' },
      ],
    });
    if (answer !== 'create') return;
    const templateId = document.querySelector('input[name="template"]:checked')?.value || 'empty';
    const view = starts.map((label) => label.querySelector('input')).find((input) => input.checked)?.value || startView;
    saveStartView(storage, view);
    const s = store.get();
    // keeping the details keeps the target server too
    const details = keep.checked ? Object.fromEntries(FORM_FIELDS.map((f) => [f, s.project[f]])) : undefined;
    const choice = keep.checked ? s.project.targetChoice : undefined;
    const project = startingProject(newProject(templateId, s.lang, details, choice), view, s.lang);
    await openAsNew(project, message('out.created', { template: message(`template.${templateId}`) }));
  }

  const importFailed = (reason) => store.update((s) => showImportFailed(s, reason));

  async function importFile(file) {
    if (file.size > MAX_IMPORT_BYTES) {
      importFailed(message('import.tooLarge'));
      return;
    }
    let text;
    try {
      text = await file.text();
    } catch {
      importFailed(message('import.readFailed'));
      return;
    }
    const { project, error } = parseProjectFile(text);
    if (error) {
      importFailed(message(error.key, error.params));
      return;
    }
    if (discards && isDirty(store.get())) {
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
    await openAsNew(project, message('out.imported', { name: project.pluginName }));
  }

  function exportProject() {
    const { project } = store.get();
    const name = exportFileName(project);
    saveBlob(new Blob([serializeProject(project)], { type: 'application/json' }), name);
    store.update((s) => showNote(markExported(s), message('out.exported', { file: name })));
    autosave.saveNow();
  }

  // The banner's button: hands the file to another source, asking first when
  // that drops the user's text; a file the user may now edit gets the cursor.
  async function switchSource({ fileId, to, confirm, text }) {
    if (confirm) {
      const answer = await showDialog({
        title: t(confirm.title),
        body: h('p', null, t(confirm.body, { file: files.name(fileId, store.get().project) })),
        buttons: [
          { label: t('action.cancel'), value: null },
          { label: text, value: 'yes', kind: 'danger' },
        ],
      });
      if (answer !== 'yes') return;
    }
    store.update((s) => setSource(s, files, fileId, to));
    if (files.editable(store.get().sources, fileId)) editor.focus();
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
  $('build-shortcut').textContent = isMac ? '⌘B' : 'Ctrl+B';
  // Ctrl+B / Cmd+B builds from anywhere, the editor included.
  window.addEventListener('keydown', (e) => {
    if ((e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && (e.key === 'b' || e.key === 'B')) {
      e.preventDefault();
      e.stopPropagation();
      if (!$('modal').hidden) return;
      build();
    }
  }, true);

  return {
    switchSource,
    newProjectDialog,
    buildJar,
    // The build button: busy while a build runs.
    render(state, parts) {
      if (!parts.has('buildButton')) return;
      const { busy, label } = buildButtonView(state);
      const btn = $('btn-build');
      btn.disabled = busy;
      btn.classList.toggle('is-busy', busy);
      $('btn-build-label').textContent = label;
    },
  };
}
