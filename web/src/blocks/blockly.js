// One place that hands out Blockly's core, its built-in blocks and their
// texts. In node the package's entries are CommonJS, so a namespace arrives
// as `default`; the browser bundle gets the named exports directly.
import * as core from 'blockly/core';
import 'blockly/blocks';
// "+" and "−" on the blocks that take more items (joining text, lists, else
// if), instead of the mutator bubble that moves under the pointer mid-drag.
import '@blockly/block-plus-minus';
import * as zhHans from 'blockly/msg/zh-hans';
import * as en from 'blockly/msg/en';

// (The key is looked up at run time: the bundler, seeing ES modules, would
// otherwise warn that `default` is never there.)
const DEFAULT = 'default';
const namespace = (ns, probe) => (ns[probe] ? ns : ns[DEFAULT]);

export const Blockly = namespace(core, 'Workspace');

const LOCALES = {
  zh: namespace(zhHans, 'ADD_COMMENT'),
  en: namespace(en, 'ADD_COMMENT'),
};

// Blockly's Chinese texts that a beginner would not understand (English
// words, programmers' terms) or that have slips, in plain words.
const PLAIN_ZH = {
  LOGIC_BOOLEAN_TRUE: '是（真）',
  LOGIC_BOOLEAN_FALSE: '否（假）',
  LOGIC_BOOLEAN_TOOLTIP: '“是”或“否”。',
  LOGIC_NEGATE_TITLE: '不是 %1',
  LOGIC_NEGATE_TOOLTIP: '把“是”变成“否”，把“否”变成“是”。',
  LOGIC_NULL: '空（什么也没有）',
  LOGIC_NULL_TOOLTIP: '什么也没有：例如找不到的玩家。',
  LOGIC_TERNARY_CONDITION: '如果',
  LOGIC_TERNARY_IF_TRUE: '成立时取',
  LOGIC_TERNARY_IF_FALSE: '否则取',
  LOGIC_TERNARY_TOOLTIP: '如果条件成立，取第一个值，否则取第二个值。',
  LOGIC_OPERATION_TOOLTIP_AND: '两边都成立时才成立。',
  LOGIC_OPERATION_TOOLTIP_OR: '有一边成立就成立。',
  TEXT_JOIN_TITLE_CREATEWITH: '连接文字',
  TEXT_JOIN_TOOLTIP: '把几段文字或数字连成一段。按 + 多放一段，按 − 去掉最后一段。',
  TEXT_LENGTH_TOOLTIP: '文字有几个字（空格也算）。',
  LISTS_CREATE_WITH_INPUT_WITH: '列表，内容：',
  LISTS_ISEMPTY_TOOLTIP: '这个列表是空的时候成立。',
  CONTROLS_IF_TOOLTIP_1: '如果条件成立，就执行里面的积木。按 + 可以再加一个“否则如果”。',
  CONTROLS_IF_TOOLTIP_2: '如果条件成立，执行第一组积木，否则执行第二组。',
  CONTROLS_FLOW_STATEMENTS_TOOLTIP_CONTINUE: '跳过这一轮循环剩下的积木，接着下一轮。',
  CONTROLS_FLOW_STATEMENTS_WARNING: '这个积木只能放在循环里面。',
  MATH_NUMBER_TOOLTIP: '一个数字。',
  VARIABLES_DEFAULT_NAME: '变量',
};

// Blockly's own texts (Msg keys) in Chinese (zh) or English (en).
export const builtinMessages = (lang) => (lang === 'en' ? LOCALES.en : { ...LOCALES.zh, ...PLAIN_ZH });

// The built-in blocks' texts in Chinese (zh) or English (en).
export function setBuiltinLanguage(lang) {
  Blockly.setLocale(builtinMessages(lang));
}
