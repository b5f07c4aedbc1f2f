// Can a plugin made of blocks crash on a real server because of who runs a
// command or who is offline? Every block that acts on a player is put into a
// command with the player it gets being the console's missing one, or the
// player of a name nobody online has; texts are read from config keys that
// are not there; a click lands on air with an empty hand. The generated Java
// is compiled against the stand-in API and run on a pretend server that, as
// a real one does, refuses every null it is handed: nothing may throw.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { blockDefinitions } from '../../web/src/blocks/definitions.js';
import { generatePlugin } from '../../web/src/blocks/java.js';
import { b, command, ifThen, join, num, on, stack, text, workspace } from './blocks-programs.mjs';
import { apiSources, repo, skipWithoutJavac } from './javac.mjs';

const harness = path.join(repo, 'tests', 'fixtures', 'crash-harness', 'CrashHarness.java');
const checks = (arg) => [].concat(arg.check ?? []);

// A block of this definition with every value input filled: the inputs that
// take a player get who(), the others a plain value of their kind.
function filled(def, who) {
  const inputs = {};
  for (const arg of def.args0) {
    if (arg.type !== 'input_value') continue;
    const c = checks(arg);
    if (c.includes('Player')) inputs[arg.name] = who();
    else if (c.includes('Number')) inputs[arg.name] = num(2);
    else if (c.includes('Boolean')) inputs[arg.name] = b('logic_boolean', { BOOL: 'TRUE' });
    else if (c.includes('ItemStack')) inputs[arg.name] = b('qh_item_in_hand', {}, { PLAYER: who() });
    else if (c.includes('World')) inputs[arg.name] = b('qh_main_world');
    else if (c.includes('Location')) inputs[arg.name] = b('qh_location_of', {}, { WHO: who() });
    else if (c.includes('Block')) inputs[arg.name] = b('qh_block_at', {}, { WHO: who(), X: num(0), Y: num(64), Z: num(0) });
    else inputs[arg.name] = text('x');
  }
  const block = b(def.type, {}, inputs);
  // a value is logged, a statement stands as it is
  return def.output !== undefined ? b('qh_log', {}, { TEXT: block }) : block;
}

// Every block of ours that acts on a player given to it.
const PLAYER_BLOCKS = blockDefinitions().filter((d) => d.args0.some((a) => a.type === 'input_value' && checks(a).includes('Player')));

const WHO = {
  console: { who: () => b('qh_sender_player'), warning: 'consoleMayRun' },
  offline: { who: () => b('qh_find_player', {}, { NAME: b('qh_arg_text', { INDEX: 1, DEFAULT: 'Steve' }) }), warning: 'mayBeOffline' },
};

// Blocks that only ask what a value is: nothing to skip, nothing to warn about.
const ASKING = new Set(['qh_is_player', 'qh_as_player']);

