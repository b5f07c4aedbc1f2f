import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { Blockly } from '../../web/src/blocks/blockly.js';
import { BLOCK_FAMILIES, BLOCK_TYPES, defineBlocks } from '../../web/src/blocks/definitions.js';
import { clearBuildMarksOf, markBuildErrors } from '../../web/src/blocks/editor.js';
import { JavaGenerator } from '../../web/src/blocks/java.js';
import {
  ALSO_IN, blockEntry, buildToolbox, builtinTypes, CATEGORIES, pinyinSourceTexts, searchBlocks, searchEntries, SEARCH_CATEGORY,
  toolboxBlocks,
} from '../../web/src/blocks/toolbox.js';
import { b, command, on, player, send, text, workspace } from './blocks-programs.mjs';

defineBlocks('zh');

// The block types of a toolbox category, where Blockly fills the variables
// category itself (with the variable blocks).
function typesOf(category) {
  if (category.custom === 'VARIABLE') return ['variables_get', 'variables_set', 'math_change'];
  if (category.custom) return [];
  return category.contents.map((e) => e.type);
}

describe('the toolbox', () => {
  const everyType = [...BLOCK_TYPES, ...builtinTypes()];

  for (const lang of ['zh', 'en']) {
    test(`${lang}: every block type the generator writes is in one category, and a second one only where a beginner looks there too`, () => {
      const seen = new Map();
      for (const c of buildToolbox(lang).contents) {
        for (const type of typesOf(c)) seen.set(type, [...(seen.get(type) || []), c.toolboxitemid.replace('qh-cat-', '')]);
      }
      const home = new Map(toolboxBlocks().filter((x) => !x.also).map((x) => [x.type, x.category]));
      for (const type of everyType) {
        // "if" is offered twice in its category: plain and with "else"
        const twice = type === 'controls_if' ? [home.get(type)] : [];
        assert.deepEqual((seen.get(type) || []).sort(), [home.get(type), ...twice, ...(ALSO_IN[type] ?? [])].sort(), type);
      }
      assert.deepEqual([...seen.keys()].sort(), [...everyType].sort());
    });
  }

  test('the built-in blocks offered are those the generator can write', () => {
    const writes = new Set(Object.keys(new JavaGenerator().forBlock));
    for (const type of builtinTypes()) {
      assert.ok(writes.has(type), type);
      assert.ok(Blockly.Blocks[type], `${type} is a Blockly block`);
    }
    assert.ok(builtinTypes().includes('controls_if') && builtinTypes().includes('text_join'));
  });

  test('our blocks sit in the category of their family; a block of a family without one goes to "other"', () => {
    const byType = new Map(toolboxBlocks().filter((x) => !x.also).map((x) => [x.type, x.category]));
    for (const type of BLOCK_TYPES) assert.equal(byType.get(type), BLOCK_FAMILIES[type], type);
    // a built-in kind nobody has sorted yet still gets a place
    const later = toolboxBlocks([...builtinTypes(), 'procedures_defreturn']);
    assert.equal(later.find((x) => x.type === 'procedures_defreturn').category, 'other');
  });

  test('categories have names in both languages, search first, and none is empty', () => {
    const zh = buildToolbox('zh').contents;
    const en = buildToolbox('en').contents;
    assert.equal(zh[0].custom, SEARCH_CATEGORY);
    assert.deepEqual([zh[0].name, en[0].name], ['搜索', 'Search']);
    assert.deepEqual(zh.map((c) => c.toolboxitemid), en.map((c) => c.toolboxitemid));
    for (const [i, c] of zh.entries()) {
      const known = CATEGORIES.find((x) => `qh-cat-${x.id}` === c.toolboxitemid);
      if (i > 0) assert.deepEqual([c.name, en[i].name], [known.zh, known.en]);
      if (c.contents) assert.ok(c.contents.length > 0, c.name);
    }
  });

  test('every toolbox entry makes a block, with shadows in the inputs that take a number or a text', () => {
    const ws = new Blockly.Workspace();
    try {
      for (const c of buildToolbox('zh').contents) {
        for (const entry of c.contents || []) {
          const { kind, ...json } = entry;
          const block = Blockly.serialization.blocks.append(json, ws);
          for (const [name, input] of Object.entries(entry.inputs || {})) {
            const target = block.getInputTargetBlock(name);
            assert.ok(target && target.isShadow() === Boolean(input.shadow), `${entry.type}.${name}`);
          }
        }
      }
    } finally {
      ws.dispose();
    }
    // a number where a number is asked for, a text where anything fits, nothing for a player
    assert.deepEqual(blockEntry('qh_set_health').inputs, { AMOUNT: { shadow: { type: 'math_number', fields: { NUM: 20 } } } });
    // a sound at volume 1, not silence; waits in seconds; the event's block in "block is"
    assert.deepEqual(blockEntry('qh_play_sound').inputs.VOLUME, { shadow: { type: 'math_number', fields: { NUM: 1 } } });
    assert.deepEqual(blockEntry('qh_run_later').fields, { UNIT: 'SECONDS' });
    assert.deepEqual(blockEntry('qh_block_is').inputs.BLOCK, { block: { type: 'qh_event_block' } });
    assert.deepEqual(blockEntry('qh_broadcast').inputs, { TEXT: { shadow: { type: 'text', fields: { TEXT: '' } } } });
    assert.equal(blockEntry('qh_event_player').inputs, undefined);
    assert.deepEqual(Object.keys(blockEntry('controls_repeat_ext').inputs), ['TIMES']);
  });
});

