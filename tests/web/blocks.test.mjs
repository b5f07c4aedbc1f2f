import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { Blockly } from '../../web/src/blocks/blockly.js';
import { EVENTS } from '../../web/src/blocks/catalog.js';
import { blockDefinitions, blockMessages, BLOCK_TYPES, defineBlocks } from '../../web/src/blocks/definitions.js';
import { commandsYml, generatePlugin, javaName, javaString } from '../../web/src/blocks/java.js';
import {
  b, command, compare, everyBlockProgram, get, ifThen, join, num, on, player, send, set, stack, text, v, workspace,
} from './blocks-programs.mjs';

const gen = (tops, vars) => generatePlugin(workspace(tops, vars), { packageName: 'com.example.demo', className: 'Demo' });
const log = (value) => b('qh_log', {}, { TEXT: value });

// The lines of one method of the class, from its header to its closing brace.
function methodText(java, header) {
  const lines = java.split('\n');
  const start = lines.findIndex((l) => l.includes(header));
  assert.ok(start >= 0, `no method "${header}" in:\n${java}`);
  const end = lines.findIndex((l, i) => i > start && l === '    }');
  return lines.slice(start, end + 1).join('\n');
}

describe('whole classes', () => {
  test('lifecycle only: no listener, no unused imports', () => {
    const r = gen([
      b('qh_on_enable', {}, { DO: log(text('started')) }),
      b('qh_on_disable', {}, { DO: log(text('stopped')) }),
    ]);
    assert.equal(r.java, [
      'package com.example.demo;',
      '',
      'import org.bukkit.plugin.java.JavaPlugin;',
      '',
      'public class Demo extends JavaPlugin {',
      '    @Override',
      '    public void onEnable() {',
      '        getLogger().info("started");',
      '    }',
      '',
      '    @Override',
      '    public void onDisable() {',
      '        getLogger().info("stopped");',
      '    }',
      '}',
      '',
    ].join('\n'));
    assert.equal(r.commandsYml, '');
    assert.equal(r.configYml, '');
    assert.deepEqual(r.problems, []);
  });

  test('greet on join: imports sorted, listener registered, handler method', () => {
    const r = gen([on('JOIN', send(player(), b('qh_colour', {}, { TEXT: join(text('&a欢迎 '), b('qh_name_of', {}, { WHO: player() })) })))]);
    assert.equal(r.java, [
      'package com.example.demo;',
      '',
      'import org.bukkit.ChatColor;',
      'import org.bukkit.event.EventHandler;',
      'import org.bukkit.event.Listener;',
      'import org.bukkit.event.player.PlayerJoinEvent;',
      'import org.bukkit.plugin.java.JavaPlugin;',
      '',
      'public class Demo extends JavaPlugin implements Listener {',
      '    @Override',
      '    public void onEnable() {',
      '        getServer().getPluginManager().registerEvents(this, this);',
      '    }',
      '',
      '    @EventHandler',
      '    public void onPlayerJoin(PlayerJoinEvent event) {',
      '        event.getPlayer().sendMessage(color("&a欢迎 " + event.getPlayer().getName()));',
      '    }',
      '',
      '    // Turns colour codes such as &a or &l into colours.',
      '    private static String color(String text) {',
      "        return ChatColor.translateAlternateColorCodes('&', text);",
      '    }',
      '}',
      '',
    ].join('\n'));
  });

  test('an empty workspace is a valid empty plugin class', () => {
    const r = generatePlugin(null, { packageName: 'a.b', className: 'C' });
    assert.equal(r.java, 'package a.b;\n\nimport org.bukkit.plugin.java.JavaPlugin;\n\npublic class C extends JavaPlugin {\n}\n');
  });
});

describe('event values, one row per event and value', () => {
  const valueBlocks = {
    player: 'qh_event_player', message: 'qh_event_message', block: 'qh_event_block', item: 'qh_event_item',
    entity: 'qh_event_entity', damager: 'qh_event_damager', damage: 'qh_event_damage',
  };
  const expected = {
    JOIN: { player: 'getPlayer', message: 'getJoinMessage' },
    QUIT: { player: 'getPlayer', message: 'getQuitMessage' },
    CHAT: { player: 'getPlayer', message: 'getMessage' },
    DEATH: { player: 'getEntity', message: 'getDeathMessage' },
    RESPAWN: { player: 'getPlayer' },
    BREAK: { player: 'getPlayer', block: 'getBlock' },
    PLACE: { player: 'getPlayer', block: 'getBlockPlaced', item: 'getItemInHand' },
    INTERACT: { player: 'getPlayer', block: 'getClickedBlock', item: 'getItem' },
    DAMAGE: { entity: 'getEntity', damager: 'getDamager', damage: 'getDamage' },
    COMMAND: { player: 'getPlayer', message: 'getMessage' },
  };
  assert.deepEqual(Object.keys(expected).sort(), Object.keys(EVENTS).sort());
  for (const [event, values] of Object.entries(expected)) {
    for (const [value, blockType] of Object.entries(valueBlocks)) {
      const getter = values[value];
      test(`${event} ${value}: ${getter ?? 'not offered'}`, () => {
        const r = gen([on(event, log(join(text('v='), b(blockType))))]);
        if (getter) {
          assert.deepEqual(r.problems, []);
          // a number reads without a ".0" when it is whole
          const read = value === 'damage' ? `numberText(event.${getter}())` : `event.${getter}()`;
          assert.ok(r.java.includes(`getLogger().info("v=" + ${read});`), r.java);
          assert.ok(r.java.includes(`public void ${EVENTS[event].method}(${EVENTS[event].cls} event) {`));
          assert.ok(r.java.includes(`import ${EVENTS[event].pkg}.${EVENTS[event].cls};`));
        } else {
          assert.deepEqual(r.problems.map((p) => [p.type, p.key, p.detail]), [[blockType, 'notInThisEvent', value]]);
        }
      });
    }
  }

  for (const [event, e] of Object.entries(EVENTS)) {
    test(`${event}: cancel ${e.cancellable ? 'writes setCancelled' : 'is refused'}`, () => {
      const cancel = { ...b('qh_event_cancel'), id: 'the-cancel' };
      const r = gen([on(event, cancel)]);
      if (e.cancellable) {
        assert.deepEqual(r.problems, []);
        assert.ok(r.java.includes('        event.setCancelled(true);\n'));
      } else {
        assert.deepEqual(r.problems, [{ blockId: 'the-cancel', type: 'qh_event_cancel', key: 'notCancellable', detail: '' }]);
        assert.ok(!r.java.includes('setCancelled'));
      }
    });
  }

  test('changing the message and the damage', () => {
    const r = gen([
      on('QUIT', b('qh_event_set_message', {}, { TEXT: text('bye') })),
      on('DAMAGE', b('qh_event_set_damage', {}, { AMOUNT: num(0) })),
    ]);
    assert.ok(r.java.includes('event.setQuitMessage("bye");'));
    assert.ok(r.java.includes('event.setDamage(0);'));
  });
});

