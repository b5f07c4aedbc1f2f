// Plugins made of blocks alone, built by the installed program with offline
// Maven into jars, exactly as the studio sends them: an event plugin, a
// command plugin with arguments, tab completion and permissions, a config
// plugin, and one program that uses every block.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { buildRequest } from '../../web/src/api.js';
import { addBlocksSource, createBlocksEngine, enterBlocks, requestProject, setBlockWorkspace } from '../../web/src/blocks-source.js';
import { generatePlugin } from '../../web/src/blocks/java.js';
import { studioFiles } from '../../web/src/files.js';
import { newProject } from '../../web/src/project.js';
import { changeForm, startState } from '../../web/src/state.js';
import {
  b, command, everyBlockProgram, ifThen, join, num, on, player, send, text, workspace,
} from '../web/blocks-programs.mjs';
import {
  browserTestsMissing, offlineMaven, startApp, zipEntries, zipText,
} from './harness.mjs';

const missing = browserTestsMissing();

// The request the studio sends for a project whose files the blocks write.
function requestFor(ws, form) {
  const engine = createBlocksEngine(generatePlugin);
  const files = addBlocksSource(studioFiles(), engine);
  let s = startState({ lang: 'zh', files, project: newProject('empty') });
  s = changeForm(enterBlocks(s), form);
  s = setBlockWorkspace(s, ws);
  const problems = engine.output(s.project).problems;
  return { request: buildRequest(requestProject(files, s)), problems };
}

// [name, form, workspace, what the jar must hold]
const programs = [
  ['an event plugin', { pluginName: 'JoinGreeter', packageName: 'org.demo.join', mainClass: 'JoinGreeter' },
    workspace([
      on('JOIN', send(player(), join(text('&a欢迎，'), b('qh_name_of', {}, { WHO: player() })))),
      on('BREAK', ifThen(b('logic_compare', { OP: 'EQ' }, { A: b('qh_event_block'), B: b('qh_event_block') }), b('qh_event_cancel'))),
    ]),
    (entries) => {
      assert.ok(entries.has('org/demo/join/JoinGreeter.class'));
      assert.doesNotMatch(zipText(entries, 'plugin.yml'), /^commands:/m);
    }],
  ['a command plugin with arguments, completion and permissions', { pluginName: 'Healer', packageName: 'org.demo.heal', mainClass: 'Healer' },
    workspace([
      command({ NAME: 'heal', DESCRIPTION: '回满生命值', USAGE: '/heal [数值]', ALIASES: 'h, 治疗', PERMISSION: 'healer.heal' },
        ifThen(b('qh_sender_is_player'),
          b('qh_set_health', {}, { PLAYER: b('qh_sender_player'), AMOUNT: b('qh_arg_number', { INDEX: 1, DEFAULT: 20 }) }),
          b('qh_reply', {}, { TEXT: text('只有玩家可以') }))),
      command({ NAME: 'mode', PERMISSION: 'healer.mode' },
        b('qh_reply', {}, { TEXT: join(text('模式：'), b('qh_arg_text', { INDEX: 1, DEFAULT: 'on' })) })),
      b('qh_tab_complete', { NAME: 'mode', INDEX: 1, CHOICES: 'on, off' }),
      b('qh_permission', { NAME: 'healer.heal', DESCRIPTION: '可以用 /heal', DEFAULT: 'op' }),
      b('qh_permission', { NAME: 'healer.mode', DESCRIPTION: 'yes', DEFAULT: 'true' }),
    ]),
    (entries) => {
      assert.ok(entries.has('org/demo/heal/Healer.class'));
      const yml = zipText(entries, 'plugin.yml');
      assert.match(yml, /^commands:\n {2}heal:\n {4}description: 回满生命值\n {4}usage: \/heal \[数值\]\n {4}aliases: \[h, 治疗\]\n {4}permission: healer\.heal\n {2}mode:\n {4}permission: healer\.mode$/m);
      assert.match(yml, /^permissions:\n {2}healer\.heal:\n {4}description: 可以用 \/heal\n {4}default: op\n {2}healer\.mode:\n {4}description: "yes"\n {4}default: true$/m);
    }],
  ['a config plugin', { pluginName: 'Motd', packageName: 'org.demo.motd', mainClass: 'Motd' },
    workspace([
      b('qh_config_default', { PATH: 'messages.join', VALUE: '&e今天也要开心' }),
      b('qh_config_default', { PATH: 'count', VALUE: '0' }),
      on('JOIN',
        send(player(), b('qh_colour', {}, { TEXT: b('qh_config_get', { TYPE: 'TEXT', PATH: 'messages.join' }) })),
        b('qh_config_set', { PATH: 'count' }, { VALUE: b('math_arithmetic', { OP: 'ADD' }, { A: b('qh_config_get', { TYPE: 'NUMBER', PATH: 'count' }), B: num(1) }) })),
      command({ NAME: 'motdreload', PERMISSION: 'motd.reload' }, b('qh_config_reload'), b('qh_reply', {}, { TEXT: text('已重新载入') })),
    ]),
    (entries) => {
      assert.ok(entries.has('org/demo/motd/Motd.class'));
      assert.equal(zipText(entries, 'config.yml'), 'messages:\n  join: "&e今天也要开心"\ncount: 0\n');
    }],
  ['a program that uses every block', { pluginName: 'Everything', packageName: 'org.demo.all', mainClass: 'Everything' },
    everyBlockProgram(),
    (entries) => {
      assert.ok(entries.has('org/demo/all/Everything.class'));
      assert.match(zipText(entries, 'plugin.yml'), /^commands:/m);
    }],
];

describe('plugins of blocks built by the program', { skip: missing ?? false }, () => {
  let app;
  let fixture;

  before(async () => {
    fixture = await offlineMaven();
    if (!fixture.skip) app = await startApp({ mavenBin: fixture.bin });
  });
  after(async () => {
    await app?.stop();
  });

  for (const [name, form, ws, check] of programs) {
    test(`${name} builds into a jar`, async (t) => {
      if (fixture.skip) return t.skip(fixture.skip);
      const { request, problems } = requestFor(ws, form);
      assert.deepEqual(problems.filter((p) => !['loose', 'unreachable'].includes(p.key)), []);
      const res = await fetch(`${app.url}/api/build`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(request),
      });
      const body = Buffer.from(await res.arrayBuffer());
      assert.equal(res.status, 200, body.toString('utf8'));
      assert.equal(res.headers.get('content-type'), 'application/java-archive');
      const entries = zipEntries(body);
      assert.equal(zipText(entries, 'plugin.yml').split('\n')[0], `name: ${form.pluginName}`);
      check(entries);
      return undefined;
    });
  }
});
