// One place that hands out Blockly's core, its built-in blocks and their
// texts. In node the package's entries are CommonJS, so a namespace arrives
// as `default`; the browser bundle gets the named exports directly.
import * as core from 'blockly/core';
import 'blockly/blocks';
import * as zhHans from 'blockly/msg/zh-hans';
import * as en from 'blockly/msg/en';

export const Blockly = core.Workspace ? core : core.default;

const LOCALES = {
  zh: zhHans.ADD_COMMENT ? zhHans : zhHans.default,
  en: en.ADD_COMMENT ? en : en.default,
};

// The built-in blocks' texts in Chinese (zh) or English (en).
export function setBuiltinLanguage(lang) {
  Blockly.setLocale(LOCALES[lang === 'en' ? 'en' : 'zh']);
}
