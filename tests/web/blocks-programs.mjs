// Block programs for the generator tests, written with small builders so that
// a program reads like the stack of blocks it stands for.

// A block: type, field values, value/statement inputs (blocks), extra state.
export function b(type, fields = {}, inputs = {}, extraState) {
  const block = { type };
  if (Object.keys(fields).length) block.fields = fields;
  if (Object.keys(inputs).length) {
    block.inputs = Object.fromEntries(Object.entries(inputs).filter(([, v]) => v).map(([k, v]) => [k, { block: v }]));
  }
  if (extraState) block.extraState = extraState;
  return block;
}

// Blocks stacked one under the other; returns the first.
export function stack(...blocks) {
  const list = blocks.filter(Boolean);
  for (let i = list.length - 2; i >= 0; i--) list[i].next = { block: list[i + 1] };
  return list[0];
}

// A workspace with these top blocks (and variables, by id = name).
export function workspace(tops, variables = []) {
  const ws = { blocks: { languageVersion: 0, blocks: tops.map((t, i) => ({ ...t, x: 20, y: 20 + i * 300 })) } };
  if (variables.length) ws.variables = variables.map((name) => ({ name, id: `var-${name}` }));
  return ws;
}

export const text = (s) => b('text', { TEXT: s });
export const num = (n) => b('math_number', { NUM: n });
export const v = (name) => ({ id: `var-${name}` });
export const get = (name) => b('variables_get', { VAR: v(name) });
export const set = (name, value) => b('variables_set', { VAR: v(name) }, { VALUE: value });
export const join = (...items) => b('text_join', {}, Object.fromEntries(items.map((x, i) => [`ADD${i}`, x])), { itemCount: items.length });
export const ifThen = (cond, body, elseBody) => b('controls_if', {}, { IF0: cond, DO0: body, ELSE: elseBody }, elseBody ? { hasElse: true } : undefined);
export const compare = (a, op, c) => b('logic_compare', { OP: op }, { A: a, B: c });
export const on = (event, ...body) => b('qh_event', { EVENT: event }, { DO: stack(...body) });
export const command = (fields, ...body) => b('qh_command', {
  NAME: 'hello', DESCRIPTION: '', USAGE: '', ALIASES: '', PERMISSION: '', ...fields,
}, { DO: stack(...body) });
export const player = () => b('qh_event_player');
export const send = (who, message) => b('qh_send_message', {}, { WHO: who, TEXT: message });

