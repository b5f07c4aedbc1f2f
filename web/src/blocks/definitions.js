// Quillhaven's own blocks: their shapes, inputs and Chinese and English texts.
// Every text goes through Blockly.Msg (keys QH_...), so switching the
// language is a matter of setBlockLanguage() and re-rendering the workspace.
import { Blockly, setBuiltinLanguage } from './blockly.js';
import { registerSearchableDropdown, SEARCHABLE_DROPDOWN } from './field-search.js';
import {
  BLOCK_MATERIALS, EFFECTS, ENTITY_TYPES, EVENTS, GAME_MODES, MATERIALS, PERMISSION_DEFAULTS, PLAYER_STATES, SOUNDS,
  TIME_UNITS,
} from './catalog.js';

// Colours (hues) of the block families.
// (A hue of 0 would leave a toolbox category without its colour: "other" is a grey.)
export const HUES = {
  start: 45, event: 20, command: 200, text: 160, player: 260, world: 120, location: 185, task: 290, memory: 330, config: 75,
  other: '#7d8593',
};

// The names of the block families, for the toolbox's categories.
export const FAMILY_NAMES = {
  start: ['开始', 'Start'],
  event: ['事件', 'Events'],
  command: ['命令', 'Commands'],
  text: ['文字', 'Text'],
  player: ['玩家', 'Players'],
  world: ['世界', 'World'],
  location: ['位置', 'Locations'],
  task: ['定时任务', 'Scheduler'],
  memory: ['玩家数据', 'Player data'],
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
const check = (name) => ({ type: 'field_checkbox', name, checked: false });
const num = (name, value, min) => ({ type: 'field_number', name, value, ...(min !== undefined ? { min, precision: 1 } : {}) });
const drop = (name, group, values) => ({
  // a long list gets a search box
  type: values.length > 30 ? SEARCHABLE_DROPDOWN : 'field_dropdown', name, options: values.map((v) => [`%{BKY_${optKey(group, v)}}`, v]),
});
export const isDropdown = (arg) => arg.type === 'field_dropdown' || arg.type === SEARCHABLE_DROPDOWN;

const WHO = ['CommandSender', 'Player'];
const PLAYER = 'Player';
const ENTITY = ['Entity', 'Player'];
// What has a place in a world: its position and its world can be read.
const PLACED = ['Entity', 'Player', 'Block', 'Location'];
const WORLDLY = ['World', 'Entity', 'Player'];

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
    ['命令 / %1 %2 说明 %3 %4 用法 %5 %6 别名（用逗号分隔） %7 %8 需要的权限 %9 %10 只有玩家能用 %11 控制台执行时回复 %12 %13 执行 %14',
      'command / %1 %2 description %3 %4 usage %5 %6 aliases (comma separated) %7 %8 permission needed %9 %10 players only %11 reply to the console %12 %13 do %14'],
    ['一个新命令；名字、说明、别名和权限会写进 plugin.yml。勾选“只有玩家能用”时，控制台执行它只会收到那句回复。',
      'A new command; its name, description, aliases and permission go into plugin.yml. With "players only" ticked, the console running it only gets the reply.'],
    [text('NAME', 'hello'), dummy(), text('DESCRIPTION', ''), dummy(), text('USAGE', '/<command>'), dummy(),
      text('ALIASES', ''), dummy(), text('PERMISSION', ''), dummy(), check('PLAYERS_ONLY'), text('CONSOLE_REPLY', '%{BKY_QH_CONSOLE_REPLY}'), dummy(),
      stmt('DO')], 'top'],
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
  ['qh_stop', 'event', ['停止（不再执行后面的积木）', 'stop here'], ['跳过这个事件或命令中剩下的积木（相当于返回）。', 'Skips the rest of this event or command (a return).'], [], 'stmt'],

  ['qh_arg_text', 'command', ['第 %1 个参数（文字），没有时为 %2', 'argument %1 (text), or %2 when missing'],
    ['玩家在命令后面输入的第几个词。', 'The word the player typed at this position after the command.'], [num('INDEX', 1, 1), text('DEFAULT', '')], ['String']],
  ['qh_arg_number', 'command', ['第 %1 个参数（数字），没有时为 %2', 'argument %1 (number), or %2 when missing'],
    ['第几个参数当作数字；不是数字时也用缺省值。', 'The argument at this position as a number; the default also when it is not a number.'],
    [num('INDEX', 1, 1), num('DEFAULT', 0)], ['Number']],
  ['qh_arg_count', 'command', ['参数个数', 'number of arguments'], ['玩家在命令后面输入了几个词。', 'How many words the player typed after the command.'], [], ['Number']],
  ['qh_sender', 'command', ['命令发送者', 'the command sender'], ['执行命令的玩家或控制台。', 'The player or the console running the command.'], [], ['CommandSender']],
  ['qh_sender_is_player', 'command', ['发送者是玩家', 'the sender is a player'], ['命令是玩家（而不是控制台）执行的吗？', 'Was the command run by a player (not the console)?'], [], ['Boolean']],
  ['qh_sender_player', 'command', ['发送命令的玩家', 'the player who sent it'],
    ['控制台执行命令时没有玩家：勾选命令的“只有玩家能用”，或放进“如果 发送者是玩家”里。',
      'There is no player when the console runs the command: tick "players only" on the command, or put it inside "if the sender is a player".'], [], ['Player']],
  ['qh_has_permission', 'command', ['%1 拥有权限 %2', '%1 has permission %2'], ['检查玩家或发送者是否拥有这个权限。', 'Checks whether the player or sender has this permission.'],
    [val('WHO', WHO), text('PERMISSION', 'myplugin.use')], ['Boolean']],
  ['qh_permission', 'command', ['权限 %1 %2 说明 %3 %4 默认拥有者 %5', 'permission %1 %2 description %3 %4 granted by default to %5'],
    ['在 plugin.yml 里声明一个权限，服务器和权限插件会列出它。', 'Declares a permission in plugin.yml, so that the server and permission plugins list it.'],
    [text('NAME', 'myplugin.use'), dummy(), text('DESCRIPTION', ''), dummy(), drop('DEFAULT', 'PERMDEF', PERMISSION_DEFAULTS.map((d) => d[0]))], 'top'],
  ['qh_reply', 'command', ['回复发送者 %1', 'reply %1'], ['给执行命令的人发一条消息。', 'Sends a message to whoever ran the command.'], [val('TEXT')], 'stmt'],

  ['qh_colour', 'text', ['彩色文字 %1', 'coloured text %1'], ['把 &a、&l 这样的颜色代码变成颜色。', 'Turns colour codes such as &a and &l into colours.'], [val('TEXT')], ['String']],
  ['qh_name_of', 'text', ['%1 的名字', 'name of %1'], ['玩家、发送者、实体或世界的名字。', 'The name of a player, sender, entity or world.'],
    [val('WHO', ['CommandSender', 'Player', 'Entity', 'World'])], ['String']],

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
  ['qh_find_player', 'player', ['名为 %1 的在线玩家', 'the online player named %1'],
    ['这个玩家不在线时，用到它的那一步会被跳过；先用“名为 … 的玩家在线”检查，就能告诉发送者。',
      'When that player is not online, the step that uses it is skipped; check "the player named … is online" first to tell the sender.'],
    [val('NAME')], ['Player']],
  ['qh_player_online', 'player', ['名为 %1 的玩家在线', 'the player named %1 is online'], ['这个名字的玩家现在在服务器上吗？', 'Is a player of that name on the server now?'], [val('NAME')], ['Boolean']],
  ['qh_for_each_player', 'player', ['对每个在线玩家 %1 执行 %2', 'for each online player %1 do %2'],
    ['对服务器上的每个玩家做一遍里面的积木；用“这一个玩家”指当前轮到的人。', 'Runs the blocks inside once for every player on the server; "this player" is the one whose turn it is.'],
    [dummy(), stmt('DO')], 'stmt'],
  ['qh_each_player', 'player', ['这一个玩家', 'this player'], ['放在“对每个在线玩家”里面：当前轮到的玩家。', 'Inside "for each online player": the player whose turn it is.'], [], ['Player']],
  ['qh_online_count', 'player', ['在线玩家数', 'number of online players'], ['服务器上现在有几个玩家。', 'How many players are on the server now.'], [], ['Number']],
  ['qh_broadcast_permission', 'player', ['向拥有权限 %1 的玩家广播 %2', 'broadcast %2 to players with permission %1'],
    ['只有拥有这个权限的玩家（和控制台）能看到。', 'Only players with this permission (and the console) see it.'],
    [text('PERMISSION', 'myplugin.staff'), val('TEXT')], 'stmt'],
  ['qh_player_is', 'player', ['%1 %2', '%1 %2?'], ['问一个关于玩家的是/否问题：能不能飞、是不是管理员……', 'A yes/no question about a player: may they fly, are they an operator…'],
    [val('PLAYER', PLAYER), drop('STATE', 'STATE', PLAYER_STATES.map((x) => x[0]))], ['Boolean']],
  ['qh_set_allow_flight', 'player', ['%1 %2 飞行', '%1 %2 to fly'], ['允许后玩家双击空格就能飞；禁止时正在飞的玩家会落下。', 'Once allowed, the player double-taps jump to fly; forbidding it brings a flying player down.'],
    [drop('ALLOW', 'ALLOW', ['ALLOW', 'DENY']), val('PLAYER', PLAYER)], 'stmt'],
  ['qh_set_flying', 'player', ['让 %1 %2', 'make %1 %2'], ['飞起来时也会允许这个玩家飞行。', 'Flying up also allows the player to fly.'],
    [val('PLAYER', PLAYER), drop('FLY', 'FLY', ['START', 'STOP'])], 'stmt'],
  ['qh_gamemode_is', 'player', ['%1 的游戏模式是 %2', "%1's game mode is %2"], ['玩家现在是不是这个游戏模式？', 'Is the player in this game mode now?'],
    [val('PLAYER', PLAYER), drop('MODE', 'MODE', GAME_MODES.map((m) => m[0]))], ['Boolean']],
  ['qh_get_max_health', 'player', ['%1 的最大生命值', "%1's maximum health"], ['满血时的生命值，通常是 20。', 'The health when full, usually 20.'], [val('PLAYER', PLAYER)], ['Number']],
  ['qh_get_food', 'player', ['%1 的饱食度', "%1's food level"], ['0 到 20，20 是吃饱。', '0 to 20; 20 is full.'], [val('PLAYER', PLAYER)], ['Number']],
  ['qh_get_level', 'player', ['%1 的经验等级', "%1's experience level"], ['经验条上方显示的等级。', 'The level shown above the experience bar.'], [val('PLAYER', PLAYER)], ['Number']],
  ['qh_set_level', 'player', ['把 %1 的经验等级设为 %2', "set %1's experience level to %2"], ['小于 0 时按 0 算。', 'Below 0 counts as 0.'],
    [val('PLAYER', PLAYER), val('AMOUNT', 'Number')], 'stmt'],
  ['qh_give_effect', 'player', ['给 %1 药水效果 %2 持续 %3 秒 等级 %4', 'give %1 the effect %2 for %3 seconds at level %4'],
    ['等级 1 是最弱的；已经有的同种效果会被替换。', 'Level 1 is the weakest; the same effect the player already has is replaced.'],
    [val('PLAYER', PLAYER), drop('EFFECT', 'EFFECT', EFFECTS.map((e) => e[0])), val('SECONDS', 'Number'), val('LEVEL', 'Number')], 'stmt'],
  ['qh_clear_effects', 'player', ['清除 %1 的所有药水效果', "clear all of %1's effects"], ['去掉玩家身上所有的药水效果。', 'Removes every potion effect from the player.'],
    [val('PLAYER', PLAYER)], 'stmt'],
  ['qh_item_in_hand', 'player', ['%1 手里的物品', "the item in %1's hand"], ['主手拿着的物品；空手时是空气。', 'The item in the main hand; air when the hand is empty.'],
    [val('PLAYER', PLAYER)], ['ItemStack'], '1.9'],
  ['qh_item_is', 'player', ['%1 是 %2', '%1 is %2'], ['这个物品是不是这种？没有物品时为假。', 'Is this item of this kind? False when there is no item.'],
    [val('ITEM', 'ItemStack'), drop('MATERIAL', 'MATERIAL', MATERIALS.map((m) => m[0]))], ['Boolean']],
  ['qh_online_players', 'player', ['所有在线玩家', 'all online players'], ['在线玩家的列表，可以用“对列表中的每一项”遍历。', 'The list of online players, for use with "for each item in list".'], [], ['Array']],
  ['qh_is_player', 'player', ['%1 是玩家', '%1 is a player'], ['这个实体或发送者是不是玩家？', 'Is this entity or sender a player?'], [val('WHO', ['Entity', 'CommandSender', 'Player'])], ['Boolean']],
  ['qh_as_player', 'player', ['把 %1 当作玩家', '%1 as a player'], ['先用“是玩家”检查，否则会出错。', 'Check "is a player" first, or this fails.'], [val('WHO', ['Entity', 'CommandSender', 'Player'])], ['Player']],

  ['qh_set_time', 'world', ['把 %1 所在世界的时间设为 %2', "set the time of %1's world to %2"], ['0 是日出，6000 是中午，13000 是夜晚。', '0 is sunrise, 6000 noon, 13000 night.'],
    [val('PLAYER', WORLDLY), val('TIME', 'Number')], 'stmt'],
  ['qh_set_weather', 'world', ['把 %1 所在世界的天气设为 %2', "set the weather of %1's world to %2"], ['晴天或下雨。', 'Clear or rain.'],
    [val('PLAYER', WORLDLY), drop('WEATHER', 'WEATHER', ['CLEAR', 'RAIN'])], 'stmt'],
  ['qh_world_of', 'world', ['%1 所在的世界', "%1's world"], ['玩家、实体、方块或位置所在的世界。', 'The world a player, entity, block or location is in.'], [val('WHO', PLACED)], ['World']],
  ['qh_main_world', 'world', ['主世界', 'the main world'], ['服务器的第一个世界（通常叫 world），控制台执行命令时也能用。', "The server's first world (usually called world); usable when the console runs a command too."], [], ['World']],
  ['qh_world_time', 'world', ['世界 %1 的时间', 'the time in world %1'], ['0 到 24000：0 是日出，6000 是中午，13000 是夜晚。', '0 to 24000: 0 is sunrise, 6000 noon, 13000 night.'],
    [val('WORLD', 'World')], ['Number']],
  ['qh_world_raining', 'world', ['世界 %1 正在下雨', 'it is raining in world %1'], ['下雨或下雪时为真。', 'True while it rains or snows.'], [val('WORLD', 'World')], ['Boolean']],
  ['qh_block_is', 'world', ['%1 是 %2', '%1 is %2'], ['这个方块是不是这种？例如破坏的是不是钻石矿石。没有方块时为假。',
    'Is this block of this kind? For example whether the broken block is diamond ore. False when there is no block.'],
    [val('BLOCK', 'Block'), drop('MATERIAL', 'BLOCK', BLOCK_MATERIALS.map((m) => m[0]))], ['Boolean']],
  ['qh_lightning', 'world', ['在 %1 的位置劈下闪电', "strike lightning at %1's position"], ['会造成伤害和火焰。', 'It deals damage and starts fires.'], [val('WHO', ENTITY)], 'stmt'],
  ['qh_spawn_entity', 'world', ['在 %1 的位置生成 %2', "spawn a %2 at %1's position"], ['生成一只生物。', 'Spawns a creature.'],
    [val('WHO', ENTITY), drop('ENTITY', 'ENTITY', ENTITY_TYPES.map((e) => e[0]))], 'stmt'],
  ['qh_drop_item', 'world', ['在 %1 的位置掉落物品 %2 数量 %3', "drop item %2 amount %3 at %1's position"], ['物品掉在地上，谁都可以捡。', 'The items fall on the ground for anyone to pick up.'],
    [val('WHO', ENTITY), drop('MATERIAL', 'MATERIAL', MATERIALS.map((m) => m[0])), val('AMOUNT', 'Number')], 'stmt'],
  ['qh_block_at', 'world', ['%1 所在世界中 x %2 y %3 z %4 处的方块', "the block at x %2 y %3 z %4 in %1's world"],
    ['坐标会取整数。', 'The coordinates are rounded down to whole numbers.'],
    [val('WHO', ENTITY), val('X', 'Number'), val('Y', 'Number'), val('Z', 'Number')], ['Block']],
  ['qh_coord', 'location', ['%1 的 %2 坐标', "%1's %2 coordinate"], ['玩家、实体、方块或位置的坐标；方块的坐标是整数。', "A player's, entity's, block's or location's coordinate; a block's are whole numbers."],
    [val('WHO', PLACED), drop('AXIS', 'AXIS', ['X', 'Y', 'Z'])], ['Number']],
  ['qh_location_of', 'location', ['%1 的位置', "%1's location"], ['玩家、实体或方块所在的位置（世界和坐标）。', 'Where a player, entity or block is (its world and coordinates).'],
    [val('WHO', ['Entity', 'Player', 'Block'])], ['Location']],
  ['qh_location', 'location', ['世界 %1 中 x %2 y %3 z %4 的位置', 'the location x %2 y %3 z %4 in world %1'], ['用数字做一个位置。', 'A location made of numbers.'],
    [val('WORLD', 'World'), val('X', 'Number'), val('Y', 'Number'), val('Z', 'Number')], ['Location']],
  ['qh_distance', 'location', ['%1 到 %2 的距离', 'the distance from %1 to %2'], ['以方块为单位；不在同一个世界时是无穷大。', 'In blocks; infinite when they are in different worlds.'],
    [val('FROM', PLACED), val('TO', PLACED)], ['Number']],
  ['qh_teleport_location', 'location', ['把 %1 传送到位置 %2', 'teleport %1 to location %2'], ['传送到一个位置，可以在另一个世界。', 'Teleports to a location, possibly in another world.'],
    [val('PLAYER', ENTITY), val('LOCATION', 'Location')], 'stmt'],

  ['qh_set_block', 'world', ['把方块 %1 变成 %2', 'turn the block %1 into %2'], ['例如把事件中的方块变成金块；选“空气”会清除它。', "For example turns the event's block into gold; air removes it."],
    [val('BLOCK', 'Block'), drop('MATERIAL', 'BLOCK', BLOCK_MATERIALS.map((m) => m[0]))], 'stmt'],

  ['qh_run_later', 'task', ['等 %1 %2 后 %3 执行 %4', 'after %1 %2 %3 do %4'],
    ['可以按秒、分钟或刻（20 刻是 1 秒）；后面的积木不等它，接着执行。', 'In seconds, minutes or ticks (twenty ticks are one second); the blocks below do not wait for it.'],
    [val('DELAY', 'Number'), drop('UNIT', 'UNIT', TIME_UNITS.map((u) => u[0])), dummy(), stmt('DO')], 'stmt'],
  ['qh_repeat', 'task', ['每 %1 %2 重复一次 任务名（可不填） %3 %4 执行 %5', 'every %1 %2 repeat, task name (optional) %3 %4 do %5'],
    ['可以按秒、分钟或刻（20 刻是 1 秒）。有名字的任务可以在别处停止；再次启动会先停掉正在运行的那个。',
      'In seconds, minutes or ticks (twenty ticks are one second). A named task can be stopped from elsewhere; starting it again stops the one running first.'],
    [val('PERIOD', 'Number'), drop('UNIT', 'UNIT', TIME_UNITS.map((u) => u[0])), text('NAME', ''), dummy(), stmt('DO')], 'stmt'],
  ['qh_cancel_this_task', 'task', ['停止这个重复任务', 'stop this repeating task'], ['放在“每 … 重复”里面：这一次执行完后不再重复。', 'Inside "every … repeat": it does not run again after this time.'], [], 'stmt'],
  ['qh_cancel_task', 'task', ['停止名为 %1 的重复任务', 'stop the repeating task named %1'], ['没有在运行时什么也不做。', 'Does nothing when it is not running.'],
    [text('NAME', 'timer')], 'stmt'],

  ['qh_pp_set', 'memory', ['记住 %1 的 %2（%3）为 %4', "remember %1's %2 (%3) as %4"],
    ['每个玩家一份的值，保存在内存里，服务器重启后清空。', 'A value kept for each player in memory; cleared when the server restarts.'],
    [val('PLAYER', PLAYER), text('NAME', 'coins'), drop('TYPE', 'TYPE', ['NUMBER', 'TEXT']), val('VALUE')], 'stmt'],
  ['qh_pp_get', 'memory', ['%1 的 %2（%3）', "%1's %2 (%3)"], ['还没记住过时，数字为 0，文字为空。', 'When nothing was remembered yet: 0 for a number, empty for text.'],
    [val('PLAYER', PLAYER), text('NAME', 'coins'), drop('TYPE', 'TYPE', ['NUMBER', 'TEXT'])], null],
  ['qh_data_set', 'memory', ['保存 %1 的 %2（%3）为 %4', "save %1's %2 (%3) as %4"],
    ['每个玩家一份的值，存进插件文件夹里的 players.yml，服务器重启后还在。', "A value kept for each player in players.yml in the plugin's folder; it is still there after a restart."],
    [val('PLAYER', PLAYER), text('NAME', 'coins'), drop('TYPE', 'TYPE', ['NUMBER', 'TEXT']), val('VALUE')], 'stmt'],
  ['qh_data_add', 'memory', ['把 %1 保存的 %2 增加 %3', "add %3 to %1's saved %2"], ['数字加上这么多（可以是负数）并保存；还没有时从 0 开始。', 'Adds this much (may be negative) and saves it; starts from 0 when there is none yet.'],
    [val('PLAYER', PLAYER), text('NAME', 'coins'), val('AMOUNT', 'Number')], 'stmt'],
  ['qh_data_get', 'memory', ['%1 保存的 %2（%3）', "%1's saved %2 (%3)"], ['从 players.yml 读取；还没保存过时，数字为 0，文字为空。', 'Read from players.yml; when nothing was saved yet: 0 for a number, empty for text.'],
    [val('PLAYER', PLAYER), text('NAME', 'coins'), drop('TYPE', 'TYPE', ['NUMBER', 'TEXT'])], null],

  ['qh_config_get', 'config', ['配置 %1 的 %2', 'config %1 value %2'], ['从 config.yml 读取一个值。', 'Reads a value from config.yml.'],
    [drop('TYPE', 'CFG', ['TEXT', 'NUMBER', 'BOOLEAN']), text('PATH', 'message')], null],
  ['qh_config_set', 'config', ['把配置 %1 设为 %2 并保存', 'set config %1 to %2 and save'], ['修改 config.yml 中的值并写回文件。', 'Changes a value in config.yml and writes the file.'],
    [text('PATH', 'message'), val('VALUE')], 'stmt'],
  ['qh_config_reload', 'config', ['重新读取配置文件', 'reload the config file'], ['读取服务器管理员修改过的 config.yml。', 'Reads config.yml again after the server admin edited it.'], [], 'stmt'],

  ['qh_log', 'other', ['在控制台输出 %1', 'log %1 to the console'], ['在服务器控制台打印一行信息。', 'Prints a line in the server console.'], [val('TEXT')], 'stmt'],
  ['qh_java_statement', 'other', ['Java 代码 %1', 'Java code %1'], ['原样写入的一行 Java 语句；在命令里可以用 player 指发送命令的玩家（控制台时为 null）。',
    'One Java statement, written as it is; in a command, player is the player who sent it (null for the console).'], [text('CODE', '')], 'stmt'],
  ['qh_java_expression', 'other', ['Java 表达式 %1', 'Java expression %1'], ['原样写入的 Java 表达式。', 'A Java expression, written as it is.'], [text('CODE', '')], null],
];

