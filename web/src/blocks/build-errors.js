// Leads compile errors from a build back to the blocks that wrote the code.
// Maven's compiler plugin reports javac's errors as
//   [ERROR] /abs/path/src/main/java/com/example/plugin/MyPlugin.java:[12,8] cannot find symbol
// (and repeats them in its closing summary); javac on its own writes
//   MyPlugin.java:12: error: cannot find symbol
// Either may be followed by "symbol:", "location:", "required:" and "found:"
// lines, which belong to the message. Paths may use \ (Windows).

const MAVEN_ERROR = /^\[ERROR\]\s*(.+?\.java):\[(\d+)(?:,(\d+))?\]\s*(.*)$/;
const JAVAC_ERROR = /^(.+?\.java):(\d+):\s*error:\s*(.*)$/;
const DETAIL = /^(?:\[ERROR\])?\s+((?:symbol|location|required|found|reason)\s*:.*)$/;

// Whether a reported path is the generated main class.
function isMainClass(file, { className, packageName }) {
  const path = file.trim().replace(/\\/g, '/');
  const own = `${String(packageName ?? '').split('.').filter(Boolean).join('/')}/${className}.java`.replace(/^\//, '');
  return path === own || path.endsWith(`/${own}`) || path === `${className}.java`;
}

/**
 * The errors of a build's output that lie in the generated main class, each
 * with the id of the block that wrote its line (null for lines no block
 * wrote, such as imports and helpers): [{ blockId, line, message }], in the
 * order of the output, each error once. `generated` is what generatePlugin()
 * returned for the class (or just its lineBlocks).
 */
export function blocksForBuildOutput(output, generated, { className = 'MyPlugin', packageName = 'com.example.plugin' } = {}) {
  const lineBlocks = Array.isArray(generated) ? generated : generated?.lineBlocks ?? [];
  const found = [];
  const seen = new Set();
  let current = null;
  for (const raw of String(output ?? '').split(/\r?\n/)) {
    const maven = MAVEN_ERROR.exec(raw);
    const javac = maven ? null : JAVAC_ERROR.exec(raw);
    if (maven || javac) {
      const [, file, lineText] = maven ?? javac;
      const message = (maven ? maven[4] : javac[3]).trim().replace(/^error:\s*/, '');
      current = null;
      if (!isMainClass(file, { className, packageName })) continue;
      const line = Number(lineText);
      const key = `${line}\n${message}`;
      if (seen.has(key)) continue;
      seen.add(key);
      current = { blockId: lineBlocks[line - 1] ?? null, line, message };
      found.push(current);
      continue;
    }
    const detail = current && DETAIL.exec(raw);
    if (detail) current.message += `\n${detail[1].replace(/\s+/g, ' ')}`;
    // javac's copy of the source line and its caret stay with the error;
    // Maven's other lines and javac's count end it.
    else if (/^\[(INFO|WARNING)\]|^\d+ (errors?|warnings?)$/.test(raw)) current = null;
  }
  return found;
}