// One program that uses every block of ours and every built-in block the
// generator supports, in places where each is allowed.
export function everyBlockProgram() {
  return workspace([
    b('qh_on_enable', {}, { DO: stack(b('qh_log', {}, { TEXT: b('qh_colour', {}, { TEXT: text('&a已启用') }) })) }),
    b('qh_on_disable', {}, { DO: stack(b('qh_log', {}, { TEXT: text('bye') })) }),
    b('qh_config_default', { PATH: 'greeting', VALUE: '&e欢迎 ' }),
    b('qh_config_default', { PATH: 'limits.max', VALUE: '5' }),
    on('JOIN',
      b('qh_event_set_message', {}, { TEXT: b('qh_colour', {}, { TEXT: join(b('qh_config_get', { TYPE: 'TEXT', PATH: 'greeting' }), b('qh_name_of', {}, { WHO: player() })) }) }),
      b('qh_title', {}, { PLAYER: player(), TITLE: text('你好'), SUBTITLE: text('welcome') }),
      b('qh_pp_set', { NAME: 'coins', TYPE: 'NUMBER' }, { PLAYER: player(), VALUE: num(0) }),
      b('qh_pp_set', { NAME: 'last words', TYPE: 'TEXT' }, { PLAYER: player(), VALUE: text('') }),
      b('qh_give', { MATERIAL: 'BREAD' }, { PLAYER: player(), AMOUNT: num(3) }),
      b('qh_set_gamemode', { MODE: 'SURVIVAL' }, { PLAYER: player() }),
      b('qh_teleport_spawn', {}, { PLAYER: player() })),
    on('QUIT', b('qh_broadcast', {}, { TEXT: join(b('qh_name_of', {}, { WHO: player() }), text(' left')) })),
    b('qh_permission', { NAME: 'demo.heal', DESCRIPTION: '可以用 /heal', DEFAULT: 'op' }),
    b('qh_permission', { NAME: 'demo.countdown', DESCRIPTION: '', DEFAULT: 'not op' }),
    on('RESPAWN',
      b('qh_action_bar', {}, { PLAYER: player(), TEXT: b('qh_colour', {}, { TEXT: text('&e欢迎回来') }) }),
      b('qh_play_sound', { SOUND: 'ENTITY_PLAYER_LEVELUP' }, { PLAYER: player(), VOLUME: num(1), PITCH: num(1.5) }),
      b('qh_play_sound', { SOUND: 'UI_BUTTON_CLICK' }, { PLAYER: player() }),
      b('qh_spawn_entity', { ENTITY: 'WOLF' }, { WHO: player() }),
      b('qh_drop_item', { MATERIAL: 'APPLE' }, { WHO: player(), AMOUNT: num(2) }),
      b('qh_set_block', { MATERIAL: 'GOLD_BLOCK' }, {
        BLOCK: b('qh_block_at', {}, { WHO: player(), X: num(0), Y: b('math_arithmetic', { OP: 'DIVIDE' }, { A: num(128), B: num(2) }), Z: num(0) }),
      }),
      b('qh_run_later', {}, { DELAY: num(40), DO: send(player(), text('两秒后')) })),
    command({ NAME: 'countdown', PERMISSION: 'demo.countdown' },
      b('qh_repeat', { NAME: 'countdown' }, {
        PERIOD: num(20),
        DO: stack(
          b('math_change', { VAR: v('seconds') }, { DELTA: num(1) }),
          b('qh_broadcast', {}, { TEXT: join(text('第 '), get('seconds'), text(' 秒')) }),
          ifThen(compare(get('seconds'), 'GTE', num(10)), stack(b('qh_cancel_this_task'), b('qh_stop'))),
          b('qh_run_later', {}, { DELAY: b('qh_arg_number', { INDEX: 1, DEFAULT: 5 }), DO: b('qh_reply', {}, { TEXT: text('tick') }) })),
      })),
    command({ NAME: 'stopcountdown' }, b('qh_cancel_task', { NAME: 'countdown' })),
    on('CHAT',
      ifThen(compare(b('qh_event_message'), 'EQ', text('hi')), b('qh_event_cancel')),
      b('qh_pp_set', { NAME: 'last words', TYPE: 'TEXT' }, { PLAYER: player(), VALUE: b('qh_event_message') })),
    on('DEATH', b('qh_event_set_message', {}, { TEXT: join(b('qh_event_message'), text('!')) })),
    on('RESPAWN',
      b('qh_set_food', {}, { PLAYER: player(), AMOUNT: num(20) }),
      b('qh_set_health', {}, { PLAYER: player(), AMOUNT: num(20) })),
    on('BREAK',
      ifThen(compare(b('qh_event_block'), 'NEQ', b('logic_null')), b('qh_set_weather', { WEATHER: 'RAIN' }, { PLAYER: player() })),
      b('qh_event_cancel')),
    on('PLACE', b('qh_log', {}, { TEXT: join(text('placed with '), b('qh_event_item')) }), b('qh_event_cancel')),
    on('INTERACT',
      ifThen(b('logic_operation', { OP: 'AND' }, {
        A: compare(b('qh_event_item'), 'NEQ', b('logic_null')),
        B: compare(b('qh_event_block'), 'NEQ', b('logic_null')),
      }), stack(
        b('qh_lightning', {}, { WHO: player() }),
        b('qh_teleport_xyz', {}, { PLAYER: player(), X: num(0), Y: num(64.5), Z: num(0) }),
        b('qh_set_time', {}, { PLAYER: player(), TIME: num(6000) }),
        b('qh_event_cancel')))),
    on('DAMAGE',
      ifThen(b('qh_is_player', {}, { WHO: b('qh_event_damager') }),
        send(b('qh_as_player', {}, { WHO: b('qh_event_damager') }), join(text('伤害 '), b('qh_event_damage')))),
      b('qh_event_set_damage', {}, { AMOUNT: b('math_arithmetic', { OP: 'MULTIPLY' }, { A: b('qh_event_damage'), B: num(2) }) }),
      ifThen(b('qh_is_player', {}, { WHO: b('qh_event_entity') }), b('qh_stop')),
      b('qh_event_cancel')),
    on('COMMAND',
      ifThen(compare(b('text_length', {}, { VALUE: b('qh_event_message') }), 'GT', num(50)), stack(
        b('qh_event_cancel'),
        b('qh_kick', {}, { PLAYER: player(), TEXT: text('too long') })))),
    command({ NAME: 'heal', DESCRIPTION: '回满生命值', USAGE: '/heal [amount]', ALIASES: 'h, 治疗', PERMISSION: 'demo.heal' },
      ifThen(b('logic_negate', {}, { BOOL: b('qh_sender_is_player') }), stack(b('qh_reply', {}, { TEXT: text('只有玩家可以用') }), b('qh_stop'))),
      b('qh_set_health', {}, { PLAYER: b('qh_sender_player'), AMOUNT: b('qh_arg_number', { INDEX: 1, DEFAULT: 20 }) }),
      b('qh_reply', {}, { TEXT: join(text('生命值：'), b('qh_get_health', {}, { PLAYER: b('qh_sender_player') })) }),
      ifThen(b('qh_has_permission', { PERMISSION: 'demo.admin' }, { WHO: b('qh_sender') }),
        b('qh_console_command', {}, { TEXT: join(text('say '), b('qh_name_of', {}, { WHO: b('qh_sender') })) }))),
    b('qh_tab_complete', { NAME: 'heal', INDEX: 1, CHOICES: '10, 20' }),
    command({ NAME: 'tour-guide', PERMISSION: '' },
      set('count', b('qh_arg_count')),
      set('names', b('lists_create_with', {}, { ADD0: text('a'), ADD1: text('b') }, { itemCount: 2 })),
      set('empty', b('lists_create_empty')),
      set('total', num(0)),
      b('controls_repeat_ext', {}, { TIMES: get('count'), DO: b('math_change', { VAR: v('total') }, { DELTA: num(1) }) }),
      b('controls_for', { VAR: v('i') }, {
        FROM: num(1), TO: num(10), BY: num(2),
        DO: ifThen(compare(get('i'), 'GT', num(5)), b('controls_flow_statements', { FLOW: 'BREAK' })),
      }),
      b('controls_forEach', { VAR: v('p') }, {
        LIST: b('qh_online_players'),
        DO: stack(
          send(get('p'), b('qh_arg_text', { INDEX: 1, DEFAULT: 'hi' })),
          b('qh_pp_set', { NAME: 'coins', TYPE: 'NUMBER' }, {
            PLAYER: get('p'),
            VALUE: b('math_arithmetic', { OP: 'ADD' }, { A: b('qh_pp_get', { NAME: 'coins', TYPE: 'NUMBER' }, { PLAYER: get('p') }), B: num(1) }),
          })),
      }),
      b('controls_forEach', { VAR: v('name') }, { LIST: get('names'), DO: b('qh_reply', {}, { TEXT: get('name') }) }),
      ifThen(b('logic_operation', { OP: 'OR' }, {
        A: b('lists_isEmpty', {}, { VALUE: get('empty') }),
        B: compare(b('lists_length', {}, { VALUE: get('names') }), 'GTE', num(2)),
      }), b('qh_reply', {}, { TEXT: b('lists_getIndex', { MODE: 'GET', WHERE: 'FROM_START' }, { VALUE: get('names'), AT: num(1) }) })),
      set('target', b('qh_find_player', {}, { NAME: b('qh_arg_text', { INDEX: 2, DEFAULT: 'Steve' }) })),
      ifThen(compare(get('target'), 'NEQ', b('logic_null')), stack(
        ifThen(b('qh_sender_is_player'), b('qh_teleport_to', {}, { PLAYER: get('target'), TARGET: b('qh_sender_player') })),
        b('qh_player_command', {}, { PLAYER: get('target'), TEXT: text('spawn') }))),
      set('x', b('math_arithmetic', { OP: 'DIVIDE' }, { A: num(7), B: num(2) })),
      set('x', b('math_single', { OP: 'ROOT' }, { NUM: get('x') })),
      set('total', b('math_round', { OP: 'ROUND' }, { NUM: get('x') })),
      set('total', b('math_modulo', {}, { DIVIDEND: get('total'), DIVISOR: num(3) })),
      set('total', b('math_random_int', {}, { FROM: num(1), TO: get('total') })),
      set('x', b('math_arithmetic', { OP: 'MINUS' }, { A: b('math_constant', { CONSTANT: 'PI' }), B: b('math_arithmetic', { OP: 'MINUS' }, { A: num(1), B: num(2) }) })),
      set('flag', b('logic_ternary', {}, { IF: b('logic_boolean', { BOOL: 'TRUE' }), THEN: b('logic_boolean', { BOOL: 'FALSE' }), ELSE: b('text_isEmpty', {}, { VALUE: text('') }) })),
      b('controls_whileUntil', { MODE: 'UNTIL' }, { BOOL: get('flag'), DO: set('flag', b('logic_boolean', { BOOL: 'TRUE' })) }),
      b('qh_config_set', { PATH: 'limits.max' }, { VALUE: b('math_arithmetic', { OP: 'ADD' }, { A: b('qh_config_get', { TYPE: 'NUMBER', PATH: 'limits.max' }), B: num(1) }) }),
      ifThen(b('qh_config_get', { TYPE: 'BOOLEAN', PATH: 'debug' }), b('qh_config_reload')),
      b('qh_java_statement', { CODE: 'getLogger().info("total " + total)' }),
      b('qh_reply', {}, { TEXT: b('qh_java_expression', { CODE: 'String.join(", ", names)' }) })),
    ...beginnerFamilies(),
  ], ['count', 'names', 'empty', 'total', 'i', 'p', 'name', 'target', 'x', 'flag', 'seconds']);
}