describe('commands', () => {
  const heal = () => command({ NAME: 'heal', DESCRIPTION: '回满血', USAGE: '/heal [amount]', ALIASES: 'h， hp,', PERMISSION: 'demo.heal' },
    ifThen(b('logic_negate', {}, { BOOL: b('qh_sender_is_player') }), stack(b('qh_reply', {}, { TEXT: text('Players only') }), b('qh_stop'))),
    b('qh_set_health', {}, { PLAYER: b('qh_sender_player'), AMOUNT: b('qh_arg_number', { INDEX: 1, DEFAULT: 20 }) }));

  test('executor method, registration and plugin.yml entry', () => {
    const r = gen([heal()]);
    assert.deepEqual(r.problems, []);
    assert.equal(methodText(r.java, 'onHealCommand('), [
      '    private boolean onHealCommand(CommandSender sender, Command command, String label, String[] args) {',
      '        // Empty (null) when the console runs the command.',
      '        Player player = sender instanceof Player ? (Player) sender : null;',
      '        if (!(sender instanceof Player)) {',
      '            sender.sendMessage("Players only");',
      '            return true;',
      '        }',
      '        player.setHealth(healthWithin(player, argNumber(args, 0, 20)));',
      '        return true;',
      '    }',
    ].join('\n'));
    assert.ok(r.java.includes('        getCommand("heal").setExecutor(this::onHealCommand);\n'));
    assert.ok(!r.java.includes('implements Listener'));
    assert.ok(!r.java.includes('registerEvents'));
    assert.equal(r.commandsYml, [
      'commands:',
      '  heal:',
      '    description: 回满血',
      '    usage: /heal [amount]',
      '    aliases: [h, hp]',
      '    permission: demo.heal',
      '',
    ].join('\n'));
    assert.deepEqual(r.commands, [{
      name: 'heal', description: '回满血', usage: '/heal [amount]', aliases: ['h', 'hp'], permission: 'demo.heal', blockId: r.commands[0].blockId,
    }]);
  });

  test('arguments by position with defaults; helpers written once', () => {
    const r = gen([command({ NAME: 'pay' },
      b('qh_reply', {}, { TEXT: join(b('qh_arg_text', { INDEX: 2, DEFAULT: 'nobody' }), b('qh_arg_number', { INDEX: 1, DEFAULT: 1.5 })) }),
      b('qh_reply', {}, { TEXT: b('qh_arg_text', { INDEX: 1, DEFAULT: '' }) }),
      b('qh_reply', {}, { TEXT: b('qh_arg_count') }))]);
    assert.ok(r.java.includes('sender.sendMessage(argText(args, 1, "nobody") + numberText(argNumber(args, 0, 1.5)));'));
    assert.ok(r.java.includes('sender.sendMessage(argText(args, 0, ""));'));
    assert.ok(r.java.includes('sender.sendMessage(String.valueOf(args.length));'));
    assert.equal(r.java.split('private static String argText(').length, 2);
    assert.equal(r.java.split('private static double argNumber(').length, 2);
    assert.equal(r.commandsYml, 'commands:\n  pay: {}\n');
  });

  test('a stop at the end is not followed by another return', () => {
    const r = gen([command({ NAME: 'x' }, b('qh_reply', {}, { TEXT: text('a') }), b('qh_stop'))]);
    assert.equal(methodText(r.java, 'onXCommand('), [
      '    private boolean onXCommand(CommandSender sender, Command command, String label, String[] args) {',
      '        sender.sendMessage("a");',
      '        return true;',
      '    }',
    ].join('\n'));
  });

  test('blocks after a stop are marked and left out', () => {
    const after = { ...b('qh_reply', {}, { TEXT: text('never') }), id: 'after' };
    const r = gen([on('JOIN', b('qh_stop'), after)]);
    assert.deepEqual(r.problems.map((p) => [p.blockId, p.key]), [['after', 'unreachable']]);
    assert.ok(!r.java.includes('never'));
  });

  test('permission checks on the sender and on a player', () => {
    const r = gen([
      command({ NAME: 'a' }, ifThen(b('qh_has_permission', { PERMISSION: 'x.y' }, { WHO: b('qh_sender') }), b('qh_reply', {}, { TEXT: text('ok') }))),
      on('JOIN', ifThen(b('qh_has_permission', { PERMISSION: 'vip' }, { WHO: player() }), send(player(), text('vip')))),
    ]);
    assert.ok(r.java.includes('if (sender.hasPermission("x.y")) {'));
    assert.ok(r.java.includes('if (event.getPlayer().hasPermission("vip")) {'));
  });

  test('tab completion of fixed choices', () => {
    const r = gen([command({ NAME: 'mode' }), b('qh_tab_complete', { NAME: '/mode', INDEX: 2, CHOICES: 'on, off' }), b('qh_tab_complete', { NAME: 'mode', INDEX: 1, CHOICES: 'a' })]);
    assert.deepEqual(r.problems, []);
    assert.equal(methodText(r.java, 'onModeTabComplete('), [
      '    private List<String> onModeTabComplete(CommandSender sender, Command command, String label, String[] args) {',
      '        if (args.length == 1) {',
      '            List<String> choices = Arrays.asList("a");',
      '            return StringUtil.copyPartialMatches(args[0], choices, new ArrayList<>());',
      '        }',
      '        if (args.length == 2) {',
      '            List<String> choices = Arrays.asList("on", "off");',
      '            return StringUtil.copyPartialMatches(args[1], choices, new ArrayList<>());',
      '        }',
      '        return Collections.emptyList();',
      '    }',
    ].join('\n'));
    assert.ok(r.java.includes('getCommand("mode").setTabCompleter(this::onModeTabComplete);'));
  });

  const badCases = [
    ['a tab completion for no command', [b('qh_tab_complete', { NAME: 'ghost', INDEX: 1, CHOICES: 'a' })], 'qh_tab_complete', 'unknownCommand'],
    ['a command name with a space', [command({ NAME: 'two words' })], 'qh_command', 'badCommandName'],
    ['an empty command name', [command({ NAME: ' ' })], 'qh_command', 'badCommandName'],
    ['the same command twice', [command({ NAME: 'a' }), command({ NAME: 'A' })], 'qh_command', 'duplicateCommand'],
    ['a reply outside a command', [on('JOIN', b('qh_reply', {}, { TEXT: text('x') }))], 'qh_reply', 'notInCommand'],
    ['an argument outside a command', [on('JOIN', log(b('qh_arg_text', { INDEX: 1, DEFAULT: '' })))], 'qh_arg_text', 'notInCommand'],
    ['a loose block', [send(b('qh_sender'), text('x'))], 'qh_send_message', 'loose'],
    ['a missing input', [on('JOIN', b('qh_broadcast'))], 'qh_broadcast', 'missingInput'],
    ['an empty raw Java block', [on('JOIN', b('qh_java_statement', { CODE: ' ' }))], 'qh_java_statement', 'emptyJava'],
    ['one per-player value with two types', [on('JOIN',
      b('qh_pp_set', { NAME: 'coins', TYPE: 'NUMBER' }, { PLAYER: player(), VALUE: num(1) }),
      b('qh_pp_set', { NAME: 'coins', TYPE: 'TEXT' }, { PLAYER: player(), VALUE: text('1') }))], 'qh_pp_set', 'perPlayerType'],
    ['the same config default twice', [b('qh_config_default', { PATH: 'a', VALUE: '1' }), b('qh_config_default', { PATH: 'a', VALUE: '2' })], 'qh_config_default', 'duplicateConfigPath'],
  ];
  for (const [name, tops, type, key] of badCases) {
    test(`marked: ${name}`, () => {
      const r = gen(tops);
      assert.deepEqual(r.problems.map((p) => [p.type, p.key]), [[type, key]]);
    });
  }
});

describe('names from the user', () => {
  const cases = [
    ['heal', 'heal'], ['my score', 'myScore'], ['My-Score', 'myScore'], ['金币', '金币'], ['class', 'classValue'],
    ['2fast', 'value2fast'], ['!!!', 'value'], ['a_b$c', 'a_b$c'],
  ];
  for (const [raw, want] of cases) {
    test(`"${raw}" -> ${want}`, () => assert.equal(javaName(raw, 'value'), want));
  }

  test('command names become method names; clashes get numbers', () => {
    const r = gen([command({ NAME: 'my-cmd' }), command({ NAME: 'my_cmd' }), on('JOIN'), on('JOIN')]);
    assert.ok(r.java.includes('private boolean onMyCmdCommand('));
    assert.ok(r.java.includes('private boolean onMy_cmdCommand('));
    assert.ok(r.java.includes('public void onPlayerJoin(PlayerJoinEvent event)'));
    assert.ok(r.java.includes('public void onPlayerJoin2(PlayerJoinEvent event)'));
  });

  test('variables that clash with each other or with the method parameters', () => {
    const r = gen([
      on('JOIN', set('event', num(1)), set('my score', text('a')), set('myScore', num(2.5)), set('class', b('logic_boolean', { BOOL: 'TRUE' }))),
    ], ['event', 'my score', 'myScore', 'class']);
    const m = methodText(r.java, 'onPlayerJoin(');
    for (const line of ['int event2 = 0;', 'String myScore = "";', 'double myScore2 = 0;', 'boolean classValue = false;',
      'event2 = 1;', 'myScore = "a";', 'myScore2 = 2.5;', 'classValue = true;']) {
      assert.ok(m.includes(`        ${line}\n`), `${line} in\n${m}`);
    }
  });

  test('text literals are escaped', () => {
    assert.equal(javaString('a"b\\c\nd\u0001中'), '"a\\"b\\\\c\\nd\\u0001中"');
  });
});

