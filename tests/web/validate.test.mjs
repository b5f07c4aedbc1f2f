import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  checkServerName, declaredPackage, declaredPublicClasses, isJavaIdentifier, stripComments, validateProject, ymlMainValue,
} from '../../web/src/validate.js';
import { newProject } from '../../web/src/project.js';
import { applyFormChange } from '../../web/src/templates.js';

describe('the server\'s name check', () => {
  const cases = [
    ['MyPlugin', null],
    ['', 'v.required'],
    ['.', 'v.dotName'],
    ['..', 'v.dotName'],
    ['...', null],
    ['a/b', 'v.slash'],
    ['a\\b', 'v.slash'],
    ['../evil', 'v.slash'],
    ['..\\evil', 'v.slash'],
    [' ', null],
    ['a\0b', 'v.nul'],
    ['\0', 'v.nul'],
  ];
  for (const [value, expected] of cases) {
    test(JSON.stringify(value), () => assert.equal(checkServerName(value), expected));
  }
});

describe('Java identifiers', () => {
  const cases = [
    ['MyPlugin', true], ['_x', true], ['$x', true], ['x1', true], ['插件', true], ['Ünïcode', true],
    ['1x', false], ['my-plugin', false], ['my plugin', false], ['a.b', false], ['', false], ['x!', false],
  ];
  for (const [value, expected] of cases) {
    test(JSON.stringify(value), () => assert.equal(isJavaIdentifier(value), expected));
  }
});

test('declarations are found outside comments and strings', () => {
  const code = '// package fake;\n/* public class Fake {} */\npackage a.b;\nString s = "public class Str";\n' +
    'public final class Real extends JavaPlugin {}\n';
  assert.equal(declaredPackage(code), 'a.b');
  assert.deepEqual(declaredPublicClasses(code), ['Real']);
  assert.equal(declaredPackage('class X {}'), null);
});

