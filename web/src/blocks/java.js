// Turns a block workspace into one readable Java main class, plus the
// commands and permissions sections of plugin.yml and the defaults of
// config.yml, and remembers which block wrote each line of the class.
//
// Hat blocks (plugin enabled/disabled, events, commands, tab completion,
// config defaults) each become a part of the class; the blocks stacked inside
// them become the method bodies. Value blocks carry a static Java type
// (typeOf) so that numbers, text and objects are converted only where Java
// needs it, and the generated code stays close to what a person would write.
import { Blockly } from './blockly.js';
import {
  EVENTS, EVENT_VALUES, PLAYER_STATES, TIME_UNITS, effectConstant,
} from './catalog.js';
import { defineBlocks } from './definitions.js';
import { compareVersions } from './versions.js';
import { yamlScalar } from '../templates.js';
import { yamlPlainUnsafe } from '../text.js';

// Operator precedence, tightest first, as the generator's "order" values.
export const ORDER = {
  ATOMIC: 0, MEMBER: 1, UNARY: 2, CAST: 2, MULTIPLICATIVE: 3, ADDITIVE: 4, RELATIONAL: 6,
  EQUALITY: 7, AND: 11, OR: 12, CONDITIONAL: 13, ASSIGNMENT: 14, NONE: 99,
};

const INDENT = '    ';

// Where the types the generated code names come from.
const IMPORTS = {
  Player: 'org.bukkit.entity.Player',
  Entity: 'org.bukkit.entity.Entity',
  Block: 'org.bukkit.block.Block',
  ItemStack: 'org.bukkit.inventory.ItemStack',
  CommandSender: 'org.bukkit.command.CommandSender',
  Command: 'org.bukkit.command.Command',
  List: 'java.util.List',
  ArrayList: 'java.util.ArrayList',
  Arrays: 'java.util.Arrays',
  Collections: 'java.util.Collections',
  Map: 'java.util.Map',
  HashMap: 'java.util.HashMap',
  UUID: 'java.util.UUID',
  Bukkit: 'org.bukkit.Bukkit',
  ChatColor: 'org.bukkit.ChatColor',
  Material: 'org.bukkit.Material',
  GameMode: 'org.bukkit.GameMode',
  Location: 'org.bukkit.Location',
  World: 'org.bukkit.World',
  File: 'java.io.File',
  IOException: 'java.io.IOException',
  Objects: 'java.util.Objects',
  YamlConfiguration: 'org.bukkit.configuration.file.YamlConfiguration',
  PotionEffect: 'org.bukkit.potion.PotionEffect',
  PotionEffectType: 'org.bukkit.potion.PotionEffectType',
  EventHandler: 'org.bukkit.event.EventHandler',
  Listener: 'org.bukkit.event.Listener',
  JavaPlugin: 'org.bukkit.plugin.java.JavaPlugin',
  StringUtil: 'org.bukkit.util.StringUtil',
  ThreadLocalRandom: 'java.util.concurrent.ThreadLocalRandom',
  Sound: 'org.bukkit.Sound',
  EntityType: 'org.bukkit.entity.EntityType',
  BukkitRunnable: 'org.bukkit.scheduler.BukkitRunnable',
  BukkitTask: 'org.bukkit.scheduler.BukkitTask',
  ChatMessageType: 'net.md_5.bungee.api.ChatMessageType',
  TextComponent: 'net.md_5.bungee.api.chat.TextComponent',
};
for (const ev of Object.values(EVENTS)) IMPORTS[ev.cls] = `${ev.pkg}.${ev.cls}`;

const JAVA_KEYWORDS = new Set(`abstract assert boolean break byte case catch char class const continue default do double
else enum extends final finally float for goto if implements import instanceof int interface long native new package
private protected public return short static strictfp super switch synchronized this throw throws transient try void
volatile while true false null var record yield sealed permits`.split(/\s+/));

const NUMERIC = new Set(['int', 'long', 'double']);
const PRIMITIVE_DEFAULTS = { int: '0', long: '0', double: '0', boolean: 'false', String: '""' };
const SUPERTYPES = { Player: ['Entity', 'CommandSender'], Entity: ['CommandSender'] };
// Types whose values the server's API refuses as null (a call on them, or
// passing them on, throws): a value of these that may be null is checked first.
const OBJECT_TYPES = new Set(['Player', 'Entity', 'CommandSender', 'Block', 'ItemStack', 'Location', 'World', 'Object']);
const BOXED = { int: 'Integer', long: 'Long', double: 'Double', boolean: 'Boolean' };

// A Java string literal for a text; non-ASCII text stays readable as it is.
export function javaString(s) {
  return `"${String(s).replace(/\\/g, '\\\\').replace(/"/g, '\\"').replace(/\n/g, '\\n').replace(/\r/g, '\\r')
    .replace(/\t/g, '\\t').replace(/[\u0000-\u001f]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`)}"`;
}

// The words of a user's name ("my cool-name" -> ['my', 'cool', 'name']).
function words(raw) {
  return String(raw ?? '').normalize('NFC').split(/[^\p{L}\p{N}_$]+/u).filter(Boolean);
}

// A Java identifier in lower camel case from a user's name; `fallback` when
// nothing usable is left. Letters of any script are kept (Java allows them).
export function javaName(raw, fallback) {
  const w = words(raw);
  let s = w.map((x, i) => (i === 0 ? x[0].toLowerCase() + x.slice(1) : x[0].toUpperCase() + x.slice(1))).join('');
  if (s === '') s = fallback;
  if (/^\p{N}/u.test(s)) s = `${fallback}${s}`;
  if (JAVA_KEYWORDS.has(s)) s = `${s}Value`;
  return s;
}

// Upper camel case, for the middle of method names (onHealCommand).
function pascal(raw, fallback) {
  const s = javaName(raw, fallback);
  return s[0].toUpperCase() + s.slice(1);
}

// Comma-separated choices or aliases as a clean list.
function splitList(text) {
  return String(text ?? '').split(/[,，]/).map((s) => s.trim()).filter(Boolean);
}

// Two types joined: where one variable or list holds values of both.
function unify(a, b) {
  if (!a) return b;
  if (!b || a === b) return a;
  if (NUMERIC.has(a) && NUMERIC.has(b)) return a === 'double' || b === 'double' ? 'double' : 'long';
  if ((a === 'Player' && b === 'Entity') || (a === 'Entity' && b === 'Player')) return 'Entity';
  return 'Object';
}

function elementType(listType) {
  const m = /^List<(.+)>$/.exec(listType || '');
  if (!m) return 'Object';
  return Object.entries(BOXED).find(([, v]) => v === m[1])?.[0] ?? m[1];
}

function listOf(t) {
  return `List<${BOXED[t] ?? t}>`;
}

function isIntLiteral(code) {
  return /^-?\d+$/.test(code);
}

// Whether a variable read sits in the body of the loop that counts with it.
function insideOwnLoop(block, name) {
  for (let p = block.getSurroundParent(); p; p = p.getSurroundParent()) {
    if ((p.type === 'controls_for' || p.type === 'controls_forEach') && varName(p) === name) return true;
  }
  return false;
}

function varName(block) {
  return block.getField('VAR').getVariable().getName();
}

const TASKS = new Set(['qh_run_later', 'qh_repeat']);

// The innermost scheduled task whose body holds the block, or null. A task
// block's own delay or period is worked out outside the task.
function taskOf(block) {
  for (let child = block, p = block.getParent(); p; child = p, p = p.getParent()) {
    if (TASKS.has(p.type) && p.getInputTargetBlock('DO') === child) return p;
  }
  return null;
}

// Marks the lines of generated code with the block that wrote them: a mark
// at the end of each line that has none yet, so the innermost block wins.
// assemble() takes the marks out again and keeps them as the line map.
const MARK = '\u0001';
const MARK_END = '\u0002';
const MARK_RE = /\u0001([^\u0001\u0002\n]*)\u0002/g;

function markLines(code, id) {
  return code.split('\n').map((l) => (l === '' || l.endsWith(MARK_END) ? l : `${l}${MARK}${id}${MARK_END}`)).join('\n');
}

// Each method: who it is for, the names it uses and its block-local variables.
// A scheduled task's body is a context of its own inside its method's
// (`parent`): the variables used there live in the task, as its fields.
class MethodContext {
  constructor(kind, event = null, parent = null, task = null) {
    this.kind = kind; // 'enable' | 'disable' | 'event' | 'command'
    this.event = event;
    this.parent = parent;
    this.task = task; // the qh_run_later / qh_repeat block, or null for the method itself
    this.root = parent ? parent.root : this;
    this.used = parent ? new Set(parent.used)
      : new Set(kind === 'event' ? ['event'] : kind === 'command' ? ['sender', 'command', 'label', 'args', 'player'] : []);
    this.vars = new Map(); // Blockly variable name -> { name, type, atTop }
    this.senderPlayer = false;
    this.playersOnly = false; // a command the console is turned away from
  }

  claim(base) {
    let name = base;
    for (let i = 2; this.used.has(name); i++) name = `${base}${i}`;
    this.used.add(name);
    return name;
  }
}

export class JavaGenerator extends Blockly.CodeGenerator {
  constructor() {
    super('Java');
    this.INDENT = INDENT;
    // A call on a call needs no brackets, nor && inside && or || inside ||.
    this.ORDER_OVERRIDES = [[ORDER.MEMBER, ORDER.MEMBER], [ORDER.AND, ORDER.AND], [ORDER.OR, ORDER.OR]];
    // A statement is written with the checks its values need (see notNull).
    for (const [type, fn] of Object.entries(BLOCKS)) {
      this.forBlock[type] = (block, g) => (block.outputConnection ? fn(block, g) : g.checked(block, fn));
    }
  }

  init(workspace) {
    super.init(workspace);
    this.imports = new Set(['JavaPlugin']);
    this.fields = new Map();
    this.enableBodies = [];
    this.disableBodies = [];
    this.handlers = [];
    this.executors = [];
    this.completers = [];
    this.helpers = new Map();
    this.members = new Set(['onEnable', 'onDisable', 'onCommand', 'onTabComplete', 'color', 'argText', 'argNumber']);
    this.commands = [];
    this.permissions = [];
    this.tabs = new Map();
    this.configDefaults = [];
    this.problems = [];
    this.ctx = null;
    this.checks = null; // the checks of the statement being written: [{ decl, cond }]
    this.known = new Set(); // code of values known not to be null (or to be players) here
    this.loopPlayers = new Map(); // "for each online player" block id -> its variable
    this.dataTypes = new Map(); // saved per-player value name -> 'NUMBER' | 'TEXT'
  }

  // Writes a statement block; when its values needed checks (a player who
  // may be offline, the console's missing player), the statement runs only
  // when they pass, after the declarations they need.
  checked(block, fn) {
    const saved = this.checks;
    this.checks = [];
    let code;
    let checks;
    try {
      code = fn(block, this);
    } finally {
      checks = this.checks;
      this.checks = saved;
    }
    if (!checks.length || !code) return code;
    const decls = checks.filter((c) => c.decl).map((c) => `${c.decl}\n`).join('');
    const cond = [...new Set(checks.map((c) => c.cond))].join(' && ');
    return `${decls}if (${cond}) {\n${indent(code.replace(/\n$/, ''))}\n}\n`;
  }

  // Statements under a block: what a condition proved holds only there.
  statementToCode(block, name) {
    const saved = new Set(this.known);
    try {
      return super.statementToCode(block, name);
    } finally {
      this.known = saved;
    }
  }

  // The code of a value that the API needs to be there (not null), written
  // so that it is: a value that may be missing (the sender's player when the
  // console may run the command, a player found by name, a variable that may
  // still be empty, the block or item of a click) is checked by the
  // statement around it, and the blocks that may be missing there are warned
  // about. `target` is the value's block, `code` its code.
  notNull(target, code, type) {
    const why = target && this.mayBeNull(target, code);
    if (!why || !this.checks || !this.ctx) return code;
    if (why.warn === 'consoleMayRun') this.problem(target, 'consoleMayRun');
    if (why.warn === 'mayBeOffline') this.problem(target, 'mayBeOffline');
    const known = this.checks.find((c) => c.of === code);
    if (known) return known.name;
    if (/^[\p{L}_$][\p{L}\p{N}_$]*$/u.test(code) || /^event\.\w+\(\)$/.test(code)) {
      this.checks.push({ of: code, name: code, cond: `${code} != null` });
      return code;
    }
    const name = this.ctx.claim(why.name ?? 'value');
    this.use(type);
    this.checks.push({ of: code, name, decl: `${type} ${name} = ${code};`, cond: `${name} != null` });
    return name;
  }