describe('the toolbox for a target server', () => {
  const offered = (minecraft) => new Set(buildToolbox('zh', undefined, minecraft).contents.flatMap(typesOf));
  // [target version, blocks offered, blocks not offered]
  const cases = [
    ['1.8.8', ['qh_send_message', 'qh_give'], ['qh_action_bar', 'qh_title']],
    ['1.9.4', ['qh_action_bar'], ['qh_title']],
    ['1.11.2', ['qh_action_bar', 'qh_title'], []],
    ['26.1.2', ['qh_action_bar', 'qh_title'], []],
    [null, ['qh_action_bar', 'qh_title'], []],
  ];
  for (const [minecraft, shown, hidden] of cases) {
    test(`${minecraft ?? 'no target'}: offers what the server has`, () => {
      const types = offered(minecraft);
      for (const t of shown) assert.ok(types.has(t), t);
      for (const t of hidden) assert.ok(!types.has(t), t);
      // nor does the search find what is not offered
      assert.equal(searchBlocks('title', undefined, minecraft).includes('qh_title'), !hidden.includes('qh_title'));
    });
  }
});

describe('searching blocks', () => {
  // [query, block types that must be found, block types that must not]
  const cases = [
    ['生命值', ['qh_set_health', 'qh_get_health'], ['qh_set_food']],
    ['health', ['qh_set_health', 'qh_get_health'], ['qh_set_food']],
    ['HEALTH', ['qh_set_health'], []],
    ['广播', ['qh_broadcast'], ['qh_send_message']],
    ['broadcast', ['qh_broadcast'], []],
    // the choices of a dropdown: the item kinds of "give"
    ['钻石', ['qh_give'], []],
    ['diamond', ['qh_give'], []],
    // Blockly's own blocks, by their zh-hans and English texts
    ['重复', ['controls_repeat_ext'], ['qh_broadcast']],
    ['repeat', ['controls_repeat_ext'], []],
    ['如果', ['controls_if'], []],
    // every word must match
    ['set health', ['qh_set_health'], ['qh_get_health', 'qh_set_food']],
    ['配置 默认', ['qh_config_default'], ['qh_config_reload']],
    // the words beginners use
    ['回血', ['qh_set_health'], ['qh_set_food']],
    ['飞', ['qh_set_allow_flight', 'qh_set_flying', 'qh_player_is'], ['qh_broadcast']],
    ['方块类型', ['qh_block_is', 'qh_set_block'], ['qh_give']],
    ['分钟', ['qh_run_later', 'qh_repeat'], ['qh_set_time']],
    ['玩家数据', ['qh_data_set', 'qh_data_add', 'qh_data_get'], ['qh_config_get']],
    ['指令', ['qh_command'], []],
    ['tp', ['qh_teleport_to', 'qh_teleport_spawn', 'qh_teleport_location'], ['qh_give']],
    ['坐标', ['qh_coord', 'qh_teleport_xyz'], []],
    ['药水', ['qh_give_effect', 'qh_clear_effects'], []],
    ['在线人数', ['qh_online_count'], ['qh_kick']],
    // typed pinyin: initials, whole syllables, a mix, a syllable cut short, a second reading (重复 chongfu)
    ['smz', ['qh_set_health', 'qh_get_health'], ['qh_set_food']],
    ['shengmingzhi', ['qh_set_health', 'qh_get_health'], []],
    ['shengmz', ['qh_set_health'], []],
    ['shengmingz', ['qh_set_health'], []],
    ['chongfu', ['qh_repeat', 'controls_repeat_ext'], ['qh_set_health']],
    ['gb', ['qh_broadcast'], ['qh_set_health']],
    ['zxrs', ['qh_online_count'], []],
    // a Latin word from the start of a word only
    ['tp', [], ['qh_give']],
  ];
  for (const [query, found, notFound] of cases) {
    test(query, () => {
      const result = searchBlocks(query);
      for (const type of found) assert.ok(result.includes(type), `${type} in ${result}`);
      for (const type of notFound) assert.ok(!result.includes(type), `${type} not in ${result}`);
    });
  }

  // [query, block type, the choice it comes with]
  const choices = [
    ['钻石矿石', 'qh_block_is', { MATERIAL: 'DIAMOND_ORE' }],
    ['钻石矿', 'qh_set_block', { MATERIAL: 'DIAMOND_ORE' }],
    ['夜视', 'qh_give_effect', { EFFECT: 'NIGHT_VISION' }],
    ['night vision', 'qh_give_effect', { EFFECT: 'NIGHT_VISION' }],
    ['加入', 'qh_event', { EVENT: 'JOIN' }],
    ['zsks', 'qh_block_is', { MATERIAL: 'DIAMOND_ORE' }],
    ['health', 'qh_set_health', null],
  ];
  for (const [query, type, fields] of choices) {
    test(`"${query}" finds ${type} with ${JSON.stringify(fields)}`, () => {
      const entry = searchEntries(query).find((e) => e.type === type);
      assert.ok(entry, JSON.stringify(searchEntries(query)));
      assert.deepEqual(entry.fields, fields);
      if (fields) assert.deepEqual(blockEntry(entry.type, entry.fields).fields[Object.keys(fields)[0]], Object.values(fields)[0]);
    });
  }

  test('a choice the target server lacks is not offered', () => {
    assert.ok(searchEntries('深层钻石矿石').some((e) => e.type === 'qh_block_is'));
    assert.ok(!searchEntries('深层钻石矿石', undefined, '1.16.5').some((e) => e.fields?.MATERIAL === 'DEEPSLATE_DIAMOND_ORE'));
  });

  test('every Chinese character the search reads as pinyin has a reading; keywords name offered blocks', async () => {
    const { readings } = await import('../../web/src/blocks/pinyin.js');
    const { KEYWORDS } = await import('../../web/src/blocks/keywords.js');
    const missing = new Set();
    for (const text of pinyinSourceTexts()) for (const ch of text) if (/\p{Script=Han}/u.test(ch) && !readings(ch)) missing.add(ch);
    assert.deepEqual([...missing], [], 'run tools/pinyin-table.mjs (see its comment)');
    const offered = new Set(toolboxBlocks().map((x) => x.type));
    for (const type of Object.keys(KEYWORDS)) assert.ok(offered.has(type), type);
  });

  test('nothing for an empty query or a word no block has', () => {
    assert.deepEqual(searchBlocks(''), []);
    assert.deepEqual(searchBlocks('   '), []);
    assert.deepEqual(searchBlocks('zzqqxx'), []);
  });

  test('results keep the toolbox order and every result has a toolbox entry', () => {
    const order = toolboxBlocks().map((x) => x.type);
    const result = searchBlocks('玩家');
    assert.ok(result.length > 5);
    assert.deepEqual(result, [...result].sort((x, y) => order.indexOf(x) - order.indexOf(y)));
    for (const type of result) assert.equal(blockEntry(type).type, type);
  });
});

