// The server a plugin is built for, and the other plugins' APIs it uses: the
// pom.xml and plugin.yml that the studio sends for a choice other than the
// default, and the JDK a choice needs.
//
// The files follow the server's own generator line for line (see
// defaultPomXml and defaultPluginYml in templates.js): for the default
// choice they are exactly the server's files, and the form values are
// inserted the same way, as they are.

import { lowerSimple } from './text.js';
import { DEFAULT_TARGET_ID, DEPENDENCIES, REPOSITORIES, TARGETS } from './targets-data.js';

export { DEFAULT_TARGET_ID, DEPENDENCIES, REPOSITORIES, TARGETS };

const targetIndex = new Map(TARGETS.map((t) => [t.id, t]));
const dependencyIndex = new Map(DEPENDENCIES.map((d) => [d.id, d]));

export const targetById = (id) => targetIndex.get(id);
export const dependencyById = (id) => dependencyIndex.get(id);
export const defaultTarget = () => targetIndex.get(DEFAULT_TARGET_ID);

// The choice as the project keeps it: a target id and dependency ids.
export const DEFAULT_CHOICE = Object.freeze({ target: DEFAULT_TARGET_ID, dependencies: Object.freeze([]) });

// A choice read from a saved or imported project, made valid: an unknown or
// missing target becomes the default, unknown dependencies are dropped, and
// the rest are listed once, in the order of the table.
export function normalizeChoice(value) {
  const v = value && typeof value === 'object' ? value : {};
  const target = typeof v.target === 'string' && targetIndex.has(v.target) ? v.target : DEFAULT_TARGET_ID;
  const wanted = new Set(Array.isArray(v.dependencies) ? v.dependencies : []);
  const dependencies = DEPENDENCIES.filter((d) => wanted.has(d.id)).map((d) => d.id);
  return { target, dependencies };
}

// True when the choice is what the server builds without any files from the
// studio: then no pom.xml or plugin.yml override is sent.
export function isDefaultChoice(choice) {
  const c = normalizeChoice(choice);
  return c.target === DEFAULT_TARGET_ID && c.dependencies.length === 0;
}

// The table rows of a choice.
export function resolveChoice(choice) {
  const c = normalizeChoice(choice);
  return { target: targetIndex.get(c.target), dependencies: c.dependencies.map((id) => dependencyIndex.get(id)) };
}

// The repositories that a target and its dependencies need, each once, the
// target's first. Maven Central needs none.
export function repositoriesFor(target, dependencies = []) {
  const seen = new Set();
  const out = [];
  for (const key of [target.repository, ...dependencies.map((d) => d.repository)]) {
    if (key == null) continue;
    const repo = REPOSITORIES[key];
    if (!repo) throw new Error(`unknown repository ${key}`);
    if (seen.has(repo.id)) continue;
    seen.add(repo.id);
    out.push(repo);
  }
  return out;
}

// The pom.xml for these form values, target and dependencies.
export function pomXmlFor(f, target, dependencies = []) {
  const groupId = f.groupId === '' ? f.packageName : f.groupId;
  const artifactId = f.artifactId === '' ? lowerSimple(f.pluginName) : f.artifactId;
  const dependency = (d, scope) => [
    [8, '<dependency>'],
    [12, `<groupId>${d.groupId}</groupId>`],
    [12, `<artifactId>${d.artifactId}</artifactId>`],
    [12, `<version>${d.version}</version>`],
    [12, `<scope>${scope}</scope>`],
    [8, '</dependency>'],
  ];
  const repositories = repositoriesFor(target, dependencies);
  const lines = [
    [0, '<?xml version="1.0" encoding="UTF-8"?>'],
    [0, '<project xmlns="http://maven.apache.org/POM/4.0.0"'],
    [9, 'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"'],
    [9, 'xsi:schemaLocation="http://maven.apache.org/POM/4.0.0 http://maven.apache.org/xsd/maven-4.0.0.xsd">'],
    [4, '<modelVersion>4.0.0</modelVersion>'],
    [4, `<groupId>${groupId}</groupId>`],
    [4, `<artifactId>${artifactId}</artifactId>`],
    [4, `<version>${f.version}</version>`],
    [4, '<properties>'],
    [8, `<maven.compiler.source>${target.java}</maven.compiler.source>`],
    [8, `<maven.compiler.target>${target.java}</maven.compiler.target>`],
    [8, '<project.build.sourceEncoding>UTF-8</project.build.sourceEncoding>'],
    [4, '</properties>'],
    [4, '<dependencies>'],
    ...dependency(target, 'provided'),
    ...dependencies.flatMap((d) => dependency(d, d.scope)),
    [4, '</dependencies>'],
  ];
  if (repositories.length > 0) {
    lines.push([4, '<repositories>']);
    for (const r of repositories) {
      lines.push([8, '<repository>'], [12, `<id>${r.id}</id>`], [12, `<url>${r.url}</url>`], [8, '</repository>']);
    }
    lines.push([4, '</repositories>']);
  }
  lines.push(
    [4, '<build>'],
    [8, '<plugins>'],
    [12, '<plugin>'],
    [16, '<groupId>org.apache.maven.plugins</groupId>'],
    [16, '<artifactId>maven-jar-plugin</artifactId>'],
    [16, '<version>3.3.0</version>'],
    [16, '<configuration>'],
    [20, '<archive>'],
    [24, '<manifestEntries>'],
    [28, `<Main-Class>${f.packageName}.${f.mainClass}</Main-Class>`],
    [24, '</manifestEntries>'],
    [20, '</archive>'],
    [20, `<finalName>${f.pluginName}</finalName>`],
    [16, '</configuration>'],
    [12, '</plugin>'],
    [8, '</plugins>'],
    [4, '</build>'],
    [0, '</project>'],
  );
  return lines.map(([indent, text]) => ' '.repeat(indent) + text).join('\n');
}