  // Why a value may be null here: { warn, name } (warn: the problem to show
  // on the block, if any; name: a name for it in Java), or null.
  mayBeNull(target, code) {
    if (this.known.has(code)) return null;
    switch (target.type) {
      case 'qh_sender_player':
        return this.ctx?.root.playersOnly ? null : { warn: 'consoleMayRun' };
      case 'qh_find_player':
        return { warn: 'mayBeOffline', name: 'found' };
      case 'qh_event_block':
      case 'qh_event_item':
        return this.ctx?.event === 'INTERACT' ? {} : null;
      case 'variables_get': {
        const v = this.ctx?.vars.get(varName(target));
        return v?.atTop && OBJECT_TYPES.has(v.type) ? {} : null;
      }
      default:
        return null;
    }
  }

  // A value input the API needs to be there, converted to `to`.
  present(block, name, to, order = ORDER.NONE) {
    const target = block.getInputTargetBlock(name);
    const code = this.exprAs(block, name, to, order);
    return target ? this.notNull(target, code, to) : code;
  }

  problem(block, key, detail = '') {
    this.problems.push({ blockId: block.id, type: block.type, key, detail });
  }

  use(...names) {
    for (const n of names) {
      for (const part of String(n).split(/[<>,\s?]+/)) if (IMPORTS[part]) this.imports.add(part);
    }
  }

  member(base) {
    let name = base;
    for (let i = 2; this.members.has(name); i++) name = `${base}${i}`;
    this.members.add(name);
    return name;
  }

  // The static Java type of a value block (null when there is no block).
  typeOf(block) {
    if (!block) return null;
    const f = TYPES[block.type];
    if (typeof f === 'function') return f(block, this);
    return f ?? 'Object';
  }

  // The code and type of a value input; `fallback` fills an empty input
  // (and marks the block when the input must be filled).
  expr(block, name, order, fallback) {
    const target = block.getInputTargetBlock(name);
    if (!target) {
      if (fallback === undefined) {
        this.problem(block, 'missingInput', name);
        return { code: 'null', type: 'Object', order: ORDER.ATOMIC };
      }
      return fallback;
    }
    const code = this.valueToCode(block, name, order) || 'null';
    return { code, type: this.typeOf(target), order: ORDER.ATOMIC };
  }

  // A value input converted to `to`; the result is safe at `order`.
  exprAs(block, name, to, order, fallback) {
    const target = block.getInputTargetBlock(name);
    if (!target) return this.expr(block, name, order, fallback).code;
    const from = this.typeOf(target);
    if (from === to || from === 'raw' || to === 'Object') return this.valueToCode(block, name, order) || 'null';
    if (to === 'String') {
      if (from === 'String') return this.valueToCode(block, name, order);
      if (from === 'double') return this.numberText(this.valueToCode(block, name, ORDER.NONE));
      return `String.valueOf(${this.valueToCode(block, name, ORDER.NONE)})`;
    }
    if (to === 'double' && NUMERIC.has(from)) return this.valueToCode(block, name, order);
    // A text where a number or true/false is wanted: read as one (0 when it is no number).
    if (from === 'String' && NUMERIC.has(to)) {
      helper(this, 'toNumber');
      const read = `toNumber(${this.valueToCode(block, name, ORDER.NONE)})`;
      if (to === 'double') return read;
      return order < ORDER.CAST ? `((${to}) ${read})` : `(${to}) ${read}`;
    }
    if (from === 'String' && to === 'boolean') return `Boolean.parseBoolean(${this.valueToCode(block, name, ORDER.NONE)})`;
    if (to === 'long' && from === 'int') return this.valueToCode(block, name, order);
    if (to === 'boolean' && from !== 'Object') return this.valueToCode(block, name, order);
    // A player is an entity, and both can be sent messages.
    if (SUPERTYPES[from]?.includes(to)) return this.valueToCode(block, name, order);
    // Narrowing or from an untyped value: an explicit cast.
    const inner = this.valueToCode(block, name, ORDER.CAST);
    const code = `(${to}) ${inner}`;
    return order < ORDER.CAST ? `(${code})` : code;
  }

  // A number as text without a ".0" when it is whole (20, not 20.0).
  numberText(code) {
    helper(this, 'numberText');
    return `numberText(${code})`;
  }

  // An expression as the receiver of a method call (wrapped when needed),
  // checked not to be null where it may be.
  receiver(block, name, to) {
    return this.present(block, name, to, ORDER.MEMBER);
  }

  // Block comments become Java comments; blocks after a stop are dropped
  // (Java rejects unreachable statements).
  scrub_(block, code, thisOnly) {
    let out = code;
    const comment = block.getCommentText?.();
    if (comment && !block.outputConnection) {
      out = comment.split('\n').map((l) => `// ${l.replace(/[\u0000-\u001f]/g, ' ')}`.trimEnd()).join('\n') + '\n' + out;
    }
    if (out && !block.outputConnection) out = markLines(out, block.id);
    const next = block.nextConnection?.targetBlock();
    if (thisOnly || !next) return out;
    if (ENDS_FLOW.has(block.type)) {
      this.problem(next, 'unreachable');
      return out;
    }
    return out + this.blockToCode(next);
  }

  // The body of a hat block for the method `ctx`, with the declarations of
  // its block-local variables first.
  body(block, ctx) {
    const saved = this.ctx;
    this.ctx = ctx;
    this.inferVariables(block, ctx);
    this.known = new Set();
    let code = this.statementToCode(block, 'DO');
    const decls = [];
    if (ctx.playersOnly) {
      this.use('Player');
      const reply = block.getFieldValue('CONSOLE_REPLY') ?? '';
      decls.push(`${INDENT}// Only players may use it: the console gets the reply and nothing more.`);
      decls.push(`${INDENT}if (!(sender instanceof Player)) {`);
      if (reply.trim()) decls.push(`${INDENT}${INDENT}sender.sendMessage(${javaString(reply)});`);
      decls.push(`${INDENT}${INDENT}return true;`, `${INDENT}}`);
      if (ctx.senderPlayer) decls.push(`${INDENT}Player player = (Player) sender;`);
    } else if (ctx.senderPlayer) {
      this.use('Player');
      decls.push(`${INDENT}// Empty (null) when the console runs the command.`);
      decls.push(`${INDENT}Player player = sender instanceof Player ? (Player) sender : null;`);
    }
    for (const v of ctx.vars.values()) {
      if (!v.atTop) continue;
      this.use(v.type);
      decls.push(`${INDENT}${v.type} ${v.name} = ${PRIMITIVE_DEFAULTS[v.type] ?? 'null'};`);
    }
    if (decls.length) code = `${decls.join('\n')}\n${code}`;
    this.ctx = saved;
    return code;
  }

  // Gives each Blockly variable used under `root` a Java name and a type:
  // the types of the values assigned to it, joined. Variables assigned only
  // as loop counters are declared by their loops.
  inferVariables(root, ctx) {
    const blocks = root.getDescendants(false);
    const seen = [];
    for (const b of blocks) {
      // Variables in a scheduled task's body belong to the task.
      if (b.getField('VAR')?.getVariable && taskOf(b) === ctx.task) seen.push(b);
    }
    if (ctx.task) this.checkTaskVariables(ctx, seen);
    for (const b of seen) {
      const name = varName(b);
      if (!ctx.vars.has(name)) {
        ctx.vars.set(name, { name: ctx.claim(javaName(name, 'value')), type: null, atTop: false });
      }
      if (b.type === 'variables_set' || b.type === 'math_change' || (b.type === 'variables_get' && !insideOwnLoop(b, name))) {
        // Read or assigned outside a loop header: a declaration at the top.
        ctx.vars.get(name).atTop = true;
      }
    }
    for (let pass = 0; pass < 3; pass++) {
      for (const b of seen) {
        const v = ctx.vars.get(varName(b));
        let t = null;
        if (b.type === 'variables_set') t = this.typeOf(b.getInputTargetBlock('VALUE'));
        else if (b.type === 'math_change') t = this.typeOf(b.getInputTargetBlock('DELTA')) ?? 'int';
        else if (b.type === 'controls_for') t = ['FROM', 'TO', 'BY'].map((n) => this.typeOf(b.getInputTargetBlock(n)) ?? 'int').reduce(unify);
        else if (b.type === 'controls_forEach') t = elementType(this.typeOf(b.getInputTargetBlock('LIST')));
        if (t) v.type = unify(v.type, t === 'raw' ? 'Object' : t);
      }
    }
    for (const v of ctx.vars.values()) if (!v.type) v.type = 'Object';
  }

  // A variable used both inside a scheduled task and outside it is two
  // variables in Java (the task runs later, on its own); that is marked.
  checkTaskVariables(ctx, seen) {
    let hat = ctx.task;
    while (hat.getParent()) hat = hat.getParent();
    const outside = new Set(hat.getDescendants(false)
      .filter((b) => b.getField('VAR')?.getVariable && taskOf(b) !== ctx.task && !ctx.task.getDescendants(false).includes(b))
      .map(varName));
    const marked = new Set();
    for (const b of seen) {
      const name = varName(b);
      if (outside.has(name) && !marked.has(name)) {
        marked.add(name);
        this.problem(b, 'taskVariable', name);
      }
    }
  }

  variable(block) {
    const name = varName(block);
    const v = this.ctx?.vars.get(name);
    if (!v) {
      this.problem(block, 'outsideMethod');
      return { name: javaName(name, 'value'), type: 'Object' };
    }
    return v;
  }

  // Assembles the class from the parts the hat blocks registered.
  assemble({ packageName, className }) {
    const cls = className;
    const sections = [];
    const fieldLines = [...this.fields.values()];
    if (fieldLines.length) sections.push(fieldLines.map((l) => `${INDENT}${l}`).join('\n'));

    const enable = [];
    if (this.configDefaults.length) enable.push(`${INDENT}saveDefaultConfig();`);
    if (this.fields.has('data:file')) {
      enable.push(`${INDENT}// The players' saved values, kept in players.yml in the plugin's folder.`);
      enable.push(`${INDENT}playerDataFile = new File(getDataFolder(), "players.yml");`);
      enable.push(`${INDENT}playerData = YamlConfiguration.loadConfiguration(playerDataFile);`);
    }
    if (this.handlers.length) enable.push(`${INDENT}getServer().getPluginManager().registerEvents(this, this);`);
    for (const c of this.commands) {
      enable.push(`${INDENT}getCommand(${javaString(c.name)}).setExecutor(this::${c.method});`);
      const tab = this.tabs.get(c.name);
      if (tab) enable.push(`${INDENT}getCommand(${javaString(c.name)}).setTabCompleter(this::${tab.method});`);
    }
    enable.push(...this.enableBodies.filter(Boolean).map((b) => b.replace(/\n$/, '')));
    if (enable.length) sections.push(method('@Override\npublic void onEnable()', enable.join('\n')));
    const disable = this.disableBodies.filter(Boolean).map((b) => b.replace(/\n$/, ''));
    if (this.fields.has('data:file')) disable.push(`${INDENT}savePlayerData();`);
    if (disable.length) sections.push(method('@Override\npublic void onDisable()', disable.join('\n')));
    sections.push(...this.handlers, ...this.executors, ...this.completers, ...this.helpers.values());

    const implementsListener = this.handlers.length ? ' implements Listener' : '';
    if (implementsListener) this.use('Listener');
    const imports = [...this.imports].map((n) => IMPORTS[n]).filter(Boolean);
    const java = imports.filter((i) => i.startsWith('java.'));
    const other = imports.filter((i) => !i.startsWith('java.'));
    const importBlocks = [java, other].filter((g) => g.length).map((g) => [...new Set(g)].sort().map((i) => `import ${i};`).join('\n'));

    const head = [`package ${packageName};`, ...importBlocks].join('\n\n');
    const body = sections.join('\n\n');
    const marked = `${head}\n\npublic class ${cls} extends JavaPlugin${implementsListener} {\n${body}${body ? '\n' : ''}}\n`;
    // The marks become the line map: index = line number - 1.
    const lines = marked.split('\n');
    lines.pop();
    const lineBlocks = lines.map((l) => {
      const m = /\u0001([^\u0001\u0002\n]*)\u0002/.exec(l);
      return m ? m[1] : null;
    });
    return { java: `${lines.map((l) => l.replace(MARK_RE, '')).join('\n')}\n`, lineBlocks };
  }
}