// Each case changes a fresh project and names the one issue expected on a field.
describe('the project form', () => {
  const cases = [
    // plugin name: the server's check, then Maven's and the plugin loader's rules
    [{ pluginName: '' }, 'pluginName', 'error', 'v.required'],
    [{ pluginName: '..' }, 'pluginName', 'error', 'v.dotName'],
    [{ pluginName: 'x/y' }, 'pluginName', 'error', 'v.slash'],
    [{ pluginName: 'x\0y' }, 'pluginName', 'error', 'v.nul'],
    [{ pluginName: 'a\nb' }, 'pluginName', 'error', 'v.lineBreak'],
    [{ pluginName: '我的插件' }, 'pluginName', 'error', 'v.pluginNameArtifact'],
    [{ pluginName: '我的插件', artifactId: 'mine' }, 'pluginName', 'warning', 'v.pluginNameBukkit'],
    [{ pluginName: 'My Plugin', artifactId: 'mine' }, 'pluginName', null, null],
    [{ pluginName: 'My Plugin' }, 'pluginName', 'error', 'v.pluginNameArtifact'],
    [{ pluginName: 'A&B', artifactId: 'ab' }, 'pluginName', 'error', 'v.xmlChars'],
    [{ pluginName: '我的插件', pomXml: '<project/>' }, 'pluginName', 'warning', 'v.pluginNameBukkit'],
    [{ pluginName: 'Good_Name-2.0' }, 'pluginName', null, null],
    // package
    [{ packageName: '' }, 'packageName', 'error', 'v.packageEmpty'],
    [{ packageName: '.com.x' }, 'packageName', 'error', 'v.packageDots'],
    [{ packageName: 'com.x.' }, 'packageName', 'error', 'v.packageDots'],
    [{ packageName: 'com..x' }, 'packageName', 'error', 'v.packageDots'],
    [{ packageName: 'com.1x' }, 'packageName', 'error', 'v.packageSegment'],
    [{ packageName: 'com.my-plugin' }, 'packageName', 'error', 'v.packageSegment'],
    [{ packageName: 'com.example.class' }, 'packageName', 'error', 'v.packageKeyword'],
    [{ packageName: 'com.例子', groupId: 'com.example' }, 'packageName', 'warning', 'v.nonAscii'],
    [{ packageName: 'com.例子' }, 'packageName', 'error', 'v.packageGroupId'],
    [{ packageName: 'org.bukkit.mine' }, 'packageName', 'warning', 'v.packageReserved'],
    [{ packageName: 'com.example.record' }, 'packageName', null, null],
    [{ packageName: 'single' }, 'packageName', null, null],
    // main class
    [{ mainClass: '' }, 'mainClass', 'error', 'v.required'],
    [{ mainClass: 'a/b' }, 'mainClass', 'error', 'v.slash'],
    [{ mainClass: 'My\0Plugin' }, 'mainClass', 'error', 'v.nul'],
    [{ mainClass: '1Plugin' }, 'mainClass', 'error', 'v.identifier'],
    [{ mainClass: 'My.Plugin' }, 'mainClass', 'error', 'v.identifier'],
    [{ mainClass: 'class' }, 'mainClass', 'error', 'v.keyword'],
    [{ mainClass: 'record' }, 'mainClass', 'error', 'v.restrictedType'],
    [{ mainClass: 'var' }, 'mainClass', 'error', 'v.restrictedType'],
    [{ mainClass: '插件' }, 'mainClass', 'warning', 'v.nonAscii'],
    [{ mainClass: 'Other', javaCode: 'public class Mine {}' }, 'mainClass', 'warning', 'v.classMismatch'],
    [{ packageName: 'a.b', javaCode: 'package c.d;\npublic class MyPlugin {}' }, 'packageName', 'warning', 'v.packageMismatch'],
    // version and the other values of the generated files
    [{ version: '' }, 'version', 'error', 'v.versionRequired'],
    [{ version: '  ' }, 'version', 'error', 'v.versionRequired'],
    [{ version: '', pluginYml: 'name: x\nmain: com.example.myplugin.MyPlugin', pomXml: '<project/>' }, 'version', null, null],
    [{ version: '1<2' }, 'version', 'error', 'v.xmlChars'],
    [{ version: '1.0 #beta' }, 'version', 'warning', 'v.yamlUnsafe'],
    [{ author: 'Steve: the builder' }, 'author', 'warning', 'v.yamlUnsafe'],
    [{ author: 'Steve: the builder', pluginYml: 'main: com.example.myplugin.MyPlugin' }, 'author', null, null],
    [{ website: 'https://example.org' }, 'website', null, null],
    [{ website: 'a\r\nb' }, 'website', 'error', 'v.lineBreak'],
    // Maven ids
    [{ groupId: 'org.example' }, 'groupId', null, null],
    [{ groupId: 'org example' }, 'groupId', 'error', 'v.mavenId'],
    [{ artifactId: '插件' }, 'artifactId', 'error', 'v.mavenId'],
    [{ artifactId: 'x', pomXml: '<project/>' }, 'artifactId', 'info', 'v.unusedWithCustomPom'],
    // a plugin.yml of the user's own
    [{ pluginYml: 'name: x\nmain: com.example.myplugin.MyPlugin\n' }, 'pluginYml', null, null],
    [{ pluginYml: 'name: x\nmain: "com.example.myplugin.MyPlugin"\n' }, 'pluginYml', null, null],
    [{ pluginYml: 'name: x\nmain: com.other.Main\n' }, 'pluginYml', 'warning', 'v.ymlMainMismatch'],
    [{ pluginYml: 'name: x\n' }, 'pluginYml', 'warning', 'v.ymlMainMissing'],
  ];
  for (const [changes, field, level, key] of cases) {
    test(`${JSON.stringify(changes)} -> ${field}: ${key}`, () => {
      // the form changes as a user makes them (the template code follows), then the code
      const { javaCode, ...form } = changes;
      let p = applyFormChange(newProject(), form);
      if (javaCode !== undefined) p = { ...p, javaCode };
      const { fields, errors } = validateProject(p);
      const first = fields[field][0] ?? null;
      assert.deepEqual(first && [first.level, first.key], level && [level, key]);
      assert.equal(errors.some((e) => e.field === field), level === 'error');
    });
  }

  test('a fresh project has no issues at all', () => {
    for (const template of ['empty', 'greeter', 'hello']) {
      const { fields } = validateProject(newProject(template));
      assert.deepEqual(Object.values(fields).flat(), [], template);
    }
  });

  test('messages carry what they name', () => {
    const { fields } = validateProject({ ...newProject(), pluginName: 'Äbc' });
    assert.deepEqual(fields.pluginName[0].params, { id: 'äbc' });
    const pkg = validateProject({ ...newProject(), packageName: 'com.int.x' }).fields.packageName[0];
    assert.deepEqual(pkg.params, { segment: 'int' });
  });
});

// The declaration searches and the plugin.yml check as they were written
// first (one regular expression each, slow on some texts), as the reference
// the scans that replaced them must agree with.
const reference = {
  stripComments: (code) => code.replace(/\/\*[\s\S]*?\*\/|\/\/[^\n]*|"(?:[^"\\\n]|\\.)*"/g, (m) => (m.startsWith('"') ? '""' : ' ')),
  packageOf(code) {
    const m = /^\s*package\s+([^\s;]+)\s*;/m.exec(code);
    return m ? m[1] : null;
  },
  ymlMain(yml) {
    const m = /^main[ \t]*:[ \t]*(.*?)[ \t]*$/m.exec(yml);
    return m ? m[1] : null;
  },
};