describe('text, logic, loops, math, lists, variables', () => {
  const rows = [
    ['join of numbers is text', join(num(1), num(2)), '"" + 1 + 2'],
    ['join starting with text', join(text('a'), num(2), text('b')), '"a" + 2 + "b"'],
    ['join keeps a sum together', join(text('n='), b('math_arithmetic', { OP: 'ADD' }, { A: num(1), B: num(2) })), '"n=" + (1 + 2)'],
    ['a single non-text item', join(num(3)), 'String.valueOf(3)'],
    ['colour codes', b('qh_colour', {}, { TEXT: text('&c!') }), 'color("&c!")'],
    ['whole-number division keeps the fraction', b('math_arithmetic', { OP: 'DIVIDE' }, { A: num(7), B: num(2) }), '7 / (double) 2'],
    ['right-hand brackets kept', b('math_arithmetic', { OP: 'MINUS' }, { A: num(1), B: b('math_arithmetic', { OP: 'MINUS' }, { A: num(2), B: num(3) }) }), '1 - (2 - 3)'],
    ['left-hand brackets dropped', b('math_arithmetic', { OP: 'MINUS' }, { A: b('math_arithmetic', { OP: 'MINUS' }, { A: num(1), B: num(2) }), B: num(3) }), '1 - 2 - 3'],
    ['sum inside a product', b('math_arithmetic', { OP: 'MULTIPLY' }, { A: b('math_arithmetic', { OP: 'ADD' }, { A: num(1), B: num(2) }), B: num(3) }), '(1 + 2) * 3'],
    ['power', b('math_arithmetic', { OP: 'POWER' }, { A: num(2), B: num(10) }), 'Math.pow(2, 10)'],
    ['square root', b('math_single', { OP: 'ROOT' }, { NUM: num(9) }), 'Math.sqrt(9)'],
    ['round', b('math_round', { OP: 'ROUND' }, { NUM: num(2.5) }), '(int) Math.round(2.5)'],
    ['random', b('math_random_int', {}, { FROM: num(1), TO: num(6) }), 'ThreadLocalRandom.current().nextInt(1, 6 + 1)'],
    ['text equality by content', compare(text('a'), 'EQ', text('b')), '"a".equals("b")'],
    ['text inequality', compare(text('a'), 'NEQ', text('b')), '!"a".equals("b")'],
    ['number comparison', compare(num(1), 'LTE', num(2)), '1 <= 2'],
    ['and inside or', b('logic_operation', { OP: 'OR' }, { A: b('logic_operation', { OP: 'AND' }, { A: b('logic_boolean', { BOOL: 'TRUE' }), B: b('logic_boolean', { BOOL: 'FALSE' }) }), B: b('logic_boolean', { BOOL: 'TRUE' }) }), 'true && false || true'],
    ['not of a comparison', b('logic_negate', {}, { BOOL: compare(num(1), 'EQ', num(2)) }), '!(1 == 2)'],
    ['text length', b('text_length', {}, { VALUE: text('abc') }), '"abc".length()'],
    ['list item from the start, counted from 1', b('lists_getIndex', { MODE: 'GET', WHERE: 'FROM_START' }, { VALUE: b('lists_create_with', {}, { ADD0: text('x') }, { itemCount: 1 }), AT: num(2) }),
      'new ArrayList<>(Arrays.asList("x")).get(1)'],
    ['last list item', b('lists_getIndex', { MODE: 'GET', WHERE: 'LAST' }, { VALUE: b('qh_online_players'), }),
      'new ArrayList<>(Bukkit.getOnlinePlayers()).get(new ArrayList<>(Bukkit.getOnlinePlayers()).size() - 1)'],
    ['raw Java expression bracketed inside an operator', join(text('t'), b('math_arithmetic', { OP: 'ADD' }, { A: b('qh_java_expression', { CODE: 'a ? 1 : 2' }), B: num(1) })), '"t" + ((a ? 1 : 2) + 1)'],
  ];
  for (const [name, value, expected] of rows) {
    test(name, () => {
      const r = gen([on('JOIN', log(value))]);
      const line = r.java.split('\n').find((l) => l.includes('getLogger().info('));
      const inner = line.trim().replace(/^getLogger\(\)\.info\(/, '').replace(/\);$/, '');
      assert.ok(inner === expected || inner === `String.valueOf(${expected})` || inner === `numberText(${expected})`, `${inner} vs ${expected}`);
    });
  }

  test('if / else if / else', () => {
    const r = gen([on('JOIN', b('controls_if', {}, {
      IF0: compare(num(1), 'LT', num(2)), DO0: log(text('a')), IF1: b('logic_boolean', { BOOL: 'FALSE' }), DO1: log(text('b')), ELSE: log(text('c')),
    }, { elseIfCount: 1, hasElse: true }))]);
    assert.ok(methodText(r.java, 'onPlayerJoin(').includes([
      '        if (1 < 2) {', '            getLogger().info("a");', '        } else if (false) {', '            getLogger().info("b");',
      '        } else {', '            getLogger().info("c");', '        }',
    ].join('\n')));
  });

  test('loops: counted, for with a step, down, for each, while', () => {
    const r = gen([on('JOIN',
      b('controls_repeat_ext', {}, { TIMES: num(3), DO: log(text('r')) }),
      b('controls_for', { VAR: v('i') }, { FROM: num(10), TO: num(0), BY: num(-2), DO: log(get('i')) }),
      b('controls_for', { VAR: v('k') }, { FROM: num(1), TO: num(5), BY: num(1), DO: b('controls_flow_statements', { FLOW: 'CONTINUE' }) }),
      b('controls_forEach', { VAR: v('p') }, { LIST: b('qh_online_players'), DO: send(get('p'), text('hi')) }),
      b('controls_whileUntil', { MODE: 'WHILE' }, { BOOL: b('logic_boolean', { BOOL: 'FALSE' }), DO: log(text('w')) }))], ['i', 'k', 'p']);
    const m = methodText(r.java, 'onPlayerJoin(');
    for (const line of [
      'for (int count = 0; count < 3; count++) {', 'for (int i = 10; i >= 0; i -= 2) {', 'getLogger().info(String.valueOf(i));',
      'for (int k = 1; k <= 5; k++) {', 'continue;', 'for (Player p : Bukkit.getOnlinePlayers()) {', 'p.sendMessage("hi");', 'while (false) {',
    ]) assert.ok(m.includes(line), `${line} in\n${m}`);
    assert.ok(!/int i = 0;|int k = 0;|Player p = null;/.test(m), 'loop counters are declared by their loops');
  });

  test('variables: types from the values assigned; change by', () => {
    const r = gen([on('JOIN',
      set('n', num(1)), b('math_change', { VAR: v('n') }, { DELTA: num(1) }), b('math_change', { VAR: v('n') }, { DELTA: num(5) }),
      set('d', num(1)), set('d', num(0.5)),
      set('who', player()), set('names', b('lists_create_with', {}, { ADD0: text('a'), ADD1: text('b') }, { itemCount: 2 })),
      set('mixed', b('lists_create_with', {}, { ADD0: num(1), ADD1: num(2.5) }, { itemCount: 2 })))], ['n', 'd', 'who', 'names', 'mixed']);
    const m = methodText(r.java, 'onPlayerJoin(');
    for (const line of ['int n = 0;', 'double d = 0;', 'Player who = null;', 'List<String> names = null;', 'List<Double> mixed = null;',
      'n++;', 'n += 5;', 'd = 0.5;', 'who = event.getPlayer();', 'mixed = new ArrayList<>(Arrays.asList(1.0, 2.5));']) {
      assert.ok(m.includes(`        ${line}\n`), `${line} in\n${m}`);
    }
  });

  test('block comments become Java comments', () => {
    const commented = { ...send(player(), text('hi')), icons: { comment: { text: 'say hi\nto all', pinned: false, height: 80, width: 160 } } };
    const r = gen([{ ...on('JOIN', commented), icons: { comment: { text: 'greets players', pinned: false, height: 80, width: 160 } } }]);
    assert.ok(r.java.includes('    // greets players\n    @EventHandler\n    public void onPlayerJoin('));
    assert.ok(r.java.includes('        // say hi\n        // to all\n        event.getPlayer().sendMessage("hi");\n'));
  });
});