// Text moved one level in.
function indent(text) {
  return text.split('\n').map((l) => (l ? `${INDENT}${l}` : l)).join('\n');
}

// A method with its header (possibly preceded by comment and annotation
// lines) and its body, already indented once as statementToCode gives it.
function method(header, body) {
  const lines = header.split('\n').map((l) => `${INDENT}${l}`);
  lines[lines.length - 1] += ' {';
  const inner = indent(body.replace(/\n$/, ''));
  return `${lines.join('\n')}\n${inner}${inner ? '\n' : ''}${INDENT}}`;
}

// A hat block's comment, above its method.
function hatComment(block) {
  const c = block.getCommentText?.();
  return c ? `${c.split('\n').map((l) => `// ${l}`.trimEnd()).join('\n')}\n` : '';
}

// Whether the last statement of the DO stack ends the method already.
function endsWithStop(block) {
  let b = block.getInputTargetBlock('DO');
  while (b?.getNextBlock()) b = b.getNextBlock();
  return b?.type === 'qh_stop' && b.isEnabled();
}

const ENDS_FLOW = new Set(['qh_stop', 'controls_flow_statements']);

// Static types of value blocks.
const TYPES = {
  math_number: (b) => (Number.isInteger(Number(b.getFieldValue('NUM'))) ? 'int' : 'double'),
  math_arithmetic: (b, g) => {
    const op = b.getFieldValue('OP');
    if (op === 'POWER' || op === 'DIVIDE') return 'double';
    return unify(g.typeOf(b.getInputTargetBlock('A')) ?? 'int', g.typeOf(b.getInputTargetBlock('B')) ?? 'int');
  },
  math_single: (b, g) => (b.getFieldValue('OP') === 'NEG' || b.getFieldValue('OP') === 'ABS'
    ? g.typeOf(b.getInputTargetBlock('NUM')) ?? 'int' : 'double'),
  math_round: 'int',
  math_modulo: (b, g) => unify(g.typeOf(b.getInputTargetBlock('DIVIDEND')) ?? 'int', g.typeOf(b.getInputTargetBlock('DIVISOR')) ?? 'int'),
  math_random_int: 'int',
  math_constant: 'double',
  logic_boolean: 'boolean',
  logic_compare: 'boolean',
  logic_operation: 'boolean',
  logic_negate: 'boolean',
  logic_null: 'Object',
  logic_ternary: (b, g) => unify(g.typeOf(b.getInputTargetBlock('THEN')), g.typeOf(b.getInputTargetBlock('ELSE'))) ?? 'Object',
  text: 'String',
  text_join: 'String',
  text_length: 'int',
  text_isEmpty: 'boolean',
  lists_create_empty: 'List<Object>',
  lists_create_with: (b, g) => {
    let t = null;
    for (let i = 0; b.getInput(`ADD${i}`); i++) t = unify(t, g.typeOf(b.getInputTargetBlock(`ADD${i}`)) ?? 'Object');
    return listOf(t === 'raw' || !t ? 'Object' : t);
  },
  lists_length: 'int',
  lists_isEmpty: 'boolean',
  lists_getIndex: (b, g) => elementType(g.typeOf(b.getInputTargetBlock('VALUE'))),
  variables_get: (b, g) => g.ctx?.vars.get(varName(b))?.type ?? 'Object',
  qh_event_player: 'Player',
  qh_event_message: 'String',
  qh_event_block: 'Block',
  qh_event_item: 'ItemStack',
  qh_event_entity: 'Entity',
  qh_event_damager: 'Entity',
  qh_event_damage: 'double',
  qh_arg_text: 'String',
  qh_arg_number: 'double',
  qh_arg_count: 'int',
  qh_sender: 'CommandSender',
  qh_sender_is_player: 'boolean',
  qh_sender_player: 'Player',
  qh_has_permission: 'boolean',
  qh_colour: 'String',
  qh_name_of: 'String',
  qh_get_health: 'double',
  qh_player_online: 'boolean',
  qh_each_player: 'Player',
  qh_online_count: 'int',
  qh_player_is: 'boolean',
  qh_gamemode_is: 'boolean',
  qh_get_max_health: 'double',
  qh_get_food: 'int',
  qh_get_level: 'int',
  qh_item_in_hand: 'ItemStack',
  qh_item_is: 'boolean',
  qh_block_is: 'boolean',
  qh_world_of: 'World',
  qh_main_world: 'World',
  qh_world_time: 'long',
  qh_world_raining: 'boolean',
  qh_coord: (b, g) => (placeKind(g, b, 'WHO') === 'Block' ? 'int' : 'double'),
  qh_location_of: 'Location',
  qh_location: 'Location',
  qh_distance: 'double',
  qh_data_get: (b) => (b.getFieldValue('TYPE') === 'TEXT' ? 'String' : 'double'),
  qh_find_player: 'Player',
  qh_online_players: 'List<Player>',
  qh_is_player: 'boolean',
  qh_as_player: 'Player',
  qh_block_at: 'Block',
  qh_pp_get: (b) => (b.getFieldValue('TYPE') === 'TEXT' ? 'String' : 'double'),
  qh_config_get: (b) => ({ TEXT: 'String', NUMBER: 'double', BOOLEAN: 'boolean' })[b.getFieldValue('TYPE')],
  qh_java_expression: 'raw',
};

// ---- the blocks' code ----

function needEvent(g, block, value) {
  const ev = g.ctx?.kind === 'event' ? EVENTS[g.ctx.event] : null;
  if (!ev || !ev[value]) {
    g.problem(block, 'notInThisEvent', value);
    return null;
  }
  return ev;
}

function needCommand(g, block) {
  if (g.ctx?.kind !== 'command') {
    g.problem(block, 'notInCommand');
    return false;
  }
  return true;
}

// "color(...)" and the argument helpers are written once, when used.
function helper(g, name) {
  if (g.helpers.has(name)) return;
  if (name === 'color') {
    g.use('ChatColor');
    g.helpers.set(name, method('// Turns colour codes such as &a or &l into colours.\nprivate static String color(String text)',
      indent('return ChatColor.translateAlternateColorCodes(\'&\', text);')));
  } else if (name === 'argText') {
    g.helpers.set(name, method('// The command argument at index, or the fallback when it is missing.\nprivate static String argText(String[] args, int index, String fallback)',
      indent('return index < args.length ? args[index] : fallback;')));
  } else if (name === 'argNumber') {
    g.helpers.set(name, method('// The command argument at index as a number, or the fallback when it is missing or not a number.\nprivate static double argNumber(String[] args, int index, double fallback)',
      [
        'if (index >= args.length) {', `${INDENT}return fallback;`, '}',
        'try {', `${INDENT}return Double.parseDouble(args[index]);`,
        '} catch (NumberFormatException e) {', `${INDENT}return fallback;`, '}',
      ].map(indent).join('\n')));
  } else if (HELPERS[name]) {
    const [header, body, uses = []] = HELPERS[name];
    g.use(...uses);
    g.helpers.set(name, method(header, body.map((l) => `${INDENT}${l}`).join('\n')));
  }
}

// Helpers the blocks' code calls, written once each when used: the method's
// comment and header, its lines, and the types it needs.
const HELPERS = {
  toNumber: ['// A text as a number; 0 when it is not one.\nprivate static double toNumber(String text)', [
    'try {', `${INDENT}return Double.parseDouble(text.trim());`, '} catch (NumberFormatException e) {', `${INDENT}return 0;`, '}',
  ]],
  numberText: ['// A number as people write it: 20 rather than 20.0.\nprivate static String numberText(double value)', [
    'return value == Math.rint(value) && Math.abs(value) < 1e15 ? String.valueOf((long) value) : String.valueOf(value);',
  ]],
  // getMaxHealth() is the one call every server from 1.8 on has (newer
  // servers keep it beside the attribute that replaced it).
  maxHealth: ['// The health of the player when full.\n@SuppressWarnings("deprecation")\nprivate static double maxHealth(Player player)', [
    'return player.getMaxHealth();',
  ], ['Player']],
  healthWithin: ['// A health the server accepts for the player: from 0 up to the player\'s maximum.\nprivate static double healthWithin(Player player, double health)', [
    'return Math.max(0, Math.min(health, maxHealth(player)));',
  ], ['Player']],
  distance: ['// The distance between two locations; infinite when they are in different\n// worlds (the server refuses to measure that).\nprivate static double distance(Location a, Location b)', [
    'return a.getWorld() != null && a.getWorld().equals(b.getWorld()) ? a.distance(b) : Double.POSITIVE_INFINITY;',
  ], ['Location']],
  dataNumber: ['// A number to keep in a YAML file: a whole number without a fraction.\nprivate static Object dataNumber(double value)', [
    'if (value == Math.rint(value) && Math.abs(value) < 1e15) {', `${INDENT}return (long) value;`, '}', 'return value;',
  ]],
  setPlayerData: ["// Keeps a value of a player in players.yml under the player's UUID, with\n// the name beside it for people reading the file.\nprivate void setPlayerData(Player player, String key, Object value)", [
    'String id = player.getUniqueId().toString();',
    'playerData.set(id + ".name", player.getName());',
    'playerData.set(id + "." + key, value);',
    'savePlayerDataSoon();',
  ], ['Player']],
  addPlayerData: ['// Adds to a number of a player in players.yml (0 when there is none yet).\nprivate void addPlayerData(Player player, String key, double amount)', [
    'setPlayerData(player, key, dataNumber(playerData.getDouble(player.getUniqueId() + "." + key) + amount));',
  ], ['Player']],
  savePlayerData: ['// Writes players.yml; when that fails the values stay in memory and the\n// failure is logged.\nprivate void savePlayerData()', [
    'playerDataSaveQueued = false;',
    'try {', `${INDENT}playerData.save(playerDataFile);`, '} catch (IOException e) {',
    `${INDENT}getLogger().warning("Could not save players.yml: " + e.getMessage());`, '}',
  ], ['IOException']],
  savePlayerDataSoon: ['// Saves players.yml once at the end of this tick, however many values\n// changed in it; while the plugin stops (no tasks then), at once.\nprivate void savePlayerDataSoon()', [
    'if (!isEnabled()) {', `${INDENT}savePlayerData();`, `${INDENT}return;`, '}',
    'if (playerDataSaveQueued) {', `${INDENT}return;`, '}',
    'playerDataSaveQueued = true;',
    'new BukkitRunnable() {', `${INDENT}@Override`, `${INDENT}public void run() {`, `${INDENT}${INDENT}savePlayerData();`, `${INDENT}}`,
    '}.runTask(this);',
  ], ['BukkitRunnable']],
};

// The players.yml file of the saved per-player values: its fields and the
// helpers that save it; the name of a value is checked and its type kept.
function playerData(g, block) {
  if (!g.fields.has('data:file')) {
    g.use('File', 'YamlConfiguration');
    g.fields.set('data:file', 'private File playerDataFile;');
    g.fields.set('data:yml', 'private YamlConfiguration playerData;');
    g.fields.set('data:queued', 'private boolean playerDataSaveQueued;');
    for (const name of ['playerDataFile', 'playerData', 'playerDataSaveQueued', 'savePlayerData', 'savePlayerDataSoon']) g.members.add(name);
    helper(g, 'savePlayerData');
    helper(g, 'savePlayerDataSoon');
  }
  const name = block.getFieldValue('NAME').trim();
  if (!name || /[\s.]/.test(name) || name === 'name') {
    g.problem(block, 'badDataName', name);
    return null;
  }
  const type = block.type === 'qh_data_add' ? 'NUMBER' : block.getFieldValue('TYPE');
  const known = g.dataTypes.get(name);
  if (known && known !== type) g.problem(block, 'perPlayerType', name);
  else g.dataTypes.set(name, type);
  return name;
}

