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

// Block and item kinds (Material constants of 1.20.1): the "give", "drop",
// "set block", "block is" and "item is" blocks offer them. Each row: the
// constant, Chinese and English names, the first server version that has the
// constant under this name (null: every version from 1.8.8; 1.13 renamed many),
// and what it is: 'item', 'block' (stands in the world only) or 'both'.
export const MATERIAL_TABLE = [
  ['DIAMOND', '钻石', 'diamond', null, 'item'],
  ['IRON_INGOT', '铁锭', 'iron ingot', null, 'item'],
  ['GOLD_INGOT', '金锭', 'gold ingot', null, 'item'],
  ['EMERALD', '绿宝石', 'emerald', null, 'item'],
  ['BREAD', '面包', 'bread', null, 'item'],
  ['COOKED_BEEF', '牛排', 'steak', null, 'item'],
  ['APPLE', '苹果', 'apple', null, 'item'],
  ['GOLDEN_APPLE', '金苹果', 'golden apple', null, 'item'],
  ['DIAMOND_SWORD', '钻石剑', 'diamond sword', null, 'item'],
  ['BOW', '弓', 'bow', null, 'item'],
  ['ARROW', '箭', 'arrow', null, 'item'],
  ['TORCH', '火把', 'torch', null, 'both'],
  ['OAK_LOG', '橡木原木', 'oak log', '1.13', 'both'],
  ['STONE', '石头', 'stone', null, 'both'],
  ['COBBLESTONE', '圆石', 'cobblestone', null, 'both'],
  ['DIRT', '泥土', 'dirt', null, 'both'],
  ['GRASS_BLOCK', '草方块', 'grass block', '1.13', 'both'],
  ['SAND', '沙子', 'sand', null, 'both'],
  ['OAK_PLANKS', '橡木木板', 'oak planks', '1.13', 'both'],
  ['GLASS', '玻璃', 'glass', null, 'both'],
  ['GLOWSTONE', '萤石', 'glowstone', null, 'both'],
  ['GOLD_BLOCK', '金块', 'gold block', null, 'both'],
  ['DIAMOND_BLOCK', '钻石块', 'diamond block', null, 'both'],
  ['TNT', 'TNT', 'TNT', null, 'both'],
  ['AIR', '空气（清除方块）', 'air (removes the block)', null, 'block'],
  ['GRAVEL', '沙砾', 'gravel', null, 'both'],
  ['GRANITE', '花岗岩', 'granite', '1.13', 'both'],
  ['BEDROCK', '基岩', 'bedrock', null, 'both'],
  ['OBSIDIAN', '黑曜石', 'obsidian', null, 'both'],
  ['COAL_ORE', '煤矿石', 'coal ore', null, 'both'],
  ['IRON_ORE', '铁矿石', 'iron ore', null, 'both'],
  ['GOLD_ORE', '金矿石', 'gold ore', null, 'both'],
  ['DIAMOND_ORE', '钻石矿石', 'diamond ore', null, 'both'],
  ['EMERALD_ORE', '绿宝石矿石', 'emerald ore', null, 'both'],
  ['LAPIS_ORE', '青金石矿石', 'lapis lazuli ore', null, 'both'],
  ['REDSTONE_ORE', '红石矿石', 'redstone ore', null, 'both'],
  ['NETHER_QUARTZ_ORE', '下界石英矿石', 'nether quartz ore', '1.13', 'both'],
  ['NETHER_GOLD_ORE', '下界金矿石', 'nether gold ore', '1.16', 'both'],
  ['ANCIENT_DEBRIS', '远古残骸', 'ancient debris', '1.16', 'both'],
  ['COPPER_ORE', '铜矿石', 'copper ore', '1.17', 'both'],
  ['DEEPSLATE_COAL_ORE', '深层煤矿石', 'deepslate coal ore', '1.17', 'both'],
  ['DEEPSLATE_IRON_ORE', '深层铁矿石', 'deepslate iron ore', '1.17', 'both'],
  ['DEEPSLATE_GOLD_ORE', '深层金矿石', 'deepslate gold ore', '1.17', 'both'],
  ['DEEPSLATE_DIAMOND_ORE', '深层钻石矿石', 'deepslate diamond ore', '1.17', 'both'],
  ['DEEPSLATE_EMERALD_ORE', '深层绿宝石矿石', 'deepslate emerald ore', '1.17', 'both'],
  ['DEEPSLATE_LAPIS_ORE', '深层青金石矿石', 'deepslate lapis lazuli ore', '1.17', 'both'],
  ['DEEPSLATE_REDSTONE_ORE', '深层红石矿石', 'deepslate redstone ore', '1.17', 'both'],
  ['SPRUCE_LOG', '云杉原木', 'spruce log', '1.13', 'both'],
  ['BIRCH_LOG', '白桦原木', 'birch log', '1.13', 'both'],
  ['JUNGLE_LOG', '丛林原木', 'jungle log', '1.13', 'both'],
  ['ACACIA_LOG', '金合欢原木', 'acacia log', '1.13', 'both'],
  ['DARK_OAK_LOG', '深色橡木原木', 'dark oak log', '1.13', 'both'],
  ['OAK_LEAVES', '橡树树叶', 'oak leaves', '1.13', 'both'],
  ['IRON_BLOCK', '铁块', 'iron block', null, 'both'],
  ['EMERALD_BLOCK', '绿宝石块', 'emerald block', null, 'both'],
  ['LAPIS_BLOCK', '青金石块', 'lapis lazuli block', null, 'both'],
  ['REDSTONE_BLOCK', '红石块', 'redstone block', null, 'both'],
  ['COAL_BLOCK', '煤炭块', 'coal block', null, 'both'],
  ['NETHERITE_BLOCK', '下界合金块', 'netherite block', '1.16', 'both'],
  ['CHEST', '箱子', 'chest', null, 'both'],
  ['ENDER_CHEST', '末影箱', 'ender chest', null, 'both'],
  ['CRAFTING_TABLE', '工作台', 'crafting table', '1.13', 'both'],
  ['FURNACE', '熔炉', 'furnace', null, 'both'],
  ['ANVIL', '铁砧', 'anvil', null, 'both'],
  ['ENCHANTING_TABLE', '附魔台', 'enchanting table', '1.13', 'both'],
  ['BOOKSHELF', '书架', 'bookshelf', null, 'both'],
  ['BEACON', '信标', 'beacon', null, 'both'],
  ['HOPPER', '漏斗', 'hopper', null, 'both'],
  ['JUKEBOX', '唱片机', 'jukebox', null, 'both'],
  ['SPAWNER', '刷怪笼', 'monster spawner', '1.13', 'block'],
  ['NETHERRACK', '下界岩', 'netherrack', null, 'both'],
  ['SOUL_SAND', '灵魂沙', 'soul sand', null, 'both'],
  ['END_STONE', '末地石', 'end stone', '1.13', 'both'],
  ['ICE', '冰', 'ice', null, 'both'],
  ['PACKED_ICE', '浮冰', 'packed ice', null, 'both'],
  ['SNOW_BLOCK', '雪块', 'snow block', null, 'both'],
  ['CLAY', '黏土块', 'clay', null, 'both'],
  ['CACTUS', '仙人掌', 'cactus', null, 'both'],
  ['PUMPKIN', '南瓜', 'pumpkin', null, 'both'],
  ['HAY_BLOCK', '干草块', 'hay bale', null, 'both'],
  ['SPONGE', '海绵', 'sponge', null, 'both'],
  ['SLIME_BLOCK', '黏液块', 'slime block', null, 'both'],
  ['SEA_LANTERN', '海晶灯', 'sea lantern', null, 'both'],
  ['WHITE_WOOL', '白色羊毛', 'white wool', '1.13', 'both'],
  ['RED_WOOL', '红色羊毛', 'red wool', '1.13', 'both'],
  ['WATER', '水', 'water', null, 'block'],
  ['LAVA', '岩浆', 'lava', null, 'block'],
  ['COAL', '煤炭', 'coal', null, 'item'],
  ['REDSTONE', '红石粉', 'redstone dust', null, 'item'],
  ['LAPIS_LAZULI', '青金石', 'lapis lazuli', '1.13', 'item'],
  ['QUARTZ', '下界石英', 'nether quartz', null, 'item'],
  ['GOLD_NUGGET', '金粒', 'gold nugget', null, 'item'],
  ['NETHERITE_INGOT', '下界合金锭', 'netherite ingot', '1.16', 'item'],
  ['COPPER_INGOT', '铜锭', 'copper ingot', '1.17', 'item'],
  ['STICK', '木棍', 'stick', null, 'item'],
  ['STRING', '线', 'string', null, 'item'],
  ['FEATHER', '羽毛', 'feather', null, 'item'],
  ['FLINT', '燧石', 'flint', null, 'item'],
  ['LEATHER', '皮革', 'leather', null, 'item'],
  ['PAPER', '纸', 'paper', null, 'item'],
  ['BOOK', '书', 'book', null, 'item'],
  ['BONE', '骨头', 'bone', null, 'item'],
  ['EGG', '鸡蛋', 'egg', null, 'item'],
  ['SLIME_BALL', '黏液球', 'slimeball', null, 'item'],
  ['GUNPOWDER', '火药', 'gunpowder', '1.13', 'item'],
  ['SNOWBALL', '雪球', 'snowball', '1.13', 'item'],
  ['ENDER_PEARL', '末影珍珠', 'ender pearl', null, 'item'],
  ['ENDER_EYE', '末影之眼', 'eye of ender', '1.13', 'item'],
  ['BLAZE_ROD', '烈焰棒', 'blaze rod', null, 'item'],
  ['NETHER_STAR', '下界之星', 'nether star', null, 'item'],
  ['EXPERIENCE_BOTTLE', '附魔之瓶', 'bottle o\' enchanting', '1.13', 'item'],
  ['ENCHANTED_BOOK', '附魔书', 'enchanted book', null, 'item'],
  ['WOODEN_SWORD', '木剑', 'wooden sword', '1.13', 'item'],
  ['STONE_SWORD', '石剑', 'stone sword', null, 'item'],
  ['IRON_SWORD', '铁剑', 'iron sword', null, 'item'],
  ['GOLDEN_SWORD', '金剑', 'golden sword', '1.13', 'item'],
  ['NETHERITE_SWORD', '下界合金剑', 'netherite sword', '1.16', 'item'],
  ['WOODEN_PICKAXE', '木镐', 'wooden pickaxe', '1.13', 'item'],
  ['STONE_PICKAXE', '石镐', 'stone pickaxe', null, 'item'],
  ['IRON_PICKAXE', '铁镐', 'iron pickaxe', null, 'item'],
  ['DIAMOND_PICKAXE', '钻石镐', 'diamond pickaxe', null, 'item'],
  ['NETHERITE_PICKAXE', '下界合金镐', 'netherite pickaxe', '1.16', 'item'],
  ['IRON_AXE', '铁斧', 'iron axe', null, 'item'],
  ['DIAMOND_AXE', '钻石斧', 'diamond axe', null, 'item'],
  ['IRON_SHOVEL', '铁锹', 'iron shovel', '1.13', 'item'],
  ['DIAMOND_SHOVEL', '钻石锹', 'diamond shovel', '1.13', 'item'],
  ['DIAMOND_HOE', '钻石锄', 'diamond hoe', null, 'item'],
  ['CROSSBOW', '弩', 'crossbow', '1.14', 'item'],
  ['TRIDENT', '三叉戟', 'trident', '1.13', 'item'],
  ['SHIELD', '盾牌', 'shield', '1.9', 'item'],
  ['FISHING_ROD', '钓鱼竿', 'fishing rod', null, 'item'],
  ['SHEARS', '剪刀', 'shears', null, 'item'],
  ['FLINT_AND_STEEL', '打火石', 'flint and steel', null, 'item'],
  ['BUCKET', '桶', 'bucket', null, 'item'],
  ['WATER_BUCKET', '水桶', 'water bucket', null, 'item'],
  ['LAVA_BUCKET', '岩浆桶', 'lava bucket', null, 'item'],
  ['MILK_BUCKET', '奶桶', 'milk bucket', null, 'item'],
  ['COMPASS', '指南针', 'compass', null, 'item'],
  ['CLOCK', '时钟', 'clock', '1.13', 'item'],
  ['ELYTRA', '鞘翅', 'elytra', '1.9', 'item'],
  ['TOTEM_OF_UNDYING', '不死图腾', 'totem of undying', '1.13', 'item'],
  ['SADDLE', '鞍', 'saddle', null, 'item'],
  ['NAME_TAG', '命名牌', 'name tag', null, 'item'],
  ['LEAD', '拴绳', 'lead', '1.13', 'item'],
  ['FIREWORK_ROCKET', '烟花火箭', 'firework rocket', '1.13', 'item'],
  ['IRON_HELMET', '铁头盔', 'iron helmet', null, 'item'],
  ['IRON_CHESTPLATE', '铁胸甲', 'iron chestplate', null, 'item'],
  ['DIAMOND_HELMET', '钻石头盔', 'diamond helmet', null, 'item'],
  ['DIAMOND_CHESTPLATE', '钻石胸甲', 'diamond chestplate', null, 'item'],
  ['DIAMOND_LEGGINGS', '钻石护腿', 'diamond leggings', null, 'item'],
  ['DIAMOND_BOOTS', '钻石靴子', 'diamond boots', null, 'item'],
  ['NETHERITE_CHESTPLATE', '下界合金胸甲', 'netherite chestplate', '1.16', 'item'],
  ['ENCHANTED_GOLDEN_APPLE', '附魔金苹果', 'enchanted golden apple', '1.13', 'item'],
  ['BEEF', '生牛肉', 'raw beef', '1.13', 'item'],
  ['PORKCHOP', '生猪排', 'raw porkchop', '1.13', 'item'],
  ['COOKED_PORKCHOP', '熟猪排', 'cooked porkchop', '1.13', 'item'],
  ['CHICKEN', '生鸡肉', 'raw chicken', '1.13', 'item'],
  ['COOKED_CHICKEN', '熟鸡肉', 'cooked chicken', null, 'item'],
  ['COD', '生鳕鱼', 'raw cod', '1.13', 'item'],
  ['COOKED_COD', '熟鳕鱼', 'cooked cod', '1.13', 'item'],
  ['CARROT', '胡萝卜', 'carrot', '1.13', 'item'],
  ['GOLDEN_CARROT', '金胡萝卜', 'golden carrot', null, 'item'],
  ['POTATO', '马铃薯', 'potato', '1.13', 'item'],
  ['BAKED_POTATO', '烤马铃薯', 'baked potato', null, 'item'],
  ['COOKIE', '曲奇', 'cookie', null, 'item'],
  ['CAKE', '蛋糕', 'cake', null, 'item'],
  ['PUMPKIN_PIE', '南瓜派', 'pumpkin pie', null, 'item'],
  ['MUSHROOM_STEW', '蘑菇煲', 'mushroom stew', '1.13', 'item'],
  ['MELON_SLICE', '西瓜片', 'melon slice', '1.13', 'item'],
  ['SWEET_BERRIES', '甜浆果', 'sweet berries', '1.14', 'item'],
  ['ROTTEN_FLESH', '腐肉', 'rotten flesh', null, 'item'],
  ['SUGAR', '糖', 'sugar', null, 'item'],
  ['WHEAT', '小麦', 'wheat', null, 'item'],
];

