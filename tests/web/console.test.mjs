import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { back, forward, HISTORY_CAP, newHistory, remember } from '../../web/src/console-history.js';
import {
  frameTarget, isExceptionHeader, isPluginLine, isStackLine, parseFrame, parseLogLine,
} from '../../web/src/console-lines.js';
import {
  appendLines, CONSOLE_CAP, CONSOLE_CHARS, consoleText, LINE_CAP, newConsole, reopenConsole,
} from '../../web/src/console-model.js';

describe('the level of a console line', () => {
  // [what, line, level, message]
  const cases = [
    ['an info line', '[12:34:56 INFO]: Done (2.1s)! For help, type "help"', 'info', 'Done (2.1s)! For help, type "help"'],
    ['a warning', '[08:00:01 WARN]: Can\'t keep up!', 'warn', 'Can\'t keep up!'],
    ['an error', '[23:59:59 ERROR]: Could not pass event', 'error', 'Could not pass event'],
    ['the log file\'s form, with the thread', '[12:34:56] [Server thread/WARN]: slow', 'warn', 'slow'],
    ['old servers\' SEVERE', '[12:34:56 SEVERE]: broken', 'error', 'broken'],
    ['FATAL', '[12:34:56 FATAL]: gone', 'error', 'gone'],
    ['a line without the prefix', '\tat com.x.Main.run(Main.java:3)', null, '\tat com.x.Main.run(Main.java:3)'],
    ['a time alone is no prefix', '[12:34:56] hello', null, '[12:34:56] hello'],
    ['a level word later in the line is no prefix', 'text [12:34:56 ERROR]: x', null, 'text [12:34:56 ERROR]: x'],
  ];
  for (const [what, line, level, message] of cases) {
    test(what, () => {
      const r = parseLogLine(line);
      assert.equal(r.level, level);
      assert.equal(r.message, message);
      assert.equal(r.prefixed, level !== null);
    });
  }
});

describe('stack frames', () => {
  // [what, text, frame or null]
  const cases = [
    ['a frame with its jar', '\tat com.example.heal.Heal.onCommand(Heal.java:42) ~[Heal-1.0.jar:?]',
      { className: 'com.example.heal.Heal', method: 'onCommand', file: 'Heal.java', line: 42 }],
    ['a JDK module', '\tat java.base/java.lang.Thread.run(Thread.java:833) [?:?]',
      { className: 'java.lang.Thread', method: 'run', file: 'Thread.java', line: 833 }],
    ['a class loader with a jar name', 'at Heal-1.0.jar//com.example.heal.Heal.onEnable(Heal.java:9)',
      { className: 'com.example.heal.Heal', method: 'onEnable', file: 'Heal.java', line: 9 }],
    ['app// before the class', 'at app//org.bukkit.craftbukkit.Main.main(Main.java:1)',
      { className: 'org.bukkit.craftbukkit.Main', method: 'main', file: 'Main.java', line: 1 }],
    ['an inner class and a lambda', '  at com.x.Main$1.lambda$run$0(Main.java:77)',
      { className: 'com.x.Main$1', method: 'lambda$run$0', file: 'Main.java', line: 77 }],
    ['a constructor', 'at com.x.Main.<init>(Main.java:5)', { className: 'com.x.Main', method: '<init>', file: 'Main.java', line: 5 }],
    ['a native method', 'at jdk.internal.reflect.NativeMethodAccessorImpl.invoke0(Native Method)',
      { className: 'jdk.internal.reflect.NativeMethodAccessorImpl', method: 'invoke0', file: null, line: null }],
    ['a file without a line', 'at com.x.Main.run(Main.java)', { className: 'com.x.Main', method: 'run', file: 'Main.java', line: null }],
    ['"at" in a sentence', 'Look at this(now)', null],
    ['a log line', '[12:00:00 INFO]: Done', null],
  ];
  for (const [what, text, frame] of cases) test(what, () => assert.deepEqual(parseFrame(text), frame));

  test('what goes on with a stack trace', () => {
    for (const line of ['\tat a.B.c(B.java:1)', '\t... 12 more', 'Caused by: java.lang.IllegalStateException: x', '\tSuppressed: java.io.IOException']) {
      assert.equal(isStackLine(line), true, line);
    }
    for (const line of ['Done!', 'java.lang.NullPointerException', '... and more']) assert.equal(isStackLine(line), false, line);
  });
  test('the first line of an exception', () => {
    for (const line of ['java.lang.NullPointerException', 'java.lang.IllegalStateException: no player',
      'Exception in thread "main" java.lang.Error: x', 'org.bukkit.command.CommandException: Unhandled exception']) {
      assert.equal(isExceptionHeader(line), true, line);
    }
    for (const line of ['Exception!', 'NullPointerException', 'an error occurred', 'com.x.Main started']) {
      assert.equal(isExceptionHeader(line), false, line);
    }
  });
  test('the plugin\'s own lines carry its name in brackets', () => {
    assert.equal(isPluginLine('[Heal] Enabling Heal v1.0', 'Heal'), true);
    assert.equal(isPluginLine('[HealPlus] Enabling', 'Heal'), false);
    assert.equal(isPluginLine('Heal is here', 'Heal'), false);
    assert.equal(isPluginLine('[] x', ''), false);
  });
});

