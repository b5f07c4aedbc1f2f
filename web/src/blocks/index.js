// The block editor's core, for the studio: block definitions and texts, the
// Java generator, the texts of the problems it reports, the way back from a
// build's compile errors to blocks, the blocks a server version lacks, the
// toolbox and the workspace on the page.
export { Blockly } from './blockly.js';
export { blocksForBuildOutput } from './build-errors.js';
export {
  BLOCK_FAMILIES, BLOCK_SINCE, BLOCK_TYPES, FAMILY_NAMES, HUES, blockMessages, defineBlocks, setBlockLanguage,
} from './definitions.js';
export { commandsYml, configYml, generatePlugin, permissionsYml } from './java.js';
export { PROBLEM_TEXTS, problemText } from './problems.js';
export { blocksUnavailableFor, compareVersions } from './versions.js';
export {
  buildToolbox, searchBlocks, searchEntries, toolboxBlocks,
} from './toolbox.js';
export {
  clearBuildMarksOf, createBlockEditor, markBuildErrors, markProblems,
} from './editor.js';