// Item kinds: what a player can hold or be given.
export const MATERIALS = MATERIAL_TABLE.filter((m) => m[4] !== 'block').map(([k, zh, en]) => [k, zh, en]);

// Block kinds: what stands in the world ("set block" places them).
// (Stone first: the block a new "set block" shows.)
export const BLOCK_MATERIALS = MATERIAL_TABLE.filter((m) => m[4] !== 'item').map(([k, zh, en]) => [k, zh, en])
  .sort((a, b) => (b[0] === 'STONE') - (a[0] === 'STONE'));

export const GAME_MODES = [
  ['SURVIVAL', '生存', 'survival'],
  ['CREATIVE', '创造', 'creative'],
  ['ADVENTURE', '冒险', 'adventure'],
  ['SPECTATOR', '旁观', 'spectator'],
];

const MATERIAL_SINCE = Object.fromEntries(MATERIAL_TABLE.filter((m) => m[3]).map((m) => [m[0], m[3]]));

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

// Potion effects of the "give effect" block: PotionEffectType constants. Each
// row: our key, Chinese and English names, and the constant's name, or names
// by server version where the API renamed it ([[from version, name], ...],
// newest first; 1.20.5 gave several effects their in-game names).
export const EFFECTS = [
  ['SPEED', '速度', 'speed', 'SPEED'],
  ['JUMP_BOOST', '跳跃提升', 'jump boost', [['1.20.5', 'JUMP_BOOST'], [null, 'JUMP']]],
  ['STRENGTH', '力量', 'strength', [['1.20.5', 'STRENGTH'], [null, 'INCREASE_DAMAGE']]],
  ['HASTE', '急迫', 'haste', [['1.20.5', 'HASTE'], [null, 'FAST_DIGGING']]],
  ['REGENERATION', '生命恢复', 'regeneration', 'REGENERATION'],
  ['RESISTANCE', '抗性提升', 'resistance', [['1.20.5', 'RESISTANCE'], [null, 'DAMAGE_RESISTANCE']]],
  ['FIRE_RESISTANCE', '抗火', 'fire resistance', 'FIRE_RESISTANCE'],
  ['WATER_BREATHING', '水下呼吸', 'water breathing', 'WATER_BREATHING'],
  ['NIGHT_VISION', '夜视', 'night vision', 'NIGHT_VISION'],
  ['INVISIBILITY', '隐身', 'invisibility', 'INVISIBILITY'],
  ['SLOWNESS', '缓慢', 'slowness', [['1.20.5', 'SLOWNESS'], [null, 'SLOW']]],
  ['BLINDNESS', '失明', 'blindness', 'BLINDNESS'],
  ['NAUSEA', '反胃', 'nausea', [['1.20.5', 'NAUSEA'], [null, 'CONFUSION']]],
  ['POISON', '中毒', 'poison', 'POISON'],
  ['WEAKNESS', '虚弱', 'weakness', 'WEAKNESS'],
  ['HUNGER', '饥饿', 'hunger', 'HUNGER'],
  ['SATURATION', '饱和', 'saturation', 'SATURATION'],
  ['ABSORPTION', '伤害吸收', 'absorption', 'ABSORPTION'],
  ['GLOWING', '发光', 'glowing', 'GLOWING'],
  ['LEVITATION', '飘浮', 'levitation', 'LEVITATION'],
  ['SLOW_FALLING', '缓降', 'slow falling', 'SLOW_FALLING'],
];

