// Which stored projects were being opened when the page last went away.
//
// Before the studio opens a project (or shows its blocks) it writes a mark
// into the browser's storage, and it takes the mark away once the page has
// drawn the project. A project that froze or broke the page keeps its mark:
// the next start does not open it by itself (see chooseStart), so that one
// bad project cannot keep the studio from starting in any tab of this
// browser; the user may still open it from the project list.

import { BLOCK_FILE_IDS } from './blocks-source.js';

const PREFIX = 'quillhaven.opening.';

// The marks in storage (window.localStorage, or null where it is refused:
// then nothing is remembered).
export function openMarks(storage) {
  const safely = (f, fallback) => {
    try {
      return f();
    } catch {
      return fallback;
    }
  };
  return {
    set: (id) => safely(() => storage.setItem(PREFIX + id, String(Date.now())), undefined),
    clear: (id) => safely(() => storage.removeItem(PREFIX + id), undefined),
    has: (id) => safely(() => storage.getItem(PREFIX + id) !== null, false),
  };
}

// Whether the page needs the block editor's chunk for this state: the
// blocks are shown, or they write one of the files.
const needsBlocks = (state) => state.view === 'blocks' || BLOCK_FILE_IDS.some((id) => state.sources[id] === 'blocks');

// Keeps the marks for the page's store: a project opened, or its blocks
// shown, is marked until the page has drawn it (with the block editor,
// where it is needed). Subscribe it before the page's render, so that the
// mark is written before anything is drawn. opening(id) marks the project
// the page starts with, which no change of state announces; settled(state)
// is then called once that state is drawn.
export function watchOpening({ store, marks, frame = (f) => requestAnimationFrame(() => setTimeout(f, 0)) }) {
  let waiting = null;

  function opening(id) {
    // A new project has no id until its first save gives it one; it is
    // marked then (a change of the disk's id).
    if (!id) return;
    if (waiting && waiting !== id) marks.clear(waiting);
    waiting = id;
    marks.set(id);
  }

  // Called before the state is drawn: the mark goes once the page drew it.
  function settled(state) {
    if (!waiting) return;
    if (needsBlocks(state) && (state.blocks.status === 'idle' || state.blocks.status === 'loading')) return;
    const id = waiting;
    frame(() => {
      if (waiting !== id) return;
      waiting = null;
      marks.clear(id);
    });
  }

  store.subscribe((next, prev) => {
    const id = next.disk && next.disk.kind === 'store' ? next.disk.id : null;
    if (!id) return;
    const opened = next.doc !== prev.doc || id !== (prev.disk && prev.disk.id);
    const blocksShown = next.view === 'blocks' && prev.view !== 'blocks';
    if (opened || blocksShown) opening(id);
    settled(next);
  });

  return { opening, settled };
}
