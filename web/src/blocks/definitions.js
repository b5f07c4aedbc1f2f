// Quillhaven's own blocks: their shapes, inputs and Chinese and English texts.
// Every text goes through Blockly.Msg (keys QH_...), so switching the
// language is a matter of setBlockLanguage() and re-rendering the workspace.
import { Blockly, setBuiltinLanguage } from './blockly.js';
import {
  BLOCK_MATERIALS, ENTITY_TYPES, EVENTS, GAME_MODES, MATERIALS, PERMISSION_DEFAULTS, SOUNDS,
} from './catalog.js';

// Colours (hues) of the block families.
export const HUES = {
  start: 45, event: 20, command: 200, text: 160, player: 260, world: 120, task: 290, memory: 330, config: 75, other: 0,
};

// The names of the block families, for the toolbox's categories.
export const FAMILY_NAMES = {
  start: ['开始', 'Start'],
  event: ['事件', 'Events'],
  command: ['命令', 'Commands'],
  text: ['文字', 'Text'],
  player: ['玩家', 'Players'],
  world: ['世界', 'World'],
  task: ['定时任务', 'Scheduler'],
  memory: ['记忆', 'Memory'],
  config: ['配置', 'Config'],
  other: ['其他', 'Other'],
};

// Option keys hold the value in upper case and without spaces ("not op").
const optKey = (group, value) => `QH_OPT_${group}_${String(value).toUpperCase().replace(/\s+/g, '_')}`;

// Argument builders for the JSON definitions.
const dummy = () => ({ type: 'input_dummy' });
const stmt = (name) => ({ type: 'input_statement', name });
const val = (name, check) => ({ type: 'input_value', name, ...(check ? { check } : {}) });
const text = (name, value) => ({ type: 'field_input', name, text: value });
const num = (name, value, min) => ({ type: 'field_number', name, value, ...(min !== undefined ? { min, precision: 1 } : {}) });
const drop = (name, group, values) => ({
  type: 'field_dropdown', name, options: values.map((v) => [`%{BKY_${optKey(group, v)}}`, v]),
});

const WHO = ['CommandSender', 'Player'];
const PLAYER = 'Player';
const ENTITY = ['Entity', 'Player'];