describe('the search box of a long dropdown', async () => {
  const { choiceMatches, SEARCHABLE_DROPDOWN } = await import('../../web/src/blocks/field-search.js');
  const { blockDefinitions } = await import('../../web/src/blocks/definitions.js');
  // [label, value, what is typed, whether it matches]
  const rows = [
    ['钻石矿石', 'DIAMOND_ORE', '钻石', true],
    ['钻石矿石', 'DIAMOND_ORE', 'zsks', true],
    ['钻石矿石', 'DIAMOND_ORE', 'zuanshi', true],
    ['钻石矿石', 'DIAMOND_ORE', 'diamond ore', true],
    ['钻石矿石', 'DIAMOND_ORE', 'DIAMOND', true],
    ['钻石矿石', 'DIAMOND_ORE', '金', false],
    ['金块', 'GOLD_BLOCK', 'zsks', false],
    ['深层钻石矿石', 'DEEPSLATE_DIAMOND_ORE', 'zsks', true],
  ];
  for (const [label, value, query, yes] of rows) {
    test(`"${query}" ${yes ? 'finds' : 'does not find'} ${label}`, () => assert.equal(choiceMatches(label, value, query), yes));
  }

  test('the lists of block and item kinds have it, the short dropdowns do not', () => {
    const typeOf = (block, field) => blockDefinitions().find((d) => d.type === block).args0.find((a) => a.name === field).type;
    for (const [block, field] of [['qh_block_is', 'MATERIAL'], ['qh_item_is', 'MATERIAL'], ['qh_give', 'MATERIAL'], ['qh_set_block', 'MATERIAL']]) {
      assert.equal(typeOf(block, field), SEARCHABLE_DROPDOWN, `${block}.${field}`);
    }
    assert.equal(typeOf('qh_set_gamemode', 'MODE'), 'field_dropdown');
    // a saved block with the field loads and keeps its choice
    const ws = new Blockly.Workspace();
    try {
      const block = Blockly.serialization.blocks.append({ type: 'qh_block_is', fields: { MATERIAL: 'DIAMOND_ORE' } }, ws);
      assert.equal(block.getFieldValue('MATERIAL'), 'DIAMOND_ORE');
      assert.equal(Blockly.serialization.blocks.save(block).fields.MATERIAL, 'DIAMOND_ORE');
    } finally {
      ws.dispose();
    }
  });
});

