// The test server's console as the studio keeps it: the lines so far (at
// most CONSOLE_CAP of them, and CONSOLE_CHARS characters in all; the oldest
// go first), each read once as it comes in. A console is a plain object
// that is never changed in place.
//
//   epoch     counts the connections to the console: a new one starts afresh
//             (the server sends the lines so far first)
//   built     what the running jar was built from, to lead its stack frames
//             back: { pluginName, packageName, mainClass, lineBlocks } or null
//   lines     [{ seq, kind, raw, level, group, plugin, frame }]
//               kind   'out' (the server's), 'input' (a command the user sent)
//               raw    the line as it came, with its colour codes (cut to LINE_CAP)
//               cut    how many characters were cut off the end
//               level  'info' | 'warn' | 'error' | null
//               group  the seq of the first line of the log entry it belongs to:
//                      a stack trace belongs to the line that logged it
//               plugin the line carries the plugin's "[Name]"
//               frame  a stack frame { className, method, file, line, inPlugin,
//                      target } (target: frameTarget's answer), or null
//   groups    per group that holds a stack trace: { plugin, header }, plugin
//             true when a frame is in the plugin's package, header the
//             exception's first line
//   dropped   how many lines went for the cap
//   nextSeq   the seq of the next line
//   tail      the log entry the next line may belong to: { group, level, header }

import { plainText } from './ansi.js';
import {
  frameTarget, inPackage, isExceptionHeader, isPluginLine, isStackLine, parseFrame, parseLogLine,
} from './console-lines.js';

export const CONSOLE_CAP = 5000;
export const CONSOLE_CHARS = 2 * 1024 * 1024;
export const LINE_CAP = 16 * 1024;

export function newConsole(built = null, epoch = 0) {
  return { epoch, built, lines: [], groups: {}, dropped: 0, chars: 0, nextSeq: 1, tail: null };
}

// The same console started afresh for a new connection.
export function reopenConsole(con, built = con.built) {
  return newConsole(built, con.epoch + 1);
}

// Reads one line of the server's into the console being built (changed in
// place: `next` is a fresh copy made by appendLines).
// How the program writes a command it sent into the console ("> heal"):
// the server's own lines start with their time.
const INPUT_MARK = '> ';

function readLine(next, raw) {
  const seq = next.nextSeq++;
  const cut = Math.max(0, raw.length - LINE_CAP);
  const kept = cut ? raw.slice(0, LINE_CAP) : raw;
  if (kept.startsWith(INPUT_MARK)) {
    // a command sent to the server, as the program writes it into the
    // console: it stands between the server's lines and breaks no trace
    next.lines.push({ seq, kind: 'input', raw: kept, cut, level: null, group: seq, plugin: false, frame: null });
    next.chars += kept.length;
    return;
  }
  const { level, message, prefixed } = parseLogLine(plainText(kept));
  const parsed = parseFrame(message);
  const { built, tail } = next;
  // a stack trace, and an exception's first line when nothing prefixed it,
  // belong to the entry above
  const continues = tail && (isStackLine(message) || (!prefixed && isExceptionHeader(message)));
  let group = seq;
  if (continues) {
    group = tail.group;
    if (!tail.header && isExceptionHeader(message)) next.tail = { ...tail, header: message.trim() };
  } else {
    next.tail = { group, level, header: isExceptionHeader(message) ? message.trim() : null };
  }
  let frame = null;
  if (parsed) {
    const inPlugin = inPackage(parsed.className, built?.packageName);
    frame = { ...parsed, inPlugin, target: inPlugin ? frameTarget(parsed, built) : null };
    const known = next.groups[group];
    const header = next.tail.header ?? known?.header ?? null;
    if (!known || (inPlugin && !known.plugin) || header !== known.header) {
      next.groups = { ...next.groups, [group]: { plugin: Boolean(known?.plugin || inPlugin), header } };
    }
  }
  next.lines.push({
    seq,
    kind: 'out',
    raw: kept,
    cut,
    level: continues ? (level ?? next.tail.level) : level,
    group,
    plugin: isPluginLine(message, built?.pluginName),
    frame,
  });
  next.chars += kept.length;
}

// Drops the oldest lines beyond the caps, and the groups left without lines.
function capped(next) {
  let drop = Math.max(0, next.lines.length - CONSOLE_CAP);
  let chars = next.chars;
  for (let i = 0; i < drop; i++) chars -= next.lines[i].raw.length;
  while (chars > CONSOLE_CHARS && drop < next.lines.length - 1) chars -= next.lines[drop++].raw.length;
  if (drop === 0) return next;
  const lines = next.lines.slice(drop);
  const first = lines[0].group;
  const groups = {};
  for (const [id, g] of Object.entries(next.groups)) if (Number(id) >= first) groups[id] = g;
  return { ...next, lines, groups, chars, dropped: next.dropped + drop };
}

// The console with the server's lines added. A text holding several lines
// (a line break inside one event) counts as those lines.
export function appendLines(con, texts) {
  if (!texts.length) return con;
  const next = { ...con, lines: [...con.lines], groups: con.groups };
  for (const text of texts) for (const line of String(text).split(/\r?\n/)) readLine(next, line);
  return capped(next);
}

// The console's text as it is copied: every line without its colours.
export function consoleText(con) {
  return con.lines.map((l) => plainText(l.raw)).join('\n');
}
