// The target-server table and the files generated from it: every row gives a
// well-formed pom.xml naming its API, repository and Java release, and a
// plugin.yml with its api-version (none for 1.12 and older); the default row
// gives the server's own files byte for byte; failures of a too-old JDK name
// the JDK to install.

import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { MESSAGES } from '../../web/src/i18n.js';
import { projectFromObject } from '../../web/src/project.js';
import { defaultPluginYml, defaultPomXml } from '../../web/src/templates.js';
import {
  DEFAULT_CHOICE, DEFAULT_TARGET_ID, DEPENDENCIES, REPOSITORIES, TARGETS, defaultTarget, dependencyById,
  isDefaultChoice, javaNoteFor, jdkFor, jdkHintFor, normalizeChoice, overridesFor, pluginYmlFor, pomXmlFor,
  repositoriesFor, resolveChoice, targetById,
} from '../../web/src/targets.js';

const golden = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'fixtures', 'golden');
const goldenCases = readdirSync(golden, { withFileTypes: true }).filter((e) => e.isDirectory()).map((e) => e.name).sort();
const goldenProject = (name) => projectFromObject(JSON.parse(readFileSync(path.join(golden, name, 'request.json'), 'utf8'))).project;

const FIELDS = {
  pluginName: 'EconomyDemo', packageName: 'com.example.eco', mainClass: 'EcoMain', version: '1.0.0',
  author: 'Alex', website: 'https://example.com', groupId: '', artifactId: '',
};

