// Checks of the project form before anything is posted. Each check yields
// issues { level: 'error' | 'warning' | 'info', key, params }; the key names a
// text in i18n.js. Errors stop the build, warnings and notes do not.

import { isBlank, lowerSimple, utf8Length, yamlPlainUnsafe } from './text.js';

export const JAVA_KEYWORDS = new Set([
  'abstract', 'assert', 'boolean', 'break', 'byte', 'case', 'catch', 'char', 'class', 'const',
  'continue', 'default', 'do', 'double', 'else', 'enum', 'extends', 'final', 'finally', 'float',
  'for', 'goto', 'if', 'implements', 'import', 'instanceof', 'int', 'interface', 'long', 'native',
  'new', 'package', 'private', 'protected', 'public', 'return', 'short', 'static', 'strictfp',
  'super', 'switch', 'synchronized', 'this', 'throw', 'throws', 'transient', 'try', 'void',
  'volatile', 'while', 'true', 'false', 'null', '_',
]);

// Identifiers that Java accepts in general but not as the name of a class.
export const RESTRICTED_TYPE_NAMES = new Set(['var', 'yield', 'record', 'sealed', 'permits']);

// Character classes of Character.isJavaIdentifierStart / isJavaIdentifierPart.
const JAVA_IDENTIFIER = /^[\p{L}\p{Nl}\p{Sc}\p{Pc}][\p{L}\p{Nl}\p{Sc}\p{Pc}\p{Nd}\p{Mn}\p{Mc}]*$/u;
// What Maven accepts as a group or artifact id.
const MAVEN_ID = /^[A-Za-z0-9_.-]+$/;
// What the server's plugin loader accepts as a plugin name.
const BUKKIT_NAME = /^[A-Za-z0-9 _.-]+$/;
const LINE_BREAK = /[\r\n\u2028\u2029]/;

const issue = (level, key, params) => (params ? { level, key, params } : { level, key });

// The server's own check of plugin and class names; null when it passes.
// The most bytes of UTF-8 the server takes for each name, so that every file
// named after it fits the file system's 255: the jar "<pluginName>.jar" and
// the class file "<mainClass>.class".
export const MAX_NAME_BYTES = { pluginName: 251, mainClass: 249 };

export function checkServerName(value, field = 'pluginName') {
  if (value === '') return 'v.required';
  if (value === '.' || value === '..') return 'v.dotName';
  if (value.includes('/') || value.includes('\\')) return 'v.slash';
  if (value.includes('\0')) return 'v.nul';
  if (utf8Length(value) > MAX_NAME_BYTES[field]) return 'v.tooLong';
  return null;
}

const serverNameIssue = (key, field) =>
  issue('error', key, key === 'v.tooLong' ? { max: MAX_NAME_BYTES[field] } : undefined);

export function isJavaIdentifier(s) {
  return JAVA_IDENTIFIER.test(s);
}

// The server writes a file of the user's when its text is not blank (see api.js).
export const usesGeneratedPom = (p) => isBlank(p.pomXml);
export const usesGeneratedPluginYml = (p) => isBlank(p.pluginYml);

function checkPluginName(p) {
  const v = p.pluginName;
  const server = checkServerName(v, 'pluginName');
  if (server) return [serverNameIssue(server, 'pluginName')];
  if (LINE_BREAK.test(v)) return [issue('error', 'v.lineBreak')];
  const out = [];
  if (usesGeneratedPom(p)) {
    if (/[<&]/.test(v)) out.push(issue('error', 'v.xmlChars'));
    else if (p.artifactId === '' && !MAVEN_ID.test(lowerSimple(v))) {
      out.push(issue('error', 'v.pluginNameArtifact', { id: lowerSimple(v) }));
    }
  }
  if (out.length === 0 && !BUKKIT_NAME.test(v)) out.push(issue('warning', 'v.pluginNameBukkit'));
  return out;
}

