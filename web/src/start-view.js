// Where a new project starts: with blocks (the blocks write its files from
// the start) or with code. The person's last choice is kept in the browser;
// someone new starts with blocks. Nothing here touches the page or loads Blockly.

import { translate } from './i18n.js';

export const START_VIEW_KEY = 'quillhaven.startView';
export const START_VIEWS = ['blocks', 'code'];

export function loadStartView(storage) {
  try {
    const saved = storage && storage.getItem(START_VIEW_KEY);
    if (START_VIEWS.includes(saved)) return saved;
  } catch {
    // no storage: blocks it is
  }
  return 'blocks';
}

export function saveStartView(storage, view) {
  try {
    if (START_VIEWS.includes(view)) storage.setItem(START_VIEW_KEY, view);
  } catch {
    // the choice then lasts for this page only
  }
}

const BLOCK_FILES = ['javaCode', 'pluginYml', 'configYml'];

// Blockly's saved form of one block.
const block = (type, fields, inputs, next) => {
  const b = { type };
  if (fields) b.fields = fields;
  if (inputs) b.inputs = Object.fromEntries(Object.entries(inputs).map(([k, v]) => [k, { block: v }]));
  if (next) b.next = { block: next };
  return b;
};
const text = (s) => block('text', { TEXT: s });
const join = (...items) => ({
  ...block('text_join', null, Object.fromEntries(items.map((x, i) => [`ADD${i}`, x]))), extraState: { itemCount: items.length },
});
const workspace = (...tops) => ({ blocks: { languageVersion: 0, blocks: tops.map((t, i) => ({ ...t, x: 40, y: 40 + i * 160 })) } });

// Each template as blocks: what its Java does, in the project's language.
const TEMPLATE_BLOCKS = {
  empty: (tr) => workspace(
    block('qh_on_enable', null, { DO: block('qh_log', null, { TEXT: text(tr('template.code.enabled')) }) }),
    block('qh_on_disable', null, { DO: block('qh_log', null, { TEXT: text(tr('template.code.disabled')) }) }),
  ),
  greeter: (tr) => workspace(block('qh_event', { EVENT: 'JOIN' }, {
    DO: block('qh_send_message', null, {
      WHO: block('qh_event_player'),
      TEXT: join(text(tr('template.code.welcome')), block('qh_name_of', null, { WHO: block('qh_event_player') }), text('!')),
    }),
  })),
  hello: (tr) => workspace(block('qh_command', {
    NAME: 'hello', DESCRIPTION: tr('template.yml.helloDesc'), USAGE: '/<command>', ALIASES: '', PERMISSION: '',
  }, {
    DO: block('qh_reply', null, { TEXT: join(text(tr('template.code.hello')), block('qh_name_of', null, { WHO: block('qh_sender') }), text('!')) }),
  })),
  title: (tr) => workspace(block('qh_event', { EVENT: 'JOIN' }, {
    DO: block('qh_title', null, {
      PLAYER: block('qh_event_player'),
      TITLE: text(tr('template.code.titleText')),
      SUBTITLE: block('qh_name_of', null, { WHO: block('qh_event_player') }),
    }),
  })),
};

// The blocks a template starts with.
export const templateBlocks = (templateId, lang) => (TEMPLATE_BLOCKS[templateId] ?? TEMPLATE_BLOCKS.empty)((key) => translate(lang, key));

// A new project as it starts in the view: with blocks, its template's blocks
// write its files (its own Java stays in the project for a return to code).
export function startingProject(project, view, lang = 'zh') {
  if (view !== 'blocks') return project;
  return { ...project, blockWorkspace: templateBlocks(project.templateId, lang), blockFiles: [...BLOCK_FILES] };
}
