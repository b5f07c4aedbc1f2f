// How much a block workspace may hold before the studio hands it to Blockly.
//
// Blockly builds every block, every input a mutator asks for and every
// level of nesting synchronously, on the page's only thread: a list block
// that asks for 60,000 items, or a few hundred thousand blocks, freeze the
// page for minutes, and nesting a few thousand levels deep overflows the
// stack. A workspace comes from files people share, so it is measured here
// first, without recursion and without Blockly, and one over the limits is
// not loaded at all (the editor shows it read-only, the generator reports
// it, the project's copy stays as it is).
//
// The limits are far above what anybody builds by hand, and low enough that
// Blockly draws the largest workspace they allow in about a second.

import { t } from './i18n.js';

export const WORKSPACE_LIMITS = Object.freeze({
  // blocks and shadow blocks, plus every input or item a mutator adds, a
  // block's comment, and COMMENT_SIZE for each comment on the workspace
  size: 1000,
  // what one mutator asks for: the items of a list or text join, the
  // "else if" branches, a function's parameters (any number or list in a
  // block's extraState)
  items: 500,
  // blocks inside blocks, and blocks under blocks in a stack: Blockly loads
  // and draws both by recursion
  depth: 200,
  variables: 500,
  // comments on the workspace (not on a block), each drawn as a small editor
  comments: 100,
  // the text of a mutator's state kept as XML (older saves)
  extraStateText: 20000,
});

// What a comment on the workspace costs Blockly, in blocks.
const COMMENT_SIZE = 5;

// The most levels of arrays and objects a project document may nest: the
// project store refuses deeper documents, and JSON.stringify overflows the
// stack not far beyond.
export const MAX_DOCUMENT_DEPTH = 2048;

// How deeply value nests (a scalar 0, [] or {} 1, [[]] 2), or max + 1 as
// soon as it is deeper than max; without recursion, so that any value parsed
// from JSON can be measured.
export function nestingDepth(value, max = MAX_DOCUMENT_DEPTH) {
  if (value === null || typeof value !== 'object') return 0;
  let deepest = 0;
  const stack = [[value, 1]];
  while (stack.length) {
    const [v, depth] = stack.pop();
    if (depth > deepest) deepest = depth;
    if (deepest > max) return max + 1;
    for (const child of Array.isArray(v) ? v : Object.values(v)) {
      if (child !== null && typeof child === 'object') stack.push([child, depth + 1]);
    }
  }
  return deepest;
}

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// The largest count a block's extraState holds: numbers (also as text, which
// Blockly's mutators take as well), the lengths of lists, and the numbers of
// a mutation kept as XML text. Returns { count } or { tooLong: true }.
function extraStateCount(state, limits) {
  if (state === undefined || state === null) return { count: 0 };
  if (typeof state === 'string') {
    if (state.length > limits.extraStateText) return { tooLong: true };
    let count = 0;
    for (const m of state.matchAll(/\d+/g)) count = Math.max(count, Number(m[0]));
    return { count };
  }
  if (typeof state === 'number') return { count: Number.isFinite(state) ? Math.abs(state) : Infinity };
  if (typeof state !== 'object') return { count: 0 };
  // extraState is small and shallow in every block; a deep one is refused with the rest
  let count = 0;
  let seen = 0;
  const stack = [[state, 1]];
  while (stack.length) {
    const [v, depth] = stack.pop();
    if (++seen > limits.extraStateText || depth > 16) return { tooLong: true };
    if (typeof v === 'number') count = Math.max(count, Number.isFinite(v) ? Math.abs(v) : Infinity);
    else if (typeof v === 'string') {
      if (v.length > limits.extraStateText) return { tooLong: true };
      if (/^\s*\d+(\.\d*)?\s*$/.test(v)) count = Math.max(count, Number(v));
    } else if (Array.isArray(v)) {
      count = Math.max(count, v.length);
      for (const x of v) stack.push([x, depth + 1]);
    } else if (isObject(v)) {
      for (const x of Object.values(v)) stack.push([x, depth + 1]);
    }
  }
  return { count };
}

// The blocks a connection of a saved block holds (inputs and next hold
// { block, shadow }).
function connected(conn) {
  if (!isObject(conn)) return [];
  return [conn.block, conn.shadow].filter(isObject);
}

const over = (key, params) => ({ key: `blocks.limit.${key}`, params });

// Measures a workspace as Blockly saves it (serialization.workspaces.save).
// Returns null when it is within the limits, or a message { key, params }
// naming the first limit it breaks. Anything that is not a workspace's shape
// is left to Blockly, which refuses it quickly.
export function workspaceOverLimits(ws, limits = WORKSPACE_LIMITS) {
  if (!isObject(ws)) return null;
  const variables = Array.isArray(ws.variables) ? ws.variables.length : 0;
  if (variables > limits.variables) return over('variables', { count: variables, max: limits.variables });
  const comments = Array.isArray(ws.workspaceComments) ? ws.workspaceComments.length : 0;
  if (comments > limits.comments) return over('comments', { count: comments, max: limits.comments });
  const top = isObject(ws.blocks) && Array.isArray(ws.blocks.blocks) ? ws.blocks.blocks : [];
  const stack = [];
  for (let i = top.length - 1; i >= 0; i--) if (isObject(top[i])) stack.push([top[i], 1]);
  let size = comments * COMMENT_SIZE;
  while (stack.length) {
    const [block, depth] = stack.pop();
    const type = typeof block.type === 'string' ? block.type.slice(0, 80) : '';
    if (depth > limits.depth) return over('depth', { max: limits.depth });
    const extra = extraStateCount(block.extraState, limits);
    if (extra.tooLong) return over('extraState', { type });
    if (extra.count > limits.items) return over('items', { type, count: extra.count, max: limits.items });
    size += 1 + extra.count + (isObject(block.icons) ? Object.keys(block.icons).length : 0);
    if (size > limits.size) return over('size', { max: limits.size });
    for (const b of connected(block.next)) stack.push([b, depth + 1]);
    if (isObject(block.inputs)) {
      for (const input of Object.values(block.inputs)) for (const b of connected(input)) stack.push([b, depth + 1]);
    }
  }
  return null;
}

// Thrown where a workspace is about to be loaded into Blockly: the callers
// already treat a workspace Blockly cannot read (a damaged file) this way,
// so one over the limits is shown and reported like one.
export class WorkspaceTooLarge extends Error {
  constructor(reason) {
    super(t('blocks.limit.refused', { reason: t(reason.key, reason.params) }));
    this.name = 'WorkspaceTooLarge';
    this.reason = reason;
    // the sentence as a message ({ key, params }), for a page that changes its language
    this.text = { key: 'blocks.limit.refused', params: { reason } };
  }
}

// Throws WorkspaceTooLarge when ws breaks a limit; else does nothing.
export function checkWorkspace(ws, limits = WORKSPACE_LIMITS) {
  const reason = workspaceOverLimits(ws, limits);
  if (reason) throw new WorkspaceTooLarge(reason);
}