// The map field that keeps one kind of per-player value.
function perPlayerField(g, block) {
  const raw = block.getFieldValue('NAME');
  const type = block.getFieldValue('TYPE') === 'TEXT' ? 'String' : 'Double';
  const key = javaName(raw, 'value');
  const existing = g.fields.get(`pp:${key}`);
  if (existing) {
    if (!existing.includes(`Map<UUID, ${type}>`)) g.problem(block, 'perPlayerType', raw);
  } else {
    g.use('Map', 'HashMap', 'UUID');
    const field = g.member(`${key}ByPlayer`);
    g.fields.set(`pp:${key}`, `private final Map<UUID, ${type}> ${field} = new HashMap<>();`);
  }
  return /Map<UUID, \w+> (\S+) =/.exec(g.fields.get(`pp:${key}`))[1];
}

// A number input as a Java float (sound volume and pitch); 1 when empty.
function floatArg(g, block, name) {
  const target = block.getInputTargetBlock(name);
  if (!target) return '1.0f';
  if (target.type === 'math_number') return `${formatNumber(target.getFieldValue('NUM'))}f`;
  if (g.typeOf(target) === 'float') return g.valueToCode(block, name, ORDER.NONE);
  return `(float) ${g.valueToCode(block, name, ORDER.CAST) || '1'}`;
}

// A wait of the scheduler in ticks: seconds and minutes are counted in
// ticks as the server does (20 a second).
function ticksOf(g, block, name) {
  const factor = TIME_UNITS.find((u) => u[0] === (block.getFieldValue('UNIT') ?? 'TICKS'))?.[3] ?? 1;
  if (factor === 1) return g.exprAs(block, name, 'long', ORDER.NONE);
  const words = factor === 20 ? '20' : '60 * 20';
  const target = block.getInputTargetBlock(name);
  if (!target) return g.exprAs(block, name, 'long', ORDER.NONE);
  if (target.type === 'math_number' && Number.isInteger(Number(target.getFieldValue('NUM')))) {
    return `${formatNumber(target.getFieldValue('NUM'))} * ${words}`;
  }
  return `(long) (${g.exprAs(block, name, 'double', ORDER.MULTIPLICATIVE)} * ${words})`;
}

// A whole-number input as Java writes it: a literal as it is, else rounded
// down to int; `shift` is added to it (a level of 1 is the amplifier 0).
function wholeNumber(g, block, name, fallback, shift = 0, min = null) {
  const target = block.getInputTargetBlock(name);
  if (!target) return String(Math.max(min ?? -Infinity, fallback + shift));
  if (target.type === 'math_number' && Number.isInteger(Number(target.getFieldValue('NUM')))) {
    const n = Number(target.getFieldValue('NUM')) + shift;
    return String(min === null ? n : Math.max(min, n));
  }
  const code = g.exprAs(block, name, 'int', shift ? ORDER.ADDITIVE : ORDER.NONE);
  const shifted = shift ? `${code} ${shift < 0 ? '-' : '+'} ${Math.abs(shift)}` : code;
  return min === null ? shifted : `Math.max(${min}, ${shifted})`;
}

// A number input as a whole block coordinate (rounded down, as the game does).
function floorInt(g, block, name) {
  const target = block.getInputTargetBlock(name);
  if (target && g.typeOf(target) !== 'int' && g.typeOf(target) !== 'raw') {
    return `(int) Math.floor(${g.exprAs(block, name, 'double', ORDER.NONE)})`;
  }
  return g.exprAs(block, name, 'int', ORDER.NONE);
}

// The kind of place a value is: a block, a location, or an entity (players too).
function placeKind(g, block, name) {
  const t = g.typeOf(block.getInputTargetBlock(name));
  return t === 'Block' || t === 'Location' || t === 'World' ? t : 'Entity';
}

// The world of a value: a world itself, or the world a place is in.
function worldOf(g, block, name) {
  const kind = placeKind(g, block, name);
  const who = g.receiver(block, name, kind);
  return kind === 'World' ? who : `${who}.getWorld()`;
}

// The location of a value: a location itself, or where an entity or block is.
function locationOf(g, block, name) {
  const kind = placeKind(g, block, name);
  const who = g.receiver(block, name, kind);
  return kind === 'Location' ? who : `${who}.getLocation()`;
}

// "block is ..." / "item is ...": compares the kind; a block or item that
// may be missing (a click on air, an empty hand) is simply not of the kind.
function isKind(g, block, name, type) {
  g.use('Material');
  const target = block.getInputTargetBlock(name);
  const material = block.getFieldValue('MATERIAL');
  if (!target) {
    g.problem(block, 'missingInput', name);
    return ['false', ORDER.ATOMIC];
  }
  const code = g.exprAs(block, name, type, ORDER.MEMBER);
  if (g.mayBeNull(target, code) && /^([\p{L}_$][\p{L}\p{N}_$]*|event\.\w+\(\))$/u.test(code)) {
    return [`${code} != null && ${code}.getType() == Material.${material}`, ORDER.AND];
  }
  return [`${g.notNull(target, code, type)}.getType() == Material.${material}`, ORDER.EQUALITY];
}

// A raw Java block in a command may name the sender's player as `player`.
function rawPlayer(g, code) {
  if (g.ctx?.root.kind === 'command' && /\bplayer\b/.test(code)) g.ctx.root.senderPlayer = true;
}

// What a condition being true proves about values: the code of values that
// are then not null (or are players). Its negation's proofs come from
// `proofs(block, false)`.
function proofs(g, block, holds = true) {
  if (!block || !block.isEnabled()) return [];
  // the code is written once more only to be compared: what writing it
  // reports or asks for was done when the condition itself was written
  const quietly = (fn) => {
    const problems = g.problems.length;
    const checks = g.checks && [...g.checks];
    try {
      return fn();
    } finally {
      g.problems.length = problems;
      if (checks) g.checks.splice(0, g.checks.length, ...checks);
    }
  };
  const code = (name) => quietly(() => g.exprAs(block, name, 'Object', ORDER.NONE));
  switch (block.type) {
    case 'logic_negate':
      return proofs(g, block.getInputTargetBlock('BOOL'), !holds);
    case 'logic_operation':
      if ((block.getFieldValue('OP') === 'AND') !== holds) return [];
      return [...proofs(g, block.getInputTargetBlock('A'), holds), ...proofs(g, block.getInputTargetBlock('B'), holds)];
    case 'qh_sender_is_player':
      return holds && g.ctx?.root.kind === 'command' ? ['player', 'sender instanceof Player'] : [];
    case 'qh_is_player': {
      if (!holds || !block.getInputTargetBlock('WHO')) return [];
      const who = code('WHO');
      return who === 'sender' ? [`${who} instanceof Player`, 'player'] : [`${who} instanceof Player`];
    }
    case 'qh_player_online':
      return holds && block.getInputTargetBlock('NAME') ? [`Bukkit.getPlayer(${quietly(() => g.exprAs(block, 'NAME', 'String', ORDER.NONE))})`] : [];
    case 'logic_compare': {
      const op = block.getFieldValue('OP');
      if ((op === 'NEQ') !== holds || (op !== 'NEQ' && op !== 'EQ')) return [];
      const a = block.getInputTargetBlock('A');
      const b = block.getInputTargetBlock('B');
      if (a?.type === 'logic_null' && b) return [code('B')];
      if (b?.type === 'logic_null' && a) return [code('A')];
      return [];
    }
    default:
      return [];
  }
}

// Whether a stack of statements ends by leaving (a "stop").
function endsByStopping(first) {
  let b = first;
  while (b?.getNextBlock()) b = b.getNextBlock();
  return b?.type === 'qh_stop' && b.isEnabled();
}

// "run later" and "repeat": an anonymous BukkitRunnable whose run() holds
// the body. The variables of the body are the task's fields, so a repeating
// task keeps them from one run to the next. A named repeating task is kept
// in a field, so that it can be stopped elsewhere and is never running twice.
function scheduled(block, g, repeat) {
  const outer = g.ctx;
  if (!outer) {
    g.problem(block, 'outsideMethod');
    return '';
  }
  g.use('BukkitRunnable');
  const ticks = ticksOf(g, block, repeat ? 'PERIOD' : 'DELAY');
  const ctx = new MethodContext(outer.kind, outer.event, outer, block);
  g.ctx = ctx;
  g.inferVariables(block, ctx);
  // The task runs later: of what is known now, only what cannot change holds
  // then (the command's player and the event's values, not who is online or
  // what a variable holds).
  const known = g.known;
  g.known = new Set([...known].filter((k) => /^(player|sender|event)\b/.test(k)));
  let body;
  try {
    body = g.statementToCode(block, 'DO');
  } finally {
    g.known = known;
    g.ctx = outer;
  }
  const lines = ['new BukkitRunnable() {'];
  const fields = [...ctx.vars.values()].filter((v) => v.atTop);
  for (const v of fields) {
    g.use(v.type);
    lines.push(`${INDENT}${v.type} ${v.name} = ${PRIMITIVE_DEFAULTS[v.type] ?? 'null'};`);
  }
  lines.push(`${INDENT}@Override`, `${INDENT}public void run() {`);
  const inner = indent(body.replace(/\n$/, ''));
  if (inner) lines.push(inner);
  lines.push(`${INDENT}}`);
  // Inside another task, `this` is that task: the plugin is named by its class.
  const plugin = outer.task ? `${g.className}.this` : 'this';
  const start = repeat ? `runTaskTimer(${plugin}, 0, ${ticks})` : `runTaskLater(${plugin}, ${ticks})`;
  const field = repeat ? g.taskFields.get(block.getFieldValue('NAME').trim()) : null;
  if (!field) return `${lines.join('\n')}\n}.${start};\n`;
  return `if (${field} != null) {\n${INDENT}${field}.cancel();\n}\n${field} = ${lines.join('\n')}\n}.${start};\n`;
}