describe('player and world actions', () => {
  const rows = [
    [b('qh_broadcast', {}, { TEXT: text('hi') }), 'Bukkit.broadcastMessage("hi");'],
    [b('qh_title', {}, { PLAYER: player(), TITLE: text('A'), SUBTITLE: text('B') }), 'event.getPlayer().sendTitle("A", "B", 10, 70, 20);'],
    [b('qh_title', {}, { PLAYER: player(), TITLE: text('A') }), 'event.getPlayer().sendTitle("A", "", 10, 70, 20);'],
    [b('qh_give', { MATERIAL: 'DIAMOND' }, { PLAYER: player(), AMOUNT: num(2) }), 'event.getPlayer().getInventory().addItem(new ItemStack(Material.DIAMOND, 2));'],
    [b('qh_give', { MATERIAL: 'APPLE' }, { PLAYER: player(), AMOUNT: num(2.7) }), 'event.getPlayer().getInventory().addItem(new ItemStack(Material.APPLE, (int) 2.7));'],
    [b('qh_set_health', {}, { PLAYER: player(), AMOUNT: num(20) }), 'event.getPlayer().setHealth(healthWithin(event.getPlayer(), 20));'],
    [b('qh_set_food', {}, { PLAYER: player(), AMOUNT: b('math_arithmetic', { OP: 'DIVIDE' }, { A: num(40), B: num(2) }) }), 'event.getPlayer().setFoodLevel((int) (40 / (double) 2));'],
    [b('qh_set_gamemode', { MODE: 'CREATIVE' }, { PLAYER: player() }), 'event.getPlayer().setGameMode(GameMode.CREATIVE);'],
    [b('qh_teleport_spawn', {}, { PLAYER: player() }), 'event.getPlayer().teleport(event.getPlayer().getWorld().getSpawnLocation());'],
    [b('qh_teleport_xyz', {}, { PLAYER: player(), X: num(1), Y: num(2), Z: num(3) }), 'event.getPlayer().teleport(new Location(event.getPlayer().getWorld(), 1, 2, 3));'],
    [b('qh_teleport_to', {}, { PLAYER: player(), TARGET: player() }), 'event.getPlayer().teleport(event.getPlayer());'],
    [b('qh_kick', {}, { PLAYER: player(), TEXT: text('bye') }), 'event.getPlayer().kickPlayer("bye");'],
    [b('qh_console_command', {}, { TEXT: text('time set day') }), 'Bukkit.dispatchCommand(Bukkit.getConsoleSender(), "time set day");'],
    [b('qh_player_command', {}, { PLAYER: player(), TEXT: text('spawn') }), 'event.getPlayer().performCommand("spawn");'],
    [b('qh_set_time', {}, { PLAYER: player(), TIME: num(6000) }), 'event.getPlayer().getWorld().setTime(6000);'],
    [b('qh_set_weather', { WEATHER: 'CLEAR' }, { PLAYER: player() }), 'event.getPlayer().getWorld().setStorm(false);'],
    [b('qh_lightning', {}, { WHO: player() }), 'event.getPlayer().getWorld().strikeLightning(event.getPlayer().getLocation());'],
    [send(b('qh_as_player', {}, { WHO: player() }), text('x')), '((Player) event.getPlayer()).sendMessage("x");'],
    [b('qh_broadcast_permission', { PERMISSION: 'demo.staff' }, { TEXT: text('hi') }), 'Bukkit.broadcast("hi", "demo.staff");'],
    [b('qh_set_allow_flight', { ALLOW: 'ALLOW' }, { PLAYER: player() }), 'event.getPlayer().setAllowFlight(true);'],
    [b('qh_set_allow_flight', { ALLOW: 'DENY' }, { PLAYER: player() }), 'event.getPlayer().setAllowFlight(false);'],
    [b('qh_set_flying', { FLY: 'START' }, { PLAYER: player() }), 'event.getPlayer().setAllowFlight(true);\n        event.getPlayer().setFlying(true);'],
    [b('qh_set_flying', { FLY: 'STOP' }, { PLAYER: player() }), 'event.getPlayer().setFlying(false);'],
    [b('qh_set_level', {}, { PLAYER: player(), AMOUNT: num(5) }), 'event.getPlayer().setLevel(5);'],
    [b('qh_set_level', {}, { PLAYER: player(), AMOUNT: b('qh_get_food', {}, { PLAYER: player() }) }), 'event.getPlayer().setLevel(Math.max(0, event.getPlayer().getFoodLevel()));'],
    [b('qh_give_effect', { EFFECT: 'SPEED' }, { PLAYER: player(), SECONDS: num(10), LEVEL: num(1) }),
      'event.getPlayer().addPotionEffect(new PotionEffect(PotionEffectType.SPEED, 10 * 20, 0));'],
    [b('qh_give_effect', { EFFECT: 'NIGHT_VISION' }, { PLAYER: player(), SECONDS: num(1.5), LEVEL: b('qh_get_level', {}, { PLAYER: player() }) }),
      'event.getPlayer().addPotionEffect(new PotionEffect(PotionEffectType.NIGHT_VISION, (int) (1.5 * 20), Math.max(0, event.getPlayer().getLevel() - 1)));'],
    [b('qh_clear_effects', {}, { PLAYER: player() }),
      'for (PotionEffect effect : event.getPlayer().getActivePotionEffects()) {\n            event.getPlayer().removePotionEffect(effect.getType());\n        }'],
    [b('qh_teleport_location', {}, { PLAYER: player(), LOCATION: b('qh_location', {}, { WORLD: b('qh_main_world'), X: num(1), Y: num(2.5), Z: num(3) }) }),
      'event.getPlayer().teleport(new Location(Bukkit.getWorlds().get(0), 1, 2.5, 3));'],
    [b('qh_set_time', {}, { PLAYER: b('qh_main_world'), TIME: num(0) }), 'Bukkit.getWorlds().get(0).setTime(0);'],
    [b('qh_set_weather', { WEATHER: 'RAIN' }, { PLAYER: b('qh_world_of', {}, { WHO: b('qh_block_at', {}, { WHO: player(), X: num(0), Y: num(0), Z: num(0) }) }) }),
      'event.getPlayer().getWorld().getBlockAt(0, 0, 0).getWorld().setStorm(true);'],
    [b('qh_for_each_player', {}, { DO: send(b('qh_each_player'), text('hi')) }),
      'for (Player online : Bukkit.getOnlinePlayers()) {\n            online.sendMessage("hi");\n        }'],
    [b('qh_for_each_player', {}, { DO: b('qh_for_each_player', {}, { DO: send(b('qh_each_player'), b('qh_name_of', {}, { WHO: player() })) }) }),
      'for (Player online : Bukkit.getOnlinePlayers()) {\n            for (Player online2 : Bukkit.getOnlinePlayers()) {\n                online2.sendMessage(event.getPlayer().getName());\n            }\n        }'],
    [b('qh_data_set', { NAME: 'coins', TYPE: 'NUMBER' }, { PLAYER: player(), VALUE: num(5) }), 'setPlayerData(event.getPlayer(), "coins", dataNumber(5));'],
    [b('qh_data_set', { NAME: '昵称', TYPE: 'TEXT' }, { PLAYER: player(), VALUE: text('小明') }), 'setPlayerData(event.getPlayer(), "昵称", "小明");'],
    [b('qh_data_add', { NAME: 'coins' }, { PLAYER: player(), AMOUNT: num(-2) }), 'addPlayerData(event.getPlayer(), "coins", -2);'],
    [b('qh_run_later', { UNIT: 'MINUTES' }, { DELAY: num(2) }), 'new BukkitRunnable() {\n            @Override\n            public void run() {\n            }\n        }.runTaskLater(this, 2 * 60 * 20);'],
    [b('qh_run_later', { UNIT: 'SECONDS' }, { DELAY: b('qh_get_health', {}, { PLAYER: player() }) }),
      'new BukkitRunnable() {\n            @Override\n            public void run() {\n            }\n        }.runTaskLater(this, (long) (event.getPlayer().getHealth() * 20));'],
  ];
  for (const [block, line] of rows) {
    test(line, () => {
      const r = gen([on('JOIN', block)]);
      assert.deepEqual(r.problems, []);
      assert.ok(r.java.includes(`        ${line}\n`), r.java);
    });
  }
});

describe('values of players, worlds and places', () => {
  // [value block, the Java it reads as, its type as text joins it]
  const rows = [
    [b('qh_player_online', {}, { NAME: text('Alex') }), 'Bukkit.getPlayer("Alex") != null'],
    [b('qh_online_count'), 'Bukkit.getOnlinePlayers().size()'],
    [b('qh_player_is', { STATE: 'CAN_FLY' }, { PLAYER: player() }), 'event.getPlayer().getAllowFlight()'],
    [b('qh_player_is', { STATE: 'FLYING' }, { PLAYER: player() }), 'event.getPlayer().isFlying()'],
    [b('qh_player_is', { STATE: 'OP' }, { PLAYER: player() }), 'event.getPlayer().isOp()'],
    [b('qh_gamemode_is', { MODE: 'CREATIVE' }, { PLAYER: player() }), 'event.getPlayer().getGameMode() == GameMode.CREATIVE'],
    [b('qh_get_max_health', {}, { PLAYER: player() }), 'numberText(maxHealth(event.getPlayer()))'],
    [b('qh_get_food', {}, { PLAYER: player() }), 'event.getPlayer().getFoodLevel()'],
    [b('qh_get_level', {}, { PLAYER: player() }), 'event.getPlayer().getLevel()'],
    [b('qh_item_is', { MATERIAL: 'DIAMOND' }, { ITEM: b('qh_item_in_hand', {}, { PLAYER: player() }) }),
      'event.getPlayer().getInventory().getItemInMainHand().getType() == Material.DIAMOND'],
    [b('qh_world_time', {}, { WORLD: b('qh_world_of', {}, { WHO: player() }) }), 'event.getPlayer().getWorld().getTime()'],
    [b('qh_world_raining', {}, { WORLD: b('qh_main_world') }), 'Bukkit.getWorlds().get(0).hasStorm()'],
    [b('qh_name_of', {}, { WHO: b('qh_main_world') }), 'Bukkit.getWorlds().get(0).getName()'],
    [b('qh_coord', { AXIS: 'Y' }, { WHO: player() }), 'numberText(event.getPlayer().getLocation().getY())'],
    [b('qh_coord', { AXIS: 'X' }, { WHO: b('qh_block_at', {}, { WHO: player(), X: num(1), Y: num(2), Z: num(3) }) }), 'event.getPlayer().getWorld().getBlockAt(1, 2, 3).getX()'],
    [b('qh_coord', { AXIS: 'Z' }, { WHO: b('qh_location', {}, { WORLD: b('qh_main_world'), X: num(1), Y: num(2), Z: num(3) }) }),
      'numberText(new Location(Bukkit.getWorlds().get(0), 1, 2, 3).getZ())'],
    [b('qh_distance', {}, { FROM: player(), TO: b('qh_location_of', {}, { WHO: b('qh_block_at', {}, { WHO: player(), X: num(0), Y: num(64), Z: num(0) }) }) }),
      'numberText(distance(event.getPlayer().getLocation(), event.getPlayer().getWorld().getBlockAt(0, 64, 0).getLocation()))'],
    [b('qh_data_get', { NAME: 'coins', TYPE: 'NUMBER' }, { PLAYER: player() }), 'numberText(playerData.getDouble(event.getPlayer().getUniqueId() + ".coins"))'],
    [b('qh_data_get', { NAME: 'nick', TYPE: 'TEXT' }, { PLAYER: player() }), 'playerData.getString(event.getPlayer().getUniqueId() + ".nick", "")'],
  ];
  for (const [value, expected] of rows) {
    test(expected, () => {
      const r = gen([on('JOIN', log(join(text('v='), value)))]);
      assert.deepEqual(r.problems, []);
      assert.ok(r.java.includes(`getLogger().info("v=" + ${expected});`) || r.java.includes(`getLogger().info("v=" + (${expected}));`), r.java);
    });
  }

  test('the block and the item of an event plugged into "is"; a click may have neither', () => {
    const r = gen([
      on('BREAK', ifThen(b('qh_block_is', { MATERIAL: 'DIAMOND_ORE' }, { BLOCK: b('qh_event_block') }), b('qh_event_cancel'))),
      on('INTERACT', ifThen(b('qh_block_is', { MATERIAL: 'CHEST' }, { BLOCK: b('qh_event_block') }), b('qh_event_cancel')),
        ifThen(b('qh_item_is', { MATERIAL: 'STICK' }, { ITEM: b('qh_event_item') }), b('qh_event_cancel'))),
    ]);
    assert.deepEqual(r.problems, []);
    assert.ok(r.java.includes('        if (event.getBlock().getType() == Material.DIAMOND_ORE) {\n'), r.java);
    assert.ok(r.java.includes('        if (event.getClickedBlock() != null && event.getClickedBlock().getType() == Material.CHEST) {\n'), r.java);
    assert.ok(r.java.includes('        if (event.getItem() != null && event.getItem().getType() == Material.STICK) {\n'), r.java);
  });

  test('saved values: players.yml loaded on enable, saved on disable and soon after each change', () => {
    const r = gen([on('JOIN', b('qh_data_add', { NAME: 'joins' }, { PLAYER: player(), AMOUNT: num(1) }))]);
    assert.deepEqual(r.problems, []);
    for (const line of [
      '    private File playerDataFile;', '    private YamlConfiguration playerData;',
      '        playerDataFile = new File(getDataFolder(), "players.yml");', '        playerData = YamlConfiguration.loadConfiguration(playerDataFile);',
      '        savePlayerData();', '            playerData.save(playerDataFile);', '        }.runTask(this);',
      '        playerData.set(id + ".name", player.getName());',
    ]) assert.ok(r.java.includes(`${line}\n`), `${line} in\n${r.java}`);
    assert.ok(methodText(r.java, 'public void onDisable()').includes('savePlayerData();'));
  });

  const bad = [
    ['a saved value without a name', b('qh_data_set', { NAME: ' ', TYPE: 'NUMBER' }, { PLAYER: player(), VALUE: num(1) }), 'badDataName'],
    ['a saved value named with a dot', b('qh_data_add', { NAME: 'a.b' }, { PLAYER: player(), AMOUNT: num(1) }), 'badDataName'],
    ['"this player" outside the loop', send(b('qh_each_player'), text('x')), 'notInPlayerLoop'],
  ];
  for (const [name, block, key] of bad) {
    test(`marked: ${name}`, () => {
      assert.deepEqual(gen([on('JOIN', block)]).problems.map((p) => p.key), [key]);
    });
  }

  test('one saved name with two types is marked', () => {
    const r = gen([on('JOIN',
      b('qh_data_set', { NAME: 'coins', TYPE: 'TEXT' }, { PLAYER: player(), VALUE: text('x') }),
      b('qh_data_add', { NAME: 'coins' }, { PLAYER: player(), AMOUNT: num(1) }))]);
    assert.deepEqual(r.problems.map((p) => [p.type, p.key]), [['qh_data_add', 'perPlayerType']]);
  });

  // [target server, the constant jump boost is written as]
  for (const [minecraft, constant] of [[null, 'JUMP'], ['1.8.8', 'JUMP'], ['1.20.4', 'JUMP'], ['1.20.5', 'JUMP_BOOST'], ['26.1.2', 'JUMP_BOOST']]) {
    test(`an effect renamed by the API: ${minecraft ?? 'no target'} writes ${constant}`, () => {
      const ws = workspace([on('JOIN', b('qh_give_effect', { EFFECT: 'JUMP_BOOST' }, { PLAYER: player(), SECONDS: num(5), LEVEL: num(1) }))]);
      const r = generatePlugin(ws, { packageName: 'a', className: 'B', minecraft });
      assert.ok(r.java.includes(`PotionEffectType.${constant},`), r.java);
    });
  }
});

