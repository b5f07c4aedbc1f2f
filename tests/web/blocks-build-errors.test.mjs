import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import { blocksForBuildOutput } from '../../web/src/blocks/index.js';
import { generatePlugin } from '../../web/src/blocks/java.js';
import {
  b, command, compare, ifThen, num, on, player, send, stack, text, workspace,
} from './blocks-programs.mjs';
import { apiSources, skipWithoutJavac } from './javac.mjs';

const names = { packageName: 'com.example.bad', className: 'Bad' };


const withId = (id, block) => ({ ...block, id });

// A plugin with three raw-Java blocks that do not compile: a statement deep
// in an if, an expression inside a reply, a statement inside a scheduled task.
// Colours make the class use the color() helper and import ChatColor.
function brokenProgram() {
  return workspace([
    withId('join', on('JOIN',
      withId('greet', send(player(), b('qh_colour', {}, { TEXT: text('&a hi') }))),
      withId('if', ifThen(compare(num(1), 'LT', num(2)), stack(
        withId('fine', send(player(), text('ok'))),
        withId('bad-stmt', b('qh_java_statement', { CODE: 'event.getPlayer().fly()' }))))))),
    withId('cmd', command({ NAME: 'x' },
      withId('reply', b('qh_reply', {}, { TEXT: withId('bad-expr', b('qh_java_expression', { CODE: 'nosuchVariable' })) })),
      withId('later', b('qh_run_later', {}, { DELAY: num(20), DO: withId('bad-task', b('qh_java_statement', { CODE: 'int n = "text"' })) })))),
  ]);
}

// The number of the first line that contains `needle`.
function lineOf(java, needle) {
  const i = java.split('\n').findIndex((l) => l.includes(needle));
  assert.ok(i >= 0, `${needle} in\n${java}`);
  return i + 1;
}

describe('the line map of the generated class', () => {
  const r = generatePlugin(brokenProgram(), names);
  const at = (needle) => r.lineBlocks[lineOf(r.java, needle) - 1];

  test('one entry per line', () => {
    assert.equal(r.lineBlocks.length, r.java.split('\n').length - 1);
  });

  const rows = [
    ['package com.example.bad;', null],
    ['import org.bukkit.ChatColor;', null],
    ['public class Bad', null],
    ['registerEvents(this, this);', null],
    ['public void onPlayerJoin(', 'join'],
    ['sendMessage(color("&a hi"));', 'greet'],
    ['if (1 < 2) {', 'if'],
    ['sendMessage("ok");', 'fine'],
    ['event.getPlayer().fly();', 'bad-stmt'],
    ['private boolean onXCommand(', 'cmd'],
    ['sender.sendMessage(nosuchVariable);', 'reply'],
    ['new BukkitRunnable() {', 'later'],
    ['public void run() {', 'later'],
    ['int n = "text";', 'bad-task'],
    ['}.runTaskLater(this, 20);', 'later'],
    ['return true;', 'cmd'],
    ['private static String color(String text) {', null],
  ];
  for (const [needle, id] of rows) {
    test(`${needle} -> ${id}`, () => assert.equal(at(needle), id));
  }

  test('the closing brace of an if belongs to the if', () => {
    const lines = r.java.split('\n');
    const close = lines.findIndex((l, i) => i > lineOf(r.java, 'fly()') - 1 && l.trim() === '}');
    assert.equal(r.lineBlocks[close], 'if');
  });

  test('tab completion lines belong to their block; the shared method lines to none', () => {
    const t = generatePlugin(workspace([command({ NAME: 'm' }), withId('tab', b('qh_tab_complete', { NAME: 'm', INDEX: 1, CHOICES: 'a' }))]), names);
    assert.equal(t.lineBlocks[lineOf(t.java, 'if (args.length == 1) {') - 1], 'tab');
    assert.equal(t.lineBlocks[lineOf(t.java, 'return Collections.emptyList();') - 1], null);
  });
});

