// The block editor's toolbox: one category per family of our blocks and per
// kind of Blockly's built-in blocks, built from the block tables rather than
// listed by hand, so a block added to the tables shows up here by itself.
// Also the search of blocks by their Chinese or English texts.
//
// The search is our own rather than the npm search category: that one indexes
// the texts of the language the blocks happen to be rendered in, while a
// beginner here types Chinese or English whichever the page speaks.
import { builtinMessages } from './blockly.js';
import {
  BLOCK_FAMILIES, BLOCK_SINCE, BLOCK_TYPES, FAMILY_NAMES, HUES, blockDefinitions, blockMessages,
} from './definitions.js';
import { JavaGenerator } from './java.js';
import { compareVersions } from './versions.js';

// The built-in kinds of blocks, with their colours. Built-in text blocks
// join our "text" family.
const BUILTIN_KINDS = [
  { id: 'logic', zh: '逻辑', en: 'Logic', hue: 210 },
  { id: 'loops', zh: '循环', en: 'Loops', hue: 120 },
  { id: 'math', zh: '数学', en: 'Math', hue: 230 },
  { id: 'text', zh: FAMILY_NAMES.text?.[0] ?? '文字', en: FAMILY_NAMES.text?.[1] ?? 'Text', hue: HUES.text },
  { id: 'lists', zh: '列表', en: 'Lists', hue: 260 },
  { id: 'variables', zh: '变量', en: 'Variables', hue: 330 },
];

// The categories in toolbox order: our families first (as the block tables
// name them), then the built-in kinds, then "other".
export const CATEGORIES = [
  ...Object.entries(FAMILY_NAMES)
    .filter(([id]) => id !== 'text' && id !== 'other')
    .map(([id, [zh, en]]) => ({ id, zh, en })),
  ...BUILTIN_KINDS,
  { id: 'other', zh: FAMILY_NAMES.other?.[0] ?? '其他', en: FAMILY_NAMES.other?.[1] ?? 'Other' },
];

// Blockly's variables category is filled by Blockly itself (it needs the
// workspace's variables); these built-in blocks appear there and nowhere else.
const VARIABLE_FLYOUT = new Set(['variables_get', 'variables_set', 'math_change']);

// The built-in blocks the Java generator can write, in its order.
export function builtinTypes() {
  return Object.keys(new JavaGenerator().forBlock).filter((t) => !t.startsWith('qh_'));
}

// The category of a built-in block, by the kind its type name tells.
function builtinCategory(type) {
  if (VARIABLE_FLYOUT.has(type)) return 'variables';
  if (type === 'controls_if' || type.startsWith('logic_')) return 'logic';
  if (type.startsWith('controls_')) return 'loops';
  if (type.startsWith('math_')) return 'math';
  if (type === 'text' || type.startsWith('text_')) return 'text';
  if (type.startsWith('lists_')) return 'lists';
  return 'other';
}

// Every block type the toolbox offers, with its category id.
// minecraft: the target server's version; blocks that need a newer one are
// not offered (null: every block).
export function toolboxBlocks(builtins = builtinTypes(), minecraft = null) {
  const known = new Set(CATEGORIES.map((c) => c.id));
  const out = [];
  for (const type of BLOCK_TYPES) {
    if (minecraft && BLOCK_SINCE[type] && compareVersions(minecraft, BLOCK_SINCE[type]) < 0) continue;
    const family = BLOCK_FAMILIES[type];
    out.push({ type, category: known.has(family) ? family : 'other' });
  }
  for (const type of builtins) out.push({ type, category: builtinCategory(type) });
  return out;
}

// Shadow blocks (the grey placeholders a beginner overtypes) for the inputs
// of built-in blocks, as Blockly's own samples set them.
const num = (n) => ({ shadow: { type: 'math_number', fields: { NUM: n } } });
const txt = (s = '') => ({ shadow: { type: 'text', fields: { TEXT: s } } });
const BUILTIN_INPUTS = {
  controls_repeat_ext: { TIMES: num(10) },
  controls_for: { FROM: num(1), TO: num(10), BY: num(1) },
  math_arithmetic: { A: num(1), B: num(1) },
  math_single: { NUM: num(9) },
  math_round: { NUM: num(3.1) },
  math_modulo: { DIVIDEND: num(64), DIVISOR: num(10) },
  math_random_int: { FROM: num(1), TO: num(100) },
  math_change: { DELTA: num(1) },
  text_length: { VALUE: txt('abc') },
  text_isEmpty: { VALUE: txt('') },
};

