// One place that hands out Blockly's core, its built-in blocks and their
// texts. In node the package's entries are CommonJS, so a namespace arrives
// as `default`; the browser bundle gets the named exports directly.
import * as core from 'blockly/core';
import 'blockly/blocks';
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

// Blockly's own texts (Msg keys) in Chinese (zh) or English (en).
export const builtinMessages = (lang) => LOCALES[lang === 'en' ? 'en' : 'zh'];

// The built-in blocks' texts in Chinese (zh) or English (en).
export function setBuiltinLanguage(lang) {
  Blockly.setLocale(LOCALES[lang === 'en' ? 'en' : 'zh']);
}