// The blocks of what beginners ask for most: /fly for players only, another
// player by name, ores that are mined, where one died, saved counts, every
// online player now and then.
function beginnerFamilies() {
  const me = () => b('qh_sender_player');
  const arg = () => b('qh_arg_text', { INDEX: 1, DEFAULT: '' });
  const reply = (value) => b('qh_reply', {}, { TEXT: value });
  const coord = (axis, who) => b('qh_coord', { AXIS: axis }, { WHO: who });
  return [
    command({ NAME: 'fly', DESCRIPTION: '开关飞行', PLAYERS_ONLY: true, CONSOLE_REPLY: '只有玩家能飞' },
      ifThen(b('qh_player_is', { STATE: 'CAN_FLY' }, { PLAYER: me() }),
        b('qh_set_allow_flight', { ALLOW: 'DENY' }, { PLAYER: me() }),
        stack(b('qh_set_allow_flight', { ALLOW: 'ALLOW' }, { PLAYER: me() }), b('qh_set_flying', { FLY: 'START' }, { PLAYER: me() }))),
      b('qh_give_effect', { EFFECT: 'JUMP_BOOST' }, { PLAYER: me(), SECONDS: num(30), LEVEL: num(2) }),
      ifThen(b('qh_gamemode_is', { MODE: 'CREATIVE' }, { PLAYER: me() }), b('qh_clear_effects', {}, { PLAYER: me() })),
      reply(join(text('生命 '), b('qh_get_health', {}, { PLAYER: me() }), text('/'), b('qh_get_max_health', {}, { PLAYER: me() }),
        text(' 饱食度 '), b('qh_get_food', {}, { PLAYER: me() }), text(' 等级 '), b('qh_get_level', {}, { PLAYER: me() }))),
      b('qh_set_level', {}, { PLAYER: me(), AMOUNT: b('math_arithmetic', { OP: 'ADD' }, { A: b('qh_get_level', {}, { PLAYER: me() }), B: num(1) }) }),
      ifThen(b('qh_item_is', { MATERIAL: 'DIAMOND_SWORD' }, { ITEM: b('qh_item_in_hand', {}, { PLAYER: me() }) }), reply(text('好剑'))),
      b('qh_teleport_location', {}, {
        PLAYER: me(), LOCATION: b('qh_location', {}, { WORLD: b('qh_main_world'), X: num(0), Y: num(64), Z: num(0) }),
      })),
    command({ NAME: 'where', USAGE: '/where <玩家>' },
      ifThen(b('qh_player_online', {}, { NAME: arg() }),
        reply(join(text('离出生点 '), b('qh_distance', {}, {
          FROM: b('qh_find_player', {}, { NAME: arg() }),
          TO: b('qh_location_of', {}, { WHO: b('qh_block_at', {}, { WHO: b('qh_find_player', {}, { NAME: arg() }), X: num(0), Y: num(64), Z: num(0) }) }),
        }))),
        reply(text('不在线')))),
    on('BREAK', ifThen(b('qh_block_is', { MATERIAL: 'DIAMOND_ORE' }, { BLOCK: b('qh_event_block') }), stack(
      b('qh_data_add', { NAME: 'diamonds' }, { PLAYER: player(), AMOUNT: num(1) }),
      send(player(), join(text('你挖到的钻石：'), b('qh_data_get', { NAME: 'diamonds', TYPE: 'NUMBER' }, { PLAYER: player() })))))),
    on('DEATH', send(player(), join(text('你死在 '), b('qh_name_of', {}, { WHO: b('qh_world_of', {}, { WHO: player() }) }),
      text(' x '), coord('X', player()), text(' y '), coord('Y', b('qh_location_of', {}, { WHO: player() })), text(' z '), coord('Z', player())))),
    on('JOIN',
      b('qh_data_set', { NAME: 'nick', TYPE: 'TEXT' }, { PLAYER: player(), VALUE: b('qh_name_of', {}, { WHO: player() }) }),
      b('qh_data_set', { NAME: 'joins', TYPE: 'NUMBER' }, {
        PLAYER: player(), VALUE: b('math_arithmetic', { OP: 'ADD' }, { A: b('qh_data_get', { NAME: 'joins', TYPE: 'NUMBER' }, { PLAYER: player() }), B: num(1) }),
      }),
      b('qh_broadcast_permission', { PERMISSION: 'demo.staff' }, {
        TEXT: join(b('qh_data_get', { NAME: 'nick', TYPE: 'TEXT' }, { PLAYER: player() }), text(' 加入了，在线 '), b('qh_online_count')),
      })),
    on('INTERACT',
      ifThen(b('qh_item_is', { MATERIAL: 'STICK' }, { ITEM: b('qh_event_item') }),
        b('qh_set_time', {}, {
          PLAYER: b('qh_world_of', {}, { WHO: player() }),
          TIME: b('math_arithmetic', { OP: 'ADD' }, { A: b('qh_world_time', {}, { WORLD: b('qh_main_world') }), B: num(1000) }),
        })),
      ifThen(b('qh_world_raining', {}, { WORLD: b('qh_world_of', {}, { WHO: b('qh_event_block') }) }),
        b('qh_set_weather', { WEATHER: 'CLEAR' }, { PLAYER: b('qh_main_world') }))),
    b('qh_on_enable', {}, {
      DO: stack(
        b('qh_repeat', { NAME: 'reminder', UNIT: 'MINUTES' }, {
          PERIOD: num(5), DO: b('qh_for_each_player', {}, { DO: send(b('qh_each_player'), text('记得休息一下')) }),
        }),
        b('qh_run_later', { UNIT: 'SECONDS' }, { DELAY: num(3), DO: b('qh_log', {}, { TEXT: text('三秒了') }) })),
    }),
  ];
}
