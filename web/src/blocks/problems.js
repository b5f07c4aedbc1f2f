// What the generator says about blocks it cannot turn into working Java, in
// Chinese and English. {detail} is the input, value, name or path concerned.
export const PROBLEM_TEXTS = {
  zh: {
    missingInput: '这个积木还有空着的位置（{detail}），请放入一个积木。',
    missingInputUnnamed: '这个积木还有空着的位置，请放入一个积木。',
    needsNewer: '这个积木（或它选中的选项）需要 Minecraft {detail} 或更新，你选的目标服务器比它旧，构建多半会失败。',
    unreachable: '前面的“停止”之后的积木永远不会执行。',
    outsideMethod: '这个积木要放在事件、命令或插件启用/停用积木里面。',
    notInThisEvent: '这个事件没有这个值（{detail}）。',
    notInCommand: '这个积木只能用在命令积木里面。',
    notCancellable: '这个事件不能被取消。',
    badCommandName: '命令名“{detail}”不能为空，也不能包含空格或冒号。',
    duplicateCommand: '命令 /{detail} 已经有了。',
    badConfigPath: '配置路径“{detail}”无效：不能为空，不能有空格，也不能以点开头或结尾。',
    duplicateConfigPath: '配置 {detail} 的默认值已经设过了。',
    perPlayerType: '“{detail}”在别处是另一种类型（数字/文字），请用同一种。',
    emptyJava: 'Java 积木里还没有写代码。',
    notInLoop: '“跳出/继续循环”只能用在循环里面。',
    unsupported: '这个积木的这种用法（{detail}）还不能生成 Java。',
    loose: '这个积木没有放在任何事件或命令里，不会生成代码。',
    unknownCommand: '没有名为 /{detail} 的命令积木。',
    noChoices: '请填写至少一个补全选项（用逗号分隔）。',
    duplicateCompletion: '这个命令的第 {detail} 个参数已经有补全了。',
    badPermissionName: '权限名“{detail}”不能为空，也不能包含空格或冒号。',
    duplicatePermission: '权限 {detail} 已经声明过了。',
    notInRepeat: '“停止这个重复任务”只能用在“每 … 重复”里面（不能在其中的“等 … 后”里）。',
    unknownTask: '没有名为“{detail}”的重复任务。',
    taskVariable: '变量“{detail}”在定时任务里外都用到了；任务里的是单独的一份，从空值开始。',
    consoleMayRun: '控制台也能执行这个命令，那时没有“发送命令的玩家”，用到它的这一步会被跳过。勾选命令积木的“只有玩家能用”，或把这一步放进“如果 发送者是玩家”里。',
    mayBeOffline: '这个玩家可能不在线：不在线时，用到他的这一步会被跳过。想告诉发送者，就先用“如果 名为 … 的玩家在线”检查。',
    notInPlayerLoop: '“这一个玩家”只能用在“对每个在线玩家”里面。',
    badDataName: '保存的名字“{detail}”不能为空，不能有空格或点，也不能叫 name。',
  },
  en: {
    missingInput: 'This block has an empty slot ({detail}); put a block in it.',
    missingInputUnnamed: 'This block has an empty slot; put a block in it.',
    needsNewer: 'This block (or the option chosen in it) needs Minecraft {detail} or newer; the target server you chose is older, so the build will most likely fail.',
    unreachable: 'Blocks after a "stop here" never run.',
    outsideMethod: 'This block must sit inside an event, a command, or plugin enabled/disabled.',
    notInThisEvent: 'This event has no such value ({detail}).',
    notInCommand: 'This block can only be used inside a command.',
    notCancellable: 'This event cannot be cancelled.',
    badCommandName: 'The command name "{detail}" must not be empty or contain spaces or colons.',
    duplicateCommand: 'There is already a command /{detail}.',
    badConfigPath: 'The config path "{detail}" is not valid: not empty, no spaces, not starting or ending with a dot.',
    duplicateConfigPath: 'The config value {detail} already has a default.',
    perPlayerType: '"{detail}" has the other type (number/text) elsewhere; use the same one.',
    emptyJava: 'The Java block has no code yet.',
    notInLoop: '"break out / continue" only works inside a loop.',
    unsupported: 'Java cannot be written for this use of the block ({detail}) yet.',
    loose: 'This block is not inside any event or command, so it makes no code.',
    unknownCommand: 'There is no command block named /{detail}.',
    noChoices: 'Write at least one choice (comma separated).',
    duplicateCompletion: 'Argument {detail} of this command already has completions.',
    badPermissionName: 'The permission name "{detail}" must not be empty or contain spaces or colons.',
    duplicatePermission: 'The permission {detail} is already declared.',
    notInRepeat: '"stop this repeating task" only works inside "every … repeat" (not inside an "after …" there).',
    unknownTask: 'There is no repeating task named "{detail}".',
    taskVariable: 'The variable "{detail}" is used both inside a scheduled task and outside it; the task has its own copy, starting empty.',
    consoleMayRun: 'The console may run this command too; then there is no "player who sent it" and this step is skipped. Tick "players only" on the command block, or put the step inside "if the sender is a player".',
    mayBeOffline: 'This player may be offline: then the step that uses them is skipped. To tell the sender, check "the player named … is online" first.',
    notInPlayerLoop: '"this player" only works inside "for each online player".',
    badDataName: 'The saved name "{detail}" must not be empty, contain spaces or dots, or be "name".',
  },
};

// The slots of our blocks by the names the generator reports, as the user
// knows them; a slot of Blockly's own blocks (A, B, IF0, ...) goes unnamed.
export const SLOT_NAMES = {
  zh: {
    PLAYER: '玩家', WHO: '玩家', TEXT: '文字', AMOUNT: '数量', X: 'x', Y: 'y', Z: 'z', VALUE: '值',
    VOLUME: '音量', PITCH: '音调', TITLE: '标题', SUBTITLE: '副标题', TIME: '时间', TARGET: '目标',
    PERIOD: '间隔', DELAY: '延迟', NAME: '名字', BLOCK: '方块', ITEM: '物品', WORLD: '世界', LOCATION: '位置',
    FROM: '起点', TO: '终点', SECONDS: '秒数', LEVEL: '等级',
  },
  en: {
    PLAYER: 'player', WHO: 'who', TEXT: 'text', AMOUNT: 'amount', X: 'x', Y: 'y', Z: 'z', VALUE: 'value',
    VOLUME: 'volume', PITCH: 'pitch', TITLE: 'title', SUBTITLE: 'subtitle', TIME: 'time', TARGET: 'target',
    PERIOD: 'period', DELAY: 'delay', NAME: 'name', BLOCK: 'block', ITEM: 'item', WORLD: 'world', LOCATION: 'location',
    FROM: 'from', TO: 'to', SECONDS: 'seconds', LEVEL: 'level',
  },
};

// The text of one problem from generatePlugin() in a language.
export function problemText(problem, lang) {
  const texts = PROBLEM_TEXTS[lang] ?? PROBLEM_TEXTS.zh;
  let { key, detail } = problem;
  if (key === 'missingInput') {
    detail = (SLOT_NAMES[lang] ?? SLOT_NAMES.zh)[detail];
    if (!detail) key = 'missingInputUnnamed';
  }
  const text = texts[key] ?? PROBLEM_TEXTS.zh[key] ?? key;
  return text.replace('{detail}', detail ?? '');
}