// [case name, harness mode, workspace, whether the problems are right, what the console is told]
const cases = [];
for (const def of PLAYER_BLOCKS) {
  for (const [kind, { who, warning }] of Object.entries(WHO)) {
    const ws = workspace([command({ NAME: 'c' }, filled(def, who))]);
    cases.push([`${def.type} for ${kind === 'console' ? 'the console' : 'an offline name'}`, 'console', ws,
      (problems) => problems.every((p) => p.key === warning) && (problems.length > 0 || ASKING.has(def.type)), null]);
  }
}
cases.push(
  ['a players-only command run by the console', 'console',
    workspace([command({ NAME: 'heal', PLAYERS_ONLY: true, CONSOLE_REPLY: '只有玩家能用' },
      b('qh_set_health', {}, { PLAYER: b('qh_sender_player'), AMOUNT: num(20) }),
      b('qh_reply', {}, { TEXT: text('已治疗') }))]),
    (problems) => problems.length === 0, ['只有玩家能用']],
  ['the player after "if not a player: stop"', 'console',
    workspace([command({ NAME: 'heal' },
      ifThen(b('logic_negate', {}, { BOOL: b('qh_sender_is_player') }), stack(b('qh_reply', {}, { TEXT: text('玩家才行') }), b('qh_stop'))),
      b('qh_set_health', {}, { PLAYER: b('qh_sender_player'), AMOUNT: num(20) }))]),
    (problems) => problems.length === 0, ['玩家才行']],
  ['texts from config keys that are not there', 'console',
    workspace([command({ NAME: 'motd' },
      b('qh_reply', {}, { TEXT: b('qh_colour', {}, { TEXT: b('qh_config_get', { TYPE: 'TEXT', PATH: 'missing.message' }) }) }),
      b('qh_reply', {}, { TEXT: b('text_length', {}, { VALUE: b('qh_config_get', { TYPE: 'TEXT', PATH: 'missing.other' }) }) }),
      ifThen(b('logic_compare', { OP: 'EQ' }, { A: b('qh_config_get', { TYPE: 'TEXT', PATH: 'missing.mode' }), B: text('on') }),
        b('qh_reply', {}, { TEXT: text('on') })),
      b('qh_broadcast', {}, { TEXT: b('qh_config_get', { TYPE: 'TEXT', PATH: 'missing.broadcast' }) }))]),
    (problems) => problems.length === 0, ['', '0']],
  ['a player found by name, checked first', 'console',
    workspace([command({ NAME: 'heal' },
      ifThen(b('qh_player_online', {}, { NAME: b('qh_arg_text', { INDEX: 1, DEFAULT: '' }) }),
        b('qh_set_health', {}, { PLAYER: b('qh_find_player', {}, { NAME: b('qh_arg_text', { INDEX: 1, DEFAULT: '' }) }), AMOUNT: num(20) }),
        b('qh_reply', {}, { TEXT: join(b('qh_arg_text', { INDEX: 1, DEFAULT: '' }), text(' 不在线')) })))]),
    (problems) => problems.length === 0, ['Nobody 不在线']],
  ['a variable holding a player found by name', 'console',
    workspace([command({ NAME: 'tp' },
      b('variables_set', { VAR: { id: 'var-target' } }, { VALUE: b('qh_find_player', {}, { NAME: b('qh_arg_text', { INDEX: 1, DEFAULT: '' }) }) }),
      b('qh_kick', {}, { PLAYER: b('variables_get', { VAR: { id: 'var-target' } }), TEXT: text('bye') }))], ['target']),
    (problems) => problems.length === 0, []],
  ['a click on air with an empty hand', 'air',
    workspace([on('INTERACT',
      ifThen(b('qh_block_is', { MATERIAL: 'DIAMOND_ORE' }, { BLOCK: b('qh_event_block') }), b('qh_event_cancel')),
      ifThen(b('qh_item_is', { MATERIAL: 'STICK' }, { ITEM: b('qh_event_item') }), b('qh_event_cancel')),
      b('qh_set_block', { MATERIAL: 'GOLD_BLOCK' }, { BLOCK: b('qh_event_block') }),
      b('qh_log', {}, { TEXT: b('qh_coord', { AXIS: 'Y' }, { WHO: b('qh_event_block') }) }),
      b('qh_set_weather', { WEATHER: 'RAIN' }, { PLAYER: b('qh_world_of', {}, { WHO: b('qh_event_block') }) }))]),
    (problems) => problems.length === 0, []],
);

describe('can it crash: commands from the console, offline names, missing config keys, clicks on air', { skip: skipWithoutJavac() }, () => {
  let dir;
  const outcome = new Map(); // class -> { line, said }

  before(() => {
    dir = mkdtempSync(path.join(os.tmpdir(), 'qh-crash-'));
    const files = [harness];
    const classes = { console: [], air: [] };
    cases.forEach(([, mode, ws], i) => {
      const cls = `Case${i}`;
      const { java } = generatePlugin(ws, { packageName: 'crash', className: cls });
      mkdirSync(path.join(dir, 'src', 'crash'), { recursive: true });
      const file = path.join(dir, 'src', 'crash', `${cls}.java`);
      writeFileSync(file, java);
      files.push(file);
      classes[mode].push(`crash.${cls}`);
    });
    const out = path.join(dir, 'out');
    execFileSync('javac', ['--release', '17', '-encoding', 'UTF-8', '-nowarn', '-d', out, '-sourcepath', apiSources, ...files], { stdio: 'pipe' });
    for (const [mode, list] of Object.entries(classes)) {
      if (!list.length) continue;
      const lines = execFileSync('java', ['-cp', out, 'CrashHarness', mode, ...list], { encoding: 'utf8' }).split('\n');
      for (const line of lines) {
        const m = /^crash\.(\w+) (ok|failed|said) ?(.*)$/.exec(line);
        if (!m) continue;
        if (!outcome.has(m[1])) outcome.set(m[1], { line: null, said: [] });
        if (m[2] === 'said') outcome.get(m[1]).said.push(m[3]);
        else outcome.get(m[1]).line = m[2] === 'ok' ? 'ok' : `failed ${m[3]}`;
      }
    }
  });
  after(() => {
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test('every block that acts on a player is tried both ways', () => {
    assert.ok(PLAYER_BLOCKS.length >= 30, `only ${PLAYER_BLOCKS.length} blocks take a player`);
    for (const type of ['qh_set_health', 'qh_send_message', 'qh_give_effect', 'qh_data_set', 'qh_coord', 'qh_distance', 'qh_teleport_to']) {
      assert.ok(PLAYER_BLOCKS.some((d) => d.type === type), type);
    }
  });

  cases.forEach(([name, , ws, problemsOk, said], i) => {
    test(name, () => {
      const r = generatePlugin(ws, { packageName: 'crash', className: `Case${i}` });
      assert.ok(problemsOk(r.problems), `problems: ${JSON.stringify(r.problems.map((p) => [p.type, p.key]))}`);
      assert.equal(outcome.get(`Case${i}`)?.line, 'ok', r.java);
      if (said) assert.deepEqual(outcome.get(`Case${i}`).said, said);
    });
  });
});