function checkPackageName(p, code) {
  const v = p.packageName;
  if (v === '') return [issue('error', 'v.packageEmpty', { cls: p.mainClass })];
  if (LINE_BREAK.test(v)) return [issue('error', 'v.lineBreak')];
  if (v.startsWith('.') || v.endsWith('.') || v.includes('..')) return [issue('error', 'v.packageDots')];
  for (const segment of v.split('.')) {
    if (!isJavaIdentifier(segment)) return [issue('error', 'v.packageSegment', { segment })];
    if (JAVA_KEYWORDS.has(segment)) return [issue('error', 'v.packageKeyword', { segment })];
  }
  if (usesGeneratedPom(p) && p.groupId === '' && !MAVEN_ID.test(v)) {
    return [issue('error', 'v.packageGroupId')];
  }
  const out = [];
  if (v === 'org.bukkit' || v.startsWith('org.bukkit.')) out.push(issue('warning', 'v.packageReserved'));
  if (/[^\x20-\x7e]/.test(v)) out.push(issue('warning', 'v.nonAscii'));
  const declared = packageOf(code);
  if (declared !== null && declared !== v) out.push(issue('warning', 'v.packageMismatch', { name: declared }));
  return out;
}

function checkMainClass(p, code) {
  const v = p.mainClass;
  const server = checkServerName(v, 'mainClass');
  if (server) return [serverNameIssue(server, 'mainClass')];
  if (LINE_BREAK.test(v)) return [issue('error', 'v.lineBreak')];
  if (!isJavaIdentifier(v)) return [issue('error', 'v.identifier')];
  if (JAVA_KEYWORDS.has(v)) return [issue('error', 'v.keyword', { word: v })];
  if (RESTRICTED_TYPE_NAMES.has(v)) return [issue('error', 'v.restrictedType', { word: v })];
  const out = [];
  if (/[^\x20-\x7e]/.test(v)) out.push(issue('warning', 'v.nonAscii'));
  const declared = publicClassesOf(code);
  if (declared.length > 0 && !declared.includes(v)) {
    out.push(issue('warning', 'v.classMismatch', { name: declared[0] }));
  }
  return out;
}

function checkVersion(p) {
  const v = p.version;
  if (LINE_BREAK.test(v)) return [issue('error', 'v.lineBreak')];
  const pom = usesGeneratedPom(p);
  const yml = usesGeneratedPluginYml(p);
  if (isBlank(v) && (pom || yml)) return [issue('error', 'v.versionRequired')];
  if (pom && /[<&]/.test(v)) return [issue('error', 'v.xmlChars')];
  if (yml && yamlPlainUnsafe(v)) return [issue('warning', 'v.yamlUnsafe')];
  return [];
}

function checkYamlValue(p, v) {
  if (LINE_BREAK.test(v)) return [issue('error', 'v.lineBreak')];
  if (usesGeneratedPluginYml(p) && yamlPlainUnsafe(v)) return [issue('warning', 'v.yamlUnsafe')];
  return [];
}

function checkMavenId(p, v) {
  if (v === '') return [];
  if (!usesGeneratedPom(p)) return [issue('info', 'v.unusedWithCustomPom')];
  if (!MAVEN_ID.test(v)) return [issue('error', 'v.mavenId')];
  return [];
}

// Where a line ends, as the "m" flag of a regular expression sees it.
const LINE_END = /[\n\r\u2028\u2029]/;

// The value of the first "main:" line of a plugin.yml, without the blanks and
// tabs around it, or null when no line starts with "main:". Each line is
// looked at once: a regular expression that finds the value and drops the
// trailing blanks in one go tries every length of the value against the rest
// of the line, which takes seconds on a line of many blanks.
export function ymlMainValue(yml) {
  for (const line of yml.split(LINE_END)) {
    const m = /^main[ \t]*:[ \t]*/.exec(line);
    if (!m) continue;
    let end = line.length;
    while (end > m[0].length && (line[end - 1] === ' ' || line[end - 1] === '\t')) end--;
    return line.slice(m[0].length, end);
  }
  return null;
}

function checkPluginYml(p) {
  if (usesGeneratedPluginYml(p)) return [];
  const expected = `${p.packageName}.${p.mainClass}`;
  const value = ymlMainValue(p.pluginYml);
  if (value === null) return [issue('warning', 'v.ymlMainMissing')];
  const quote = value[0];
  const main = value.length >= 2 && (quote === '"' || quote === "'") && value[value.length - 1] === quote
    ? value.slice(1, -1) : value;
  if (main !== expected) return [issue('warning', 'v.ymlMainMismatch', { main, expected })];
  return [];
}

// The package a Java source declares, or null when it declares none.
export function declaredPackage(code) {
  return packageOf(stripComments(code));
}

