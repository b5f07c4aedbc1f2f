// The target server choice of the form: how versions are grouped and picked,
// what the form shows and notes, the files the previews show and the build
// request carries (nothing extra for the default choice), and the choice
// kept through save, export and import.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { buildRequest } from '../../web/src/api.js';
import { documentText, projectFromDocument } from '../../web/src/documents.js';
import { studioFiles } from '../../web/src/files.js';
import { translate } from '../../web/src/i18n.js';
import { loadFromStorage, newProject, parseProjectFile, saveToStorage, serializeProject } from '../../web/src/project.js';
import { changeForm, editFile, setSource, startState } from '../../web/src/state.js';
import {
  chooseTarget, compareMinecraft, groupOf, switchApi, targetChoiceView, targetGroups, templateNoteFor, withDependency,
} from '../../web/src/target-choice.js';
import {
  DEFAULT_CHOICE, DEPENDENCIES, jdkFor, overridesFor, TARGETS, targetById,
} from '../../web/src/targets.js';
import { bannerView } from '../../web/src/view.js';

const files = studioFiles();
const start = (project = newProject(), lang = 'zh') => startState({ lang, files, project });
const PAPER_VAULT = { target: 'paper-1.20.4', dependencies: ['vault'] };

describe('Minecraft versions', () => {
  const cases = [
    ['1.8.8', '1.9.4', -1], ['1.10.2', '1.9.4', 1], ['1.20.4', '1.20.4', 0], ['1.21.11', '1.21.2', 1],
    ['26.1.2', '1.21.11', 1], ['26.2', '26.1.2', 1], ['1.11', '1.11.2', -1], ['1.11.0', '1.11', 0],
  ];
  for (const [a, b, expected] of cases) {
    test(`${a} vs ${b}`, () => {
      assert.equal(compareMinecraft(a, b), expected);
      assert.equal(compareMinecraft(b, a), -expected || 0);
    });
  }
});

describe('the version list', () => {
  for (const api of ['spigot', 'paper']) {
    test(`${api}: every row once, newest first, in groups by the JDK it needs and the legacy ones apart`, () => {
      const groups = targetGroups(api);
      const listed = groups.flatMap((g) => g.rows);
      assert.deepEqual(listed.map((r) => r.id).sort(), TARGETS.filter((t) => t.api === api).map((t) => t.id).sort());
      for (let i = 1; i < listed.length; i++) {
        assert.equal(compareMinecraft(listed[i - 1].minecraft, listed[i].minecraft), 1, `${listed[i - 1].id} before ${listed[i].id}`);
      }
      assert.equal(new Set(groups.map((g) => g.id)).size, groups.length, 'a group is listed once');
      for (const g of groups) {
        for (const r of g.rows) {
          assert.equal(groupOf(r), g.id);
          if (g.id === 'legacy') assert.equal(r.apiVersion, null);
          else assert.equal(jdkFor(r.java), g.jdk);
        }
        assert.equal(g.newest, g.rows[0].minecraft);
        assert.equal(g.oldest, g.rows[g.rows.length - 1].minecraft);
      }
      assert.equal(groups[groups.length - 1].id, 'legacy');
      assert.ok(groups.find((g) => g.jdk === 21).rows.some((r) => r.minecraft.startsWith('1.21')));
    });
  }

  test('a change of software keeps the version where it can, else takes the next newer one', () => {
    const cases = [
      [{ target: 'spigot-1.20.1', dependencies: ['vault'] }, 'paper', 'paper-1.20.4'],
      [{ target: 'paper-1.20.4', dependencies: [] }, 'spigot', 'spigot-1.20.4'],
      [{ target: 'spigot-1.8.8', dependencies: [] }, 'paper', 'paper-1.8.8'],
      [{ target: 'paper-26.2', dependencies: [] }, 'spigot', 'spigot-26.2'],
      [{ target: 'paper-1.21.11', dependencies: [] }, 'paper', 'paper-1.21.11'],
    ];
    for (const [choice, api, expected] of cases) {
      const next = switchApi(choice, api);
      assert.equal(next.target, expected, `${choice.target} → ${api}`);
      assert.deepEqual(next.dependencies, choice.dependencies);
    }
  });

  test('dependencies are ticked and unticked, listed once in the order of the table', () => {
    let c = withDependency(DEFAULT_CHOICE, 'luckperms', true);
    c = withDependency(c, 'vault', true);
    c = withDependency(c, 'vault', true);
    assert.deepEqual(c.dependencies, ['vault', 'luckperms']);
    assert.deepEqual(withDependency(c, 'vault', false).dependencies, ['luckperms']);
    assert.deepEqual(withDependency(c, 'nothing-such', true).dependencies, ['vault', 'luckperms']);
  });
});

