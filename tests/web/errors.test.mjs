import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { compilerMessages, hintsFor, parseCompilerLine } from '../../web/src/errors.js';

describe('compiler lines in Maven output', () => {
  const cases = [
    ['[ERROR] /home/u/builds/P/src/main/java/com/x/Name.java:[12,5] cannot find symbol',
      { level: 'error', path: '/home/u/builds/P/src/main/java/com/x/Name.java', file: 'Name.java', line: 12, column: 5, message: 'cannot find symbol' }],
    ['[ERROR] C:\\Users\\王\\Quillhaven\\builds\\P\\src\\main\\java\\com\\x\\Name.java:[3,17] \';\' expected',
      { level: 'error', path: 'C:\\Users\\王\\Quillhaven\\builds\\P\\src\\main\\java\\com\\x\\Name.java', file: 'Name.java', line: 3, column: 17, message: '\';\' expected' }],
    ['[ERROR] /p/Name.java:[40] class, interface, enum, or record expected',
      { level: 'error', path: '/p/Name.java', file: 'Name.java', line: 40, column: null, message: 'class, interface, enum, or record expected' }],
    ['[WARNING] /p/Name.java:[7,20] [deprecation] getOnlinePlayers() has been deprecated',
      { level: 'warning', path: '/p/Name.java', file: 'Name.java', line: 7, column: 20, message: '[deprecation] getOnlinePlayers() has been deprecated' }],
    ['[ERROR] file:///p/a b/Name.java:[1,1] x',
      { level: 'error', path: '/p/a b/Name.java', file: 'Name.java', line: 1, column: 1, message: 'x' }],
    ['\x1b[1;31m[ERROR]\x1b[m /p/Name.java:[2,3] 找不到符号\r',
      { level: 'error', path: '/p/Name.java', file: 'Name.java', line: 2, column: 3, message: '找不到符号' }],
    ['[ERROR] /p/dir.java/Name.java:[5,1] y',
      { level: 'error', path: '/p/dir.java/Name.java', file: 'Name.java', line: 5, column: 1, message: 'y' }],
    ['[ERROR] /p/Name.java:[5,1]',
      { level: 'error', path: '/p/Name.java', file: 'Name.java', line: 5, column: 1, message: '' }],
  ];
  for (const [line, expected] of cases) {
    test(JSON.stringify(line), () => assert.deepEqual(parseCompilerLine(line), expected));
  }

  const notCompilerLines = [
    '[ERROR] COMPILATION ERROR : ',
    '[ERROR] Failed to execute goal org.apache.maven.plugins:maven-compiler-plugin:3.10.1:compile',
    '[ERROR] -> [Help 1]',
    '  symbol:   variable x',
    '[ERROR] /p/Name.java:12:5 cannot find symbol',
    '[ERROR] /p/Name.kt:[1,1] other language',
    '[INFO] /p/Name.java:[1,1] not a problem',
    'Maven 编译失败: exit status 1',
    '',
  ];
  for (const line of notCompilerLines) {
    test(`not a compiler line: ${JSON.stringify(line)}`, () => assert.equal(parseCompilerLine(line), null));
  }
});

test('the messages of an output are listed once each, with their indented detail', () => {
  const output = [
    'Maven 编译失败: exit status 1',
    '[ERROR] COMPILATION ERROR : ',
    '[INFO] -------------------------------------------------------------',
    '[ERROR] /p/A.java:[11,9] cannot find symbol',
    '  symbol:   method undefinedCall()',
    '  location: class A',
    '[ERROR] /p/A.java:[14,1] \';\' expected',
    '[INFO] 2 errors',
    '[ERROR] Failed to execute goal ...: Compilation failure: Compilation failure: ',
    '[ERROR] /p/A.java:[11,9] cannot find symbol',
    '[ERROR]   symbol:   method undefinedCall()',
    '[ERROR] /p/A.java:[14,1] \';\' expected',
  ].join('\r\n');
  const list = compilerMessages(output);
  assert.deepEqual(list.map((m) => [m.line, m.column, m.message, m.detail]), [
    [11, 9, 'cannot find symbol', ['symbol:   method undefinedCall()', 'location: class A']],
    [14, 1, '\';\' expected', []],
  ]);
});

describe('hints for common failures', () => {
  const cases = [
    ['[ERROR] /p/A.java:[3,8] class B is public, should be declared in a file named B.java', ['hint.classMismatch']],
    ['[ERROR] /p/A.java:[3,8] cannot find symbol', ['hint.cannotFindSymbol']],
    ['[ERROR] /p/A.java:[3,8] 找不到符号', ['hint.cannotFindSymbol']],
    ['[ERROR] /p/A.java:[3,8] \';\' expected', ['hint.expected']],
    ['[ERROR] /p/A.java:[3,8] reached end of file while parsing', ['hint.expected']],
    ['[ERROR] /p/A.java:[1,17] package org.bukkit.foo does not exist', ['hint.packageMissing']],
    ['[ERROR] /p/A.java:[1,17] incompatible types: int cannot be converted to String', ['hint.incompatibleTypes']],
    ['[ERROR] /p/A.java:[9,5] missing return statement', ['hint.missingReturn']],
    ['Maven 编译失败: exec: "mvn": executable file not found in %PATH%\n', ['hint.mavenMissing']],
    ['Maven 编译失败: exec: "C:\\\\Q\\\\resources\\\\maven\\\\bin\\\\mvn.bat": file does not exist\n', ['hint.mavenMissing']],
    ['[ERROR] Failed to execute goal on project x: Could not resolve dependencies for project', ['hint.dependency']],
    ['[ERROR] Plugin org.apache.maven.plugins:maven-jar-plugin:3.3.0 or one of its dependencies could not be resolved', ['hint.dependency']],
    ['[ERROR] Fatal error compiling: invalid target release: 17', ['hint.javaVersion']],
    ['[ERROR] error: release version 17 not supported', ['hint.javaVersion']],
    // the bundled Maven's launchers, without a JDK
    ['Maven 编译失败: exit status 1\nError: Java was not found: JAVA_HOME is not set and there is no java on PATH.\n', ['hint.javaVersion']],
    ['Maven 编译失败: exit status 1\r\nError: JAVA_HOME is set to "C:\\jdk", but there is no bin\\java.exe in it.\r\n', ['hint.javaVersion']],
    ['Error: JAVA_HOME is set to "/opt/jdk", but there is no bin/java in it.\n', ['hint.javaVersion']],
    ['编译成功但未找到 JAR 文件', ['hint.noJar']],
    ['[ERROR] Non-parseable POM /p/pom.xml: end tag name </x> must match', ['hint.badPom']],
    ['[ERROR] /p/A.java:[3,8] cannot find symbol\n[ERROR] /p/A.java:[4,8] cannot find symbol\n[ERROR] /p/A.java:[5,1] \';\' expected',
      ['hint.cannotFindSymbol', 'hint.expected']],
    ['读取 JAR 文件失败', []],
  ];
  for (const [text, expected] of cases) {
    test(JSON.stringify(text.slice(0, 70)), () => assert.deepEqual(hintsFor(text), expected));
  }
});
