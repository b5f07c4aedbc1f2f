// The block editor's core, for the studio: block definitions and texts, the
// Java generator, and the texts of the problems it reports.
export { Blockly } from './blockly.js';
export { BLOCK_FAMILIES, BLOCK_TYPES, HUES, blockMessages, defineBlocks, setBlockLanguage } from './definitions.js';
export { commandsYml, configYml, generatePlugin } from './java.js';
export { PROBLEM_TEXTS, problemText } from './problems.js';