describe('commands the console may run', () => {
  test('players only: the console gets the reply, the player is the sender', () => {
    const r = gen([command({ NAME: 'fly', PLAYERS_ONLY: true, CONSOLE_REPLY: '只有玩家能飞' },
      b('qh_set_allow_flight', { ALLOW: 'ALLOW' }, { PLAYER: b('qh_sender_player') }))]);
    assert.deepEqual(r.problems, []);
    assert.equal(methodText(r.java, 'onFlyCommand('), [
      '    private boolean onFlyCommand(CommandSender sender, Command command, String label, String[] args) {',
      '        // Only players may use it: the console gets the reply and nothing more.',
      '        if (!(sender instanceof Player)) {',
      '            sender.sendMessage("只有玩家能飞");',
      '            return true;',
      '        }',
      '        Player player = (Player) sender;',
      '        player.setAllowFlight(true);',
      '        return true;',
      '    }',
    ].join('\n'));
  });

  test('the sender\'s player where the console may run it: the step is skipped for the console, and the block warns', () => {
    const r = gen([command({ NAME: 'heal' }, b('qh_set_health', {}, { PLAYER: b('qh_sender_player'), AMOUNT: num(20) }), b('qh_reply', {}, { TEXT: text('ok') }))]);
    assert.deepEqual(r.problems.map((p) => [p.type, p.key]), [['qh_sender_player', 'consoleMayRun']]);
    assert.ok(methodText(r.java, 'onHealCommand(').includes([
      '        if (player != null) {',
      '            player.setHealth(healthWithin(player, 20));',
      '        }',
      '        sender.sendMessage("ok");',
    ].join('\n')), r.java);
  });

  test('inside "if the sender is a player" there is nothing to warn about', () => {
    const r = gen([command({ NAME: 'heal' }, ifThen(b('qh_sender_is_player'), b('qh_set_health', {}, { PLAYER: b('qh_sender_player'), AMOUNT: num(20) })))]);
    assert.deepEqual(r.problems, []);
    assert.ok(!r.java.includes('player != null'), r.java);
  });

  test('a player found by name is looked up once and the step skipped when offline', () => {
    const r = gen([command({ NAME: 'heal' }, b('qh_set_health', {}, { PLAYER: b('qh_find_player', {}, { NAME: b('qh_arg_text', { INDEX: 1, DEFAULT: '' }) }), AMOUNT: num(20) }))]);
    assert.deepEqual(r.problems.map((p) => [p.type, p.key]), [['qh_find_player', 'mayBeOffline']]);
    assert.ok(methodText(r.java, 'onHealCommand(').includes([
      '        Player found = Bukkit.getPlayer(argText(args, 0, ""));',
      '        if (found != null) {',
      '            found.setHealth(healthWithin(found, 20));',
      '        }',
    ].join('\n')), r.java);
  });

  test('a raw Java block may name the sender\'s player', () => {
    const r = gen([command({ NAME: 'raw' }, b('qh_java_statement', { CODE: 'if (player != null) player.setFoodLevel(20)' }))]);
    assert.ok(methodText(r.java, 'onRawCommand(').includes('        Player player = sender instanceof Player ? (Player) sender : null;\n'), r.java);
  });
});

describe('per-player values and config', () => {
  test('per-player values: one map field per name, read with a default', () => {
    const coins = (p) => b('qh_pp_get', { NAME: 'coins', TYPE: 'NUMBER' }, { PLAYER: p });
    const r = gen([on('JOIN',
      b('qh_pp_set', { NAME: 'coins', TYPE: 'NUMBER' }, { PLAYER: player(), VALUE: b('math_arithmetic', { OP: 'ADD' }, { A: coins(player()), B: num(1) }) }),
      b('qh_pp_set', { NAME: 'coins', TYPE: 'NUMBER' }, { PLAYER: player(), VALUE: b('math_arithmetic', { OP: 'ADD' }, { A: num(1), B: num(1) }) }),
      b('qh_pp_set', { NAME: 'nick name', TYPE: 'TEXT' }, { PLAYER: player(), VALUE: num(7) }),
      log(b('qh_pp_get', { NAME: 'nick name', TYPE: 'TEXT' }, { PLAYER: player() })))]);
    assert.deepEqual(r.problems, []);
    assert.ok(r.java.includes('    private final Map<UUID, Double> coinsByPlayer = new HashMap<>();\n    private final Map<UUID, String> nickNameByPlayer = new HashMap<>();\n'));
    assert.ok(r.java.includes('coinsByPlayer.put(event.getPlayer().getUniqueId(), coinsByPlayer.getOrDefault(event.getPlayer().getUniqueId(), 0.0) + 1);'));
    assert.ok(r.java.includes('coinsByPlayer.put(event.getPlayer().getUniqueId(), (double) (1 + 1));'));
    assert.ok(r.java.includes('nickNameByPlayer.put(event.getPlayer().getUniqueId(), String.valueOf(7));'));
    assert.ok(r.java.includes('getLogger().info(nickNameByPlayer.getOrDefault(event.getPlayer().getUniqueId(), ""));'));
    assert.ok(/import java\.util\.HashMap;\nimport java\.util\.Map;\nimport java\.util\.UUID;/.test(r.java));
  });

  test('config defaults, reading, setting and reloading', () => {
    const r = gen([
      b('qh_config_default', { PATH: 'messages.join', VALUE: '&a欢迎 "朋友"' }),
      b('qh_config_default', { PATH: 'messages.quit', VALUE: 'bye' }),
      b('qh_config_default', { PATH: 'max', VALUE: '10' }),
      b('qh_config_default', { PATH: 'debug', VALUE: 'false' }),
      on('JOIN',
        send(player(), b('qh_colour', {}, { TEXT: b('qh_config_get', { TYPE: 'TEXT', PATH: 'messages.join' }) })),
        b('qh_config_set', { PATH: 'max' }, { VALUE: b('math_arithmetic', { OP: 'ADD' }, { A: b('qh_config_get', { TYPE: 'NUMBER', PATH: 'max' }), B: num(1) }) }),
        ifThen(b('qh_config_get', { TYPE: 'BOOLEAN', PATH: 'debug' }), b('qh_config_reload'))),
    ]);
    assert.equal(r.configYml, 'messages:\n  join: "&a欢迎 \\"朋友\\""\n  quit: "bye"\nmax: 10\ndebug: false\n');
    assert.ok(r.java.includes('        saveDefaultConfig();\n'));
    assert.ok(r.java.includes('event.getPlayer().sendMessage(color(getConfig().getString("messages.join", "")));'));
    assert.ok(r.java.includes('        getConfig().set("max", dataNumber(getConfig().getDouble("max") + 1));\n        saveConfig();\n'));
    assert.ok(r.java.includes('if (getConfig().getBoolean("debug")) {\n            reloadConfig();'));
  });

  test('raw Java statements get their semicolon once', () => {
    const r = gen([on('JOIN', b('qh_java_statement', { CODE: 'int a = 1' }), b('qh_java_statement', { CODE: 'a++;' }))]);
    assert.ok(r.java.includes('        int a = 1;\n        a++;\n'));
  });
});

