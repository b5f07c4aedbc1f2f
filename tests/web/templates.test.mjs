import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import { parser as yamlParser } from '@lezer/yaml';
import { newProject } from '../../web/src/project.js';
import {
  applyFormChange, codeFollowsTemplate, defaultPluginYml, defaultPomXml, renderJava, renderPluginYml, switchTemplateLang,
  TEMPLATE_IDS, yamlScalar,
} from '../../web/src/templates.js';
import { apiSources, skipWithoutJavac } from './javac.mjs';



// Syntax errors that the YAML grammar finds in a text.
function yamlErrors(text) {
  const errors = [];
  yamlParser.parse(text).iterate({
    enter(n) {
      if (n.type.isError) errors.push(n.from);
    },
  });
  return errors;
}

describe('following the form until the code is edited', () => {
  for (const id of TEMPLATE_IDS) {
    test(`${id}: package and class follow, then stop after an edit`, () => {
      let p = newProject(id);
      p = applyFormChange(p, { packageName: 'org.demo.plugin' });
      p = applyFormChange(p, { mainClass: 'DemoMain' });
      assert.match(p.javaCode, /^package org\.demo\.plugin;\n/);
      assert.match(p.javaCode, /\bpublic final class DemoMain extends JavaPlugin\b/);
      assert.doesNotMatch(p.javaCode, /MyPlugin|com\.example/);
      assert.equal(codeFollowsTemplate(p), true);

      p = { ...p, javaCode: p.javaCode.replace('return', 'return /* mine */') + '// my change\n' };
      const edited = p.javaCode;
      p = applyFormChange(p, { mainClass: 'Renamed', packageName: 'x.y' });
      assert.equal(p.javaCode, edited);
      assert.equal(codeFollowsTemplate(p), false);
    });
  }

  test('other form values leave the code alone but keep it following', () => {
    const p = applyFormChange(newProject('greeter'), { version: '2.0', author: 'Alex' });
    assert.equal(p.javaCode, newProject('greeter').javaCode);
    assert.equal(codeFollowsTemplate(p), true);
  });

  test('a code that matches again after undoing the edit follows again', () => {
    const fresh = newProject();
    let p = { ...fresh, javaCode: `${fresh.javaCode}// x\n` };
    p = applyFormChange(p, { version: '2.0' }); // edited: the code does not follow
    p = { ...p, javaCode: fresh.javaCode }; // the edit undone
    p = applyFormChange(p, { mainClass: 'Again' });
    assert.match(p.javaCode, /class Again /);
  });

  test('an empty package leaves out the package line', () => {
    const p = applyFormChange(newProject(), { packageName: '' });
    assert.match(p.javaCode, /^import /);
  });

  test('a project imported without a template keeps its code', () => {
    const p = { ...newProject(), templateId: '', javaCode: 'class Mine {}' };
    assert.equal(applyFormChange(p, { mainClass: 'Other' }).javaCode, 'class Mine {}');
  });

  test('the /hello plugin.yml follows the form, and stops after an edit', () => {
    let p = applyFormChange(newProject('hello'), { pluginName: 'Greeter', author: 'Alex' });
    p = applyFormChange(p, { packageName: 'org.g', mainClass: 'G' });
    assert.equal(p.pluginYml, renderPluginYml('hello', p));
    assert.match(p.pluginYml, /^name: Greeter\nversion: 1\.0\.0\nmain: org\.g\.G\nauthor: Alex\napi-version: 1\.20\ncommands:\n {2}hello:\n/);
    p = { ...p, pluginYml: `${p.pluginYml}permissions: {}\n` };
    const edited = p.pluginYml;
    p = applyFormChange(p, { pluginName: 'Changed' });
    assert.equal(p.pluginYml, edited);
    assert.match(p.javaCode, /class G /, 'the code still follows on its own');
  });

  test('the template texts are in the language the project was made in', () => {
    assert.match(newProject('greeter', 'zh').javaCode, /欢迎来到服务器/);
    assert.match(newProject('greeter', 'en').javaCode, /Welcome to the server/);
    // the language of the page does not matter for following
    const p = applyFormChange(newProject('greeter', 'en'), { mainClass: 'En' });
    assert.equal(p.javaCode, renderJava('greeter', p, 'en'));
  });
});

test('switching the language renders untouched template texts anew, and only those', () => {
  const fresh = applyFormChange(newProject('hello', 'zh'), { mainClass: 'Hi' });
  const en = switchTemplateLang(fresh, 'en');
  assert.equal(en.templateLang, 'en');
  assert.match(en.javaCode, /Hello, /);
  assert.match(en.pluginYml, /description: Says hello to you/);
  assert.match(en.javaCode, /class Hi /);
  assert.equal(codeFollowsTemplate(en), true);

  const editedCode = { ...fresh, javaCode: `${fresh.javaCode}// mine\n` };
  assert.equal(switchTemplateLang(editedCode, 'en'), editedCode);
  const editedYml = { ...fresh, pluginYml: `${fresh.pluginYml}# mine\n` };
  assert.equal(switchTemplateLang(editedYml, 'en'), editedYml);
  assert.equal(switchTemplateLang(fresh, 'zh'), fresh);
});

test('the /hello plugin.yml stays valid YAML whatever the form holds', () => {
  for (const author of ['Alex', 'a: b', '#1', '"quoted"', 'back\\slash', ' padded ']) {
    const yml = renderPluginYml('hello', { ...newProject(), author });
    assert.deepEqual(yamlErrors(yml), [], `${author}:\n${yml}`);
  }
  assert.equal(yamlScalar('a: b'), '"a: b"');
  assert.equal(yamlScalar('plain'), 'plain');
});

test('every template compiles against the plugin API', { skip: skipWithoutJavac() }, () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'qh-template-'));
  try {
    for (const id of TEMPLATE_IDS) {
      for (const lang of ['zh', 'en']) {
        const p = newProject(id, lang, { ...newProject(), packageName: 'org.check', mainClass: `T${id}${lang}` });
        const file = path.join(dir, `${p.mainClass}.java`);
        writeFileSync(file, p.javaCode);
        execFileSync('javac', ['-encoding', 'UTF-8', '-d', path.join(dir, 'out'), '-sourcepath', apiSources, file], {
          stdio: ['ignore', 'pipe', 'pipe'],
        });
      }
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

describe('the files the server generates', () => {
  const p = { ...newProject(), pluginName: 'Demo', packageName: 'org.d', mainClass: 'Main', version: '1.2', author: 'A', website: 'https://w' };

  test('plugin.yml is six lines without a final line feed', () => {
    assert.equal(defaultPluginYml(p), 'name: Demo\nversion: 1.2\nmain: org.d.Main\nauthor: A\nwebsite: https://w\napi-version: 1.20');
    assert.equal(defaultPluginYml({ ...p, author: '', website: '' }).split('\n')[3], 'author: ');
  });

  test('values go in unchanged, even where they break the file', () => {
    assert.equal(defaultPluginYml({ ...p, author: 'x\ny' }).split('\n').length, 7);
    assert.match(defaultPomXml({ ...p, version: 'a&b<' }), /<version>a&b<<\/version>/);
  });
});