// --- a strict reader of the XML that a pom.xml may hold -------------------------------
// Elements, attributes in quotes, character and the five named entity references,
// comments and one XML declaration; anything else is an error. Returns the root element
// as { name, attrs, children, text }.
function parseXml(src) {
  let i = 0;
  const fail = (why) => { throw new Error(`${why} at offset ${i}: ${JSON.stringify(src.slice(i, i + 30))}`); };
  const NAME = /[A-Za-z_][\w.\-:]*/y;
  const name = () => { NAME.lastIndex = i; const m = NAME.exec(src); if (!m) fail('name expected'); i += m[0].length; return m[0]; };
  const ws = () => { while (i < src.length && ' \t\r\n'.includes(src[i])) i++; };
  const chars = (text) => {
    if (text.includes('<')) fail('"<" in text');
    for (const m of text.matchAll(/&/g)) {
      if (!/^&(?:lt|gt|amp|quot|apos|#\d+|#x[0-9a-fA-F]+);/.test(text.slice(m.index))) fail('bare "&"');
    }
    return text;
  };
  if (src.startsWith('<?xml')) {
    const end = src.indexOf('?>');
    if (end < 0) fail('unclosed declaration');
    if (!/^<\?xml\s+version="1\.0"(\s+encoding="[\w-]+")?\s*\?>$/.test(src.slice(0, end + 2))) fail('bad declaration');
    i = end + 2;
  }
  const misc = () => {
    for (;;) {
      ws();
      if (src.startsWith('<!--', i)) { const e = src.indexOf('-->', i); if (e < 0) fail('unclosed comment'); i = e + 3; } else return;
    }
  };
  const element = () => {
    if (src[i] !== '<') fail('"<" expected');
    i++;
    const el = { name: name(), attrs: {}, children: [], text: '' };
    for (;;) {
      const before = i;
      ws();
      if (src.startsWith('/>', i)) { i += 2; return el; }
      if (src[i] === '>') { i++; break; }
      if (i === before) fail('space expected before attribute');
      const a = name();
      ws(); if (src[i] !== '=') fail('"=" expected'); i++; ws();
      const q = src[i];
      if (q !== '"' && q !== "'") fail('quote expected');
      const end = src.indexOf(q, i + 1);
      if (end < 0) fail('unclosed attribute');
      if (a in el.attrs) fail(`attribute ${a} twice`);
      el.attrs[a] = chars(src.slice(i + 1, end));
      i = end + 1;
    }
    for (;;) {
      const lt = src.indexOf('<', i);
      if (lt < 0) fail(`</${el.name}> missing`);
      el.text += chars(src.slice(i, lt));
      i = lt;
      if (src.startsWith('<!--', i)) { misc(); continue; }
      if (src.startsWith('</', i)) {
        i += 2;
        const closing = name();
        if (closing !== el.name) fail(`</${closing}> closes <${el.name}>`);
        ws(); if (src[i] !== '>') fail('">" expected'); i++;
        return el;
      }
      el.children.push(element());
    }
  };
  misc();
  const root = element();
  misc();
  if (i !== src.length) fail('content after the root element');
  return root;
}

const child = (el, n) => el.children.filter((c) => c.name === n);
const only = (el, n) => { const found = child(el, n); assert.equal(found.length, 1, `one <${n}> in <${el.name}>`); return found[0]; };
const textOf = (el, n) => only(el, n).text.trim();

test('the XML reader refuses what is not well-formed', () => {
  const ok = '<?xml version="1.0" encoding="UTF-8"?>\n<a x="1"><b>t &amp; u</b><c/><!-- n --></a>';
  assert.equal(textOf(parseXml(ok), 'b'), 't &amp; u');
  for (const bad of [
    '<a><b></a></b>', '<a>', '<a></a><b></b>', '<a>x & y</a>', '<a>1 < 2</a>', '<a x=1></a>',
    '<a x="1" x="2"></a>', '<a x="1"y="2"></a>', '<?xml version="1.0"?><a></b>', '<a></a>junk',
    '<artifactId>a&b<c "q"</artifactId>',
  ]) {
    assert.throws(() => parseXml(bad), Error, bad);
  }
});

// --- the table -------------------------------------------------------------------------
// Version arithmetic: "1.20.4" -> [1, 20, 4]; "26.1.2" -> [26, 1, 2].
const parts = (v) => v.split('.').map(Number);
const before = (v, w) => { const a = parts(v); const b = parts(w); for (let k = 0; k < 3; k++) { if ((a[k] ?? 0) !== (b[k] ?? 0)) return (a[k] ?? 0) < (b[k] ?? 0); } return false; };
const minorLine = (v) => parts(v).slice(0, 2).join('.');

// What each server version runs on, as Mojang and the server projects publish it.
function javaOfServer(v) {
  if (before(v, '1.17')) return 8;
  if (before(v, '1.18')) return 16;
  if (before(v, '1.20.5')) return 17;
  if (before(v, '26')) return 21;
  return 25;
}

describe('the target table', () => {
  test('ids are unique and the default row is Spigot 1.20.1', () => {
    assert.equal(new Set(TARGETS.map((t) => t.id)).size, TARGETS.length);
    const d = defaultTarget();
    assert.equal(d.id, DEFAULT_TARGET_ID);
    assert.deepEqual([d.api, d.minecraft, d.groupId, d.artifactId, d.version, d.apiVersion, d.java],
      ['spigot', '1.20.1', 'org.spigotmc', 'spigot-api', '1.20.1-R0.1-SNAPSHOT', '1.20', 17]);
  });

  test('every minor line from 1.8 to 1.21 and the numbering after it, for Spigot and for Paper', () => {
    for (const api of ['spigot', 'paper']) {
      const lines = new Set(TARGETS.filter((t) => t.api === api).map((t) => minorLine(t.minecraft)));
      for (let minor = 8; minor <= 21; minor++) assert.ok(lines.has(`1.${minor}`), `${api} 1.${minor}`);
      assert.ok([...lines].some((l) => parts(l)[0] >= 26), `${api} after 1.21`);
    }
    // the newest release of each line that ended: 1.8.8, 1.12.2, 1.16.5, 1.21.11
    for (const v of ['1.8.8', '1.12.2', '1.16.5', '1.20.6', '1.21.11']) {
      assert.ok(targetById(`spigot-${v}`) && targetById(`paper-${v}`), v);
    }
  });

  for (const t of TARGETS) {
    test(`${t.label}: coordinates, repository, api-version and Java fit its version`, () => {
      assert.equal(t.label, `${t.api === 'spigot' ? 'Spigot' : 'Paper'} ${t.minecraft}`);
      assert.equal(t.java, javaOfServer(t.minecraft));
      assert.equal(t.apiVersion, before(t.minecraft, '1.13') ? null : minorLine(t.minecraft));
      if (t.api === 'spigot') {
        assert.deepEqual([t.groupId, t.artifactId, t.version, t.repository],
          ['org.spigotmc', 'spigot-api', `${t.minecraft}-R0.1-SNAPSHOT`, 'spigot']);
      } else {
        assert.equal(t.repository, 'papermc');
        const group = t.minecraft === '1.8.8' ? 'org.github.paperspigot'
          : before(t.minecraft, '1.17') ? 'com.destroystokyo.paper' : 'io.papermc.paper';
        assert.equal(t.groupId, group);
        assert.equal(t.artifactId, t.minecraft === '1.8.8' ? 'paperspigot-api' : 'paper-api');
        // numbered builds from 26.1 on; snapshots before
        assert.match(t.version, before(t.minecraft, '26')
          ? new RegExp(`^${t.minecraft.replace(/\./g, '\\.')}-R0\\.1-SNAPSHOT$`)
          : new RegExp(`^${t.minecraft.replace(/\./g, '\\.')}\\.build\\.\\d+-stable$`));
      }
    });
  }

  test('dependencies: provided, a known repository or Maven Central, and a load kind', () => {
    assert.ok(DEPENDENCIES.length >= 3);
    assert.equal(new Set(DEPENDENCIES.map((d) => d.id)).size, DEPENDENCIES.length);
    for (const d of DEPENDENCIES) {
      assert.equal(d.scope, 'provided', d.id);
      assert.ok(d.repository === null || d.repository in REPOSITORIES, d.id);
      assert.ok(['depend', 'softdepend'].includes(d.load), d.id);
      assert.ok(d.descriptionKey in MESSAGES.zh && d.descriptionKey in MESSAGES.en, d.descriptionKey);
    }
    assert.deepEqual([dependencyById('vault').plugin, dependencyById('vault').load], ['Vault', 'depend']);
    assert.deepEqual([dependencyById('placeholderapi').plugin, dependencyById('placeholderapi').load],
      ['PlaceholderAPI', 'softdepend']);
  });
});

// --- the generated files, for every row ----------------------------------------------
const DEP_SETS = [[], ['vault'], DEPENDENCIES.map((d) => d.id)];

// plugin.yml's top-level keys, in order, with their values.
const ymlEntries = (text) => text.split('\n').map((line) => {
  const m = /^([\w-]+): (.*)$/.exec(line);
  assert.ok(m, `not a "key: value" line: ${JSON.stringify(line)}`);
  return [m[1], m[2]];
});

for (const t of TARGETS) {
  describe(`files for ${t.label}`, () => {
    for (const ids of DEP_SETS) {
      const deps = ids.map(dependencyById);
      const named = ids.length === 0 ? 'alone' : `with ${ids.join(', ')}`;

      test(`pom.xml ${named}: well-formed, its API first, each repository once, Java ${t.java}`, () => {
        const project = parseXml(pomXmlFor(FIELDS, t, deps));
        assert.equal(project.name, 'project');
        assert.equal(textOf(project, 'artifactId'), 'economydemo');
        const props = only(project, 'properties');
        assert.equal(textOf(props, 'maven.compiler.source'), String(t.java));
        assert.equal(textOf(props, 'maven.compiler.target'), String(t.java));
        const listed = child(only(project, 'dependencies'), 'dependency').map((d) =>
          ['groupId', 'artifactId', 'version', 'scope'].map((n) => textOf(d, n)).join(':'));
        assert.deepEqual(listed, [t, ...deps].map((d) => `${d.groupId}:${d.artifactId}:${d.version}:provided`));
        const repoRows = child(project, 'repositories').flatMap((r) => child(r, 'repository'))
          .map((r) => [textOf(r, 'id'), textOf(r, 'url')]);
        const ids2 = repoRows.map(([id]) => id);
        assert.equal(new Set(ids2).size, ids2.length, `repositories listed twice: ${ids2}`);
        const wanted = [...new Set([t.repository, ...deps.map((d) => d.repository)].filter((k) => k !== null))];
        assert.deepEqual(repoRows, wanted.map((k) => [REPOSITORIES[k].id, REPOSITORIES[k].url]));
        const manifest = only(only(only(only(only(only(only(project, 'build'), 'plugins'), 'plugin'), 'configuration'), 'archive'), 'manifestEntries'), 'Main-Class');
        assert.equal(manifest.text, 'com.example.eco.EcoMain');
      });

      test(`plugin.yml ${named}: api-version ${t.apiVersion ?? 'absent'}, depend and softdepend`, () => {
        const entries = ymlEntries(pluginYmlFor(FIELDS, t, deps));
        const keys = entries.map(([k]) => k);
        assert.equal(new Set(keys).size, keys.length, `a key twice: ${keys}`);
        const yml = Object.fromEntries(entries);
        assert.equal(yml.main, 'com.example.eco.EcoMain');
        assert.equal(yml['api-version'], t.apiVersion ?? undefined);
        for (const kind of ['depend', 'softdepend']) {
          const names = deps.filter((d) => d.load === kind).map((d) => d.plugin);
          assert.equal(yml[kind], names.length ? `[${names.join(', ')}]` : undefined, kind);
        }
      });
    }
  });
}

test('a repository shared by the target and dependencies is listed once', () => {
  const paper = targetById('paper-1.20.4');
  const onPaperRepo = { ...dependencyById('vault'), id: 'x', artifactId: 'x-api', repository: 'papermc' };
  const vault = dependencyById('vault');
  for (const deps of [[onPaperRepo], [vault, vault], [vault, onPaperRepo, vault]]) {
    const repos = repositoriesFor(paper, deps).map((r) => r.id);
    assert.deepEqual(repos, [...new Set(repos)]);
    const xml = pomXmlFor(FIELDS, paper, deps);
    for (const id of repos) assert.equal(xml.split(`<id>${id}</id>`).length - 1, 1, id);
  }
  assert.throws(() => repositoriesFor(paper, [{ ...vault, repository: 'nowhere' }]), /unknown repository/);
});

test('other rows change only the lines of their choice', () => {
  const base = pomXmlFor(FIELDS, defaultTarget(), []).split('\n');
  const changed = (t) => pomXmlFor(FIELDS, t, []).split('\n').map((line, k) => [line, base[k]]).filter(([a, b]) => a !== b);
  assert.deepEqual(changed(targetById('spigot-1.20.4')).map(([a]) => a.trim()), ['<version>1.20.4-R0.1-SNAPSHOT</version>']);
  assert.deepEqual(changed(targetById('spigot-1.21.11')).map(([a]) => a.trim()), [
    '<maven.compiler.source>21</maven.compiler.source>', '<maven.compiler.target>21</maven.compiler.target>',
    '<version>1.21.11-R0.1-SNAPSHOT</version>',
  ]);
  const yml = pluginYmlFor(FIELDS, targetById('spigot-1.12.2'), []);
  assert.equal(yml, defaultPluginYml(FIELDS).replace('\napi-version: 1.20', ''));
});

// --- the default path --------------------------------------------------------------------
describe('the default choice is the server\'s own project', () => {
  test('golden cases exist', () => assert.ok(goldenCases.length >= 5));
  for (const name of goldenCases) {
    test(`golden case ${name}: both files byte for byte`, () => {
      const project = goldenProject(name);
      const pom = readFileSync(path.join(golden, name, 'pom.xml'), 'utf8');
      const yml = readFileSync(path.join(golden, name, 'plugin.yml'), 'utf8');
      assert.equal(pomXmlFor(project, defaultTarget(), []), pom);
      assert.equal(pluginYmlFor(project, defaultTarget(), []), yml);
      assert.equal(pomXmlFor(project, defaultTarget(), []), defaultPomXml(project));
      assert.equal(overridesFor(project, DEFAULT_CHOICE), null);
    });
  }

  test('a non-default choice sends both files', () => {
    const o = overridesFor(FIELDS, { target: 'paper-1.21.11', dependencies: ['vault'] });
    assert.equal(o.pomXml, pomXmlFor(FIELDS, targetById('paper-1.21.11'), [dependencyById('vault')]));
    assert.equal(o.pluginYml, pluginYmlFor(FIELDS, targetById('paper-1.21.11'), [dependencyById('vault')]));
    assert.notEqual(overridesFor(FIELDS, { target: DEFAULT_TARGET_ID, dependencies: ['luckperms'] }), null);
  });
});

describe('choices read from a project', () => {
  const cases = [
    [undefined, DEFAULT_TARGET_ID, [], true],
    [null, DEFAULT_TARGET_ID, [], true],
    [{}, DEFAULT_TARGET_ID, [], true],
    [{ target: DEFAULT_TARGET_ID, dependencies: [] }, DEFAULT_TARGET_ID, [], true],
    [{ target: 'no-such-server' }, DEFAULT_TARGET_ID, [], true],
    [{ target: 42, dependencies: 'vault' }, DEFAULT_TARGET_ID, [], true],
    [{ target: DEFAULT_TARGET_ID, dependencies: ['nothing'] }, DEFAULT_TARGET_ID, [], true],
    [{ target: 'paper-1.21.11' }, 'paper-1.21.11', [], false],
    [{ target: DEFAULT_TARGET_ID, dependencies: ['vault'] }, DEFAULT_TARGET_ID, ['vault'], false],
    [{ target: 'spigot-1.8.8', dependencies: ['luckperms', 'vault', 'vault', 'x'] }, 'spigot-1.8.8', ['vault', 'luckperms'], false],
  ];
  for (const [value, target, deps, isDefault] of cases) {
    test(`${JSON.stringify(value)} reads as ${target} + [${deps}]`, () => {
      assert.deepEqual(normalizeChoice(value), { target, dependencies: deps });
      assert.equal(isDefaultChoice(value), isDefault);
      const r = resolveChoice(value);
      assert.equal(r.target.id, target);
      assert.deepEqual(r.dependencies.map((d) => d.id), deps);
    });
  }
});

// --- Java ------------------------------------------------------------------------------------
describe('the JDK a target needs', () => {
  for (const [release, jdk] of [[8, 17], [16, 17], [17, 17], [21, 21], [25, 25], [26, 26]]) {
    test(`Java ${release} is built with JDK ${jdk}`, () => assert.equal(jdkFor(release), jdk));
  }
  for (const [id, key, params] of [
    ['spigot-1.8.8', 'form.targetJava', { java: 8 }],
    ['paper-1.17.1', 'form.targetJava', { java: 16 }],
    [DEFAULT_TARGET_ID, 'form.targetJava', { java: 17 }],
    ['paper-1.20.6', 'form.targetJdkNewer', { java: 21, jdk: 21 }],
    ['spigot-26.2', 'form.targetJdkNewer', { java: 25, jdk: 25 }],
  ]) {
    test(`the note beside ${id}`, () => {
      assert.deepEqual(javaNoteFor(targetById(id)), { key, params });
      assert.ok(key in MESSAGES.zh && key in MESSAGES.en);
    });
  }
});

describe('failures of a too-old JDK name the JDK to install', () => {
  const paper121 = targetById('paper-1.21.11');
  const cases = [
    // [name, output, target id or null, JDK or null]
    ['API classes newer than javac', '[ERROR] /p/src/main/java/p/Main.java:[3,26] cannot access org.bukkit.plugin.java.JavaPlugin\n  bad class file: /r/paper-api-1.21.11-R0.1-SNAPSHOT.jar(/org/bukkit/plugin/java/JavaPlugin.class)\n    class file has wrong version 65.0, should be 61.0\n    Please remove or make sure it appears in the correct subdirectory of the classpath.', 'paper-1.21.11', 21],
    ['the same without a target', 'class file has wrong version 65.0, should be 61.0', null, 21],
    ['Java 25 classes', 'class file has wrong version 69.0, should be 65.0', null, 25],
    ['Chinese javac', '错误的类文件: /r/x.jar(/a/B.class)\n    类文件具有错误的版本 65.0, 应为 61.0', null, 21],
    ['release flag', '[ERROR] Failed to execute goal org.apache.maven.plugins:maven-compiler-plugin:3.10.1:compile (default-compile) on project demo: Fatal error compiling: error: release version 21 not supported -> [Help 1]', 'paper-1.21.11', 21],
    ['Chinese release flag', '错误: 不支持发行版本 25', null, 25],
    ['target flag', '[ERROR] Failed to execute goal org.apache.maven.plugins:maven-compiler-plugin:3.1:compile (default-compile) on project demo: Fatal error compiling: invalid target release: 21 -> [Help 1]', 'spigot-1.20.6', 21],
    ['source flag', 'error: invalid source release: 21', null, 21],
    ['Chinese target flag', '致命错误: 无效的目标发行版: 25', 'spigot-26.2', 25],
    ['old-style release number for Java 16', 'invalid target release: 16', 'paper-1.17.1', 17],
    ['a tool newer than the runtime', 'java.lang.UnsupportedClassVersionError: a/B has been compiled by a more recent version of the Java Runtime (class file version 65.0), this version of the Java Runtime only recognizes class file versions up to 61.0', null, 21],
    ['the target asks more than the text says', 'class file has wrong version 65.0, should be 61.0', 'paper-26.2', 25],
    ['a compile error is no JDK matter', '[ERROR] /p/Main.java:[5,9] cannot find symbol\n  symbol:   method getLoggr()', 'paper-1.21.11', null],
    ['a missing dependency is no JDK matter', 'Could not resolve dependencies for project p:demo:jar:1.0: Could not find artifact io.papermc.paper:paper-api:jar:1.21.11-R0.1-SNAPSHOT', 'paper-1.21.11', null],
    ['a version number alone is no JDK matter', 'Java version: 17.0.15, vendor: Debian', null, null],
  ];
  for (const [name, output, id, jdk] of cases) {
    test(name, () => {
      const target = id ? targetById(id) : undefined;
      const hint = jdkHintFor(output, target);
      if (jdk === null) {
        assert.equal(hint, null);
        return;
      }
      assert.equal(hint.jdk, jdk);
      const { key, params } = hint.message;
      assert.equal(key, target ? 'hint.jdkTooOldFor' : 'hint.jdkTooOld');
      assert.deepEqual(params, target ? { jdk, target: target.label } : { jdk });
      for (const lang of ['zh', 'en']) {
        const text = MESSAGES[lang][key];
        assert.ok(text.includes('{jdk}'), `${lang} ${key}`);
      }
    });
  }
  test('the hint for Paper 1.21.11 reads in Chinese first', () => {
    const { message } = jdkHintFor('release version 21 not supported', paper121);
    assert.match(MESSAGES.zh[message.key], /JDK \{jdk\}/);
    assert.match(MESSAGES.zh[message.key], /[\u4e00-\u9fff]/);
  });
});