// The errors javac reports in plain form, as [{ file, line, column, message, details }].
function parseJavac(stderr) {
  const out = [];
  const lines = stderr.split(/\r?\n/);
  for (let i = 0; i < lines.length; i++) {
    const m = /^(.+?\.java):(\d+): error: (.*)$/.exec(lines[i]);
    if (!m) continue;
    const caret = lines[i + 2] ?? '';
    const details = [];
    for (let j = i + 3; j < lines.length && /^\s+(symbol|location|required|found)\s*:/.test(lines[j]); j++) details.push(lines[j]);
    out.push({ file: m[1], line: Number(m[2]), column: caret.indexOf('^') + 1, message: m[3], details });
  }
  return out;
}

// javac's real errors as Maven's compiler plugin prints them: once while
// compiling, once more in the closing summary, with [INFO] lines around.
function asMavenLog(errors, projectDir, { windows = false } = {}) {
  const where = (e) => {
    const rel = path.relative(path.join(projectDir, 'src'), e.file).split(path.sep).join(windows ? '\\' : '/');
    return windows ? `C:\\Users\\构建\\demo\\src\\main\\java\\${rel}` : `${projectDir}/src/main/java/${rel}`;
  };
  const first = errors.flatMap((e) => [`[ERROR] ${where(e)}:[${e.line},${e.column}] ${e.message}`, ...e.details]);
  const summary = errors.flatMap((e) => [`[ERROR] ${where(e)}:[${e.line},${e.column}] ${e.message}`, ...e.details.map((d) => `[ERROR] ${d}`)]);
  return [
    '[INFO] --- maven-compiler-plugin:3.11.0:compile (default-compile) @ demo ---',
    '[INFO] Changes detected - recompiling the module! :source',
    '[INFO] Compiling 2 source files with javac [debug release 17] to target/classes',
    '[WARNING] /tmp/demo/src/main/java/com/example/bad/Bad.java:[1,1] some warning that is not an error',
    '[INFO] -------------------------------------------------------------',
    '[ERROR] COMPILATION ERROR : ',
    '[INFO] -------------------------------------------------------------',
    ...first,
    `[INFO] ${errors.length} errors `,
    '[INFO] -------------------------------------------------------------',
    '[INFO] BUILD FAILURE',
    '[ERROR] Failed to execute goal org.apache.maven.plugins:maven-compiler-plugin:3.11.0:compile (default-compile) on project demo: Compilation failure: Compilation failure: ',
    ...summary,
    '[ERROR] -> [Help 1]',
  ].join(windows ? '\r\n' : '\n');
}

