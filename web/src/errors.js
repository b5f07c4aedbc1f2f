// Reading Maven's output: the compiler's error lines, which the page turns
// into links to the code, and hints for the failures beginners meet most.

// "[ERROR] /x/src/main/java/com/x/Name.java:[12,5] cannot find symbol", also
// with a Windows path, a file: URL, "[WARNING]", or "[12]" without a column.
const COMPILER_LINE =
  /^\s*\[(ERROR|WARNING)\]\s+(?:file:(?:\/\/)?)?(.+?\.java):\[(\d+)(?:,(\d+))?\]\s?(.*)$/;
const ANSI = /\x1b\[[0-9;]*[A-Za-z]/g;

export function stripAnsi(text) {
  return text.replace(ANSI, '');
}

// One line of output as a compiler message, or null when it is none.
export function parseCompilerLine(line) {
  const m = COMPILER_LINE.exec(stripAnsi(line).replace(/\r$/, ''));
  if (!m) return null;
  const path = m[2];
  const file = path.split(/[\\/]/).pop();
  return {
    level: m[1] === 'ERROR' ? 'error' : 'warning',
    path,
    file,
    line: Number(m[3]),
    column: m[4] === undefined ? null : Number(m[4]),
    message: m[5].trim(),
  };
}

// Every line of the output with its compiler message, if it has one.
export function splitOutput(text) {
  return stripAnsi(text).split(/\r?\n/).map((line) => ({ text: line, message: parseCompilerLine(line) }));
}

// The distinct compiler messages of an output, in order, each with the
// indented lines that follow it ("symbol: ...", "location: ...") as its
// detail. Maven repeats the messages in its summary; they are listed once.
export function compilerMessages(text) {
  return compilerMessagesOf(splitOutput(text));
}

// The same, from the output already split by splitOutput().
export function compilerMessagesOf(lines) {
  const seen = new Set();
  const out = [];
  let last = null;
  for (const { text: line, message } of lines) {
    if (message) {
      const key = `${message.level}|${message.file}|${message.line}|${message.column}|${message.message}`;
      last = seen.has(key) ? null : { ...message, detail: [] };
      if (last) {
        seen.add(key);
        out.push(last);
      }
    } else if (last && /^\s+\S/.test(line)) {
      last.detail.push(line.trim());
    } else {
      last = null;
    }
  }
  return out;
}

// Patterns of failures and the hint that explains each. Each hint has one
// entry, so it is listed once however often its pattern matches.
const HINTS = [
  [/class \S+ is public, should be declared in a file named/, 'hint.classMismatch'],
  [/cannot find symbol|找不到符号/, 'hint.cannotFindSymbol'],
  [/package \S+ does not exist|程序包\S*不存在/, 'hint.packageMissing'],
  [/(?:'.+'|<identifier>|class, interface, enum, or record) expected|需要['‘]|illegal start of|reached end of file while parsing|unclosed string literal|not a statement/, 'hint.expected'],
  [/incompatible types|不兼容的类型/, 'hint.incompatibleTypes'],
  [/missing return statement|缺少返回语句/, 'hint.missingReturn'],
  [/executable file not found|exec: "[^"]*mvn|: file does not exist|mvn: (?:command )?not found|'mvn' is not recognized/, 'hint.mavenMissing'],
  [/Could not resolve dependencies|Could not transfer artifact|Failed to read artifact descriptor|Could not find artifact|Non-resolvable parent POM|Plugin .* could not be resolved/, 'hint.dependency'],
  [/invalid target release|release version \d+ not supported|无效的目标发行版|UnsupportedClassVersionError|class file has wrong version|Java was not found|but there is no bin[\\/]java/, 'hint.javaVersion'],
  [/编译成功但未找到 JAR 文件/, 'hint.noJar'],
  [/Non-parseable POM|Non-readable POM|Malformed POM|Some problems were encountered while processing the POMs|The build could not read \d+ project/, 'hint.badPom'],
];

export function hintsFor(text) {
  const out = [];
  for (const [re, key] of HINTS) if (re.test(text)) out.push(key);
  return out;
}

// A repository named in Maven's output: "... from/to spigot-repo
// (https://hub.spigotmc.org/...)", as Maven names the one it could not
// reach, or the one that does not have an artifact.
const UNREACHED = [
  /Could not transfer artifact \S+ from\/to ([\w.-]+) \((https?:\/\/[^)\s]+)\)/,
  /Cannot access ([\w.-]+) \((https?:\/\/[^)\s]+)\) in offline mode/,
  /Could not transfer metadata \S+ from\/to ([\w.-]+) \((https?:\/\/[^)\s]+)\)/,
];
const NOT_THERE = /Could not find artifact (\S+) in ([\w.-]+) \((https?:\/\/[^)\s]+)\)/;

// Reads Maven's output of a failed build: when a repository could not be
// reached, or does not hold an artifact, the message that names it; else null.
export function repositoryHintFor(text) {
  const plain = stripAnsi(text);
  for (const re of UNREACHED) {
    const m = re.exec(plain);
    if (m) return { key: 'hint.repositoryUnreachable', params: { id: m[1], url: m[2] } };
  }
  const m = NOT_THERE.exec(plain);
  if (m) return { key: 'hint.artifactMissing', params: { artifact: m[1], id: m[2], url: m[3] } };
  return null;
}
