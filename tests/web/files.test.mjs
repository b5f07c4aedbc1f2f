import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { buildRequest } from '../../web/src/api.js';
import { createFileRegistry, studioFiles, userSource } from '../../web/src/files.js';
import { newProject } from '../../web/src/project.js';
import { applyFormChange, defaultPluginYml, defaultPomXml } from '../../web/src/templates.js';

const files = studioFiles();
const GENERATED = { pluginYml: defaultPluginYml, pomXml: defaultPomXml };

describe('the source a file opens with', () => {
  const cases = [
    ['a new empty project', newProject('empty'),
      { javaCode: 'user', pluginYml: 'generated', configYml: 'user', pomXml: 'generated' }],
    ['the /hello template, which brings its plugin.yml', newProject('hello'),
      { javaCode: 'user', pluginYml: 'user', configYml: 'user', pomXml: 'generated' }],
    ['a project with its own pom.xml', { ...newProject(), pomXml: '<project/>' },
      { javaCode: 'user', pluginYml: 'generated', configYml: 'user', pomXml: 'user' }],
    // only an empty text leaves the file to the server when opened; blanks are the user's
    ['a plugin.yml of blanks', { ...newProject(), pluginYml: ' \n' },
      { javaCode: 'user', pluginYml: 'user', configYml: 'user', pomXml: 'generated' }],
    ['no code at all', { ...newProject(), javaCode: '' },
      { javaCode: 'user', pluginYml: 'generated', configYml: 'user', pomXml: 'generated' }],
  ];
  for (const [name, project, expected] of cases) {
    test(name, () => assert.deepEqual(files.openingSources(project), expected));
  }
});

describe('a generated file', () => {
  for (const id of Object.keys(GENERATED)) {
    test(`${id}: the preview follows the form until the file is taken over`, () => {
      let project = newProject();
      let sources = files.openingSources(project);
      assert.equal(files.editable(sources, id), false);
      project = applyFormChange(project, { pluginName: 'Moved', packageName: 'org.moved' });
      assert.equal(files.text(project, sources, id), GENERATED[id](project));
      assert.match(files.text(project, sources, id), /Moved/);
      assert.equal(project[id], '', 'the project keeps nothing for a preview');

      ({ project, sources } = files.switchSource(project, sources, id, 'user'));
      const taken = GENERATED[id](project);
      assert.equal(project[id], taken, 'the user starts from the preview');
      assert.equal(files.editable(sources, id), true);
      assert.equal(files.isTakenOver(sources, id), true);

      project = applyFormChange(project, { pluginName: 'Later', version: '9.9' });
      assert.equal(files.text(project, sources, id), taken, 'the taken file no longer follows');
      assert.notEqual(GENERATED[id](project), taken);
    });

    test(`${id}: going back to the generated file drops the user's text and follows again`, () => {
      let project = { ...newProject(), [id]: 'mine' };
      let sources = files.openingSources(project);
      ({ project, sources } = files.switchSource(project, sources, id, 'generated'));
      assert.equal(project[id], '');
      assert.equal(files.isTakenOver(sources, id), false);
      project = applyFormChange(project, { pluginName: 'Back' });
      assert.equal(files.text(project, sources, id), GENERATED[id](project));
      assert.deepEqual(files.openingSources(project)[id], 'generated', 'it opens as generated next time');
    });
  }

  test('switching to the source in use changes nothing', () => {
    const project = newProject();
    const sources = files.openingSources(project);
    const same = files.switchSource(project, sources, 'pluginYml', 'generated');
    assert.equal(same.project, project);
    assert.equal(same.sources, sources);
  });
});

describe('a blank file of the user\'s', () => {
  // [file, text, the source the build uses, what the plugin gets]
  const p = newProject();
  const cases = [
    ['pluginYml', '', 'generated', defaultPluginYml(p)],
    ['pluginYml', ' \n\t', 'generated', defaultPluginYml(p)],
    ['pluginYml', 'name: Own\n', 'user', 'name: Own\n'],
    ['pomXml', '\r\n', 'generated', defaultPomXml(p)],
    ['pomXml', '<project/>', 'user', '<project/>'],
    ['configYml', '  ', 'user', ''],
    ['configYml', 'a: 1\n', 'user', 'a: 1\n'],
  ];
  for (const [id, text, source, built] of cases) {
    test(`${id} ${JSON.stringify(text)} is built from ${source}`, () => {
      const project = { ...p, [id]: text };
      const sources = { ...files.openingSources(p), [id]: 'user' };
      assert.equal(files.effectiveSource(project, sources, id), source);
      assert.equal(files.builtText(project, sources, id), built);
      // the request leaves to the server just the files the server writes or leaves out
      assert.equal(buildRequest(project)[id] === '', source === 'generated' || built === '');
    });
  }
});

