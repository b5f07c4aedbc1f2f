// The block editor's core, for the studio: block definitions and texts, the
// Java generator, the texts of the problems it reports, the toolbox and the
// workspace on the page.
export { Blockly } from './blockly.js';
export { BLOCK_FAMILIES, BLOCK_TYPES, HUES, blockMessages, defineBlocks, setBlockLanguage } from './definitions.js';
export { commandsYml, configYml, generatePlugin } from './java.js';
export { PROBLEM_TEXTS, problemText } from './problems.js';
export { buildToolbox, searchBlocks, toolboxBlocks } from './toolbox.js';
export { createBlockEditor, markBuildErrors, markProblems } from './editor.js';