const OPTION_TEXTS = {
  EVENT: Object.fromEntries(Object.entries(EVENTS).map(([k, e]) => [k, [e.zh, e.en]])),
  MATERIAL: Object.fromEntries(MATERIALS.map(([k, zh, en]) => [k, [zh, en]])),
  MODE: Object.fromEntries(GAME_MODES.map(([k, zh, en]) => [k, [zh, en]])),
  WEATHER: { CLEAR: ['晴天', 'clear'], RAIN: ['下雨', 'rain'] },
  UNIT: Object.fromEntries(TIME_UNITS.map(([k, zh, en]) => [k, [zh, en]])),
  EFFECT: Object.fromEntries(EFFECTS.map(([k, zh, en]) => [k, [zh, en]])),
  STATE: Object.fromEntries(PLAYER_STATES.map(([k, zh, en]) => [k, [zh, en]])),
  AXIS: { X: ['x', 'x'], Y: ['y', 'y'], Z: ['z', 'z'] },
  ALLOW: { ALLOW: ['允许', 'allow'], DENY: ['禁止', 'forbid'] },
  FLY: { START: ['飞起来', 'fly up'], STOP: ['落下来（停止飞行）', 'stop flying'] },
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
  out.QH_CONSOLE_REPLY = ['只有玩家能用这个命令。', 'Only players can use this command.'][i];
  out.QH_DROPDOWN_SEARCH = ['搜索（中文、英文或拼音）', 'Search (Chinese, English or pinyin)'][i];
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
  args.filter(isDropdown).map((a) => [a.name, /^%\{BKY_QH_OPT_([A-Z]+)_/.exec(a.options[0][0])[1]]),
)]));

let defined = false;

// Registers our blocks with Blockly once; Chinese texts until told otherwise.
export function defineBlocks(lang) {
  if (lang || !defined) setBlockLanguage(lang ?? 'zh');
  if (!defined) {
    registerSearchableDropdown();
    Blockly.common.defineBlocksWithJsonArray(blockDefinitions());
    defined = true;
  }
}