describe('a new editor as one more source', () => {
  // A stand-in for an editor that produces the code from its own data.
  const blocks = {
    id: 'blocks',
    editable: false,
    claims: (p) => Array.isArray(p.blocks),
    text: (p) => `// made from ${p.blocks.length} blocks\n${p.blocks.join('\n')}\n`,
    adopt: (p, id) => ({ ...p, [id]: '' }),
    badge: () => 'form.file.generated',
    banner: () => ({ key: 'banner.javaFollows', action: { label: 'action.takeOver', to: 'user' } }),
  };
  const withBlocks = () => studioFiles().addSource('javaCode', blocks);

  test('claims the files of projects made with it, and only those', () => {
    const registry = withBlocks();
    assert.equal(registry.openingSource({ ...newProject(), blocks: ['a();'] }, 'javaCode'), 'blocks');
    assert.equal(registry.openingSource(newProject(), 'javaCode'), 'user');
    assert.deepEqual(registry.sourceIds('javaCode'), ['user', 'blocks']);
  });

  test('shows its text read-only, and hands it over to the user as it stands', () => {
    const registry = withBlocks();
    let project = { ...newProject(), blocks: ['a();', 'b();'] };
    let sources = registry.openingSources(project);
    assert.equal(registry.editable(sources, 'javaCode'), false);
    assert.equal(registry.text(project, sources, 'javaCode'), '// made from 2 blocks\na();\nb();\n');
    assert.equal(registry.builtText(project, sources, 'javaCode'), '// made from 2 blocks\na();\nb();\n');
    ({ project, sources } = registry.switchSource(project, sources, 'javaCode', 'user'));
    assert.equal(project.javaCode, '// made from 2 blocks\na();\nb();\n');
    assert.equal(registry.editable(sources, 'javaCode'), true);
  });

  test('wins over the sources added before it when both claim a file', () => {
    const registry = studioFiles().addSource('pluginYml', { ...blocks, id: 'blocks' });
    const both = { ...newProject(), pluginYml: 'name: Own\n', blocks: [] };
    assert.equal(registry.openingSource(both, 'pluginYml'), 'blocks');
    assert.equal(registry.openingSource({ ...both, blocks: undefined }, 'pluginYml'), 'user');
    assert.equal(registry.openingSource(newProject(), 'pluginYml'), 'generated');
  });

  test('leaves the studio\'s own registry alone', () => {
    withBlocks();
    assert.deepEqual(studioFiles().sourceIds('javaCode'), ['user']);
  });
});

describe('the registry', () => {
  test('lists the files in order with their editor languages and names', () => {
    assert.deepEqual(files.ids(), ['javaCode', 'pluginYml', 'configYml', 'pomXml']);
    assert.deepEqual(files.languages(), { javaCode: 'java', pluginYml: 'yaml', configYml: 'yaml', pomXml: 'xml' });
    assert.equal(files.name('javaCode', { ...newProject(), mainClass: 'Main' }), 'Main.java');
    assert.equal(files.name('javaCode', { ...newProject(), mainClass: '' }), '?.java');
    assert.equal(files.name('pomXml', newProject()), 'pom.xml');
    assert.deepEqual(['javaCode', 'pluginYml', 'configYml', 'pomXml'].map((id) => files.file(id).advanced),
      [false, false, false, true]);
  });

  test('refuses unknown files and sources, and a source id given twice', () => {
    const registry = createFileRegistry().addFile('a', { name: 'a', language: 'yaml' });
    assert.throws(() => registry.openingSource({}, 'a'), /no source/);
    registry.addSource('a', userSource());
    assert.throws(() => registry.addSource('a', userSource()), /already has a source user/);
    assert.throws(() => registry.addSource('b', userSource()), /no file b/);
    assert.throws(() => registry.source('a', 'generated'), /no source generated/);
  });
});