const BLOCKS = {
  // ---- hats ----
  qh_on_enable(block, g) {
    g.enableBodies.push(markLines(indent(hatComment(block)) + g.body(block, new MethodContext('enable')), block.id));
    return '';
  },
  qh_on_disable(block, g) {
    g.disableBodies.push(markLines(indent(hatComment(block)) + g.body(block, new MethodContext('disable')), block.id));
    return '';
  },
  qh_event(block, g) {
    const key = block.getFieldValue('EVENT');
    const ev = EVENTS[key];
    g.use('EventHandler');
    g.use(ev.cls);
    const name = g.member(ev.method);
    const body = g.body(block, new MethodContext('event', key));
    g.handlers.push(markLines(method(`${hatComment(block)}@EventHandler\npublic void ${name}(${ev.cls} event)`, body), block.id));
    return '';
  },
  qh_command(block, g) {
    const name = block.getFieldValue('NAME').trim().replace(/^\//, '');
    if (!/^[^\s:]+$/.test(name)) {
      g.problem(block, 'badCommandName', name);
      return '';
    }
    if (g.commands.some((c) => c.name.toLowerCase() === name.toLowerCase())) {
      g.problem(block, 'duplicateCommand', name);
      return '';
    }
    g.use('CommandSender', 'Command');
    const fn = g.member(`on${pascal(name, 'command')}Command`);
    const ctx = new MethodContext('command');
    ctx.playersOnly = block.getFieldValue('PLAYERS_ONLY') === 'TRUE';
    let body = g.body(block, ctx);
    if (!endsWithStop(block)) body += `${INDENT}return true;\n`;
    g.executors.push(markLines(method(`${hatComment(block)}private boolean ${fn}(CommandSender sender, Command command, String label, String[] args)`, body), block.id));
    g.commands.push({
      name, method: fn,
      description: block.getFieldValue('DESCRIPTION').trim(),
      usage: block.getFieldValue('USAGE').trim(),
      aliases: splitList(block.getFieldValue('ALIASES')),
      permission: block.getFieldValue('PERMISSION').trim(),
      blockId: block.id,
    });
    return '';
  },
  // Tab completion is written after every command is known (see generate()).
  qh_tab_complete() {
    return '';
  },
  qh_permission(block, g) {
    const name = block.getFieldValue('NAME').trim();
    if (!/^[^\s:]+$/.test(name)) {
      g.problem(block, 'badPermissionName', name);
    } else if (g.permissions.some((p) => p.name.toLowerCase() === name.toLowerCase())) {
      g.problem(block, 'duplicatePermission', name);
    } else {
      g.permissions.push({
        name, description: block.getFieldValue('DESCRIPTION').trim(), default: block.getFieldValue('DEFAULT'), blockId: block.id,
      });
    }
    return '';
  },
  qh_config_default(block, g) {
    const path = block.getFieldValue('PATH').trim();
    if (!/^[^.\s][^\s]*$/.test(path) || path.endsWith('.')) {
      g.problem(block, 'badConfigPath', path);
    } else if (g.configDefaults.some((d) => d.path === path)) {
      g.problem(block, 'duplicateConfigPath', path);
    } else {
      g.configDefaults.push({ path, value: block.getFieldValue('VALUE') });
    }
    return '';
  },

  // ---- events ----
  qh_event_player(block, g) {
    const ev = needEvent(g, block, 'player');
    return [ev ? `event.${ev.player}()` : 'null', ORDER.MEMBER];
  },
  qh_event_message(block, g) {
    const ev = needEvent(g, block, 'message');
    return [ev ? `event.${ev.message[0]}()` : 'null', ORDER.MEMBER];
  },
  qh_event_set_message(block, g) {
    const ev = needEvent(g, block, 'message');
    const text = g.exprAs(block, 'TEXT', 'String', ORDER.NONE);
    return ev ? `event.${ev.message[1]}(${text});\n` : '';
  },
  qh_event_block(block, g) {
    const ev = needEvent(g, block, 'block');
    return [ev ? `event.${ev.block}()` : 'null', ORDER.MEMBER];
  },
  qh_event_item(block, g) {
    const ev = needEvent(g, block, 'item');
    return [ev ? `event.${ev.item}()` : 'null', ORDER.MEMBER];
  },
  qh_event_entity(block, g) {
    const ev = needEvent(g, block, 'entity');
    return [ev ? `event.${ev.entity}()` : 'null', ORDER.MEMBER];
  },
  qh_event_damager(block, g) {
    const ev = needEvent(g, block, 'damager');
    return [ev ? `event.${ev.damager}()` : 'null', ORDER.MEMBER];
  },
  qh_event_damage(block, g) {
    const ev = needEvent(g, block, 'damage');
    return [ev ? `event.${ev.damage}()` : '0', ORDER.MEMBER];
  },
  qh_event_set_damage(block, g) {
    const ev = needEvent(g, block, 'damage');
    const amount = g.exprAs(block, 'AMOUNT', 'double', ORDER.NONE);
    return ev ? `event.setDamage(${amount});\n` : '';
  },
  qh_event_cancel(block, g) {
    const ev = g.ctx?.kind === 'event' ? EVENTS[g.ctx.event] : null;
    if (!ev || !ev.cancellable) {
      g.problem(block, 'notCancellable');
      return '';
    }
    return 'event.setCancelled(true);\n';
  },
  qh_stop(block, g) {
    // A task's run() returns nothing, whatever method started it.
    if (g.ctx?.task) return 'return;\n';
    if (g.ctx?.kind === 'command') return 'return true;\n';
    if (g.ctx) return 'return;\n';
    g.problem(block, 'outsideMethod');
    return '';
  },

  // ---- commands ----
  qh_arg_text(block, g) {
    if (!needCommand(g, block)) return ['null', ORDER.ATOMIC];
    helper(g, 'argText');
    const index = Math.max(1, Math.floor(Number(block.getFieldValue('INDEX')))) - 1;
    return [`argText(args, ${index}, ${javaString(block.getFieldValue('DEFAULT'))})`, ORDER.MEMBER];
  },
  qh_arg_number(block, g) {
    if (!needCommand(g, block)) return ['0', ORDER.ATOMIC];
    helper(g, 'argNumber');
    const index = Math.max(1, Math.floor(Number(block.getFieldValue('INDEX')))) - 1;
    return [`argNumber(args, ${index}, ${formatNumber(block.getFieldValue('DEFAULT'))})`, ORDER.MEMBER];
  },
  qh_arg_count(block, g) {
    return needCommand(g, block) ? ['args.length', ORDER.MEMBER] : ['0', ORDER.ATOMIC];
  },
  qh_sender(block, g) {
    return needCommand(g, block) ? ['sender', ORDER.ATOMIC] : ['null', ORDER.ATOMIC];
  },
  qh_sender_is_player(block, g) {
    if (!needCommand(g, block)) return ['false', ORDER.ATOMIC];
    g.use('Player');
    return ['sender instanceof Player', ORDER.RELATIONAL];
  },
  qh_sender_player(block, g) {
    if (!needCommand(g, block)) return ['null', ORDER.ATOMIC];
    g.ctx.root.senderPlayer = true;
    return ['player', ORDER.ATOMIC];
  },
  qh_has_permission(block, g) {
    const who = g.receiver(block, 'WHO', 'CommandSender');
    return [`${who}.hasPermission(${javaString(block.getFieldValue('PERMISSION').trim())})`, ORDER.MEMBER];
  },
  qh_reply(block, g) {
    if (!needCommand(g, block)) return '';
    return `sender.sendMessage(${g.exprAs(block, 'TEXT', 'String', ORDER.NONE)});\n`;
  },

  // ---- text ----
  qh_colour(block, g) {
    helper(g, 'color');
    return [`color(${g.exprAs(block, 'TEXT', 'String', ORDER.NONE)})`, ORDER.MEMBER];
  },
  qh_name_of(block, g) {
    const world = g.typeOf(block.getInputTargetBlock('WHO')) === 'World';
    return [`${g.receiver(block, 'WHO', world ? 'World' : 'CommandSender')}.getName()`, ORDER.MEMBER];
  },

  // ---- players ----
  qh_send_message(block, g) {
    return `${g.receiver(block, 'WHO', 'CommandSender')}.sendMessage(${g.exprAs(block, 'TEXT', 'String', ORDER.NONE)});\n`;
  },
  qh_broadcast(block, g) {
    g.use('Bukkit');
    return `Bukkit.broadcastMessage(${g.exprAs(block, 'TEXT', 'String', ORDER.NONE)});\n`;
  },
  qh_title(block, g) {
    const p = g.receiver(block, 'PLAYER', 'Player');
    const title = g.exprAs(block, 'TITLE', 'String', ORDER.NONE);
    const sub = g.exprAs(block, 'SUBTITLE', 'String', ORDER.NONE, { code: '""' });
    // Fade in 10 ticks, stay 70, fade out 20: the game's own defaults.
    return `${p}.sendTitle(${title}, ${sub}, 10, 70, 20);\n`;
  },
  qh_action_bar(block, g) {
    g.use('ChatMessageType', 'TextComponent');
    const p = g.receiver(block, 'PLAYER', 'Player');
    const text = g.exprAs(block, 'TEXT', 'String', ORDER.NONE);
    return `${p}.spigot().sendMessage(ChatMessageType.ACTION_BAR, TextComponent.fromLegacyText(${text}));\n`;
  },
  qh_play_sound(block, g) {
    g.use('Sound');
    const p = g.receiver(block, 'PLAYER', 'Player');
    const volume = floatArg(g, block, 'VOLUME');
    const pitch = floatArg(g, block, 'PITCH');
    return `${p}.playSound(${p}.getLocation(), Sound.${block.getFieldValue('SOUND')}, ${volume}, ${pitch});\n`;
  },
  qh_give(block, g) {
    g.use('ItemStack', 'Material');
    const p = g.receiver(block, 'PLAYER', 'Player');
    const amount = g.exprAs(block, 'AMOUNT', 'int', ORDER.NONE, { code: '1' });
    return `${p}.getInventory().addItem(new ItemStack(Material.${block.getFieldValue('MATERIAL')}, ${amount}));\n`;
  },
  qh_set_health(block, g) {
    // the server refuses a health below 0 or above the player's maximum
    helper(g, 'maxHealth');
    helper(g, 'healthWithin');
    const p = g.receiver(block, 'PLAYER', 'Player');
    return `${p}.setHealth(healthWithin(${p}, ${g.exprAs(block, 'AMOUNT', 'double', ORDER.NONE)}));\n`;
  },
  qh_get_health(block, g) {
    return [`${g.receiver(block, 'PLAYER', 'Player')}.getHealth()`, ORDER.MEMBER];
  },
  qh_set_food(block, g) {
    return `${g.receiver(block, 'PLAYER', 'Player')}.setFoodLevel(${g.exprAs(block, 'AMOUNT', 'int', ORDER.NONE)});\n`;
  },
  qh_set_gamemode(block, g) {
    g.use('GameMode');
    return `${g.receiver(block, 'PLAYER', 'Player')}.setGameMode(GameMode.${block.getFieldValue('MODE')});\n`;
  },
  qh_teleport_spawn(block, g) {
    const p = g.receiver(block, 'PLAYER', 'Player');
    return `${p}.teleport(${p}.getWorld().getSpawnLocation());\n`;
  },
  qh_teleport_xyz(block, g) {
    g.use('Location');
    const p = g.receiver(block, 'PLAYER', 'Player');
    const [x, y, z] = ['X', 'Y', 'Z'].map((n) => g.exprAs(block, n, 'double', ORDER.NONE));
    return `${p}.teleport(new Location(${p}.getWorld(), ${x}, ${y}, ${z}));\n`;
  },
  qh_teleport_to(block, g) {
    return `${g.receiver(block, 'PLAYER', 'Player')}.teleport(${g.present(block, 'TARGET', 'Entity')});\n`;
  },
  qh_kick(block, g) {
    const reason = g.exprAs(block, 'TEXT', 'String', ORDER.NONE, { code: '""' });
    return `${g.receiver(block, 'PLAYER', 'Player')}.kickPlayer(${reason});\n`;
  },
  qh_console_command(block, g) {
    g.use('Bukkit');
    return `Bukkit.dispatchCommand(Bukkit.getConsoleSender(), ${g.exprAs(block, 'TEXT', 'String', ORDER.NONE)});\n`;
  },
  qh_player_command(block, g) {
    return `${g.receiver(block, 'PLAYER', 'Player')}.performCommand(${g.exprAs(block, 'TEXT', 'String', ORDER.NONE)});\n`;
  },
  qh_find_player(block, g) {
    g.use('Bukkit');
    return [`Bukkit.getPlayer(${g.exprAs(block, 'NAME', 'String', ORDER.NONE)})`, ORDER.MEMBER];
  },
  qh_player_online(block, g) {
    g.use('Bukkit');
    return [`Bukkit.getPlayer(${g.exprAs(block, 'NAME', 'String', ORDER.NONE)}) != null`, ORDER.EQUALITY];
  },
  qh_for_each_player(block, g) {
    if (!g.ctx) {
      g.problem(block, 'outsideMethod');
      return '';
    }
    g.use('Player', 'Bukkit');
    const name = g.ctx.claim('online');
    g.loopPlayers.set(block.id, name);
    const body = g.statementToCode(block, 'DO');
    g.ctx.used.delete(name);
    return `for (Player ${name} : Bukkit.getOnlinePlayers()) {\n${body}}\n`;
  },
  qh_each_player(block, g) {
    for (let p = block.getSurroundParent(); p; p = p.getSurroundParent()) {
      if (p.type === 'qh_for_each_player' && g.loopPlayers.has(p.id)) return [g.loopPlayers.get(p.id), ORDER.ATOMIC];
    }
    g.problem(block, 'notInPlayerLoop');
    return ['null', ORDER.ATOMIC];
  },
  qh_online_count(block, g) {
    g.use('Bukkit');
    return ['Bukkit.getOnlinePlayers().size()', ORDER.MEMBER];
  },
  qh_broadcast_permission(block, g) {
    g.use('Bukkit');
    const permission = block.getFieldValue('PERMISSION').trim();
    if (!/^[^\s:]+$/.test(permission)) g.problem(block, 'badPermissionName', permission);
    return `Bukkit.broadcast(${g.exprAs(block, 'TEXT', 'String', ORDER.NONE)}, ${javaString(permission)});\n`;
  },
  qh_player_is(block, g) {
    const getter = PLAYER_STATES.find((x) => x[0] === block.getFieldValue('STATE'))?.[3] ?? 'isOp';
    return [`${g.receiver(block, 'PLAYER', 'Player')}.${getter}()`, ORDER.MEMBER];
  },
  qh_set_allow_flight(block, g) {
    return `${g.receiver(block, 'PLAYER', 'Player')}.setAllowFlight(${block.getFieldValue('ALLOW') !== 'DENY'});\n`;
  },
  qh_set_flying(block, g) {
    const p = g.receiver(block, 'PLAYER', 'Player');
    // the server refuses to make a player fly who may not
    if (block.getFieldValue('FLY') === 'STOP') return `${p}.setFlying(false);\n`;
    return `${p}.setAllowFlight(true);\n${p}.setFlying(true);\n`;
  },
  qh_gamemode_is(block, g) {
    g.use('GameMode');
    return [`${g.receiver(block, 'PLAYER', 'Player')}.getGameMode() == GameMode.${block.getFieldValue('MODE')}`, ORDER.EQUALITY];
  },
  qh_get_max_health(block, g) {
    helper(g, 'maxHealth');
    return [`maxHealth(${g.present(block, 'PLAYER', 'Player')})`, ORDER.MEMBER];
  },
  qh_get_food(block, g) {
    return [`${g.receiver(block, 'PLAYER', 'Player')}.getFoodLevel()`, ORDER.MEMBER];
  },
  qh_get_level(block, g) {
    return [`${g.receiver(block, 'PLAYER', 'Player')}.getLevel()`, ORDER.MEMBER];
  },
  qh_set_level(block, g) {
    return `${g.receiver(block, 'PLAYER', 'Player')}.setLevel(${wholeNumber(g, block, 'AMOUNT', 0, 0, 0)});\n`;
  },
  qh_give_effect(block, g) {
    g.use('PotionEffect', 'PotionEffectType');
    const p = g.receiver(block, 'PLAYER', 'Player');
    const type = effectConstant(block.getFieldValue('EFFECT'), g.minecraft, compareVersions);
    const target = block.getInputTargetBlock('SECONDS');
    let ticks;
    if (!target) ticks = '30 * 20';
    else if (target.type === 'math_number' && Number.isInteger(Number(target.getFieldValue('NUM')))) ticks = `${formatNumber(target.getFieldValue('NUM'))} * 20`;
    else ticks = `(int) (${g.exprAs(block, 'SECONDS', 'double', ORDER.MULTIPLICATIVE)} * 20)`;
    // level 1 is the effect's amplifier 0
    const amplifier = wholeNumber(g, block, 'LEVEL', 1, -1, 0);
    return `${p}.addPotionEffect(new PotionEffect(PotionEffectType.${type}, ${ticks}, ${amplifier}));\n`;
  },
  qh_clear_effects(block, g) {
    g.use('PotionEffect');
    const p = g.receiver(block, 'PLAYER', 'Player');
    const e = g.ctx ? g.ctx.claim('effect') : 'effect';
    g.ctx?.used.delete(e);
    return `for (PotionEffect ${e} : ${p}.getActivePotionEffects()) {\n${INDENT}${p}.removePotionEffect(${e}.getType());\n}\n`;
  },
  qh_item_in_hand(block, g) {
    return [`${g.receiver(block, 'PLAYER', 'Player')}.getInventory().getItemInMainHand()`, ORDER.MEMBER];
  },
  qh_item_is(block, g) {
    return isKind(g, block, 'ITEM', 'ItemStack');
  },
  qh_online_players(block, g) {
    g.use('Bukkit', 'ArrayList');
    return ['new ArrayList<>(Bukkit.getOnlinePlayers())', ORDER.MEMBER];
  },
  qh_is_player(block, g) {
    g.use('Player');
    return [`${g.exprAs(block, 'WHO', 'Object', ORDER.RELATIONAL)} instanceof Player`, ORDER.RELATIONAL];
  },
  qh_as_player(block, g) {
    g.use('Player');
    const who = g.exprAs(block, 'WHO', 'Object', ORDER.CAST);
    // Not a player (the console, a zombie): the statement around it is skipped.
    const test = `${who} instanceof Player`;
    const from = g.typeOf(block.getInputTargetBlock('WHO'));
    if (from !== 'Player' && g.checks && g.ctx && !g.known.has(test) && block.getInputTargetBlock('WHO')) {
      if (/^(\w+|event\.\w+\(\))$/.test(who)) {
        g.checks.push({ of: test, name: who, cond: test });
      } else {
        const name = g.ctx.claim('who');
        g.checks.push({ of: test, name, decl: `Object ${name} = ${who};`, cond: `${name} instanceof Player` });
        return [`((Player) ${name})`, ORDER.ATOMIC];
      }
    }
    return [`((Player) ${who})`, ORDER.ATOMIC];
  },

  // ---- world ----
  qh_set_time(block, g) {
    return `${worldOf(g, block, 'PLAYER')}.setTime(${g.exprAs(block, 'TIME', 'long', ORDER.NONE)});\n`;
  },
  qh_set_weather(block, g) {
    const storm = block.getFieldValue('WEATHER') === 'RAIN';
    return `${worldOf(g, block, 'PLAYER')}.setStorm(${storm});\n`;
  },
  qh_world_of(block, g) {
    return [worldOf(g, block, 'WHO'), ORDER.MEMBER];
  },
  qh_main_world(block, g) {
    g.use('Bukkit');
    return ['Bukkit.getWorlds().get(0)', ORDER.MEMBER];
  },
  qh_world_time(block, g) {
    return [`${g.receiver(block, 'WORLD', 'World')}.getTime()`, ORDER.MEMBER];
  },
  qh_world_raining(block, g) {
    return [`${g.receiver(block, 'WORLD', 'World')}.hasStorm()`, ORDER.MEMBER];
  },
  qh_block_is(block, g) {
    return isKind(g, block, 'BLOCK', 'Block');
  },
  qh_coord(block, g) {
    const axis = block.getFieldValue('AXIS') === 'Y' ? 'Y' : block.getFieldValue('AXIS') === 'Z' ? 'Z' : 'X';
    const kind = placeKind(g, block, 'WHO');
    const who = g.receiver(block, 'WHO', kind);
    return [kind === 'Entity' ? `${who}.getLocation().get${axis}()` : `${who}.get${axis}()`, ORDER.MEMBER];
  },
  qh_location_of(block, g) {
    return [locationOf(g, block, 'WHO'), ORDER.MEMBER];
  },
  qh_location(block, g) {
    g.use('Location');
    const world = g.present(block, 'WORLD', 'World');
    const [x, y, z] = ['X', 'Y', 'Z'].map((n) => g.exprAs(block, n, 'double', ORDER.NONE));
    return [`new Location(${world}, ${x}, ${y}, ${z})`, ORDER.MEMBER];
  },
  qh_distance(block, g) {
    helper(g, 'distance');
    return [`distance(${locationOf(g, block, 'FROM')}, ${locationOf(g, block, 'TO')})`, ORDER.MEMBER];
  },
  qh_teleport_location(block, g) {
    return `${g.receiver(block, 'PLAYER', 'Entity')}.teleport(${g.present(block, 'LOCATION', 'Location')});\n`;
  },
  qh_lightning(block, g) {
    const who = g.receiver(block, 'WHO', 'Entity');
    return `${who}.getWorld().strikeLightning(${who}.getLocation());\n`;
  },
  qh_spawn_entity(block, g) {
    g.use('EntityType');
    const who = g.receiver(block, 'WHO', 'Entity');
    return `${who}.getWorld().spawnEntity(${who}.getLocation(), EntityType.${block.getFieldValue('ENTITY')});\n`;
  },
  qh_drop_item(block, g) {
    g.use('ItemStack', 'Material');
    const who = g.receiver(block, 'WHO', 'Entity');
    const amount = g.exprAs(block, 'AMOUNT', 'int', ORDER.NONE, { code: '1' });
    return `${who}.getWorld().dropItemNaturally(${who}.getLocation(), new ItemStack(Material.${block.getFieldValue('MATERIAL')}, ${amount}));\n`;
  },
  qh_block_at(block, g) {
    const who = g.receiver(block, 'WHO', 'Entity');
    const [x, y, z] = ['X', 'Y', 'Z'].map((n) => floorInt(g, block, n));
    return [`${who}.getWorld().getBlockAt(${x}, ${y}, ${z})`, ORDER.MEMBER];
  },
  qh_set_block(block, g) {
    g.use('Material');
    return `${g.receiver(block, 'BLOCK', 'Block')}.setType(Material.${block.getFieldValue('MATERIAL')});\n`;
  },

  // ---- scheduler ----
  qh_run_later(block, g) {
    return scheduled(block, g, false);
  },
  qh_repeat(block, g) {
    return scheduled(block, g, true);
  },
  qh_cancel_this_task(block, g) {
    if (taskOf(block)?.type !== 'qh_repeat') {
      g.problem(block, 'notInRepeat');
      return '';
    }
    return 'cancel();\n';
  },
  qh_cancel_task(block, g) {
    const name = block.getFieldValue('NAME').trim();
    const field = g.taskFields.get(name);
    if (!field) {
      g.problem(block, 'unknownTask', name);
      return '';
    }
    return `if (${field} != null) {\n${INDENT}${field}.cancel();\n${INDENT}${field} = null;\n}\n`;
  },

  // ---- per-player values ----
  qh_pp_set(block, g) {
    const field = perPlayerField(g, block);
    const isText = block.getFieldValue('TYPE') === 'TEXT';
    const p = g.receiver(block, 'PLAYER', 'Player');
    let value;
    if (isText) {
      value = g.exprAs(block, 'VALUE', 'String', ORDER.NONE);
    } else {
      // The map holds Double: an int must be widened before Java boxes it.
      const t = g.typeOf(block.getInputTargetBlock('VALUE'));
      if (t === 'int' || t === 'long') {
        const raw = g.valueToCode(block, 'VALUE', ORDER.CAST);
        value = isIntLiteral(raw) ? `${raw}.0` : `(double) ${raw}`;
      } else {
        value = g.exprAs(block, 'VALUE', 'double', ORDER.NONE);
      }
    }
    return `${field}.put(${p}.getUniqueId(), ${value});\n`;
  },
  qh_data_set(block, g) {
    const name = playerData(g, block);
    const p = g.receiver(block, 'PLAYER', 'Player');
    if (!name) return '';
    helper(g, 'setPlayerData');
    if (block.getFieldValue('TYPE') === 'TEXT') return `setPlayerData(${p}, ${javaString(name)}, ${g.exprAs(block, 'VALUE', 'String', ORDER.NONE)});\n`;
    helper(g, 'dataNumber');
    return `setPlayerData(${p}, ${javaString(name)}, dataNumber(${g.exprAs(block, 'VALUE', 'double', ORDER.NONE)}));\n`;
  },
  qh_data_add(block, g) {
    const name = playerData(g, block);
    const p = g.receiver(block, 'PLAYER', 'Player');
    if (!name) return '';
    helper(g, 'setPlayerData');
    helper(g, 'dataNumber');
    helper(g, 'addPlayerData');
    return `addPlayerData(${p}, ${javaString(name)}, ${g.exprAs(block, 'AMOUNT', 'double', ORDER.NONE, { code: '1' })});\n`;
  },
  qh_data_get(block, g) {
    const name = playerData(g, block);
    const p = g.receiver(block, 'PLAYER', 'Player');
    const text = block.getFieldValue('TYPE') === 'TEXT';
    if (!name) return [text ? '""' : '0', ORDER.ATOMIC];
    const path = `${p}.getUniqueId() + ${javaString(`.${name}`)}`;
    return [text ? `playerData.getString(${path}, "")` : `playerData.getDouble(${path})`, ORDER.MEMBER];
  },
  qh_pp_get(block, g) {
    const field = perPlayerField(g, block);
    const fallback = block.getFieldValue('TYPE') === 'TEXT' ? '""' : '0.0';
    return [`${field}.getOrDefault(${g.receiver(block, 'PLAYER', 'Player')}.getUniqueId(), ${fallback})`, ORDER.MEMBER];
  },

  // ---- config ----
  qh_config_get(block, g) {
    const path = javaString(block.getFieldValue('PATH').trim());
    // a text the admin left out of config.yml reads as empty, not as null
    if (block.getFieldValue('TYPE') === 'TEXT') return [`getConfig().getString(${path}, "")`, ORDER.MEMBER];
    const getter = { NUMBER: 'getDouble', BOOLEAN: 'getBoolean' }[block.getFieldValue('TYPE')];
    return [`getConfig().${getter}(${path})`, ORDER.MEMBER];
  },
  qh_config_set(block, g) {
    // a whole number is written to config.yml as 11, not 11.0
    const double = g.typeOf(block.getInputTargetBlock('VALUE')) === 'double';
    if (double) helper(g, 'dataNumber');
    const value = double ? `dataNumber(${g.exprAs(block, 'VALUE', 'double', ORDER.NONE)})` : g.exprAs(block, 'VALUE', 'Object', ORDER.NONE);
    return `getConfig().set(${javaString(block.getFieldValue('PATH').trim())}, ${value});\nsaveConfig();\n`;
  },
  qh_config_reload() {
    return 'reloadConfig();\n';
  },

  // ---- other ----
  qh_log(block, g) {
    return `getLogger().info(${g.exprAs(block, 'TEXT', 'String', ORDER.NONE)});\n`;
  },
  qh_java_statement(block, g) {
    const code = block.getFieldValue('CODE').trim();
    if (!code) {
      g.problem(block, 'emptyJava');
      return '';
    }
    rawPlayer(g, code);
    return /[;}]$/.test(code) ? `${code}\n` : `${code};\n`;
  },
  qh_java_expression(block, g) {
    const code = block.getFieldValue('CODE').trim();
    if (!code) g.problem(block, 'emptyJava');
    rawPlayer(g, code);
    // Unknown precedence: bracketed wherever an operator binds it.
    return [code || 'null', code ? ORDER.NONE : ORDER.ATOMIC];
  },

  // ---- Blockly's built-in blocks ----
  controls_if(block, g) {
    // What each condition proves holds in its branch, and what the conditions
    // being false prove holds in the later branches (and after the block,
    // when every branch ends by stopping).
    const outside = g.known;
    const failed = [];
    let allStop = true;
    let code = '';
    const branch = (name, facts) => {
      g.known = new Set([...outside, ...failed, ...facts]);
      try {
        return g.statementToCode(block, name);
      } finally {
        g.known = outside;
      }
    };
    for (let i = 0; block.getInput(`IF${i}`); i++) {
      const cond = g.exprAs(block, `IF${i}`, 'boolean', ORDER.NONE, { code: 'false' });
      const condBlock = block.getInputTargetBlock(`IF${i}`);
      code += `${i === 0 ? 'if' : ' else if'} (${cond}) {\n${branch(`DO${i}`, proofs(g, condBlock))}}`;
      if (!endsByStopping(block.getInputTargetBlock(`DO${i}`))) allStop = false;
      failed.push(...proofs(g, condBlock, false));
    }
    if (block.getInput('ELSE')) code += ` else {\n${branch('ELSE', [])}}`;
    if (allStop && !block.getInput('ELSE')) for (const fact of failed) g.known.add(fact);
    return `${code}\n`;
  },
  logic_compare(block, g) {
    const op = block.getFieldValue('OP');
    const ta = g.typeOf(block.getInputTargetBlock('A'));
    const tb = g.typeOf(block.getInputTargetBlock('B'));
    const isNull = (n) => block.getInputTargetBlock(n)?.type === 'logic_null';
    // Text is compared by its content; everything else (numbers, players,
    // "is it empty") with == and !=.
    if ((op === 'EQ' || op === 'NEQ') && (ta === 'String' || tb === 'String') && !isNull('A') && !isNull('B')) {
      // A text written in the block is never null: the comparison starts from
      // it; two other values are compared by Objects.equals.
      const literal = (n) => block.getInputTargetBlock(n)?.type === 'text';
      let eq;
      if (literal('A') || !literal('B')) {
        const a = g.exprAs(block, 'A', 'Object', ORDER.MEMBER, { code: '""' });
        const b = g.exprAs(block, 'B', 'Object', ORDER.NONE, { code: 'null' });
        if (literal('A')) eq = `${a}.equals(${b})`;
        else {
          g.use('Objects');
          eq = `Objects.equals(${g.exprAs(block, 'A', 'Object', ORDER.NONE, { code: 'null' })}, ${b})`;
        }
      } else {
        eq = `${g.exprAs(block, 'B', 'Object', ORDER.MEMBER)}.equals(${g.exprAs(block, 'A', 'Object', ORDER.NONE, { code: 'null' })})`;
      }
      return op === 'EQ' ? [eq, ORDER.MEMBER] : [`!${eq}`, ORDER.UNARY];
    }
    const sym = { EQ: '==', NEQ: '!=', LT: '<', LTE: '<=', GT: '>', GTE: '>=' }[op];
    const order = op === 'EQ' || op === 'NEQ' ? ORDER.EQUALITY : ORDER.RELATIONAL;
    const a = g.expr(block, 'A', order, { code: '0' });
    const b = g.expr(block, 'B', order, { code: '0' });
    return [`${a.code} ${sym} ${b.code}`, order];
  },
  logic_operation(block, g) {
    const and = block.getFieldValue('OP') === 'AND';
    const order = and ? ORDER.AND : ORDER.OR;
    const a = g.exprAs(block, 'A', 'boolean', order, { code: 'false' });
    const b = g.exprAs(block, 'B', 'boolean', order, { code: 'false' });
    return [`${a} ${and ? '&&' : '||'} ${b}`, order];
  },
  logic_negate(block, g) {
    return [`!${g.exprAs(block, 'BOOL', 'boolean', ORDER.UNARY, { code: 'false' })}`, ORDER.UNARY];
  },
  logic_boolean(block) {
    return [block.getFieldValue('BOOL') === 'TRUE' ? 'true' : 'false', ORDER.ATOMIC];
  },
  logic_null() {
    return ['null', ORDER.ATOMIC];
  },
  logic_ternary(block, g) {
    const cond = g.exprAs(block, 'IF', 'boolean', ORDER.CONDITIONAL, { code: 'false' });
    const a = g.valueToCode(block, 'THEN', ORDER.CONDITIONAL) || 'null';
    const b = g.valueToCode(block, 'ELSE', ORDER.CONDITIONAL) || 'null';
    return [`${cond} ? ${a} : ${b}`, ORDER.CONDITIONAL];
  },
  controls_repeat_ext(block, g) {
    const times = g.exprAs(block, 'TIMES', 'int', ORDER.RELATIONAL, { code: '0' });
    const i = g.ctx ? g.ctx.claim('count') : 'count';
    const code = `for (int ${i} = 0; ${i} < ${times}; ${i}++) {\n${g.statementToCode(block, 'DO')}}\n`;
    g.ctx?.used.delete(i);
    return code;
  },
  controls_whileUntil(block, g) {
    const until = block.getFieldValue('MODE') === 'UNTIL';
    let cond = g.exprAs(block, 'BOOL', 'boolean', until ? ORDER.UNARY : ORDER.NONE, { code: 'false' });
    if (until) cond = `!${cond}`;
    return `while (${cond}) {\n${g.statementToCode(block, 'DO')}}\n`;
  },
  controls_for(block, g) {
    const v = g.variable(block);
    const from = g.exprAs(block, 'FROM', v.type, ORDER.ASSIGNMENT, { code: '1' });
    const to = g.exprAs(block, 'TO', v.type, ORDER.RELATIONAL, { code: '10' });
    const byBlock = block.getInputTargetBlock('BY');
    const by = g.exprAs(block, 'BY', v.type, ORDER.ASSIGNMENT, { code: '1' });
    const down = byBlock?.type === 'math_number' && Number(byBlock.getFieldValue('NUM')) < 0;
    const step = down ? by.replace(/^-/, '') : by;
    const decl = v.atTop ? '' : `${v.type} `;
    const cmp = down ? '>=' : '<=';
    const inc = step === '1' ? `${v.name}${down ? '--' : '++'}` : `${v.name} ${down ? '-=' : '+='} ${step}`;
    return `for (${decl}${v.name} = ${from}; ${v.name} ${cmp} ${to}; ${inc}) {\n${g.statementToCode(block, 'DO')}}\n`;
  },
  controls_forEach(block, g) {
    const v = g.variable(block);
    const listBlock = block.getInputTargetBlock('LIST');
    g.use(v.type);
    // All online players: loop over the server's own collection.
    const list = listBlock?.type === 'qh_online_players'
      ? (g.use('Bukkit'), 'Bukkit.getOnlinePlayers()')
      : g.exprAs(block, 'LIST', listOf(v.type), ORDER.NONE, { code: 'new ArrayList<>()' });
    const body = g.statementToCode(block, 'DO');
    if (!v.atTop) return `for (${v.type} ${v.name} : ${list}) {\n${body}}\n`;
    const item = g.ctx.claim(`${v.name}Item`);
    return `for (${v.type} ${item} : ${list}) {\n${INDENT}${v.name} = ${item};\n${body}}\n`;
  },
  controls_flow_statements(block, g) {
    let inLoop = false;
    for (let b = block.getSurroundParent(); b && !TASKS.has(b.type); b = b.getSurroundParent()) {
      if (/^controls_(repeat|repeat_ext|whileUntil|for|forEach)$/.test(b.type)) inLoop = true;
    }
    if (!inLoop) {
      g.problem(block, 'notInLoop');
    }
    return block.getFieldValue('FLOW') === 'BREAK' ? 'break;\n' : 'continue;\n';
  },
  math_number(block) {
    return [formatNumber(block.getFieldValue('NUM')), Number(block.getFieldValue('NUM')) < 0 ? ORDER.UNARY : ORDER.ATOMIC];
  },
  math_arithmetic(block, g) {
    const op = block.getFieldValue('OP');
    if (op === 'POWER') {
      return [`Math.pow(${g.exprAs(block, 'A', 'double', ORDER.NONE, { code: '0' })}, ${g.exprAs(block, 'B', 'double', ORDER.NONE, { code: '0' })})`, ORDER.MEMBER];
    }
    const [sym, order] = {
      ADD: ['+', ORDER.ADDITIVE], MINUS: ['-', ORDER.ADDITIVE], MULTIPLY: ['*', ORDER.MULTIPLICATIVE], DIVIDE: ['/', ORDER.MULTIPLICATIVE],
    }[op];
    // The left side may hold the same operator without brackets
    // ((a - b) - c is a - b - c); the right side may not (a - (b - c)).
    const a = g.expr(block, 'A', order + 1, { code: '0' });
    const ta = g.typeOf(block.getInputTargetBlock('A')) ?? 'int';
    const tb = g.typeOf(block.getInputTargetBlock('B')) ?? 'int';
    if (op === 'DIVIDE' && ta !== 'double' && tb !== 'double') {
      // Dividing whole numbers in Java drops the fraction; blocks mean 7 / 2 = 3.5.
      return [`${a.code} / (double) ${g.valueToCode(block, 'B', ORDER.CAST) || '1'}`, order];
    }
    const b = g.expr(block, 'B', order, { code: '0' });
    return [`${a.code} ${sym} ${b.code}`, order];
  },
  math_single(block, g) {
    const op = block.getFieldValue('OP');
    if (op === 'NEG') return [`-${g.exprAs(block, 'NUM', 'double', ORDER.UNARY, { code: '0' })}`, ORDER.UNARY];
    const fn = { ROOT: 'Math.sqrt', ABS: 'Math.abs', LN: 'Math.log', LOG10: 'Math.log10', EXP: 'Math.exp' }[op];
    const x = g.exprAs(block, 'NUM', 'double', ORDER.NONE, { code: '0' });
    if (op === 'POW10') return [`Math.pow(10, ${x})`, ORDER.MEMBER];
    return [`${fn}(${x})`, ORDER.MEMBER];
  },
  math_round(block, g) {
    const fn = { ROUND: 'Math.round', ROUNDUP: 'Math.ceil', ROUNDDOWN: 'Math.floor' }[block.getFieldValue('OP')];
    return [`(int) ${fn}(${g.exprAs(block, 'NUM', 'double', ORDER.NONE, { code: '0' })})`, ORDER.CAST];
  },
  math_modulo(block, g) {
    const a = g.expr(block, 'DIVIDEND', ORDER.MULTIPLICATIVE + 1, { code: '0' });
    const b = g.expr(block, 'DIVISOR', ORDER.MULTIPLICATIVE, { code: '1' });
    return [`${a.code} % ${b.code}`, ORDER.MULTIPLICATIVE];
  },
  math_random_int(block, g) {
    g.use('ThreadLocalRandom');
    const a = g.exprAs(block, 'FROM', 'int', ORDER.NONE, { code: '0' });
    const b = g.exprAs(block, 'TO', 'int', ORDER.ADDITIVE, { code: '0' });
    return [`ThreadLocalRandom.current().nextInt(${a}, ${b} + 1)`, ORDER.MEMBER];
  },
  math_constant(block, g) {
    const c = { PI: 'Math.PI', E: 'Math.E' }[block.getFieldValue('CONSTANT')];
    if (!c) g.problem(block, 'unsupported');
    return [c ?? '0', ORDER.MEMBER];
  },
  math_change(block, g) {
    const v = g.variable(block);
    const delta = g.exprAs(block, 'DELTA', v.type, ORDER.ASSIGNMENT, { code: '1' });
    return delta === '1' ? `${v.name}++;\n` : `${v.name} += ${delta};\n`;
  },
  text(block) {
    return [javaString(block.getFieldValue('TEXT')), ORDER.ATOMIC];
  },
  text_join(block, g) {
    const parts = [];
    for (let i = 0; block.getInput(`ADD${i}`); i++) {
      if (!block.getInputTargetBlock(`ADD${i}`)) continue;
      const type = g.typeOf(block.getInputTargetBlock(`ADD${i}`));
      // whole numbers read as 20, not 20.0
      if (type === 'double') parts.push({ code: g.numberText(g.valueToCode(block, `ADD${i}`, ORDER.NONE)), type: 'String' });
      else parts.push({ code: g.valueToCode(block, `ADD${i}`, ORDER.ADDITIVE), type });
    }
    if (parts.length === 0) return ['""', ORDER.ATOMIC];
    if (parts.length === 1) return [parts[0].type === 'String' ? parts[0].code : `String.valueOf(${parts[0].code})`, ORDER.MEMBER];
    // Java turns a + into text joining only when one side is already text.
    if (parts[0].type !== 'String' && parts[1].type !== 'String') parts.unshift({ code: '""' });
    return [parts.map((p) => p.code).join(' + '), ORDER.ADDITIVE];
  },
  text_length(block, g) {
    return [`${g.receiver(block, 'VALUE', 'String')}.length()`, ORDER.MEMBER];
  },
  text_isEmpty(block, g) {
    return [`${g.receiver(block, 'VALUE', 'String')}.isEmpty()`, ORDER.MEMBER];
  },
  lists_create_empty(block, g) {
    g.use('ArrayList');
    return ['new ArrayList<>()', ORDER.MEMBER];
  },
  lists_create_with(block, g) {
    g.use('ArrayList', 'Arrays');
    const items = [];
    const t = elementType(g.typeOf(block));
    for (let i = 0; block.getInput(`ADD${i}`); i++) {
      items.push(g.exprAs(block, `ADD${i}`, t === 'double' ? 'double' : 'Object', ORDER.NONE, { code: 'null' }));
    }
    // Every element of a List<Double> must be written as a double.
    const fixed = t === 'double' ? items.map((c) => (isIntLiteral(c) ? `${c}.0` : c)) : items;
    return [`new ArrayList<>(Arrays.asList(${fixed.join(', ')}))`, ORDER.MEMBER];
  },
  lists_length(block, g) {
    return [`${g.receiver(block, 'VALUE', 'Object')}.size()`, ORDER.MEMBER];
  },
  lists_isEmpty(block, g) {
    return [`${g.receiver(block, 'VALUE', 'Object')}.isEmpty()`, ORDER.MEMBER];
  },
  lists_getIndex(block, g) {
    const list = g.receiver(block, 'VALUE', 'Object');
    const where = block.getFieldValue('WHERE');
    if (block.getFieldValue('MODE') !== 'GET') g.problem(block, 'unsupported', block.getFieldValue('MODE'));
    if (where === 'FIRST') return [`${list}.get(0)`, ORDER.MEMBER];
    if (where === 'LAST') return [`${list}.get(${list}.size() - 1)`, ORDER.MEMBER];
    if (where === 'FROM_START') {
      const at = g.exprAs(block, 'AT', 'int', ORDER.ADDITIVE, { code: '1' });
      // Blocks count from 1, Java lists from 0.
      return [`${list}.get(${isIntLiteral(at) ? Number(at) - 1 : `${at} - 1`})`, ORDER.MEMBER];
    }
    if (where === 'RANDOM') {
      g.use('ThreadLocalRandom');
      return [`${list}.get(ThreadLocalRandom.current().nextInt(${list}.size()))`, ORDER.MEMBER];
    }
    g.problem(block, 'unsupported', where);
    return ['null', ORDER.ATOMIC];
  },
  variables_get(block, g) {
    return [g.variable(block).name, ORDER.ATOMIC];
  },
  variables_set(block, g) {
    const v = g.variable(block);
    return `${v.name} = ${g.exprAs(block, 'VALUE', v.type, ORDER.ASSIGNMENT, { code: PRIMITIVE_DEFAULTS[v.type] ?? 'null' })};\n`;
  },
};