describe('block definitions and texts', () => {
  test('every block has Chinese and English texts with the same placeholders', () => {
    const zh = blockMessages('zh');
    const en = blockMessages('en');
    assert.deepEqual(Object.keys(zh).sort(), Object.keys(en).sort());
    for (const def of blockDefinitions()) {
      const key = def.message0.slice(6, -1);
      for (const msgs of [zh, en]) {
        assert.ok(msgs[key], `${def.type} text`);
        const placeholders = (msgs[key].match(/%\d+/g) ?? []).sort();
        assert.deepEqual(placeholders, def.args0.map((_, i) => `%${i + 1}`).sort(), `${def.type}: ${msgs[key]}`);
      }
      assert.notEqual(zh[key], en[key], `${def.type} is translated`);
    }
  });

  test('blocks build headless in both languages, dropdowns translated', () => {
    for (const [lang, label, joinText] of [['zh', '玩家加入服务器', '连接文字'], ['en', 'a player joins', 'create text with']]) {
      defineBlocks(lang);
      const ws = new Blockly.Workspace();
      try {
        Blockly.serialization.workspaces.load(everyBlockProgram(), ws);
        const types = new Set(ws.getAllBlocks(false).map((x) => x.type));
        for (const type of BLOCK_TYPES) assert.ok(types.has(type), `${type} in the every-block program`);
        const join = ws.getTopBlocks(true).find((x) => x.getFieldValue('EVENT') === 'JOIN');
        assert.equal(join.getField('EVENT').getText(), label);
        assert.ok(ws.getAllBlocks(false).find((x) => x.type === 'text_join').toString().includes(joinText));
      } finally {
        ws.dispose();
      }
    }
    defineBlocks('zh');
  });

  test('the program survives a save and load unchanged', () => {
    const ws = new Blockly.Workspace();
    try {
      Blockly.serialization.workspaces.load(everyBlockProgram(), ws);
      const saved = Blockly.serialization.workspaces.save(ws);
      const again = generatePlugin(saved, { packageName: 'p', className: 'C' });
      assert.equal(again.java, generatePlugin(everyBlockProgram(), { packageName: 'p', className: 'C' }).java);
    } finally {
      ws.dispose();
    }
  });
});

