// Reading the test server's console lines: the level of a log line, the
// frames of a Java stack trace, and where a frame of the plugin's main
// class leads in what the studio built (a line of the code, and the block
// that wrote it when the blocks wrote the class). Works on text without
// colours (see ansi.js); nothing here touches the page.

// "[12:34:56 WARN]: text" as the server's console writes it, and
// "[12:34:56] [Server thread/WARN]: text" as its log file does.
const LOG_PREFIX = /^\[(\d{1,2}:\d{2}:\d{2})(?:\s+|\]\s*\[[^\]\n]*\/)(INFO|WARN|WARNING|ERROR|SEVERE|FATAL|DEBUG|TRACE)\]:?\s?/;
const LEVELS = { WARN: 'warn', WARNING: 'warn', ERROR: 'error', SEVERE: 'error', FATAL: 'error' };

// A log line: { level, message, prefixed } with level 'info' | 'warn' |
// 'error' (null for a line without the prefix) and message the text after it.
export function parseLogLine(text) {
  const m = LOG_PREFIX.exec(text);
  if (!m) return { level: null, message: text, prefixed: false };
  return { level: LEVELS[m[2]] ?? 'info', message: text.slice(m[0].length), prefixed: true };
}

// "at com.x.Main.onCommand(Main.java:42)", also after a class loader or
// module ("at java.base/java.lang.Thread.run(…)", "at Heal.jar//com.x.Main…")
// and followed by the jar ("~[Heal-1.0.jar:?]").
const FRAME = /^\s*at\s+(?:[^\s/()]+\/{1,2})?((?:[\w$]+\.)*[\w$]+)\.([\w$<>-]+)\(([^()]*)\)/;

// A stack frame: { className, method, file, line } with file and line null
// where the frame names none ("Native Method", "Unknown Source"); or null.
export function parseFrame(message) {
  const m = FRAME.exec(message);
  if (!m) return null;
  const place = /^(.+?\.(?:java|kt)):(\d+)$/.exec(m[3].trim()) ?? /^(.+?\.(?:java|kt))$/.exec(m[3].trim());
  return {
    className: m[1],
    method: m[2],
    file: place ? place[1] : null,
    line: place && place[2] ? Number(place[2]) : null,
  };
}

// "java.lang.IllegalStateException: text", also "Exception in thread …".
const HEADER = /^(?:Exception in thread "[^"]*" )?(?:[a-zA-Z_$][\w$]*\.)+[\w$]*(?:Exception|Error|Throwable)(?::|$)/;

export const isExceptionHeader = (message) => HEADER.test(message.trim());

// A line that goes on with the stack trace above it: a frame, "... 12
// more", or the "Caused by:" / "Suppressed:" of a nested exception.
export function isStackLine(message) {
  return FRAME.test(message) || /^\s*\.\.\. \d+ more\s*$/.test(message) || /^\s*(?:Caused by|Suppressed): /.test(message);
}

// True when the class is in the package or one below it.
export function inPackage(className, packageName) {
  return Boolean(packageName) && className.startsWith(`${packageName}.`);
}

// Where a frame leads in what was built, or null: a frame of the main class
// (its inner classes and lambdas included) gives { line, blockId }, blockId
// the block that wrote that line when the blocks wrote the class (null for
// lines no block wrote, and for a class written by hand).
// built: { packageName, mainClass, lineBlocks } (lineBlocks null for a class
// written by hand).
export function frameTarget(frame, built) {
  if (!frame || !built || !frame.line) return null;
  const main = `${built.packageName}.${built.mainClass}`;
  if (frame.className.split('$')[0] !== main) return null;
  if (frame.file !== null && frame.file !== `${built.mainClass}.java`) return null;
  const blockId = built.lineBlocks ? built.lineBlocks[frame.line - 1] ?? null : null;
  return { line: frame.line, blockId };
}

// True when the message carries the plugin's own logger tag, "[Name]".
export function isPluginLine(message, pluginName) {
  return Boolean(pluginName) && message.includes(`[${pluginName}]`);
}
