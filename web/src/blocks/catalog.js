// What the blocks know about the server: the events a plugin can listen to,
// with the values each one offers, and the fixed choices of the dropdowns.
// The block definitions and the Java generator both read these tables, so a
// dropdown never offers what the generator cannot write.

// Each event: its class and package, the handler's method name, whether a
// listener may cancel it, and how each value is read (and, for the message,
// changed). A value missing here is not available in that event.
export const EVENTS = {
  JOIN: {
    cls: 'PlayerJoinEvent', pkg: 'org.bukkit.event.player', method: 'onPlayerJoin', cancellable: false,
    player: 'getPlayer', message: ['getJoinMessage', 'setJoinMessage'],
    zh: '玩家加入服务器', en: 'a player joins',
  },
  QUIT: {
    cls: 'PlayerQuitEvent', pkg: 'org.bukkit.event.player', method: 'onPlayerQuit', cancellable: false,
    player: 'getPlayer', message: ['getQuitMessage', 'setQuitMessage'],
    zh: '玩家离开服务器', en: 'a player quits',
  },
  CHAT: {
    cls: 'AsyncPlayerChatEvent', pkg: 'org.bukkit.event.player', method: 'onPlayerChat', cancellable: true,
    player: 'getPlayer', message: ['getMessage', 'setMessage'],
    zh: '玩家发送聊天消息', en: 'a player chats',
  },
  DEATH: {
    cls: 'PlayerDeathEvent', pkg: 'org.bukkit.event.entity', method: 'onPlayerDeath', cancellable: false,
    player: 'getEntity', message: ['getDeathMessage', 'setDeathMessage'],
    zh: '玩家死亡', en: 'a player dies',
  },
  RESPAWN: {
    cls: 'PlayerRespawnEvent', pkg: 'org.bukkit.event.player', method: 'onPlayerRespawn', cancellable: false,
    player: 'getPlayer',
    zh: '玩家重生', en: 'a player respawns',
  },
  BREAK: {
    cls: 'BlockBreakEvent', pkg: 'org.bukkit.event.block', method: 'onBlockBreak', cancellable: true,
    player: 'getPlayer', block: 'getBlock',
    zh: '玩家破坏方块', en: 'a player breaks a block',
  },
  PLACE: {
    cls: 'BlockPlaceEvent', pkg: 'org.bukkit.event.block', method: 'onBlockPlace', cancellable: true,
    player: 'getPlayer', block: 'getBlockPlaced', item: 'getItemInHand',
    zh: '玩家放置方块', en: 'a player places a block',
  },
  INTERACT: {
    cls: 'PlayerInteractEvent', pkg: 'org.bukkit.event.player', method: 'onPlayerInteract', cancellable: true,
    player: 'getPlayer', block: 'getClickedBlock', item: 'getItem',
    zh: '玩家点击（交互）', en: 'a player interacts',
  },
  DAMAGE: {
    cls: 'EntityDamageByEntityEvent', pkg: 'org.bukkit.event.entity', method: 'onEntityDamageByEntity', cancellable: true,
    entity: 'getEntity', damager: 'getDamager', damage: 'getDamage',
    zh: '实体被攻击', en: 'an entity is attacked',
  },
  COMMAND: {
    cls: 'PlayerCommandPreprocessEvent', pkg: 'org.bukkit.event.player', method: 'onPlayerCommandPreprocess',
    cancellable: true, player: 'getPlayer', message: ['getMessage', 'setMessage'],
    zh: '玩家输入任意命令（执行前）', en: 'a player types any command (before it runs)',
  },
};

// Values an event may offer, with the Java type each one has.
export const EVENT_VALUES = {
  player: 'Player', message: 'String', block: 'Block', item: 'ItemStack',
  entity: 'Entity', damager: 'Entity', damage: 'double',
};

// Item kinds offered by the "give item" block: Material constants of 1.20.1.
export const MATERIALS = [
  ['DIAMOND', '钻石', 'diamond'],
  ['IRON_INGOT', '铁锭', 'iron ingot'],
  ['GOLD_INGOT', '金锭', 'gold ingot'],
  ['EMERALD', '绿宝石', 'emerald'],
  ['BREAD', '面包', 'bread'],
  ['COOKED_BEEF', '牛排', 'steak'],
  ['APPLE', '苹果', 'apple'],
  ['GOLDEN_APPLE', '金苹果', 'golden apple'],
  ['DIAMOND_SWORD', '钻石剑', 'diamond sword'],
  ['BOW', '弓', 'bow'],
  ['ARROW', '箭', 'arrow'],
  ['TORCH', '火把', 'torch'],
  ['OAK_LOG', '橡木原木', 'oak log'],
  ['STONE', '石头', 'stone'],
];

export const GAME_MODES = [
  ['SURVIVAL', '生存', 'survival'],
  ['CREATIVE', '创造', 'creative'],
  ['ADVENTURE', '冒险', 'adventure'],
  ['SPECTATOR', '旁观', 'spectator'],
];