// The plugin names that the dependencies ask the server to load first, by kind.
export function loadOrderFor(dependencies = []) {
  const out = { depend: [], softdepend: [] };
  for (const d of dependencies) {
    const list = out[d.load];
    if (!list) throw new Error(`unknown load kind ${d.load}`);
    if (!list.includes(d.plugin)) list.push(d.plugin);
  }
  return out;
}

// The plugin.yml for these form values, target and dependencies. Servers of
// 1.12 and older do not read api-version, so it is left out for them.
export function pluginYmlFor(f, target, dependencies = []) {
  const lines = [
    `name: ${f.pluginName}`,
    `version: ${f.version}`,
    `main: ${f.packageName}.${f.mainClass}`,
    `author: ${f.author}`,
    `website: ${f.website}`,
  ];
  if (target.apiVersion != null) lines.push(`api-version: ${target.apiVersion}`);
  const order = loadOrderFor(dependencies);
  if (order.depend.length > 0) lines.push(`depend: [${order.depend.join(', ')}]`);
  if (order.softdepend.length > 0) lines.push(`softdepend: [${order.softdepend.join(', ')}]`);
  return lines.join('\n');
}

// The two files the studio sends for a choice, or null for the default
// choice, for which the server writes them itself.
export function overridesFor(fields, choice) {
  if (isDefaultChoice(choice)) return null;
  const { target, dependencies } = resolveChoice(choice);
  return { pomXml: pomXmlFor(fields, target, dependencies), pluginYml: pluginYmlFor(fields, target, dependencies) };
}

// The JDKs that are offered for download with long-term support; a build
// needs at least the release its target names, and Quillhaven itself at
// least 17.
const LTS_JDKS = [17, 21, 25];

// The JDK to install for a Java release: the first long-term release that
// is at least as new.
export function jdkFor(release) {
  return LTS_JDKS.find((v) => v >= release) ?? release;
}

// The note shown beside the choice: the Java the server runs on, and when
// the JDK must be newer than 17, which one to install before building.
export function javaNoteFor(target) {
  const jdk = jdkFor(target.java);
  if (jdk > LTS_JDKS[0]) return { key: 'form.targetJdkNewer', params: { java: target.java, jdk } };
  return { key: 'form.targetJava', params: { java: target.java } };
}

// A class file's major version to its Java release (52 is Java 8).
const releaseOfClassVersion = (major) => Number(major) - 44;

// Failures that show the JDK running Maven is older than the classes or the
// release it is asked for, each with how to read the release wanted.
const TOO_OLD = [
  // javac reading the API's classes: "class file has wrong version 65.0, should be 61.0"
  [/class file has wrong version (\d+)\.\d+, should be \d+\.\d+/, (m) => releaseOfClassVersion(m[1])],
  [/类文件具有错误的版本 (\d+)\.\d+, 应为 \d+\.\d+/, (m) => releaseOfClassVersion(m[1])],
  // javac asked for a newer release: "release version 21 not supported"
  [/release version (\d+) not supported/, (m) => Number(m[1])],
  [/不支持发行版本 (\d+)/, (m) => Number(m[1])],
  // "invalid target release: 21", "invalid source release: 21" (also "1.8" style)
  [/invalid (?:target|source) release:?\s*(?:1\.)?(\d+)/, (m) => Number(m[1])],
  [/无效的(?:目标|源)发行版[:：]?\s*(?:1\.)?(\d+)/, (m) => Number(m[1])],
  // a tool compiled for a newer Java: "... has been compiled by a more recent version of
  // the Java Runtime (class file version 65.0)"
  [/UnsupportedClassVersionError[\s\S]*?class file version (\d+)\.\d+/, (m) => releaseOfClassVersion(m[1])],
];

// Reads Maven's output of a failed build. When it shows that the JDK is too
// old for the chosen target, returns the JDK to install and the message that
// says so; else null. The target, when given, raises the JDK to what it needs.
export function jdkHintFor(output, target) {
  let wanted = 0;
  for (const [pattern, release] of TOO_OLD) {
    const m = pattern.exec(output);
    if (m) wanted = Math.max(wanted, release(m));
  }
  if (wanted === 0) return null;
  const jdk = jdkFor(Math.max(wanted, target ? target.java : 0));
  const message = target
    ? { key: 'hint.jdkTooOldFor', params: { jdk, target: target.label } }
    : { key: 'hint.jdkTooOld', params: { jdk } };
  return { jdk, message };
}