// Shadows for our blocks' value inputs: a number where a number is asked
// for, a text where any value fits; inputs that want a player or an entity
// stay empty (only the right block can fill them).
function ourInputs(def) {
  const inputs = {};
  for (const arg of def.args0 || []) {
    if (arg.type !== 'input_value') continue;
    const check = arg.check === undefined ? null : [].concat(arg.check);
    if (check && check.includes('Number')) inputs[arg.name] = num(/AMOUNT/.test(arg.name) ? 1 : 0);
    else if (!check || check.includes('String')) inputs[arg.name] = txt('');
  }
  return inputs;
}

let definitionsByType = null;
function definitionOf(type) {
  definitionsByType ??= new Map(blockDefinitions().map((d) => [d.type, d]));
  return definitionsByType.get(type);
}

// One toolbox entry for a block type, with its shadows.
export function blockEntry(type) {
  const def = definitionOf(type);
  const inputs = def ? ourInputs(def) : BUILTIN_INPUTS[type] || {};
  const entry = { kind: 'block', type };
  if (Object.keys(inputs).length) entry.inputs = inputs;
  return entry;
}

export const SEARCH_CATEGORY = 'QH_SEARCH';

// The toolbox definition for Blockly in a language: the search category
// first (filled by the search box), then the categories that have blocks.
export function buildToolbox(lang, builtins = builtinTypes(), minecraft = null) {
  const blocks = toolboxBlocks(builtins, minecraft);
  const contents = [{
    kind: 'category',
    name: lang === 'en' ? 'Search' : '搜索',
    custom: SEARCH_CATEGORY,
    colour: '#7a7a7a',
    toolboxitemid: 'qh-cat-search',
  }];
  for (const c of CATEGORIES) {
    const name = lang === 'en' ? c.en : c.zh;
    const colour = c.hue ?? HUES[c.id] ?? HUES.other;
    if (c.id === 'variables') {
      if (blocks.some((b) => b.category === 'variables')) {
        contents.push({ kind: 'category', name, colour, custom: 'VARIABLE', toolboxitemid: `qh-cat-${c.id}` });
      }
      continue;
    }
    const mine = blocks.filter((b) => b.category === c.id).map((b) => blockEntry(b.type));
    if (mine.length) contents.push({ kind: 'category', name, colour, contents: mine, toolboxitemid: `qh-cat-${c.id}` });
  }
  return { kind: 'categoryToolbox', contents };
}

// Which Msg keys of Blockly's locale files describe a built-in block.
const PREFIX_OF = { text: 'TEXT_TEXT_', lists_getIndex: 'LISTS_GET_INDEX_', variables_set: 'VARIABLES_SET' };
function builtinPrefix(type) {
  return PREFIX_OF[type] ?? `${type.toUpperCase().replace(/_EXT$/, '')}_`;
}

// Text a reader sees: without %1 placeholders, message references and URLs.
const readable = (s) => String(s).replace(/%\{BKY_[A-Z0-9_]+\}|%\d+|https?:\/\/\S+/g, ' ').replace(/\s+/g, ' ').trim();

// The searchable words of each block: its texts and tooltips in both
// languages, its dropdown choices, and its type name.
function searchIndex(types) {
  const ours = { zh: blockMessages('zh'), en: blockMessages('en') };
  const index = new Map();
  for (const type of types) {
    const parts = [type];
    const def = definitionOf(type);
    for (const lang of ['zh', 'en']) {
      if (def) {
        const key = def.message0.slice(6, -1); // %{BKY_QH_X} -> QH_X
        parts.push(ours[lang][key], ours[lang][`${key}_TIP`]);
        for (const arg of def.args0) {
          if (arg.type !== 'field_dropdown') continue;
          for (const [label] of arg.options) parts.push(ours[lang][label.slice(6, -1)]);
        }
      } else {
        const prefix = builtinPrefix(type);
        for (const [k, v] of Object.entries(builtinMessages(lang))) {
          if (k.startsWith(prefix) && !k.endsWith('HELPURL') && typeof v === 'string') parts.push(v);
        }
      }
    }
    index.set(type, parts.filter(Boolean).map(readable).join('\n').toLowerCase());
  }
  return index;
}

let cachedIndex = null;

// The block types whose texts (Chinese or English) hold every word of the
// query, in toolbox order. An empty query finds nothing.
export function searchBlocks(query, builtins = builtinTypes(), minecraft = null) {
  const words = String(query).toLowerCase().split(/\s+/).filter(Boolean);
  if (!words.length) return [];
  const types = toolboxBlocks(builtins, minecraft).map((b) => b.type);
  if (!cachedIndex || cachedIndex.key !== types.join()) cachedIndex = { key: types.join(), index: searchIndex(types) };
  return types.filter((t) => words.every((w) => cachedIndex.index.get(t).includes(w)));
}
