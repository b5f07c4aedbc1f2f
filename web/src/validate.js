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

function checkPluginYml(p) {
  if (usesGeneratedPluginYml(p)) return [];
  const expected = `${p.packageName}.${p.mainClass}`;
  const m = /^main[ \t]*:[ \t]*(.*?)[ \t]*$/m.exec(p.pluginYml);
  if (!m) return [issue('warning', 'v.ymlMainMissing')];
  const main = m[1].replace(/^(["'])(.*)\1$/, '$2');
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
function packageOf(code) {
  const m = /^\s*package\s+([^\s;]+)\s*;/m.exec(code);
  return m ? m[1] : null;
}

function publicClassesOf(code) {
  const names = [];
  const re = /\bpublic\s+(?:(?:final|abstract|strictfp|sealed|non-sealed|static)\s+)*(?:class|interface|enum|record|@interface)\s+([\p{L}\p{Nl}\p{Sc}\p{Pc}][\p{L}\p{Nl}\p{Sc}\p{Pc}\p{Nd}\p{Mn}\p{Mc}]*)/gu;
  for (const m of code.matchAll(re)) names.push(m[1]);
  return names;
}

// Removes comments and the contents of string literals so that the rough
// declaration searches above do not match inside them.
function stripComments(code) {
  return code.replace(/\/\*[\s\S]*?\*\/|\/\/[^\n]*|"(?:[^"\\\n]|\\.)*"/g, (m) => (m.startsWith('"') ? '""' : ' '));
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