// Numbers as Java writes them: whole numbers without a fraction.
function formatNumber(v) {
  const n = Number(v);
  if (!Number.isFinite(n)) return '0';
  return String(n);
}

// The commands section of plugin.yml (empty text when there are none).
export function commandsYml(commands) {
  if (!commands.length) return '';
  const lines = ['commands:'];
  for (const c of commands) {
    const head = `  ${yamlScalar(c.name)}:`;
    if (!c.description && !c.usage && !c.aliases.length && !c.permission) {
      lines.push(`${head} {}`);
      continue;
    }
    lines.push(head);
    if (c.description) lines.push(`    description: ${yamlText(c.description)}`);
    if (c.usage) lines.push(`    usage: ${yamlText(c.usage)}`);
    if (c.aliases.length) lines.push(`    aliases: [${c.aliases.map((a) => yamlText(a)).join(', ')}]`);
    if (c.permission) lines.push(`    permission: ${yamlText(c.permission)}`);
  }
  return `${lines.join('\n')}\n`;
}

// A text of the commands or permissions section as YAML: plain where a YAML 1.1
// reader (the server's) takes it as the same text, double-quoted where it
// would read a boolean, a number, null, or stumble over the characters.
function yamlText(v) {
  const s = String(v);
  if (yamlPlainUnsafe(s) || /^\s|\s$/.test(s) || /[\u0000-\u001f\u007f]/.test(s)
    || /^(true|false|yes|no|on|off|y|n|null|~)$/i.test(s) || /^[-+.]?\d/.test(s) || /^[-+]?\.(inf|nan)$/i.test(s)) {
    return JSON.stringify(s);
  }
  return s;
}