describe('what the choice shows', () => {
  test('the software and version of the project selected, the rest offered', () => {
    const s = chooseTarget(start(), PAPER_VAULT);
    const view = targetChoiceView(s);
    assert.deepEqual(view.apis.map((a) => [a.id, a.selected]), [['spigot', false], ['paper', true]]);
    const options = view.groups.flatMap((g) => g.options);
    assert.deepEqual(options.filter((o) => o.selected).map((o) => o.id), ['paper-1.20.4']);
    assert.ok(options.every((o) => o.id.startsWith('paper-')), 'only Paper versions');
    assert.deepEqual(view.dependencies.map((d) => [d.id, d.checked]), DEPENDENCIES.map((d) => [d.id, d.id === 'vault']));
    const vault = view.dependencies.find((d) => d.id === 'vault');
    assert.equal(vault.load, translate('zh', 'form.depDepend'));
    assert.equal(view.dependencies.find((d) => d.id === 'placeholderapi').load, translate('zh', 'form.depSoftdepend'));
  });

  const noteCases = [
    // [target, template, language, the notes' kinds, a text one of them holds]
    ['spigot-1.20.1', 'empty', 'zh', ['info'], 'Java 17'],
    ['paper-1.21.11', 'empty', 'zh', ['warning'], 'JDK 21'],
    ['paper-1.21.11', 'empty', 'en', ['warning'], 'install JDK 21'],
    ['spigot-26.2', 'empty', 'zh', ['warning'], 'JDK 25'],
    ['spigot-1.12.2', 'empty', 'zh', ['info', 'info'], 'api-version'],
    ['spigot-1.10.2', 'title', 'zh', ['info', 'info', 'warning'], 'Minecraft 1.11'],
    ['spigot-1.10.2', 'title', 'en', ['info', 'info', 'warning'], 'Spigot 1.10.2 lacks'],
    ['spigot-1.11.2', 'title', 'zh', ['info', 'info'], 'Java 8'],
  ];
  for (const [target, template, lang, kinds, text] of noteCases) {
    test(`notes for ${target} with the ${template} template (${lang})`, () => {
      const s = chooseTarget(start(newProject(template, lang), lang), { target, dependencies: [] });
      const { notes } = targetChoiceView(s);
      assert.deepEqual(notes.map((n) => n.kind), kinds);
      assert.ok(notes.some((n) => n.text.includes(text)), `${text} in ${JSON.stringify(notes)}`);
      assert.ok(notes.every((n) => !/\{\w+\}/.test(n.text)), 'every parameter filled in');
    });
  }

  test('group labels name their range and JDK in the language of the page', () => {
    const s = chooseTarget(start(), { target: 'spigot-1.21.11', dependencies: [] });
    const zh = targetChoiceView(s).groups;
    const en = targetChoiceView({ ...s, lang: 'en' }).groups;
    const jdk21 = targetGroups('spigot').find((g) => g.jdk === 21);
    const at = zh.findIndex((g) => g.id === 'jdk21');
    assert.equal(zh[at].label, translate('zh', 'form.targetGroupJdk', { range: `${jdk21.newest} – ${jdk21.oldest}`, jdk: 21 }));
    assert.match(en[at].label, /needs JDK 21/);
    assert.match(zh[zh.length - 1].label, /^1\.12\.2 – 1\.8\.8（旧版）$/);
  });

  test('a template needs no note on servers as new as it needs', () => {
    for (const t of TARGETS) {
      const needs = templateNoteFor({ templateId: 'title' }, t);
      assert.equal(needs === null, compareMinecraft(t.minecraft, '1.11') >= 0, t.id);
      assert.equal(templateNoteFor({ templateId: 'greeter' }, t), null);
    }
  });
});