// The constant a server of version `minecraft` names an effect by; without
// a version, the names of the default target server (1.20.1).
export function effectConstant(key, minecraft, compare) {
  const row = EFFECTS.find((e) => e[0] === key);
  if (!row) return null;
  if (typeof row[3] === 'string') return row[3];
  const version = minecraft || '1.20.1';
  return row[3].find(([from]) => from === null || compare(version, from) >= 0)[1];
}

// Units of the scheduler's waits: ticks as the server counts them, seconds
// and minutes as people do (20 ticks a second).
export const TIME_UNITS = [
  ['TICKS', '刻', 'ticks', 1],
  ['SECONDS', '秒', 'seconds', 20],
  ['MINUTES', '分钟', 'minutes', 1200],
];

// Yes/no questions about a player: the getter each one asks.
export const PLAYER_STATES = [
  ['CAN_FLY', '可以飞行', 'may fly', 'getAllowFlight'],
  ['FLYING', '正在飞行', 'is flying', 'isFlying'],
  ['OP', '是管理员（OP）', 'is an operator (OP)', 'isOp'],
  ['SNEAKING', '正在潜行', 'is sneaking', 'isSneaking'],
  ['SPRINTING', '正在疾跑', 'is sprinting', 'isSprinting'],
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
  MATERIAL: Object.fromEntries(MATERIALS.filter(([k]) => MATERIAL_SINCE[k]).map(([k]) => [k, MATERIAL_SINCE[k]])),
  BLOCK: Object.fromEntries(BLOCK_MATERIALS.filter(([k]) => MATERIAL_SINCE[k]).map(([k]) => [k, MATERIAL_SINCE[k]])),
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
  EFFECT: { GLOWING: '1.9', LEVITATION: '1.9', SLOW_FALLING: '1.13' },
};