describe('the checks that run on every change agree with the first ones', () => {
  // texts of the cases above, and texts made to be slow for the first ones (kept small here)
  const sources = [
    '// package fake;\n/* public class Fake {} */\npackage a.b;\nString s = "public class Str";\npublic final class Real extends JavaPlugin {}\n',
    newProject('hello').javaCode,
    newProject('greeter', 'en').javaCode,
    'package c.d;\npublic class MyPlugin {}',
    'public class Mine {}',
    '/* never closed\npackage x;',
    '/*/ package y; */ package z;',
    '"unterminated \\" string\npackage q;\n"a\\\nb" "c"',
    '"\\"\\"\\"\\"\\"',
    '"a\\\rb" "ok" // c "d"\n"e" /* "f" */ "g\\""',
    'x = "/* not a comment */"; // "not a string"\n package  p.q ;',
    '\n\n\n   \n\tpackage   deep.pkg  ;',
    '\r\npackage r;\u2028package s;',
    'package a b;\npackage c;',
    'package\n\npackage x;',
    '\ufeff package bom;',
    '/* '.repeat(300),
    '"\\"'.repeat(300),
    '\n'.repeat(300),
    `package${' '.repeat(300)}`,
    '/**/'.repeat(50) + '/*',
    '',
  ];
  test('comments and strings are stripped alike, and the package found alike', () => {
    for (const code of sources) {
      assert.equal(stripComments(code), reference.stripComments(code), JSON.stringify(code.slice(0, 80)));
      assert.equal(declaredPackage(code), reference.packageOf(reference.stripComments(code)), JSON.stringify(code.slice(0, 80)));
    }
  });

  const ymls = [
    'name: x\nmain: com.example.myplugin.MyPlugin\n',
    'name: x\nmain: "com.example.myplugin.MyPlugin"\n',
    'name: x\nmain: com.other.Main\n',
    'name: x\n',
    'main:x',
    'main :\t a b \t\nmain: second',
    `main:x${' '.repeat(300)}y`,
    `main:${' '.repeat(300)}`,
    ' main: indented\nmain: flush',
    'main: a\r\nmain: b',
    'name: x\rmain: after-cr',
    'x\u2028main: after-ls  ',
    "main: 'single'",
    'main: "',
    '',
  ];
  test('the main: line of plugin.yml is read alike, and gives the same issue', () => {
    const base = newProject();
    const expected = `${base.packageName}.${base.mainClass}`;
    for (const yml of [...ymls, `main: '${expected}'`, `main: "${expected}'`, `main: "${expected}`]) {
      assert.equal(ymlMainValue(yml), reference.ymlMain(yml), JSON.stringify(yml.slice(0, 80)));
      const found = reference.ymlMain(yml);
      const main = found === null ? null : found.replace(/^(["'])(.*)\1$/, '$2');
      // a blank plugin.yml is not the user's: the server writes its own
      const want = yml.trim() === '' ? null : found === null ? ['v.ymlMainMissing', undefined]
        : main === expected ? null : ['v.ymlMainMismatch', { main, expected }];
      const got = validateProject({ ...base, pluginYml: yml }).fields.pluginYml[0] ?? null;
      assert.deepEqual(got && [got.key, got.params], want, JSON.stringify(yml.slice(0, 80)));
    }
  });

  test('random texts of the characters that matter are read alike', () => {
    // a small fixed generator, so that a difference found is found again
    let seed = 0x2545f491;
    const next = () => {
      seed ^= seed << 13;
      seed ^= seed >>> 17;
      seed ^= seed << 5;
      return (seed >>> 0) / 2 ** 32;
    };
    const pieces = ['/', '*', '"', '\\', '\n', '\r', '\u2028', ' ', '\t', 'a', ';', 'package', 'main', ':', "'", 'x.y'];
    for (let n = 0; n < 3000; n++) {
      let text = '';
      const length = Math.floor(next() * 24);
      for (let k = 0; k < length; k++) text += pieces[Math.floor(next() * pieces.length)];
      assert.equal(stripComments(text), reference.stripComments(text), JSON.stringify(text));
      assert.equal(declaredPackage(text), reference.packageOf(reference.stripComments(text)), JSON.stringify(text));
      assert.equal(ymlMainValue(text), reference.ymlMain(text), JSON.stringify(text));
    }
  });
});