// The names of the top-level public classes, interfaces, enums and records.
export function declaredPublicClasses(code) {
  return publicClassesOf(stripComments(code));
}

// The two searches above, on a source whose comments are already stripped.
// Only blanks that stay on the line may come before "package": the same
// declaration is found as when any whitespace may, but a run of empty lines
// is not walked again from each of its lines.
function packageOf(code) {
  const m = /^[^\S\n\r\u2028\u2029]*package\s+([^\s;]+)\s*;/m.exec(code);
  return m ? m[1] : null;
}

function publicClassesOf(code) {
  const names = [];
  const re = /\bpublic\s+(?:(?:final|abstract|strictfp|sealed|non-sealed|static)\s+)*(?:class|interface|enum|record|@interface)\s+([\p{L}\p{Nl}\p{Sc}\p{Pc}][\p{L}\p{Nl}\p{Sc}\p{Pc}\p{Nd}\p{Mn}\p{Mc}]*)/gu;
  for (const m of code.matchAll(re)) names.push(m[1]);
  return names;
}

// Removes comments and the contents of string literals so that the rough
// declaration searches above do not match inside them: a block comment or a
// line comment becomes one blank, a string literal "". A block comment
// without its end, and a string without its closing quote on the line, stay
// as they are.
//
// Written out as a scan rather than one regular expression: the expression
// looks for the end of every "/*" and of every quote anew, so that a class
// of many "/*" without an end takes seconds. Here each character is passed
// once: the last "*/" of the text tells at once that a comment has no end,
// and a string that is not closed is not closed from any quote inside it
// either (each of those quotes was escaped, so a scan from it ends where
// the first one did).
export function stripComments(code) {
  const lastClose = code.lastIndexOf('*/');
  let out = '';
  let copied = 0; // code before this index is in out, or replaced there
  let openUntil = -1; // a quote before this index starts no string
  const interesting = /[/"]/g;
  let i = 0;
  while (i < code.length) {
    // the next character that may start a comment or a string
    interesting.lastIndex = i;
    if (!interesting.exec(code)) break;
    i = interesting.lastIndex - 1;
    const c = code.charCodeAt(i);
    if (c === 0x2f /* / */ && code.charCodeAt(i + 1) === 0x2a /* * */ && lastClose >= i + 2) {
      const end = code.indexOf('*/', i + 2) + 2;
      out += `${code.slice(copied, i)} `;
      copied = end;
      i = end;
    } else if (c === 0x2f && code.charCodeAt(i + 1) === 0x2f) {
      let end = code.indexOf('\n', i + 2);
      if (end < 0) end = code.length;
      out += `${code.slice(copied, i)} `;
      copied = end;
      i = end;
    } else if (c === 0x22 /* " */ && i >= openUntil) {
      const end = stringEnd(code, i);
      if (end < 0) {
        openUntil = -end;
        i++;
      } else {
        out += `${code.slice(copied, i)}""`;
        copied = end;
        i = end;
      }
    } else {
      i++;
    }
  }
  return out + code.slice(copied);
}

// Where the string literal that opens at start ends (the index after its
// closing quote); or, when it is not closed on its line, minus the index
// where the scan stopped.
function stringEnd(code, start) {
  let i = start + 1;
  while (i < code.length) {
    const c = code[i];
    if (c === '"') return i + 1;
    if (c === '\n') return -i;
    if (c === '\\') {
      // an escape takes any next character but a line's end
      const next = code[i + 1];
      if (next === undefined || LINE_END.test(next)) return -(i + 1);
      i += 2;
    } else {
      i++;
    }
  }
  return -i;
}

// Checks the whole project. Returns { fields: { name: issues[] }, errors: [{field, ...issue}] }.
export function validateProject(p) {
  const code = stripComments(p.javaCode);
  const fields = {
    pluginName: checkPluginName(p),
    packageName: checkPackageName(p, code),
    mainClass: checkMainClass(p, code),
    version: checkVersion(p),
    author: checkYamlValue(p, p.author),
    website: checkYamlValue(p, p.website),
    groupId: checkMavenId(p, p.groupId),
    artifactId: checkMavenId(p, p.artifactId),
    pluginYml: checkPluginYml(p),
  };
  const errors = [];
  for (const [field, list] of Object.entries(fields)) {
    for (const i of list) if (i.level === 'error') errors.push({ field, ...i });
  }
  return { fields, errors };
}