// Each row: type, family, texts [zh, en] with %1.. for the arguments,
// tooltip [zh, en], the arguments, the shape: 'top' (stands alone),
// 'stmt' (stacks), or an output check (a value; null for any type), and,
// where the block needs a newer server than the oldest one a plugin can
// target (1.8.8), the first server version that has what it calls.
const ROWS = [
  ['qh_on_enable', 'start', ['当插件启用时 %1 执行 %2', 'when the plugin is enabled %1 do %2'],
    ['服务器加载完插件后运行一次。', 'Runs once after the server has loaded the plugin.'], [dummy(), stmt('DO')], 'top'],
  ['qh_on_disable', 'start', ['当插件停用时 %1 执行 %2', 'when the plugin is disabled %1 do %2'],
    ['服务器关闭或卸载插件时运行。', 'Runs when the server stops or unloads the plugin.'], [dummy(), stmt('DO')], 'top'],
  ['qh_event', 'start', ['当 %1 时 %2 执行 %3', 'when %1 %2 do %3'],
    ['服务器上发生这件事时运行。', 'Runs each time this happens on the server.'],
    [drop('EVENT', 'EVENT', Object.keys(EVENTS)), dummy(), stmt('DO')], 'top'],
  ['qh_command', 'start',
    ['命令 / %1 %2 说明 %3 %4 用法 %5 %6 别名（用逗号分隔） %7 %8 需要的权限 %9 %10 执行 %11',
      'command / %1 %2 description %3 %4 usage %5 %6 aliases (comma separated) %7 %8 permission needed %9 %10 do %11'],
    ['一个新命令；名字、说明、别名和权限会写进 plugin.yml。', 'A new command; its name, description, aliases and permission go into plugin.yml.'],
    [text('NAME', 'hello'), dummy(), text('DESCRIPTION', ''), dummy(), text('USAGE', '/<command>'), dummy(),
      text('ALIASES', ''), dummy(), text('PERMISSION', ''), dummy(), stmt('DO')], 'top'],
  ['qh_tab_complete', 'start', ['命令 / %1 的第 %2 个参数可以补全为 %3', 'command / %1 argument %2 completes to %3'],
    ['玩家按 Tab 键时给出的选项，用逗号分隔。', 'Choices offered when the player presses Tab, comma separated.'],
    [text('NAME', 'hello'), num('INDEX', 1, 1), text('CHOICES', 'a,b')], 'top'],
  ['qh_config_default', 'config', ['配置默认值 %1 = %2', 'config default %1 = %2'],
    ['写进 config.yml 的默认值；数字和 true/false 按原样保存，其余是文字。',
      'A default value written into config.yml; numbers and true/false are kept as they are, the rest is text.'],
    [text('PATH', 'message'), text('VALUE', '')], 'top'],

  ['qh_event_player', 'event', ['事件中的玩家', "the event's player"], ['触发这个事件的玩家。', 'The player who caused the event.'], [], ['Player']],
  ['qh_event_message', 'event', ['事件中的消息', "the event's message"],
    ['聊天内容、命令内容，或加入/离开/死亡消息。', 'The chat text, the command line, or the join/quit/death message.'], [], ['String']],
  ['qh_event_set_message', 'event', ['把事件的消息改为 %1', "set the event's message to %1"],
    ['改掉聊天内容或加入/离开/死亡消息。', 'Changes the chat text or the join/quit/death message.'], [val('TEXT')], 'stmt'],
  ['qh_event_block', 'event', ['事件中的方块', "the event's block"], ['被破坏、放置或点击的方块（点击空气时为空）。', 'The block broken, placed or clicked (none when clicking air).'], [], ['Block']],
  ['qh_event_item', 'event', ['事件中手里的物品', 'the item in hand'], ['玩家手中的物品（可能为空）。', "The item in the player's hand (may be none)."], [], ['ItemStack']],
  ['qh_event_entity', 'event', ['被攻击的实体', 'the attacked entity'], ['受到伤害的实体。', 'The entity that is hurt.'], [], ['Entity']],
  ['qh_event_damager', 'event', ['攻击者', 'the attacker'], ['造成伤害的实体。', 'The entity that caused the damage.'], [], ['Entity']],
  ['qh_event_damage', 'event', ['伤害值', 'the damage'], ['这次伤害的大小。', 'How much damage this is.'], [], ['Number']],
  ['qh_event_set_damage', 'event', ['把伤害值改为 %1', 'set the damage to %1'], ['改变这次伤害的大小。', 'Changes how much damage this does.'], [val('AMOUNT', 'Number')], 'stmt'],
  ['qh_event_cancel', 'event', ['取消这个事件', 'cancel the event'], ['让这件事不发生（例如方块不会被破坏）。', 'Stops it from happening (for example the block is not broken).'], [], 'stmt'],
  ['qh_stop', 'event', ['停止（不再执行后面的积木）', 'stop here'], ['跳过这个事件或命令中剩下的积木。', 'Skips the rest of this event or command.'], [], 'stmt'],

  ['qh_arg_text', 'command', ['第 %1 个参数（文字），没有时为 %2', 'argument %1 (text), or %2 when missing'],
    ['玩家在命令后面输入的第几个词。', 'The word the player typed at this position after the command.'], [num('INDEX', 1, 1), text('DEFAULT', '')], ['String']],
  ['qh_arg_number', 'command', ['第 %1 个参数（数字），没有时为 %2', 'argument %1 (number), or %2 when missing'],
    ['第几个参数当作数字；不是数字时也用缺省值。', 'The argument at this position as a number; the default also when it is not a number.'],
    [num('INDEX', 1, 1), num('DEFAULT', 0)], ['Number']],
  ['qh_arg_count', 'command', ['参数个数', 'number of arguments'], ['玩家在命令后面输入了几个词。', 'How many words the player typed after the command.'], [], ['Number']],
  ['qh_sender', 'command', ['命令发送者', 'the command sender'], ['执行命令的玩家或控制台。', 'The player or the console running the command.'], [], ['CommandSender']],
  ['qh_sender_is_player', 'command', ['发送者是玩家', 'the sender is a player'], ['命令是玩家（而不是控制台）执行的吗？', 'Was the command run by a player (not the console)?'], [], ['Boolean']],
  ['qh_sender_player', 'command', ['发送命令的玩家', 'the player who sent it'], ['发送者是控制台时为空，先用“发送者是玩家”检查。', 'None when the console sent it; check "the sender is a player" first.'], [], ['Player']],
  ['qh_has_permission', 'command', ['%1 拥有权限 %2', '%1 has permission %2'], ['检查玩家或发送者是否拥有这个权限。', 'Checks whether the player or sender has this permission.'],
    [val('WHO', WHO), text('PERMISSION', 'myplugin.use')], ['Boolean']],
  ['qh_permission', 'command', ['权限 %1 %2 说明 %3 %4 默认拥有者 %5', 'permission %1 %2 description %3 %4 granted by default to %5'],
    ['在 plugin.yml 里声明一个权限，服务器和权限插件会列出它。', 'Declares a permission in plugin.yml, so that the server and permission plugins list it.'],
    [text('NAME', 'myplugin.use'), dummy(), text('DESCRIPTION', ''), dummy(), drop('DEFAULT', 'PERMDEF', PERMISSION_DEFAULTS.map((d) => d[0]))], 'top'],
  ['qh_reply', 'command', ['回复发送者 %1', 'reply %1'], ['给执行命令的人发一条消息。', 'Sends a message to whoever ran the command.'], [val('TEXT')], 'stmt'],

  ['qh_colour', 'text', ['彩色文字 %1', 'coloured text %1'], ['把 &a、&l 这样的颜色代码变成颜色。', 'Turns colour codes such as &a and &l into colours.'], [val('TEXT')], ['String']],
  ['qh_name_of', 'text', ['%1 的名字', 'name of %1'], ['玩家、发送者或实体的名字。', 'The name of a player, sender or entity.'], [val('WHO', ['CommandSender', 'Player', 'Entity'])], ['String']],

  ['qh_send_message', 'player', ['给 %1 发送消息 %2', 'send %1 the message %2'], ['给玩家或发送者发一条聊天消息。', 'Sends a chat message to a player or sender.'], [val('WHO', WHO), val('TEXT')], 'stmt'],
  ['qh_broadcast', 'player', ['向全服广播 %1', 'broadcast %1'], ['给所有在线玩家发消息。', 'Sends a message to every online player.'], [val('TEXT')], 'stmt'],
  ['qh_title', 'player', ['给 %1 显示标题 %2 副标题 %3', 'show %1 the title %2 subtitle %3'], ['在屏幕中间显示大字。', 'Shows large text in the middle of the screen.'],
    [val('PLAYER', PLAYER), val('TITLE'), val('SUBTITLE')], 'stmt', '1.11'],
  ['qh_action_bar', 'player', ['在 %1 的物品栏上方显示 %2', 'show %1 the action bar text %2'],
    ['在物品栏上方显示一行短字，几秒后消失。', 'Shows a short line above the hotbar for a few seconds.'],
    [val('PLAYER', PLAYER), val('TEXT')], 'stmt', '1.9'],
  ['qh_play_sound', 'player', ['给 %1 播放声音 %2 音量 %3 音调 %4', 'play %1 the sound %2 volume %3 pitch %4'],
    ['在玩家的位置播放，只有这个玩家听得到。音量和音调不填时为 1。', "Plays at the player's position for that player only. Volume and pitch are 1 when left empty."],
    [val('PLAYER', PLAYER), drop('SOUND', 'SOUND', SOUNDS.map((s) => s[0])), val('VOLUME', 'Number'), val('PITCH', 'Number')], 'stmt'],
  ['qh_give', 'player', ['给 %1 物品 %2 数量 %3', 'give %1 item %2 amount %3'], ['把物品放进玩家背包。', "Puts items into the player's inventory."],
    [val('PLAYER', PLAYER), drop('MATERIAL', 'MATERIAL', MATERIALS.map((m) => m[0])), val('AMOUNT', 'Number')], 'stmt'],
  ['qh_set_health', 'player', ['把 %1 的生命值设为 %2', "set %1's health to %2"], ['满生命值通常是 20。', 'Full health is usually 20.'], [val('PLAYER', PLAYER), val('AMOUNT', 'Number')], 'stmt'],
  ['qh_get_health', 'player', ['%1 的生命值', "%1's health"], ['玩家现在的生命值。', "The player's current health."], [val('PLAYER', PLAYER)], ['Number']],
  ['qh_set_food', 'player', ['把 %1 的饱食度设为 %2', "set %1's food level to %2"], ['满饱食度是 20。', 'A full food level is 20.'], [val('PLAYER', PLAYER), val('AMOUNT', 'Number')], 'stmt'],
  ['qh_set_gamemode', 'player', ['把 %1 的游戏模式设为 %2', "set %1's game mode to %2"], ['生存、创造、冒险或旁观。', 'Survival, creative, adventure or spectator.'],
    [val('PLAYER', PLAYER), drop('MODE', 'MODE', GAME_MODES.map((m) => m[0]))], 'stmt'],
  ['qh_teleport_spawn', 'player', ['把 %1 传送到出生点', 'teleport %1 to spawn'], ['传送到玩家所在世界的出生点。', "Teleports to the spawn point of the player's world."], [val('PLAYER', PLAYER)], 'stmt'],
  ['qh_teleport_xyz', 'player', ['把 %1 传送到 x %2 y %3 z %4', 'teleport %1 to x %2 y %3 z %4'], ['传送到同一个世界里的坐标。', 'Teleports to coordinates in the same world.'],
    [val('PLAYER', PLAYER), val('X', 'Number'), val('Y', 'Number'), val('Z', 'Number')], 'stmt'],
  ['qh_teleport_to', 'player', ['把 %1 传送到 %2 身边', 'teleport %1 to %2'], ['传送到另一个玩家或实体所在的位置。', 'Teleports to where another player or entity is.'],
    [val('PLAYER', PLAYER), val('TARGET', ENTITY)], 'stmt'],
  ['qh_kick', 'player', ['把 %1 踢出服务器，原因 %2', 'kick %1 with the reason %2'], ['断开玩家的连接。', 'Disconnects the player.'], [val('PLAYER', PLAYER), val('TEXT')], 'stmt'],
  ['qh_console_command', 'player', ['以控制台身份执行命令 %1', 'run the command %1 as the console'], ['不用写开头的 /。', 'Leave out the leading /.'], [val('TEXT')], 'stmt'],
  ['qh_player_command', 'player', ['让 %1 执行命令 %2', 'make %1 run the command %2'], ['以玩家自己的权限执行，不用写开头的 /。', "Runs with the player's own permissions; leave out the leading /."],
    [val('PLAYER', PLAYER), val('TEXT')], 'stmt'],
  ['qh_find_player', 'player', ['名为 %1 的在线玩家', 'the online player named %1'], ['找不到时为空。', 'None when nobody has that name.'], [val('NAME')], ['Player']],
  ['qh_online_players', 'player', ['所有在线玩家', 'all online players'], ['在线玩家的列表，可以用“对列表中的每一项”遍历。', 'The list of online players, for use with "for each item in list".'], [], ['Array']],
  ['qh_is_player', 'player', ['%1 是玩家', '%1 is a player'], ['这个实体或发送者是不是玩家？', 'Is this entity or sender a player?'], [val('WHO', ['Entity', 'CommandSender', 'Player'])], ['Boolean']],
  ['qh_as_player', 'player', ['把 %1 当作玩家', '%1 as a player'], ['先用“是玩家”检查，否则会出错。', 'Check "is a player" first, or this fails.'], [val('WHO', ['Entity', 'CommandSender', 'Player'])], ['Player']],

  ['qh_set_time', 'world', ['把 %1 所在世界的时间设为 %2', "set the time of %1's world to %2"], ['0 是日出，6000 是中午，13000 是夜晚。', '0 is sunrise, 6000 noon, 13000 night.'],
    [val('PLAYER', PLAYER), val('TIME', 'Number')], 'stmt'],
  ['qh_set_weather', 'world', ['把 %1 所在世界的天气设为 %2', "set the weather of %1's world to %2"], ['晴天或下雨。', 'Clear or rain.'],
    [val('PLAYER', PLAYER), drop('WEATHER', 'WEATHER', ['CLEAR', 'RAIN'])], 'stmt'],
  ['qh_lightning', 'world', ['在 %1 的位置劈下闪电', "strike lightning at %1's position"], ['会造成伤害和火焰。', 'It deals damage and starts fires.'], [val('WHO', ENTITY)], 'stmt'],
  ['qh_spawn_entity', 'world', ['在 %1 的位置生成 %2', "spawn a %2 at %1's position"], ['生成一只生物。', 'Spawns a creature.'],
    [val('WHO', ENTITY), drop('ENTITY', 'ENTITY', ENTITY_TYPES.map((e) => e[0]))], 'stmt'],
  ['qh_drop_item', 'world', ['在 %1 的位置掉落物品 %2 数量 %3', "drop item %2 amount %3 at %1's position"], ['物品掉在地上，谁都可以捡。', 'The items fall on the ground for anyone to pick up.'],
    [val('WHO', ENTITY), drop('MATERIAL', 'MATERIAL', MATERIALS.map((m) => m[0])), val('AMOUNT', 'Number')], 'stmt'],
  ['qh_block_at', 'world', ['%1 所在世界中 x %2 y %3 z %4 处的方块', "the block at x %2 y %3 z %4 in %1's world"],
    ['坐标会取整数。', 'The coordinates are rounded down to whole numbers.'],
    [val('WHO', ENTITY), val('X', 'Number'), val('Y', 'Number'), val('Z', 'Number')], ['Block']],
  ['qh_set_block', 'world', ['把方块 %1 变成 %2', 'turn the block %1 into %2'], ['例如把事件中的方块变成金块；选“空气”会清除它。', "For example turns the event's block into gold; air removes it."],
    [val('BLOCK', 'Block'), drop('MATERIAL', 'BLOCK', BLOCK_MATERIALS.map((m) => m[0]))], 'stmt'],

  ['qh_run_later', 'task', ['等 %1 刻后 %2 执行 %3', 'after %1 ticks %2 do %3'],
    ['20 刻是 1 秒；后面的积木不等它，接着执行。', 'Twenty ticks are one second; the blocks below do not wait for it.'],
    [val('DELAY', 'Number'), dummy(), stmt('DO')], 'stmt'],
  ['qh_repeat', 'task', ['每 %1 刻重复一次 任务名（可不填） %2 %3 执行 %4', 'every %1 ticks repeat, task name (optional) %2 %3 do %4'],
    ['20 刻是 1 秒。有名字的任务可以在别处停止；再次启动会先停掉正在运行的那个。',
      'Twenty ticks are one second. A named task can be stopped from elsewhere; starting it again stops the one running first.'],
    [val('PERIOD', 'Number'), text('NAME', ''), dummy(), stmt('DO')], 'stmt'],
  ['qh_cancel_this_task', 'task', ['停止这个重复任务', 'stop this repeating task'], ['放在“每 … 刻重复”里面：这一次执行完后不再重复。', 'Inside "every … ticks repeat": it does not run again after this time.'], [], 'stmt'],
  ['qh_cancel_task', 'task', ['停止名为 %1 的重复任务', 'stop the repeating task named %1'], ['没有在运行时什么也不做。', 'Does nothing when it is not running.'],
    [text('NAME', 'timer')], 'stmt'],

  ['qh_pp_set', 'memory', ['记住 %1 的 %2（%3）为 %4', "remember %1's %2 (%3) as %4"],
    ['每个玩家一份的值，保存在内存里，服务器重启后清空。', 'A value kept for each player in memory; cleared when the server restarts.'],
    [val('PLAYER', PLAYER), text('NAME', 'coins'), drop('TYPE', 'TYPE', ['NUMBER', 'TEXT']), val('VALUE')], 'stmt'],
  ['qh_pp_get', 'memory', ['%1 的 %2（%3）', "%1's %2 (%3)"], ['还没记住过时，数字为 0，文字为空。', 'When nothing was remembered yet: 0 for a number, empty for text.'],
    [val('PLAYER', PLAYER), text('NAME', 'coins'), drop('TYPE', 'TYPE', ['NUMBER', 'TEXT'])], null],

  ['qh_config_get', 'config', ['配置 %1 的 %2', 'config %1 value %2'], ['从 config.yml 读取一个值。', 'Reads a value from config.yml.'],
    [drop('TYPE', 'CFG', ['TEXT', 'NUMBER', 'BOOLEAN']), text('PATH', 'message')], null],
  ['qh_config_set', 'config', ['把配置 %1 设为 %2 并保存', 'set config %1 to %2 and save'], ['修改 config.yml 中的值并写回文件。', 'Changes a value in config.yml and writes the file.'],
    [text('PATH', 'message'), val('VALUE')], 'stmt'],
  ['qh_config_reload', 'config', ['重新读取配置文件', 'reload the config file'], ['读取服务器管理员修改过的 config.yml。', 'Reads config.yml again after the server admin edited it.'], [], 'stmt'],

  ['qh_log', 'other', ['在控制台输出 %1', 'log %1 to the console'], ['在服务器控制台打印一行信息。', 'Prints a line in the server console.'], [val('TEXT')], 'stmt'],
  ['qh_java_statement', 'other', ['Java 代码 %1', 'Java code %1'], ['原样写入的一行 Java 语句。', 'One Java statement, written as it is.'], [text('CODE', '')], 'stmt'],
  ['qh_java_expression', 'other', ['Java 表达式 %1', 'Java expression %1'], ['原样写入的 Java 表达式。', 'A Java expression, written as it is.'], [text('CODE', '')], null],
];

