// The console input's history, as a shell keeps it: ↑ goes back through the
// commands sent, ↓ forward again and finally to what was being typed. A
// history is a plain object that is never changed in place:
//   { entries (oldest first), index (into entries, or entries.length while
//     typing a new line), draft (the new line kept while going back) }

export const HISTORY_CAP = 200;

export const newHistory = () => ({ entries: [], index: 0, draft: '' });

// After sending a command: it is the newest entry (once, when the same
// command is sent again), and the input starts a new line.
export function remember(history, command) {
  const entries = history.entries[history.entries.length - 1] === command || command === ''
    ? history.entries
    : [...history.entries, command].slice(-HISTORY_CAP);
  return { entries, index: entries.length, draft: '' };
}

// ↑ with the input holding text: { history, text } with the text to show.
export function back(history, text) {
  if (history.index === 0) return { history, text };
  const draft = history.index === history.entries.length ? text : history.draft;
  const index = history.index - 1;
  return { history: { ...history, index, draft }, text: history.entries[index] };
}

// ↓ with the input holding text.
export function forward(history, text) {
  if (history.index >= history.entries.length) return { history, text };
  const index = history.index + 1;
  const shown = index === history.entries.length ? history.draft : history.entries[index];
  return { history: { ...history, index }, text: shown };
}