const PERMISSION_DEFAULT_VALUES = new Set(['op', 'true', 'false', 'not op']);

// The permissions section of plugin.yml (empty text when there are none).
export function permissionsYml(permissions) {
  if (!permissions.length) return '';
  const lines = ['permissions:'];
  for (const p of permissions) {
    lines.push(`  ${yamlText(p.name)}:`);
    if (p.description) lines.push(`    description: ${yamlText(p.description)}`);
    // The server reads op, true, false and "not op" (true and false as booleans).
    lines.push(`    default: ${PERMISSION_DEFAULT_VALUES.has(p.default) ? p.default : 'op'}`);
  }
  return `${lines.join('\n')}\n`;
}

// A config default's value as YAML: numbers and true/false as they are.
function yamlValue(text) {
  const t = String(text).trim();
  if (/^-?\d+(\.\d+)?$/.test(t) || t === 'true' || t === 'false') return t;
  return JSON.stringify(String(text));
}

// config.yml from the defaults; dotted paths become nested sections.
export function configYml(defaults) {
  const root = new Map();
  for (const { path, value } of defaults) {
    const keys = path.split('.');
    let node = root;
    for (const k of keys.slice(0, -1)) {
      if (!(node.get(k) instanceof Map)) node.set(k, new Map());
      node = node.get(k);
    }
    node.set(keys[keys.length - 1], value);
  }
  const lines = [];
  const walk = (node, depth) => {
    for (const [k, v] of node) {
      const key = `${'  '.repeat(depth)}${yamlScalar(k)}:`;
      if (v instanceof Map) {
        lines.push(key);
        walk(v, depth + 1);
      } else {
        lines.push(`${key} ${yamlValue(v)}`);
      }
    }
  };
  walk(root, 0);
  return lines.length ? `${lines.join('\n')}\n` : '';
}