const OPTION_TEXTS = {
  EVENT: Object.fromEntries(Object.entries(EVENTS).map(([k, e]) => [k, [e.zh, e.en]])),
  MATERIAL: Object.fromEntries(MATERIALS.map(([k, zh, en]) => [k, [zh, en]])),
  MODE: Object.fromEntries(GAME_MODES.map(([k, zh, en]) => [k, [zh, en]])),
  WEATHER: { CLEAR: ['晴天', 'clear'], RAIN: ['下雨', 'rain'] },
  TYPE: { NUMBER: ['数字', 'number'], TEXT: ['文字', 'text'] },
  CFG: { TEXT: ['文字', 'text'], NUMBER: ['数字', 'number'], BOOLEAN: ['真假', 'true/false'] },
  BLOCK: Object.fromEntries(BLOCK_MATERIALS.map(([k, zh, en]) => [k, [zh, en]])),
  SOUND: Object.fromEntries(SOUNDS.map(([k, zh, en]) => [k, [zh, en]])),
  ENTITY: Object.fromEntries(ENTITY_TYPES.map(([k, zh, en]) => [k, [zh, en]])),
  PERMDEF: Object.fromEntries(PERMISSION_DEFAULTS.map(([k, zh, en]) => [k, [zh, en]])),
};

