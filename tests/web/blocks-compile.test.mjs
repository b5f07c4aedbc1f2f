import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { EVENTS } from '../../web/src/blocks/catalog.js';
import { generatePlugin } from '../../web/src/blocks/java.js';
import {
  b, command, everyBlockProgram, ifThen, join, num, on, player, send, stack, text, workspace,
} from './blocks-programs.mjs';
import { apiSources, skipWithoutJavac } from './javac.mjs';



// A beginner's plugin: a greeting from config.yml on join and a /heal command
// with a permission.
function beginnerProgram() {
  return workspace([
    b('qh_config_default', { PATH: 'join-message', VALUE: '&a欢迎来到服务器，' }),
    on('JOIN', send(player(), b('qh_colour', {}, {
      TEXT: join(b('qh_config_get', { TYPE: 'TEXT', PATH: 'join-message' }), b('qh_name_of', {}, { WHO: player() })),
    }))),
    command({ NAME: 'heal', DESCRIPTION: '回满生命值', USAGE: '/heal', PERMISSION: 'demo.heal' },
      ifThen(b('logic_negate', {}, { BOOL: b('qh_sender_is_player') }), stack(b('qh_reply', {}, { TEXT: text('只有玩家可以用') }), b('qh_stop'))),
      b('qh_set_health', {}, { PLAYER: b('qh_sender_player'), AMOUNT: num(20) }),
      b('qh_set_food', {}, { PLAYER: b('qh_sender_player'), AMOUNT: num(20) }),
      b('qh_reply', {}, { TEXT: b('qh_colour', {}, { TEXT: text('&a已治疗') }) })),
  ]);
}

// Every value each event offers, read in its handler, and cancelled where allowed.
function eventValuesProgram() {
  const valueBlocks = {
    player: 'qh_event_player', message: 'qh_event_message', block: 'qh_event_block', item: 'qh_event_item',
    entity: 'qh_event_entity', damager: 'qh_event_damager', damage: 'qh_event_damage',
  };
  return workspace(Object.entries(EVENTS).map(([key, e]) => on(key,
    ...Object.entries(valueBlocks).filter(([value]) => e[value]).map(([, type]) => b('qh_log', {}, { TEXT: join(text(`${type}: `), b(type)) })),
    e.message ? b('qh_event_set_message', {}, { TEXT: text('changed') }) : null,
    e.cancellable ? b('qh_event_cancel') : null)));
}

const PROGRAMS = [
  ['every block', everyBlockProgram, 'everyblock', 'EveryBlock'],
  ['beginner plugin', beginnerProgram, 'beginner', 'BeginnerPlugin'],
  ['every event value', eventValuesProgram, 'events', 'EventValues'],
];

test('generated programs have no problems', () => {
  for (const [name, program, pkg, cls] of PROGRAMS) {
    const r = generatePlugin(program(), { packageName: `com.example.${pkg}`, className: cls });
    assert.deepEqual(r.problems, [], name);
  }
});

test('the generated Java compiles against the plugin API', { skip: skipWithoutJavac() }, () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'qh-blocks-'));
  try {
    const files = [];
    for (const [, program, pkg, cls] of PROGRAMS) {
      const r = generatePlugin(program(), { packageName: `com.example.${pkg}`, className: cls });
      const srcDir = path.join(dir, 'src', 'com', 'example', pkg);
      mkdirSync(srcDir, { recursive: true });
      const file = path.join(srcDir, `${cls}.java`);
      writeFileSync(file, r.java);
      files.push(file);
    }
    const out = path.join(dir, 'out');
    try {
      execFileSync('javac', ['--release', '17', '-encoding', 'UTF-8', '-Xlint:all,-serial', '-Werror', '-d', out, '-sourcepath', apiSources, ...files], {
        stdio: 'pipe',
      });
    } catch (e) {
      assert.fail(`javac failed:\n${e.stderr?.toString() ?? e}`);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('a compile error in a raw Java block is reported by javac', { skip: skipWithoutJavac() }, () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'qh-blocks-'));
  try {
    const r = generatePlugin(workspace([on('JOIN', b('qh_java_statement', { CODE: 'event.getPlayer().fly()' }))]), {
      packageName: 'com.example.bad', className: 'Bad',
    });
    mkdirSync(path.join(dir, 'com', 'example', 'bad'), { recursive: true });
    const file = path.join(dir, 'com', 'example', 'bad', 'Bad.java');
    writeFileSync(file, r.java);
    assert.throws(() => execFileSync('javac', ['--release', '17', '-encoding', 'UTF-8', '-d', path.join(dir, 'out'), '-sourcepath', apiSources, file], {
      stdio: 'pipe',
    }), (e) => /cannot find symbol[\s\S]*fly\(\)/.test(e.stderr.toString()));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
