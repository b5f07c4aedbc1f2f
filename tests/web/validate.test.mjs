import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  checkServerName, declaredPackage, declaredPublicClasses, isJavaIdentifier, validateProject,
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
