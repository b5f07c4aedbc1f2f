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