// Blocks the "set block" block can place: Material constants of 1.20.1 that
// are blocks (an item kind such as BREAD cannot stand in the world).
export const BLOCK_MATERIALS = [
  ['STONE', '石头', 'stone'],
  ['COBBLESTONE', '圆石', 'cobblestone'],
  ['DIRT', '泥土', 'dirt'],
  ['GRASS_BLOCK', '草方块', 'grass block'],
  ['SAND', '沙子', 'sand'],
  ['OAK_LOG', '橡木原木', 'oak log'],
  ['OAK_PLANKS', '橡木木板', 'oak planks'],
  ['GLASS', '玻璃', 'glass'],
  ['GLOWSTONE', '萤石', 'glowstone'],
  ['GOLD_BLOCK', '金块', 'gold block'],
  ['DIAMOND_BLOCK', '钻石块', 'diamond block'],
  ['TNT', 'TNT', 'TNT'],
  ['TORCH', '火把', 'torch'],
  ['AIR', '空气（清除方块）', 'air (removes the block)'],
];

// Sounds offered by the "play sound" block: Sound constants of 1.20.1.
export const SOUNDS = [
  ['ENTITY_PLAYER_LEVELUP', '升级', 'level up'],
  ['ENTITY_EXPERIENCE_ORB_PICKUP', '捡起经验球', 'experience orb'],
  ['UI_BUTTON_CLICK', '按钮点击', 'button click'],
  ['BLOCK_NOTE_BLOCK_PLING', '音符盒（叮）', 'note block pling'],
  ['BLOCK_BELL_USE', '敲钟', 'bell'],
  ['ENTITY_VILLAGER_YES', '村民（同意）', 'villager yes'],
  ['ENTITY_VILLAGER_NO', '村民（拒绝）', 'villager no'],
  ['BLOCK_CHEST_OPEN', '打开箱子', 'chest opens'],
  ['BLOCK_ANVIL_LAND', '铁砧落地', 'anvil lands'],
  ['ENTITY_ENDERMAN_TELEPORT', '末影人传送', 'enderman teleports'],
  ['ENTITY_FIREWORK_ROCKET_LAUNCH', '烟花发射', 'firework launch'],
  ['ENTITY_GENERIC_EXPLODE', '爆炸', 'explosion'],
  ['UI_TOAST_CHALLENGE_COMPLETE', '完成挑战', 'challenge complete'],
];

// Creatures offered by the "spawn" block: EntityType constants whose names
// have not changed from 1.8 to 1.21.
export const ENTITY_TYPES = [
  ['ZOMBIE', '僵尸', 'zombie'],
  ['SKELETON', '骷髅', 'skeleton'],
  ['CREEPER', '苦力怕', 'creeper'],
  ['SPIDER', '蜘蛛', 'spider'],
  ['COW', '牛', 'cow'],
  ['PIG', '猪', 'pig'],
  ['SHEEP', '羊', 'sheep'],
  ['CHICKEN', '鸡', 'chicken'],
  ['VILLAGER', '村民', 'villager'],
  ['WOLF', '狼', 'wolf'],
  ['HORSE', '马', 'horse'],
  ['IRON_GOLEM', '铁傀儡', 'iron golem'],
];

// The values plugin.yml's "default:" takes for a permission.
export const PERMISSION_DEFAULTS = [
  ['op', '只有管理员（OP）', 'operators only'],
  ['true', '所有人', 'everyone'],
  ['false', '没有人（需要单独给予）', 'nobody (must be granted)'],
  ['not op', '除管理员外的所有人', 'everyone except operators'],
];

// The first server version that knows a dropdown choice, where it is newer
// than the oldest server a plugin can target (1.8.8): Sound names were
// renamed in 1.9 and again in 1.13, block and item names in 1.13, and a few
// sounds arrived later.
export const OPTION_SINCE = {
  MATERIAL: { OAK_LOG: '1.13' },
  BLOCK: { GRASS_BLOCK: '1.13', OAK_LOG: '1.13', OAK_PLANKS: '1.13' },
  SOUND: {
    ENTITY_PLAYER_LEVELUP: '1.9',
    ENTITY_EXPERIENCE_ORB_PICKUP: '1.9',
    UI_BUTTON_CLICK: '1.9',
    BLOCK_NOTE_BLOCK_PLING: '1.13',
    BLOCK_BELL_USE: '1.14',
    ENTITY_VILLAGER_YES: '1.9',
    ENTITY_VILLAGER_NO: '1.9',
    BLOCK_CHEST_OPEN: '1.9',
    BLOCK_ANVIL_LAND: '1.9',
    ENTITY_ENDERMAN_TELEPORT: '1.13',
    ENTITY_FIREWORK_ROCKET_LAUNCH: '1.13',
    ENTITY_GENERIC_EXPLODE: '1.9',
    UI_TOAST_CHALLENGE_COMPLETE: '1.12',
  },
};