describe('a change of the choice', () => {
  test('the same choice again changes nothing', () => {
    const s = chooseTarget(start(), PAPER_VAULT);
    assert.equal(chooseTarget(s, { dependencies: ['vault'], target: 'paper-1.20.4' }), s);
    const fresh = start();
    assert.equal(chooseTarget(fresh, { target: 'no-such-server' }), fresh, 'an unknown server is the default one');
  });

  test('a template plugin.yml that follows the form follows the choice; an edited one stays', () => {
    let s = start(newProject('hello'));
    s = chooseTarget(s, PAPER_VAULT);
    assert.match(s.project.pluginYml, /^api-version: 1\.20\ndepend: \[Vault\]\ncommands:$/m);
    s = chooseTarget(s, { target: 'spigot-1.12.2', dependencies: ['placeholderapi'] });
    assert.doesNotMatch(s.project.pluginYml, /api-version/);
    assert.match(s.project.pluginYml, /^softdepend: \[PlaceholderAPI\]$/m);
    s = chooseTarget(s, DEFAULT_CHOICE);
    assert.equal(s.project.pluginYml, newProject('hello').pluginYml, 'back to the default, back to the template\'s own');

    const edited = editFile(s, files, 'pluginYml', `${s.project.pluginYml}permissions: {}\n`);
    assert.equal(chooseTarget(edited, PAPER_VAULT).project.pluginYml, edited.project.pluginYml);
  });
});

describe('the previews and the build request', () => {
  test('the default choice sends no pom.xml or plugin.yml: the server writes its own', () => {
    const s = start();
    const r = buildRequest(s.project);
    assert.equal(r.pomXml, '');
    assert.equal(r.pluginYml, '');
    assert.equal(overridesFor(s.project, s.project.targetChoice), null);
    assert.equal(bannerView({ ...s, tab: 'pluginYml' }, files).text, translate('zh', 'banner.ymlGenerated'));
  });

  test('another choice sends exactly what the previews show, and both follow the form', () => {
    let s = chooseTarget(start(), PAPER_VAULT);
    s = changeForm(s, { pluginName: 'Eco', packageName: 'org.eco' });
    const r = buildRequest(s.project);
    for (const id of ['pomXml', 'pluginYml']) {
      assert.equal(files.editable(s.sources, id), false, `${id} is a read-only preview`);
      assert.equal(r[id], files.text(s.project, s.sources, id), `${id}: request and preview agree`);
      assert.equal(r[id], files.builtText(s.project, s.sources, id));
    }
    const paper = targetById('paper-1.20.4');
    assert.match(r.pomXml, new RegExp(`<groupId>${paper.groupId}</groupId>\\s*<artifactId>paper-api</artifactId>\\s*<version>${paper.version}</version>`));
    assert.match(r.pomXml, /<url>https:\/\/repo\.papermc\.io\/repository\/maven-public\/<\/url>/);
    assert.match(r.pomXml, /<artifactId>VaultAPI<\/artifactId>/);
    assert.match(r.pomXml, /<finalName>Eco<\/finalName>/);
    assert.match(r.pluginYml, /^name: Eco\n/);
    assert.match(r.pluginYml, /^main: org\.eco\.MyPlugin$/m);
    assert.match(r.pluginYml, /^api-version: 1\.20\ndepend: \[Vault\]$/m);
    assert.equal(bannerView({ ...s, tab: 'pomXml' }, files).text, translate('zh', 'banner.pomForTarget'));
  });

  test('a file taken over is sent as the user has it; a blank one falls back to the chosen preview', () => {
    let s = chooseTarget(start(), PAPER_VAULT);
    s = setSource(s, files, 'pluginYml', 'user');
    assert.match(s.project.pluginYml, /depend: \[Vault\]/, 'taking over starts from the preview');
    s = editFile(s, files, 'pluginYml', 'name: Mine\n');
    s = chooseTarget(s, { target: 'spigot-1.12.2', dependencies: [] });
    assert.equal(buildRequest(s.project).pluginYml, 'name: Mine\n');
    s = editFile(s, files, 'pluginYml', '  \n');
    assert.equal(buildRequest(s.project).pluginYml, files.builtText(s.project, s.sources, 'pluginYml'));
    assert.doesNotMatch(buildRequest(s.project).pluginYml, /api-version/);
  });
});