// Tab completion methods, one per command, after all commands are known.
function writeCompleters(g, blocks) {
  const byCommand = new Map();
  for (const b of blocks) {
    const name = b.getFieldValue('NAME').trim().replace(/^\//, '');
    const cmd = g.commands.find((c) => c.name.toLowerCase() === name.toLowerCase());
    if (!cmd) {
      g.problem(b, 'unknownCommand', name);
      continue;
    }
    const index = Math.max(1, Math.floor(Number(b.getFieldValue('INDEX'))));
    const choices = splitList(b.getFieldValue('CHOICES'));
    if (!choices.length) {
      g.problem(b, 'noChoices');
      continue;
    }
    if (!byCommand.has(cmd)) byCommand.set(cmd, new Map());
    const forCmd = byCommand.get(cmd);
    if (forCmd.has(index)) g.problem(b, 'duplicateCompletion', String(index));
    else forCmd.set(index, { choices, id: b.id });
  }
  for (const [cmd, byIndex] of byCommand) {
    g.use('List', 'ArrayList', 'Arrays', 'Collections', 'StringUtil', 'CommandSender', 'Command');
    const fn = g.member(`on${pascal(cmd.name, 'command')}TabComplete`);
    const lines = [];
    for (const [index, { choices, id }] of [...byIndex].sort((a, b) => a[0] - b[0])) {
      lines.push(markLines([
        `if (args.length == ${index}) {`,
        `${INDENT}List<String> choices = Arrays.asList(${choices.map(javaString).join(', ')});`,
        `${INDENT}return StringUtil.copyPartialMatches(args[${index - 1}], choices, new ArrayList<>());`,
        '}',
      ].join('\n'), id));
    }
    lines.push('return Collections.emptyList();');
    g.completers.push(method(`// What Tab offers after /${cmd.name}.\nprivate List<String> ${fn}(CommandSender sender, Command command, String label, String[] args)`, indent(lines.join('\n'))));
    g.tabs.set(cmd.name, { method: fn });
  }
}

const HATS = new Set(['qh_on_enable', 'qh_on_disable', 'qh_event', 'qh_command', 'qh_tab_complete', 'qh_config_default', 'qh_permission']);

// The fields of the named repeating tasks, known before any block is written
// so that "stop the task named ..." may come before the task itself.
function registerTasks(g, tops) {
  g.taskFields = new Map();
  for (const top of tops) {
    if (!HATS.has(top.type)) continue;
    for (const b of top.getDescendants(false)) {
      const name = b.type === 'qh_repeat' && b.isEnabled() ? b.getFieldValue('NAME').trim() : '';
      if (!name || g.taskFields.has(name)) continue;
      g.use('BukkitTask');
      const field = g.member(`${javaName(name, 'repeating')}Task`);
      g.fields.set(`task:${name}`, `private BukkitTask ${field};`);
      g.taskFields.set(name, field);
    }
  }
}

/**
 * Generates the plugin from a workspace saved with Blockly's JSON
 * serialization, for a server of version `minecraft` (the names of a few
 * constants changed over the versions). Returns the main class's Java source and its line map
 * (lineBlocks[line - 1] is the id of the innermost block that wrote the
 * line, or null), the commands and permissions sections of plugin.yml,
 * config.yml, the commands and permissions found, and the problems (each
 * with the id of the block it concerns).
 */
export function generatePlugin(workspaceJson, { packageName = 'com.example.plugin', className = 'MyPlugin', minecraft = null } = {}) {
  defineBlocks();
  const ws = new Blockly.Workspace();
  try {
    if (workspaceJson) Blockly.serialization.workspaces.load(workspaceJson, ws);
    const g = new JavaGenerator();
    g.init(ws);
    g.className = className;
    // the target server's version, for names the API changed (null: the newest)
    g.minecraft = minecraft;
    const tops = ws.getTopBlocks(true).filter((b) => b.isEnabled());
    registerTasks(g, tops);
    // Commands before tab completion; the rest in the order they sit on the canvas.
    for (const b of tops) {
      if (!HATS.has(b.type)) g.problem(b, 'loose');
      else if (b.type !== 'qh_tab_complete') g.blockToCode(b);
    }
    writeCompleters(g, tops.filter((b) => b.type === 'qh_tab_complete'));
    const { java, lineBlocks } = g.assemble({ packageName, className });
    return {
      java,
      lineBlocks,
      commandsYml: commandsYml(g.commands),
      permissionsYml: permissionsYml(g.permissions),
      permissions: g.permissions.map((p) => ({ ...p })),
      configYml: configYml(g.configDefaults),
      commands: g.commands.map(({ method: _m, ...c }) => c),
      problems: g.problems,
    };
  } finally {
    ws.dispose();
  }
}