describe('where a frame leads', () => {
  const byHand = { pluginName: 'Heal', packageName: 'com.example.heal', mainClass: 'Heal', lineBlocks: null };
  const byBlocks = { ...byHand, lineBlocks: [null, null, 'b1', 'b1', 'b2'] };
  const frame = (className, line, file = 'Heal.java') => ({ className, method: 'm', file, line });
  // [what, frame, built, target]
  const cases = [
    ['the main class, by hand: its line', frame('com.example.heal.Heal', 12), byHand, { line: 12, blockId: null }],
    ['the main class, by blocks: the block of the line', frame('com.example.heal.Heal', 4), byBlocks, { line: 4, blockId: 'b1' }],
    ['a line no block wrote', frame('com.example.heal.Heal', 1), byBlocks, { line: 1, blockId: null }],
    ['beyond the generated lines', frame('com.example.heal.Heal', 99), byBlocks, { line: 99, blockId: null }],
    ['an inner class or lambda of the main class', frame('com.example.heal.Heal$1', 5), byBlocks, { line: 5, blockId: 'b2' }],
    ['another class of the package: no file the studio has', frame('com.example.heal.Util', 5), byHand, null],
    ['a class whose name only begins like the main class', frame('com.example.heal.HealUtil', 5, 'HealUtil.java'), byHand, null],
    ['the main class named from another file', frame('com.example.heal.Heal', 5, 'Other.java'), byHand, null],
    ['no line', frame('com.example.heal.Heal', null), byHand, null],
    ['nothing built', frame('com.example.heal.Heal', 3), null, null],
  ];
  for (const [what, f, built, target] of cases) test(what, () => assert.deepEqual(frameTarget(f, built), target));
});