describe('the choice kept with the project', () => {
  const p = { ...newProject('greeter'), targetChoice: { target: 'paper-1.21.11', dependencies: ['luckperms', 'vault'] } };

  test('export and import, the project store and the browser storage keep it', () => {
    const expected = { target: 'paper-1.21.11', dependencies: ['vault', 'luckperms'] };
    assert.deepEqual(parseProjectFile(serializeProject(p)).project.targetChoice, expected);
    assert.deepEqual(projectFromDocument(documentText(p)).project.targetChoice, expected);
    const map = new Map();
    const storage = { setItem: (k, v) => map.set(k, v), getItem: (k) => map.get(k) ?? null };
    assert.equal(saveToStorage(storage, p, 'b', 1), true);
    assert.deepEqual(loadFromStorage(storage).project.targetChoice, expected);
  });

  const importCases = [
    ['no choice at all', undefined, DEFAULT_CHOICE],
    ['an unknown target', { target: 'spigot-9.9', dependencies: ['vault'] }, { target: 'spigot-1.20.1', dependencies: ['vault'] }],
    ['unknown and doubled dependencies', { target: 'paper-1.20.4', dependencies: ['x', 'vault', 'vault', 3] }, PAPER_VAULT],
    ['a choice of the wrong type', 'paper-1.20.4', DEFAULT_CHOICE],
    ['dependencies of the wrong type', { target: 'spigot-1.8.8', dependencies: 'vault' }, { target: 'spigot-1.8.8', dependencies: [] }],
  ];
  for (const [name, choice, expected] of importCases) {
    test(`an imported project with ${name}`, () => {
      const file = JSON.parse(serializeProject(p));
      if (choice === undefined) delete file.project.targetChoice;
      else file.project.targetChoice = choice;
      const { project } = parseProjectFile(JSON.stringify(file));
      assert.deepEqual(project.targetChoice, expected);
      const r = buildRequest(project);
      assert.equal(r.pomXml === '', JSON.stringify(expected) === JSON.stringify(DEFAULT_CHOICE), 'an override only for another choice');
    });
  }

  test('a new project that keeps the details keeps the choice', () => {
    const kept = newProject('hello', 'zh', p, p.targetChoice);
    assert.deepEqual(kept.targetChoice, { target: 'paper-1.21.11', dependencies: ['vault', 'luckperms'] });
    assert.match(kept.pluginYml, /^api-version: 1\.21\ndepend: \[Vault, LuckPerms\]$/m);
    assert.deepEqual(newProject('hello').targetChoice, DEFAULT_CHOICE);
  });
});

describe('the templates on every target server', () => {
  for (const t of TARGETS) {
    test(`${t.id}: the /hello template's plugin.yml has the target's api-version, none where it must be absent`, () => {
      const p = newProject('hello', 'en', undefined, { target: t.id, dependencies: ['placeholderapi'] });
      const lines = p.pluginYml.split('\n');
      const apiLines = lines.filter((l) => l.startsWith('api-version:'));
      assert.deepEqual(apiLines, t.apiVersion == null ? [] : [`api-version: ${t.apiVersion}`]);
      assert.ok(lines.includes('softdepend: [PlaceholderAPI]'));
      assert.ok(lines.includes('commands:'), 'the template\'s own part stays');
    });
  }
});