test('javac\'s own errors lead back to the blocks that wrote the lines', { skip: skipWithoutJavac() }, () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'qh-blocks-errors-'));
  try {
    // The API without ChatColor: the import and the color() helper fail too,
    // on lines no block wrote.
    const api = path.join(dir, 'api');
    cpSync(apiSources, api, { recursive: true });
    rmSync(path.join(api, 'org', 'bukkit', 'ChatColor.java'));
    const r = generatePlugin(brokenProgram(), names);
    const pkgDir = path.join(dir, 'src', 'com', 'example', 'bad');
    mkdirSync(pkgDir, { recursive: true });
    const file = path.join(pkgDir, 'Bad.java');
    writeFileSync(file, r.java);
    // Another class of the project with an error of its own, on the same lines.
    const other = path.join(pkgDir, 'Other.java');
    writeFileSync(other, `package com.example.bad;\n\nclass Other {\n${'\n'.repeat(lineOf(r.java, 'fly()') - 5)}    void f() { undefinedCall(); }\n}\n`);
    let stderr = '';
    try {
      execFileSync('javac', ['--release', '17', '-encoding', 'UTF-8', '-Xmaxerrs', '100', '-d', path.join(dir, 'out'), '-sourcepath', api, file, other], { stdio: 'pipe' });
    } catch (e) {
      stderr = e.stderr.toString();
    }
    const errors = parseJavac(stderr);
    assert.ok(errors.some((e) => e.file === other), `the other class fails too:\n${stderr}`);

    const want = [
      { blockId: null, needle: 'import org.bukkit.ChatColor;', says: 'symbol: class ChatColor' },
      { blockId: 'bad-stmt', needle: 'fly()', says: 'symbol: method fly()' },
      { blockId: 'reply', needle: 'nosuchVariable', says: 'symbol: variable nosuchVariable' },
      { blockId: 'bad-task', needle: 'int n = "text"', says: 'incompatible types' },
      { blockId: null, needle: 'ChatColor.translateAlternateColorCodes', says: 'symbol: variable ChatColor' },
    ].map((w) => ({ ...w, line: lineOf(r.java, w.needle) }));

    const check = (found, label) => {
      assert.deepEqual(found.map((f) => [f.blockId, f.line]), want.map((w) => [w.blockId, w.line]), `${label}:\n${JSON.stringify(found, null, 2)}\n${stderr}`);
      for (const [i, w] of want.entries()) assert.ok(found[i].message.includes(w.says), `${label}: ${found[i].message} says ${w.says}`);
    };
    check(blocksForBuildOutput(stderr, r, names), 'javac');
    check(blocksForBuildOutput(asMavenLog(errors, dir), r, names), 'maven');
    check(blocksForBuildOutput(asMavenLog(errors, dir, { windows: true }), r.lineBlocks, names), 'maven on windows');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

describe('which reported lines count', () => {
  const r = generatePlugin(brokenProgram(), names);
  const fly = lineOf(r.java, 'fly()');
  const rows = [
    ['a Maven error in the main class', `[ERROR] /w/src/main/java/com/example/bad/Bad.java:[${fly},26] cannot find symbol`, [['bad-stmt', fly]]],
    ['a Maven error without a column', `[ERROR] /w/src/main/java/com/example/bad/Bad.java:[${fly}] cannot find symbol`, [['bad-stmt', fly]]],
    ['javac with a relative path', `com/example/bad/Bad.java:${fly}: error: cannot find symbol`, [['bad-stmt', fly]]],
    ['javac with the file name only', `Bad.java:${fly}: error: cannot find symbol`, [['bad-stmt', fly]]],
    ['a class of the same name in another package', `[ERROR] /w/src/main/java/com/other/Bad.java:[${fly},26] cannot find symbol`, []],
    ['another class of the package', `[ERROR] /w/src/main/java/com/example/bad/Other.java:[${fly},26] cannot find symbol`, []],
    ['a class whose name ends like it', `[ERROR] /w/src/main/java/com/example/bad/NotBad.java:[${fly},26] x`, []],
    ['a warning', `[WARNING] /w/src/main/java/com/example/bad/Bad.java:[${fly},26] deprecated`, []],
    ['a javac warning', `Bad.java:${fly}: warning: [deprecation] x`, []],
    ['a line past the end of the class', '[ERROR] /w/src/main/java/com/example/bad/Bad.java:[9999,1] reached end of file while parsing', [[null, 9999]]],
    ['nothing useful', '[INFO] BUILD FAILURE\n[ERROR] -> [Help 1]', []],
  ];
  for (const [name, output, expected] of rows) {
    test(name, () => {
      assert.deepEqual(blocksForBuildOutput(output, r, names).map((f) => [f.blockId, f.line]), expected);
    });
  }

  test('details join the message they follow, not the next one', () => {
    const out = [
      `[ERROR] /w/src/main/java/com/example/bad/Bad.java:[${fly},26] cannot find symbol`,
      '  symbol:   method fly()',
      '  location: interface org.bukkit.entity.Player',
      '[ERROR] /w/src/main/java/com/example/bad/Other.java:[3,1] cannot find symbol',
      '  symbol:   method undefinedCall()',
    ].join('\n');
    assert.deepEqual(blocksForBuildOutput(out, r, names), [{
      blockId: 'bad-stmt', line: fly, message: 'cannot find symbol\nsymbol: method fly()\nlocation: interface org.bukkit.entity.Player',
    }]);
  });

  test('no output, no map: nothing, and no crash', () => {
    assert.deepEqual(blocksForBuildOutput('', r, names), []);
    assert.deepEqual(blocksForBuildOutput(undefined, undefined), []);
    assert.deepEqual(blocksForBuildOutput('[ERROR] /a/com/example/plugin/MyPlugin.java:[3,1] x', null).map((f) => f.blockId), [null]);
  });
});