describe('the console as the studio keeps it', () => {
  const built = { pluginName: 'Heal', packageName: 'com.example.heal', mainClass: 'Heal', lineBlocks: [null, 'b1', 'b2'] };
  const trace = [
    '[12:00:00 INFO]: [Heal] Enabling Heal v1.0',
    '\x1b[31;1m[12:00:01 ERROR]: Could not pass event PlayerJoinEvent to Heal v1.0\x1b[m',
    'java.lang.NullPointerException: Cannot invoke "org.bukkit.entity.Player.getName()"',
    '\tat com.example.heal.Heal.onJoin(Heal.java:3) ~[Heal-1.0.jar:?]',
    '\tat org.bukkit.plugin.java.JavaPluginLoader$1.execute(JavaPluginLoader.java:306) ~[paper-api.jar:?]',
    '\t... 20 more',
    '[12:00:02 INFO]: Done',
  ];

  test('a stack trace belongs to the line that logged it, with its level', () => {
    const con = appendLines(newConsole(built), trace);
    assert.deepEqual(con.lines.map((l) => [l.seq, l.group, l.level]),
      [[1, 1, 'info'], [2, 2, 'error'], [3, 2, 'error'], [4, 2, 'error'], [5, 2, 'error'], [6, 2, 'error'], [7, 7, 'info']]);
    assert.deepEqual(con.groups, { 2: { plugin: true, header: 'java.lang.NullPointerException: Cannot invoke "org.bukkit.entity.Player.getName()"' } });
    assert.equal(con.lines[0].plugin, true);
    assert.equal(con.lines[1].plugin, false);
    assert.deepEqual(con.lines[3].frame, {
      className: 'com.example.heal.Heal', method: 'onJoin', file: 'Heal.java', line: 3, inPlugin: true, target: { line: 3, blockId: 'b2' },
    });
    assert.equal(con.lines[4].frame.inPlugin, false);
    assert.equal(con.lines[4].frame.target, null);
  });

  test('an exception is marked as the plugin\'s once a later frame is in its package, in batches of any size', () => {
    const other = [
      '[12:00:01 WARN]: java.lang.IllegalStateException: boom',
      '[12:00:01 WARN]: \tat org.bukkit.Server.tick(Server.java:1)',
      '[12:00:01 WARN]: \tat com.example.heal.Heal.lambda$onEnable$0(Heal.java:2)',
    ];
    const whole = appendLines(newConsole(built), other);
    let oneByOne = newConsole(built);
    const seen = [];
    for (const line of other) {
      oneByOne = appendLines(oneByOne, [line]);
      seen.push(oneByOne.groups[1]?.plugin ?? null);
    }
    assert.deepEqual(seen, [null, false, true]);
    assert.deepEqual(oneByOne.groups, whole.groups);
    assert.deepEqual(whole.groups, { 1: { plugin: true, header: 'java.lang.IllegalStateException: boom' } });
    assert.deepEqual(whole.lines.map((l) => l.group), [1, 1, 1]);
  });

  test('a stack that never passes through the plugin is an exception, not the plugin\'s', () => {
    const con = appendLines(newConsole(built), ['[1:00:00 ERROR]: Tick failed', 'java.lang.Error: x', '\tat net.minecraft.Server.run(Server.java:1)']);
    assert.deepEqual(con.groups, { 1: { plugin: false, header: 'java.lang.Error: x' } });
  });

  test('without knowing what was built, frames are read but lead nowhere', () => {
    const con = appendLines(newConsole(null), trace);
    assert.equal(con.lines[3].frame.inPlugin, false);
    assert.equal(con.lines[3].frame.target, null);
    assert.equal(con.lines[0].plugin, false);
  });

  test('an unprefixed line that is neither trace nor exception starts an entry of its own', () => {
    const con = appendLines(newConsole(built), ['[1:00:00 ERROR]: bad', 'Loading libraries, please wait...']);
    assert.deepEqual(con.lines.map((l) => [l.group, l.level]), [[1, 'error'], [2, null]]);
  });

  test('an event holding line breaks counts as its lines', () => {
    const con = appendLines(newConsole(), ['a\nb\r\nc']);
    assert.deepEqual(con.lines.map((l) => l.raw), ['a', 'b', 'c']);
  });

  test('commands sent, as the program writes them, stand in the console without breaking a trace', () => {
    let con = appendLines(newConsole(built), trace.slice(1, 4));
    con = appendLines(con, ['> heal']);
    con = appendLines(con, [trace[4]]);
    assert.deepEqual(con.lines.map((l) => [l.kind, l.raw.slice(0, 8), l.group]).slice(2),
      [['out', '\tat com.', 1], ['input', '> heal', 4], ['out', '\tat org.', 1]]);
  });

  test(`at most ${CONSOLE_CAP} lines: the oldest go and are counted, and their groups with them`, () => {
    let con = appendLines(newConsole(built), trace.slice(1, 4));
    const filler = Array.from({ length: CONSOLE_CAP + 10 }, (_, i) => `[1:00:00 INFO]: line ${i}`);
    con = appendLines(con, filler.slice(0, 100));
    con = appendLines(con, filler.slice(100));
    assert.equal(con.lines.length, CONSOLE_CAP);
    assert.equal(con.dropped, 3 + filler.length - CONSOLE_CAP);
    assert.equal(con.lines[0].raw, filler[10]);
    assert.equal(con.lines[CONSOLE_CAP - 1].seq, 3 + filler.length);
    assert.deepEqual(con.groups, {});
    assert.equal(con.chars, con.lines.reduce((n, l) => n + l.raw.length, 0));
  });

  test('a group that still has lines keeps its mark when its first line goes', () => {
    let con = appendLines(newConsole(built), [trace[1], trace[2], trace[3]]);
    con = appendLines(con, Array.from({ length: CONSOLE_CAP - 2 }, () => '\tat com.example.heal.Heal.x(Heal.java:1)'));
    assert.equal(con.lines.length, CONSOLE_CAP);
    assert.equal(con.lines[0].group, 1);
    assert.equal(con.groups[1].plugin, true);
  });

  test('long lines are cut, and the console keeps a bounded number of characters', () => {
    const huge = 'x'.repeat(1024 * 1024);
    let con = appendLines(newConsole(), [huge]);
    assert.equal(con.lines[0].raw.length, LINE_CAP);
    assert.equal(con.lines[0].cut, huge.length - LINE_CAP);
    for (let i = 0; i < 300; i++) con = appendLines(con, [huge]);
    assert.ok(con.chars <= CONSOLE_CHARS, `${con.chars}`);
    assert.equal(con.lines.length, Math.floor(CONSOLE_CHARS / LINE_CAP));
    assert.equal(con.dropped + con.lines.length, 301);
  });

  test('a new connection starts afresh, keeping what was built unless told otherwise', () => {
    const con = appendLines(newConsole(built), trace);
    const again = reopenConsole(con);
    assert.equal(again.epoch, con.epoch + 1);
    assert.deepEqual([again.lines, again.dropped, again.nextSeq, again.built], [[], 0, 1, built]);
    assert.equal(reopenConsole(con, null).built, null);
  });

  test('copied as plain text', () => {
    const con = appendLines(newConsole(), ['\x1b[32mgreen\x1b[0m', '§cred', '> say hi']);
    assert.equal(consoleText(con), 'green\nred\n> say hi');
  });

  test('nothing new is no new console', () => {
    const con = newConsole();
    assert.equal(appendLines(con, []), con);
  });
});