describe('marking the blocks of a failed build', () => {
  // A headless workspace has no warning icons: the marks are recorded instead.
  function loaded() {
    const ws = new Blockly.Workspace();
    Blockly.serialization.workspaces.load(workspace([
      on('JOIN', send(player(), text('hi'))),
      command({ NAME: 'heal' }, b('qh_reply', {}, { TEXT: text('ok') })),
    ]), ws);
    const marks = new Map();
    for (const block of ws.getAllBlocks(false)) {
      block.setWarningText = (t, id) => {
        if (t === null) marks.delete(`${block.id}/${id}`);
        else marks.set(`${block.id}/${id}`, t);
      };
    }
    return { ws, marks };
  }

  test('marks the blocks named, skips ids the workspace does not have, and clears the marks again', () => {
    const { ws, marks } = loaded();
    try {
      const reply = ws.getAllBlocks(false).find((x) => x.type === 'qh_reply');
      const send = ws.getAllBlocks(false).find((x) => x.type === 'qh_send_message');
      assert.deepEqual(markBuildErrors(ws, [reply.id, 'no-such-block', reply.id], '构建失败'), [reply.id]);
      assert.deepEqual([...marks.entries()], [[`${reply.id}/qh-build`, '构建失败']]);
      assert.deepEqual(markBuildErrors(ws, [send.id]), [send.id]);
      assert.deepEqual([...marks.keys()], [`${send.id}/qh-build`]);
      assert.deepEqual(markBuildErrors(ws, []), []);
      assert.deepEqual([...marks.keys()], []);
    } finally {
      ws.dispose();
    }
  });

  test('each block can get its own text', () => {
    const { ws, marks } = loaded();
    try {
      const [first, second] = ws.getAllBlocks(true).map((x) => x.id);
      assert.deepEqual(markBuildErrors(ws, [first, second], (id) => `line of ${id}`), [first, second]);
      assert.deepEqual(Object.fromEntries(marks), { [`${first}/qh-build`]: `line of ${first}`, [`${second}/qh-build`]: `line of ${second}` });
    } finally {
      ws.dispose();
    }
  });

  test('a change to a marked block, or to a block inside it, takes its mark away; other marks stay', () => {
    const { ws, marks } = loaded();
    try {
      const reply = ws.getAllBlocks(false).find((x) => x.type === 'qh_reply');
      const send = ws.getAllBlocks(false).find((x) => x.type === 'qh_send_message');
      const replyText = reply.getInputTargetBlock('TEXT');
      markBuildErrors(ws, [reply.id, send.id], 'x');
      // its text was edited: the reply that holds it loses the mark
      clearBuildMarksOf(ws, [replyText.id]);
      assert.deepEqual([...marks.keys()], [`${send.id}/qh-build`]);
      // the block itself disabled; ids of nothing or of removed blocks are passed over
      clearBuildMarksOf(ws, [null, 'gone', send.id]);
      assert.deepEqual([...marks.keys()], []);
    } finally {
      ws.dispose();
    }
  });

  test('a stack of blocks is marked block by block', () => {
    const { ws, marks } = loaded();
    try {
      const ids = ws.getAllBlocks(true).map((x) => x.id);
      assert.deepEqual(markBuildErrors(ws, ids, 'x'), ids);
      assert.equal(marks.size, ids.length);
    } finally {
      ws.dispose();
    }
  });
});