describe('problem texts', () => {
  test('every problem the generator can report has a Chinese and an English text', async () => {
    const { readFileSync } = await import('node:fs');
    const { PROBLEM_TEXTS, problemText } = await import('../../web/src/blocks/problems.js');
    const source = readFileSync(new URL('../../web/src/blocks/java.js', import.meta.url), 'utf8');
    const keys = new Set([...source.matchAll(/problem\(\w+, '(\w+)'/g)].map((m) => m[1]));
    assert.ok(keys.size >= 15, `only ${keys.size} problem keys found: the search is broken`);
    for (const key of keys) {
      for (const lang of ['zh', 'en']) assert.ok(PROBLEM_TEXTS[lang][key], `${lang} ${key}`);
    }
    // an empty slot that has no name the user knows is told without one; a
    // block too new for the target server is found by the studio, not the generator
    const told = [...keys, 'missingInputUnnamed', 'needsNewer'].sort();
    assert.deepEqual(Object.keys(PROBLEM_TEXTS.zh).sort(), told);
    assert.deepEqual(Object.keys(PROBLEM_TEXTS.en).sort(), told);
    const r = gen([command({ NAME: 'a b' })]);
    assert.equal(problemText(r.problems[0], 'en'), 'The command name "a b" must not be empty or contain spaces or colons.');
    assert.equal(problemText(r.problems[0], 'zh'), '命令名“a b”不能为空，也不能包含空格或冒号。');
  });
});

describe('empty slots', () => {
  test('every value slot of our blocks has a name in both languages', async () => {
    const { readFileSync } = await import('node:fs');
    const { SLOT_NAMES } = await import('../../web/src/blocks/problems.js');
    const source = readFileSync(new URL('../../web/src/blocks/definitions.js', import.meta.url), 'utf8');
    const slots = new Set([...source.matchAll(/val\('(\w+)'/g)].map((m) => m[1]));
    assert.ok(slots.size >= 10, `only ${slots.size} slots found: the search is broken`);
    for (const slot of slots) for (const lang of ['zh', 'en']) assert.ok(SLOT_NAMES[lang][slot], `${lang} ${slot}`);
  });

  // [the slot the generator names, language, the text]
  const rows = [
    ['AMOUNT', 'zh', '这个积木还有空着的位置（数量），请放入一个积木。'],
    ['AMOUNT', 'en', 'This block has an empty slot (amount); put a block in it.'],
    ['IF0', 'zh', '这个积木还有空着的位置，请放入一个积木。'],
    ['B', 'en', 'This block has an empty slot; put a block in it.'],
  ];
  for (const [detail, lang, text] of rows) {
    test(`the empty slot ${detail} is told in ${lang} as the user knows it`, async () => {
      const { problemText } = await import('../../web/src/blocks/problems.js');
      assert.equal(problemText({ key: 'missingInput', detail, blockId: 'x' }, lang), text);
    });
  }

  test('a block left with an empty slot is reported with the slot\'s name', async () => {
    const { problemText } = await import('../../web/src/blocks/problems.js');
    const r = gen([on('PlayerJoinEvent', b('qh_set_health', {}, { PLAYER: player() }))]);
    const p = r.problems.find((x) => x.key === 'missingInput');
    assert.equal(problemText(p, 'zh'), '这个积木还有空着的位置（数量），请放入一个积木。');
  });
});

describe('more player and world actions', () => {
  const rows = [
    [b('qh_action_bar', {}, { PLAYER: player(), TEXT: text('hi') }),
      'event.getPlayer().spigot().sendMessage(ChatMessageType.ACTION_BAR, TextComponent.fromLegacyText("hi"));',
      ['net.md_5.bungee.api.ChatMessageType', 'net.md_5.bungee.api.chat.TextComponent']],
    [b('qh_play_sound', { SOUND: 'BLOCK_BELL_USE' }, { PLAYER: player(), VOLUME: num(0.5), PITCH: num(2) }),
      'event.getPlayer().playSound(event.getPlayer().getLocation(), Sound.BLOCK_BELL_USE, 0.5f, 2f);', ['org.bukkit.Sound']],
    [b('qh_play_sound', { SOUND: 'UI_BUTTON_CLICK' }, { PLAYER: player() }),
      'event.getPlayer().playSound(event.getPlayer().getLocation(), Sound.UI_BUTTON_CLICK, 1.0f, 1.0f);', ['org.bukkit.Sound']],
    [b('qh_play_sound', { SOUND: 'UI_BUTTON_CLICK' }, { PLAYER: player(), VOLUME: b('qh_get_health', {}, { PLAYER: player() }), PITCH: b('math_arithmetic', { OP: 'ADD' }, { A: num(1), B: num(1) }) }),
      'event.getPlayer().playSound(event.getPlayer().getLocation(), Sound.UI_BUTTON_CLICK, (float) event.getPlayer().getHealth(), (float) (1 + 1));', []],
    [b('qh_spawn_entity', { ENTITY: 'CREEPER' }, { WHO: player() }),
      'event.getPlayer().getWorld().spawnEntity(event.getPlayer().getLocation(), EntityType.CREEPER);', ['org.bukkit.entity.EntityType']],
    [b('qh_drop_item', { MATERIAL: 'DIAMOND' }, { WHO: player(), AMOUNT: num(3) }),
      'event.getPlayer().getWorld().dropItemNaturally(event.getPlayer().getLocation(), new ItemStack(Material.DIAMOND, 3));',
      ['org.bukkit.Material', 'org.bukkit.inventory.ItemStack']],
    [b('qh_drop_item', { MATERIAL: 'BREAD' }, { WHO: player() }),
      'event.getPlayer().getWorld().dropItemNaturally(event.getPlayer().getLocation(), new ItemStack(Material.BREAD, 1));', []],
    [b('qh_set_block', { MATERIAL: 'TNT' }, { BLOCK: b('qh_block_at', {}, { WHO: player(), X: num(1), Y: num(64), Z: num(-3) }) }),
      'event.getPlayer().getWorld().getBlockAt(1, 64, -3).setType(Material.TNT);', ['org.bukkit.Material']],
    [b('qh_set_block', { MATERIAL: 'AIR' }, { BLOCK: b('qh_block_at', {}, { WHO: player(), X: num(0.5), Y: num(64), Z: b('qh_get_health', {}, { PLAYER: player() }) }) }),
      'event.getPlayer().getWorld().getBlockAt((int) Math.floor(0.5), 64, (int) Math.floor(event.getPlayer().getHealth())).setType(Material.AIR);', []],
  ];
  for (const [block, line, imports] of rows) {
    test(line, () => {
      const r = gen([on('JOIN', block)]);
      assert.deepEqual(r.problems, []);
      assert.ok(r.java.includes(`        ${line}\n`), r.java);
      for (const i of imports) assert.ok(r.java.includes(`import ${i};\n`), `import ${i}`);
    });
  }

  test('the event\'s block can be changed', () => {
    const r = gen([on('BREAK', b('qh_set_block', { MATERIAL: 'GOLD_BLOCK' }, { BLOCK: b('qh_event_block') }))]);
    assert.ok(r.java.includes('        event.getBlock().setType(Material.GOLD_BLOCK);\n'));
  });

  test('a missing player or block is marked', () => {
    const r = gen([on('JOIN', b('qh_action_bar', {}, { TEXT: text('x') }), b('qh_set_block', { MATERIAL: 'STONE' }))]);
    assert.deepEqual(r.problems.map((p) => [p.type, p.key, p.detail]), [['qh_action_bar', 'missingInput', 'PLAYER'], ['qh_set_block', 'missingInput', 'BLOCK']]);
  });
});

describe('scheduler', () => {
  test('run later: a task with the body in run(), started with the plugin', () => {
    const r = gen([on('JOIN', b('qh_run_later', {}, { DELAY: num(40), DO: send(player(), text('hi')) }), log(text('at once')))]);
    assert.deepEqual(r.problems, []);
    assert.equal(methodText(r.java, 'onPlayerJoin('), [
      '    public void onPlayerJoin(PlayerJoinEvent event) {',
      '        new BukkitRunnable() {',
      '            @Override',
      '            public void run() {',
      '                event.getPlayer().sendMessage("hi");',
      '            }',
      '        }.runTaskLater(this, 40);',
      '        getLogger().info("at once");',
      '    }',
    ].join('\n'));
    assert.ok(r.java.includes('import org.bukkit.scheduler.BukkitRunnable;\n'));
    assert.ok(!r.java.includes('BukkitTask'));
  });

  test('a named repeating task: one field, restarted rather than doubled, stopped from elsewhere', () => {
    // The stop comes first on the canvas: names are known before any code is written.
    const r = gen([
      command({ NAME: 'stop' }, b('qh_cancel_task', { NAME: 'my timer' })),
      on('JOIN', b('qh_repeat', { NAME: 'my timer' }, { PERIOD: b('qh_config_get', { TYPE: 'NUMBER', PATH: 'period' }), DO: b('qh_broadcast', {}, { TEXT: text('tick') }) })),
    ]);
    assert.deepEqual(r.problems, []);
    assert.ok(r.java.includes('    private BukkitTask myTimerTask;\n'));
    assert.ok(methodText(r.java, 'onPlayerJoin(').includes([
      '        if (myTimerTask != null) {',
      '            myTimerTask.cancel();',
      '        }',
      '        myTimerTask = new BukkitRunnable() {',
      '            @Override',
      '            public void run() {',
      '                Bukkit.broadcastMessage("tick");',
      '            }',
      '        }.runTaskTimer(this, 0, (long) getConfig().getDouble("period"));',
    ].join('\n')), r.java);
    assert.ok(methodText(r.java, 'onStopCommand(').includes([
      '        if (myTimerTask != null) {',
      '            myTimerTask.cancel();',
      '            myTimerTask = null;',
      '        }',
      '        return true;',
    ].join('\n')));
  });

  test('a repeating task keeps its variables between runs and may stop itself', () => {
    const r = gen([command({ NAME: 'count' }, b('qh_repeat', { NAME: '' }, {
      PERIOD: num(20),
      DO: stack(
        b('math_change', { VAR: v('n') }, { DELTA: num(1) }),
        b('qh_reply', {}, { TEXT: get('n') }),
        ifThen(compare(get('n'), 'EQ', num(3)), stack(b('qh_cancel_this_task'), b('qh_stop'))),
        b('qh_run_later', {}, { DELAY: num(5), DO: b('qh_reply', {}, { TEXT: text('later') }) })),
    }))], ['n']);
    assert.deepEqual(r.problems, []);
    assert.equal(methodText(r.java, 'onCountCommand('), [
      '    private boolean onCountCommand(CommandSender sender, Command command, String label, String[] args) {',
      '        new BukkitRunnable() {',
      '            int n = 0;',
      '            @Override',
      '            public void run() {',
      '                n++;',
      '                sender.sendMessage(String.valueOf(n));',
      '                if (n == 3) {',
      '                    cancel();',
      '                    return;',
      '                }',
      '                new BukkitRunnable() {',
      '                    @Override',
      '                    public void run() {',
      '                        sender.sendMessage("later");',
      '                    }',
      '                }.runTaskLater(Demo.this, 5);',
      '            }',
      '        }.runTaskTimer(this, 0, 20);',
      '        return true;',
      '    }',
    ].join('\n'));
    assert.ok(!r.java.includes('BukkitTask'), 'an unnamed task needs no field');
  });

  test('the player of a command is declared by the method, also when only a task uses it', () => {
    const r = gen([command({ NAME: 'later' }, b('qh_run_later', {}, { DELAY: num(1), DO: b('qh_set_health', {}, { PLAYER: b('qh_sender_player'), AMOUNT: num(20) }) }))]);
    const m = methodText(r.java, 'onLaterCommand(');
    assert.ok(m.includes('        Player player = sender instanceof Player ? (Player) sender : null;\n        new BukkitRunnable() {'), m);
    // the console has no player: the step is skipped then, and the block says so
    assert.ok(m.includes('                if (player != null) {\n                    player.setHealth(healthWithin(player, 20));\n                }\n'), m);
    assert.deepEqual(r.problems.map((p) => [p.type, p.key]), [['qh_sender_player', 'consoleMayRun']]);
  });

  const bad = [
    ['stopping this task outside any task', [on('JOIN', b('qh_cancel_this_task'))], 'qh_cancel_this_task', 'notInRepeat', ''],
    ['stopping this task inside a run-later', [on('JOIN', b('qh_run_later', {}, { DELAY: num(1), DO: b('qh_cancel_this_task') }))], 'qh_cancel_this_task', 'notInRepeat', ''],
    ['stopping a task nobody named', [on('JOIN', b('qh_repeat', { NAME: 'a' }, { PERIOD: num(1) }), b('qh_cancel_task', { NAME: 'b' }))], 'qh_cancel_task', 'unknownTask', 'b'],
    ['a task without its period', [on('JOIN', b('qh_repeat', { NAME: '' }, { DO: log(text('x')) }))], 'qh_repeat', 'missingInput', 'PERIOD'],
    ['a variable shared by a task and its method', [on('JOIN', set('n', num(1)), b('qh_run_later', {}, { DELAY: num(1), DO: log(get('n')) }))], 'variables_get', 'taskVariable', 'n'],
    ['breaking a loop from inside a task', [on('JOIN', b('controls_repeat_ext', {}, {
      TIMES: num(2), DO: b('qh_run_later', {}, { DELAY: num(1), DO: b('controls_flow_statements', { FLOW: 'BREAK' }) }),
    }))], 'controls_flow_statements', 'notInLoop', ''],
    ['a task on its own', [b('qh_run_later', {}, { DELAY: num(1) })], 'qh_run_later', 'loose', ''],
  ];
  for (const [name, tops, type, key, detail] of bad) {
    test(`marked: ${name}`, () => {
      const r = gen(tops, ['n']);
      assert.deepEqual(r.problems.map((p) => [p.type, p.key, p.detail]), [[type, key, detail]]);
    });
  }
});

describe('the commands section', () => {
  // [a command's texts, the line its YAML must hold]: texts a YAML 1.1 reader would
  // take for booleans, numbers or null are quoted, others stay plain
  const cases = [
    [{ description: 'yes' }, '    description: "yes"'],
    [{ description: '治疗自己' }, '    description: 治疗自己'],
    [{ usage: '123' }, '    usage: "123"'],
    [{ usage: '/<command> [玩家]' }, '    usage: /<command> [玩家]'],
    [{ aliases: ['no', 'h'] }, '    aliases: ["no", h]'],
    [{ permission: 'null' }, '    permission: "null"'],
    [{ permission: 'demo.heal' }, '    permission: demo.heal'],
  ];
  for (const [texts, line] of cases) {
    test(`${JSON.stringify(texts)} is written as ${line.trim()}`, () => {
      const yml = commandsYml([{ name: 'heal', description: '', usage: '', aliases: [], permission: '', ...texts }]);
      assert.ok(yml.split('\n').includes(line), yml);
    });
  }
});

describe('permissions', () => {
  test('declarations become plugin.yml\'s permissions section', () => {
    const r = gen([
      b('qh_permission', { NAME: 'demo.heal', DESCRIPTION: '可以用 /heal', DEFAULT: 'op' }),
      b('qh_permission', { NAME: 'demo.fly', DESCRIPTION: '', DEFAULT: 'not op' }),
      b('qh_permission', { NAME: 'demo.*', DESCRIPTION: 'all of them', DEFAULT: 'false' }),
      b('qh_permission', { NAME: 'demo.chat', DESCRIPTION: 'chat', DEFAULT: 'true' }),
    ]);
    assert.deepEqual(r.problems, []);
    assert.equal(r.permissionsYml, [
      'permissions:',
      '  demo.heal:',
      '    description: 可以用 /heal',
      '    default: op',
      '  demo.fly:',
      '    default: not op',
      '  demo.*:',
      '    description: all of them',
      '    default: false',
      '  demo.chat:',
      '    description: chat',
      '    default: true',
      '',
    ].join('\n'));
    assert.deepEqual(r.permissions.map((p) => [p.name, p.default]), [['demo.heal', 'op'], ['demo.fly', 'not op'], ['demo.*', 'false'], ['demo.chat', 'true']]);
    assert.equal(r.java, 'package com.example.demo;\n\nimport org.bukkit.plugin.java.JavaPlugin;\n\npublic class Demo extends JavaPlugin {\n}\n', 'declarations write no Java');
  });

  // Names and descriptions a YAML 1.1 reader would take for something else.
  const quoting = [
    ['*', '"*"'], ['yes', '"yes"'], ['No', '"No"'], ['null', '"null"'], ['~', '"~"'], ['42', '"42"'], ['1.5', '"1.5"'],
    ['-1', '"-1"'], ['.inf', '".inf"'], ['a: b', '"a: b"'], ['x #y', '"x #y"'], ['&anchor', '"&anchor"'], ['!tag', '"!tag"'],
    ['say "hi"', 'say "hi"'], ['"quoted"', '"\\"quoted\\""'], ['tab\there', '"tab\\there"'], ['demo.use', 'demo.use'], ['金币', '金币'],
  ];
  for (const [value, written] of quoting) {
    test(`description ${JSON.stringify(value)} is written ${written}`, () => {
      const r = gen([b('qh_permission', { NAME: 'p', DESCRIPTION: value, DEFAULT: 'op' })]);
      assert.equal(r.permissionsYml, `permissions:\n  p:\n    description: ${written}\n    default: op\n`);
    });
  }

  test('names that need it are quoted as well', () => {
    const r = gen([b('qh_permission', { NAME: 'on', DESCRIPTION: '', DEFAULT: 'op' }), b('qh_permission', { NAME: '#x', DESCRIPTION: '', DEFAULT: 'op' })]);
    assert.equal(r.permissionsYml, 'permissions:\n  "on":\n    default: op\n  "#x":\n    default: op\n');
  });

  const bad = [
    ['an empty name', [b('qh_permission', { NAME: ' ', DESCRIPTION: '', DEFAULT: 'op' })], 'badPermissionName'],
    ['a name with a space', [b('qh_permission', { NAME: 'a b', DESCRIPTION: '', DEFAULT: 'op' })], 'badPermissionName'],
    ['the same name twice', [b('qh_permission', { NAME: 'a.b', DESCRIPTION: '', DEFAULT: 'op' }), b('qh_permission', { NAME: 'A.B', DESCRIPTION: '', DEFAULT: 'true' })], 'duplicatePermission'],
  ];
  for (const [name, tops, key] of bad) {
    test(`marked: ${name}`, () => {
      const r = gen(tops);
      assert.deepEqual(r.problems.map((p) => [p.type, p.key]), [['qh_permission', key]]);
      assert.equal(r.permissionsYml.split('\n').filter((l) => /^  \S/.test(l)).length, tops.length - 1, 'the refused one is left out');
    });
  }
});

describe('blocks a server version lacks', async () => {
  const { blocksUnavailableFor, compareVersions } = await import('../../web/src/blocks/versions.js');
  const {
    OPTION_SINCE, SOUNDS, MATERIALS, BLOCK_MATERIALS, EFFECTS,
  } = await import('../../web/src/blocks/catalog.js');
  const { BLOCK_SINCE } = await import('../../web/src/blocks/definitions.js');
  const program = () => workspace([on('JOIN',
    { ...b('qh_title', {}, { PLAYER: player(), TITLE: text('a') }), id: 'title' },
    { ...b('qh_action_bar', {}, { PLAYER: player(), TEXT: text('a') }), id: 'bar' },
    { ...b('qh_play_sound', { SOUND: 'BLOCK_NOTE_BLOCK_PLING' }, { PLAYER: player() }), id: 'pling' },
    { ...b('qh_play_sound', { SOUND: 'ENTITY_PLAYER_LEVELUP' }, { PLAYER: player() }), id: 'levelup' },
    { ...b('qh_play_sound', { SOUND: 'BLOCK_BELL_USE' }, { PLAYER: player() }), id: 'bell' },
    { ...b('qh_give', { MATERIAL: 'OAK_LOG' }, { PLAYER: player(), AMOUNT: num(1) }), id: 'log' },
    { ...b('qh_give', { MATERIAL: 'DIAMOND' }, { PLAYER: player(), AMOUNT: num(1) }), id: 'diamond' },
    { ...b('qh_set_block', { MATERIAL: 'GRASS_BLOCK' }, { BLOCK: b('qh_event_block') }), id: 'grass' },
    { ...b('qh_broadcast', {}, { TEXT: text('x') }), id: 'plain' })]);

  const rows = [
    ['1.8.8', [['title', '1.11', null], ['bar', '1.9', null], ['pling', '1.13', 'SOUND'], ['levelup', '1.9', 'SOUND'], ['bell', '1.14', 'SOUND'], ['log', '1.13', 'MATERIAL'], ['grass', '1.13', 'MATERIAL']]],
    ['1.9.4', [['title', '1.11', null], ['pling', '1.13', 'SOUND'], ['bell', '1.14', 'SOUND'], ['log', '1.13', 'MATERIAL'], ['grass', '1.13', 'MATERIAL']]],
    ['1.12.2', [['pling', '1.13', 'SOUND'], ['bell', '1.14', 'SOUND'], ['log', '1.13', 'MATERIAL'], ['grass', '1.13', 'MATERIAL']]],
    ['1.13', [['bell', '1.14', 'SOUND']]],
    ['1.13.2', [['bell', '1.14', 'SOUND']]],
    ['1.14.4', []],
    ['1.20.1', []],
    ['26.1.2', []],
  ];
  for (const [version, expected] of rows) {
    test(`${version}: ${expected.map((e) => e[0]).join(', ') || 'nothing missing'}`, () => {
      assert.deepEqual(blocksUnavailableFor(program(), version).map((u) => [u.blockId, u.since, u.field]), expected);
    });
  }

  test('a block that is too new and shows a too-new choice is listed once, with the newest need', () => {
    const ws = workspace([on('JOIN', { ...b('qh_play_sound', { SOUND: 'BLOCK_BELL_USE' }, { PLAYER: player() }), id: 's' })]);
    assert.deepEqual(blocksUnavailableFor(ws, '1.8.8'), [{ blockId: 's', type: 'qh_play_sound', since: '1.14', field: 'SOUND', value: 'BLOCK_BELL_USE' }]);
  });

  test('disabled blocks, unreadable versions and empty workspaces lack nothing', () => {
    const ws = workspace([{ ...on('JOIN', b('qh_action_bar', {}, { PLAYER: player(), TEXT: text('a') })), enabled: false }]);
    assert.deepEqual(blocksUnavailableFor(ws, '1.8.8'), []);
    assert.deepEqual(blocksUnavailableFor(program(), 'latest'), []);
    assert.deepEqual(blocksUnavailableFor(program(), ''), []);
    assert.deepEqual(blocksUnavailableFor(null, '1.8.8'), []);
    // a workspace the editor cannot read (blocks of a newer Quillhaven) is the generator's to report
    assert.deepEqual(blocksUnavailableFor({ blocks: { languageVersion: 0, blocks: [{ type: 'qh_from_a_newer_version' }] } }, '1.8.8'), []);
  });

  test('versions compare by number, not by text', () => {
    const rowsCmp = [['1.9', '1.13', -1], ['1.13', '1.13.0', 0], ['1.20.1', '1.9.4', 1], ['26.1', '1.21.11', 1], ['1.8.8', '1.8', 1]];
    for (const [a, c, sign] of rowsCmp) assert.equal(Math.sign(compareVersions(a, c)), sign, `${a} vs ${c}`);
  });

  test('every version need names a real block or choice', () => {
    for (const type of Object.keys(BLOCK_SINCE)) assert.ok(BLOCK_TYPES.includes(type), type);
    const known = { SOUND: SOUNDS, MATERIAL: MATERIALS, BLOCK: BLOCK_MATERIALS, EFFECT: EFFECTS };
    for (const [group, values] of Object.entries(OPTION_SINCE)) {
      for (const value of Object.keys(values)) assert.ok(known[group].some((row) => row[0] === value), `${group} ${value}`);
    }
  });
});