describe('the command history', () => {
  test('↑ goes back through the commands, ↓ forward to what was being typed', () => {
    let h = newHistory();
    for (const c of ['list', 'heal', 'tps']) h = remember(h, c);
    const keys = [['up', 'half'], ['up'], ['up'], ['up'], ['down'], ['down'], ['down'], ['down']];
    const shown = [];
    let text = 'half';
    for (const [key] of keys) {
      ({ history: h, text } = (key === 'up' ? back : forward)(h, text));
      shown.push(text);
    }
    assert.deepEqual(shown, ['tps', 'heal', 'list', 'list', 'heal', 'tps', 'half', 'half']);
  });
  test('the same command twice in a row is kept once; a sent command starts a new line', () => {
    let h = remember(remember(newHistory(), 'heal'), 'heal');
    assert.deepEqual(h.entries, ['heal']);
    h = back(h, '').history;
    h = remember(h, 'list');
    assert.deepEqual([h.entries, h.index, h.draft], [['heal', 'list'], 2, '']);
  });
  test('with nothing sent, the arrows change nothing', () => {
    const h = newHistory();
    assert.deepEqual(back(h, 'typing'), { history: h, text: 'typing' });
    assert.deepEqual(forward(h, 'typing'), { history: h, text: 'typing' });
  });
  test(`at most ${HISTORY_CAP} commands`, () => {
    let h = newHistory();
    for (let i = 0; i < HISTORY_CAP + 5; i++) h = remember(h, `c${i}`);
    assert.equal(h.entries.length, HISTORY_CAP);
    assert.equal(h.entries[0], 'c5');
  });
});
