// The block editor's toolbox: one category per family of our blocks and per
// kind of Blockly's built-in blocks, built from the block tables rather than
// listed by hand, so a block added to the tables shows up here by itself.
// Also the search of blocks by their Chinese or English texts, the words
// beginners use for them, and typed pinyin.
//
// The search is our own rather than the npm search category: that one indexes
// the texts of the language the blocks happen to be rendered in, while a
// beginner here types Chinese or English whichever the page speaks.
import { builtinMessages } from './blockly.js';
import { OPTION_SINCE } from './catalog.js';
import {
  BLOCK_FAMILIES, BLOCK_OPTION_GROUPS, BLOCK_SINCE, BLOCK_TYPES, FAMILY_NAMES, HUES, blockDefinitions, blockMessages, isDropdown,
} from './definitions.js';
import { JavaGenerator } from './java.js';
import { KEYWORDS } from './keywords.js';
import { matchesPinyin, pinyinUnits } from './pinyin.js';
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

// Blocks offered in a second category too, where a beginner may look for
// them first: "stop" among the commands, the kind checks beside the events
// whose block or item they take, teleports among the locations.
export const ALSO_IN = {
  qh_stop: ['command'],
  qh_block_is: ['event'],
  qh_item_is: ['event'],
  qh_find_player: ['command'],
  qh_player_online: ['command'],
  qh_has_permission: ['player'],
  qh_name_of: ['player'],
  qh_teleport_spawn: ['location'],
  qh_teleport_xyz: ['location'],
  qh_teleport_to: ['location'],
  qh_block_at: ['location'],
  qh_world_of: ['location'],
};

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
  // the second places, after the blocks of their own
  for (const type of BLOCK_TYPES) {
    if (!out.some((x) => x.type === type)) continue;
    for (const category of ALSO_IN[type] ?? []) out.push({ type, category, also: true });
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

// The numbers our blocks start with where 0 would be no use: a volume of 0
// is silence, a wait of 0 no wait.
const START_NUMBERS = {
  qh_play_sound: { VOLUME: 1, PITCH: 1 },
  qh_give_effect: { SECONDS: 30, LEVEL: 1 },
  qh_run_later: { DELAY: 3 },
  qh_repeat: { PERIOD: 10 },
  qh_set_time: { TIME: 6000 },
  qh_teleport_xyz: { Y: 64 },
  qh_block_at: { Y: 64 },
  qh_location: { Y: 64 },
  qh_set_level: { AMOUNT: 10 },
  qh_set_health: { AMOUNT: 20 },
  qh_set_food: { AMOUNT: 20 },
};

// What our blocks come with from the toolbox besides the shadows: the
// scheduler counts in seconds, the kind checks hold the event's block or
// item, the location is in the main world.
const PRESETS = {
  qh_run_later: { fields: { UNIT: 'SECONDS' } },
  qh_repeat: { fields: { UNIT: 'SECONDS' } },
  qh_block_is: { inputs: { BLOCK: { block: { type: 'qh_event_block' } } } },
  qh_item_is: { inputs: { ITEM: { block: { type: 'qh_event_item' } } } },
  qh_location: { inputs: { WORLD: { block: { type: 'qh_main_world' } } } },
  qh_world_time: { inputs: { WORLD: { block: { type: 'qh_main_world' } } } },
  qh_world_raining: { inputs: { WORLD: { block: { type: 'qh_main_world' } } } },
};

// Shadows for our blocks' value inputs: a number where a number is asked
// for, a text where any value fits; inputs that want a player or an entity
// stay empty (only the right block can fill them).
function ourInputs(def) {
  const inputs = {};
  for (const arg of def.args0 || []) {
    if (arg.type !== 'input_value') continue;
    const check = arg.check === undefined ? null : [].concat(arg.check);
    const start = START_NUMBERS[def.type]?.[arg.name];
    if (check && check.includes('Number')) inputs[arg.name] = num(start ?? (/AMOUNT/.test(arg.name) ? 1 : 0));
    else if (!check || check.includes('String')) inputs[arg.name] = txt('');
  }
  return { ...inputs, ...PRESETS[def.type]?.inputs };
}

let definitionsByType = null;
function definitionOf(type) {
  definitionsByType ??= new Map(blockDefinitions().map((d) => [d.type, d]));
  return definitionsByType.get(type);
}

// One toolbox entry for a block type, with its shadows, the fields it
// starts with (and any given, a choice found by the search) and extra state.
export function blockEntry(type, fields = null, extraState = null) {
  const def = definitionOf(type);
  const inputs = def ? ourInputs(def) : BUILTIN_INPUTS[type] || {};
  const entry = { kind: 'block', type };
  const allFields = { ...PRESETS[type]?.fields, ...fields };
  if (Object.keys(allFields).length) entry.fields = allFields;
  if (Object.keys(inputs).length) entry.inputs = inputs;
  if (extraState) entry.extraState = extraState;
  return entry;
}

// Built-in blocks offered once more in another shape: "if … else".
const EXTRA_ENTRIES = {
  logic: [() => blockEntry('controls_if', null, { hasElse: true })],
};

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
    for (const extra of EXTRA_ENTRIES[c.id] ?? []) mine.splice(1, 0, extra());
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

// The Chinese texts of a block that typed pinyin is matched against: its
// text, its keywords and (for built-in blocks) Blockly's texts of it.
function pinyinTextsOf(type, ours = blockMessages('zh'), builtins = builtinMessages('zh')) {
  const def = definitionOf(type);
  const texts = [...(KEYWORDS[type] ?? [])];
  if (def) texts.push(readable(ours[def.message0.slice(6, -1)]));
  else {
    const prefix = builtinPrefix(type);
    for (const [k, v] of Object.entries(builtins)) {
      if (k.startsWith(prefix) && !/HELPURL|TOOLTIP/.test(k) && typeof v === 'string') texts.push(readable(v));
    }
  }
  return texts;
}

// The choices of a block's dropdowns: [{ field, value, texts: [zh, en] }].
function choicesOf(type, ours) {
  const def = definitionOf(type);
  if (!def) return [];
  const out = [];
  for (const arg of def.args0) {
    if (!isDropdown(arg)) continue;
    for (const [label, value] of arg.options) {
      const key = label.slice(6, -1);
      out.push({ field: arg.name, value, texts: [ours.zh[key], ours.en[key]] });
    }
  }
  return out;
}

// Every text the search matches pinyin against, for the table of readings
// (tools/pinyin-table.mjs) and its test.
export function pinyinSourceTexts() {
  const zh = blockMessages('zh');
  const types = toolboxBlocks().map((b) => b.type);
  const texts = types.flatMap((t) => pinyinTextsOf(t, zh));
  for (const t of types) texts.push(...choicesOf(t, { zh, en: zh }).map((c) => c.texts[0]));
  return texts;
}

// The searchable words of each block: its texts and tooltips in both
// languages, its dropdown choices, the words beginners use for it, and its
// type name; with what typed pinyin is matched against.
function searchIndex(types) {
  const ours = { zh: blockMessages('zh'), en: blockMessages('en') };
  const builtinZh = builtinMessages('zh');
  const index = new Map();
  for (const type of types) {
    const parts = [type, ...(KEYWORDS[type] ?? [])];
    const def = definitionOf(type);
    for (const lang of ['zh', 'en']) {
      if (def) {
        const key = def.message0.slice(6, -1); // %{BKY_QH_X} -> QH_X
        // (the choices of its dropdowns are searched apart: see searchEntries)
        parts.push(ours[lang][key], ours[lang][`${key}_TIP`]);
      } else {
        const prefix = builtinPrefix(type);
        for (const [k, v] of Object.entries(builtinMessages(lang))) {
          if (k.startsWith(prefix) && !k.endsWith('HELPURL') && typeof v === 'string') parts.push(v);
        }
      }
    }
    index.set(type, {
      text: parts.filter(Boolean).map(readable).join('\n').toLowerCase(),
      units: pinyinTextsOf(type, ours.zh, builtinZh).flatMap(pinyinUnits),
      choices: choicesOf(type, ours).map((c) => ({
        ...c, text: c.texts.join('\n').toLowerCase(), units: pinyinUnits(c.texts[0] ?? ''),
      })),
    });
  }
  return index;
}

let cachedIndex = null;

// A word of the query in a text: Chinese anywhere in it, a Latin word (or
// typed pinyin) from the start of one of its words ("tp" is not in "chestplate").
function wordIn(text, units, w) {
  if (!/^[a-z0-9]/.test(w)) return text.includes(w);
  for (let i = text.indexOf(w); i >= 0; i = text.indexOf(w, i + 1)) {
    if (i === 0 || !/[a-z0-9]/.test(text[i - 1])) return true;
  }
  return matchesPinyin(units, w);
}

// What the search finds for a query, in toolbox order: [{ type, fields }]
// for the blocks whose texts (Chinese or English, their keywords, or typed
// pinyin of them) hold every word of the query. A block found by one of its
// dropdown choices ("钻石矿石", "夜视") comes with that choice made. An
// empty query finds nothing.
export function searchEntries(query, builtins = builtinTypes(), minecraft = null) {
  const words = String(query).toLowerCase().split(/\s+/).filter(Boolean);
  if (!words.length) return [];
  const types = [...new Set(toolboxBlocks(builtins, minecraft).map((b) => b.type))];
  if (!cachedIndex || cachedIndex.key !== types.join()) cachedIndex = { key: types.join(), index: searchIndex(types) };
  const found = [];
  for (const type of types) {
    const entry = cachedIndex.index.get(type);
    // a choice that the target server has and that some word names: the
    // block comes with it made ("夜视" finds the effect block set to night vision)
    const choice = entry.choices.find((c) => {
      const group = BLOCK_OPTION_GROUPS[type]?.[c.field];
      const since = OPTION_SINCE[group]?.[c.value];
      if (minecraft && since && compareVersions(minecraft, since) < 0) return false;
      return words.every((w) => wordIn(entry.text, entry.units, w) || wordIn(c.text, c.units, w))
        && words.some((w) => wordIn(c.text, c.units, w));
    });
    if (choice) found.push({ type, fields: { [choice.field]: choice.value } });
    else if (words.every((w) => wordIn(entry.text, entry.units, w))) found.push({ type, fields: null });
  }
  return found;
}

// The block types the search finds for a query (see searchEntries).
export function searchBlocks(query, builtins = builtinTypes(), minecraft = null) {
  return searchEntries(query, builtins, minecraft).map((e) => e.type);
}