const msgKey = (type) => `QH_${type.slice(3).toUpperCase()}`;

// The texts of our blocks in one language, as Blockly.Msg entries.
export function blockMessages(lang) {
  const i = lang === 'en' ? 1 : 0;
  const out = {};
  for (const [type, , texts, tips] of ROWS) {
    out[msgKey(type)] = texts[i];
    out[`${msgKey(type)}_TIP`] = tips[i];
  }
  for (const [group, options] of Object.entries(OPTION_TEXTS)) {
    for (const [value, texts] of Object.entries(options)) out[optKey(group, value)] = texts[i];
  }
  for (const [family, names] of Object.entries(FAMILY_NAMES)) out[`QH_FAMILY_${family.toUpperCase()}`] = names[i];
  return out;
}

// Puts the texts of the language into Blockly.Msg: Blockly's own
// (blockly/msg/zh-hans or en) for the built-in blocks, then ours.
export function setBlockLanguage(lang) {
  setBuiltinLanguage(lang);
  Object.assign(Blockly.Msg, blockMessages(lang));
}

// The JSON definitions of all our blocks.
export function blockDefinitions() {
  return ROWS.map(([type, family, , , args, shape]) => {
    const def = {
      type,
      message0: `%{BKY_${msgKey(type)}}`,
      args0: args,
      colour: HUES[family],
      tooltip: `%{BKY_${msgKey(type)}_TIP}`,
    };
    if (shape === 'stmt') {
      def.previousStatement = null;
      def.nextStatement = null;
    } else if (shape !== 'top') {
      def.output = shape;
    }
    if (args.some((a) => a.type === 'input_value') && shape !== 'top' && args.length <= 3) def.inputsInline = true;
    return def;
  });
}

export const BLOCK_TYPES = ROWS.map((r) => r[0]);
export const BLOCK_FAMILIES = Object.fromEntries(ROWS.map((r) => [r[0], r[1]]));
// The first server version each block needs, for the blocks that need more than 1.8.8.
export const BLOCK_SINCE = Object.fromEntries(ROWS.filter((r) => r[6]).map((r) => [r[0], r[6]]));
// For each block, its dropdown fields and the option group each one shows
// ({ qh_give: { MATERIAL: 'MATERIAL' }, ... }).
export const BLOCK_OPTION_GROUPS = Object.fromEntries(ROWS.map(([type, , , , args]) => [type, Object.fromEntries(
  args.filter((a) => a.type === 'field_dropdown').map((a) => [a.name, /^%\{BKY_QH_OPT_([A-Z]+)_/.exec(a.options[0][0])[1]]),
)]));

let defined = false;

// Registers our blocks with Blockly once; Chinese texts until told otherwise.
export function defineBlocks(lang) {
  if (lang || !defined) setBlockLanguage(lang ?? 'zh');
  if (!defined) {
    Blockly.common.defineBlocksWithJsonArray(blockDefinitions());
    defined = true;
  }
}
