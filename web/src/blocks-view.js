// What the page shows of the block editor for a state: the view switch, the
// line above the blocks, and the list of the blocks' problems. Plain data in
// the state's language; nothing here touches the page or loads Blockly.

import { BLOCK_FILE_IDS, blockProblems } from './blocks-source.js';
import { translate, translateMessage } from './i18n.js';
import { problemText } from './blocks/problems.js';

// The view switch: which view shows.
export function viewSwitchView(state) {
  return { blocks: state.view === 'blocks', code: state.view !== 'blocks' };
}

// The line above the blocks: { loading, status, action } where action is
// { kind: 'use' | 'leave', text } for the button beside it.
export function blocksBarView(state, files) {
  const tr = (key, params) => translate(state.lang, key, params);
  const { blocks } = state;
  let loading = '';
  if (blocks.status === 'failed') loading = tr('blocks.loadFailed', { reason: blocks.error });
  else if (blocks.status !== 'ready') loading = tr('blocks.loading');
  const written = BLOCK_FILE_IDS.filter((id) => state.sources[id] === 'blocks');
  const status = written.length
    ? tr('blocks.status.on', { files: written.map((id) => files.name(id, state.project)).join(state.lang === 'en' ? ', ' : '、') })
    : tr('blocks.status.off');
  const action = state.sources.javaCode === 'blocks'
    ? { kind: 'leave', text: tr('action.leaveBlocks') }
    : { kind: 'use', text: tr('action.useBlocks') };
  return { loading, status, action };
}

// The text of one of the generator's problems in a language.
export function problemLine(problem, lang) {
  if (problem.key === 'unreadable') {
    return translate(lang, 'blocks.unreadable', { detail: problem.message ? translateMessage(lang, problem.message) : problem.detail });
  }
  return problemText(problem, lang);
}

// The blocks' problems: { hidden, summary, items: [{ blockId, level, text }] },
// errors first.
export function blockProblemsView(state, engine) {
  const problems = blockProblems(engine, state);
  if (!problems.length) return { hidden: true, summary: '', items: [] };
  const errors = problems.filter((p) => p.level === 'error');
  const warnings = problems.filter((p) => p.level === 'warning');
  const items = [...errors, ...warnings].map((p) => ({
    blockId: p.blockId,
    level: p.level,
    text: translate(state.lang, 'blocks.problemLine', {
      level: translate(state.lang, `blocks.level.${p.level}`), text: problemLine(p, state.lang),
    }),
  }));
  return {
    hidden: false,
    summary: translate(state.lang, 'blocks.problems', { errors: errors.length, warnings: warnings.length }),
    items,
  };
}
