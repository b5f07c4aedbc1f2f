import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { applySgr, parseAnsi, PLAIN, plainText, styleLook } from '../../web/src/ansi.js';

// A run as [text, the style's members that differ from plain].
const runs = (line) => parseAnsi(line).map(({ text, style }) => {
  const differs = Object.fromEntries(Object.entries(style).filter(([k, v]) => PLAIN[k] !== v));
  return Object.keys(differs).length ? [text, differs] : [text];
});

describe('colours of a console line', () => {
  // [what, line, runs]
  const cases = [
    ['plain text', 'Done (2.3s)!', [['Done (2.3s)!']]],
    ['a foreground colour and reset', '\x1b[31mred\x1b[0m plain', [['red', { fg: 1 }], [' plain']]],
    ['bright colours', '\x1b[90mgrey\x1b[97mwhite', [['grey', { fg: 8 }], ['white', { fg: 15 }]]],
    ['bold with a colour in one sequence, bold off', '\x1b[33;1mwarn\x1b[22m!', [['warn', { fg: 3, bold: true }], ['!', { fg: 3 }]]],
    ['an empty reset ESC[m', '\x1b[32mok\x1b[m done', [['ok', { fg: 2 }], [' done']]],
    ['the default colour again', '\x1b[36mc\x1b[39md', [['c', { fg: 6 }], ['d']]],
    ['backgrounds', '\x1b[41mbad\x1b[49m\x1b[104mb', [['bad', { bg: 1 }], ['b', { bg: 12 }]]],
    ['256 colours: the palette and the cube', '\x1b[38;5;9ma\x1b[38;5;196mb', [['a', { fg: 9 }], ['b', { fg: '#ff0000' }]]],
    ['24-bit colour', '\x1b[38;2;255;170;0mgold', [['gold', { fg: '#ffaa00' }]]],
    ['a malformed 24-bit colour is passed over, the rest read', '\x1b[38;2;300;0;0;1mx', [['x', { bold: true }]]],
    ['italic and underline', '\x1b[3;4mi\x1b[23;24mj', [['i', { italic: true, underline: true }], ['j']]],
    ['sequences that are not colours are dropped', 'a\x1b[2K\x1b[1Gb\x1b]0;title\x07c', [['abc']]],
    ['a sequence cut off at the end is dropped', 'text\x1b[', [['text']]],
    ['control characters are dropped, tabs kept', 'a\x00\x07b\tc\r', [['ab\tc']]],
    ['Minecraft colour codes', '§aHealed §lnow§r.', [['Healed ', { fg: 10 }], ['now', { fg: 10, bold: true }], ['.']]],
    ['a § colour resets bold, as in the game', '§lbig§cred', [['big', { bold: true }], ['red', { fg: 9 }]]],
    ['Spigot\'s hex colour', '§x§f§f§0§0§8§8pink', [['pink', { fg: '#ff0088' }]]],
    ['a § that is no code stays', '100§ done §', [['100§ done §']]],
    ['runs of one style are joined', '\x1b[31ma\x1b[31mb', [['ab', { fg: 1 }]]],
    ['a colour that colours nothing leaves no run', '\x1b[31m\x1b[0m', []],
  ];
  for (const [what, line, expected] of cases) test(what, () => assert.deepEqual(runs(line), expected));

  test('the plain text of a line', () => {
    assert.equal(plainText('\x1b[33;1m[12:00:00 WARN]: \x1b[mtext §cred'), '[12:00:00 WARN]: text red');
  });
  test('a line of markup stays text', () => {
    assert.deepEqual(runs('<img src=x onerror=alert(1)>'), [['<img src=x onerror=alert(1)>']]);
  });
  test('a long run of escape characters is read in one pass', () => {
    const line = '\x1b'.repeat(200000) + 'end';
    assert.equal(plainText(line), 'end');
  });
});

describe('SGR parameters', () => {
  test('reset clears everything; no parameters means reset', () => {
    const styled = applySgr(PLAIN, [1, 31, 44, 4]);
    assert.deepEqual(applySgr(styled, [0]), PLAIN);
    assert.deepEqual(applySgr(styled, []), PLAIN);
  });
  test('unknown parameters change nothing', () => {
    assert.deepEqual(applySgr(PLAIN, [5, 7, 53]), PLAIN);
  });
});

describe('how a style is drawn', () => {
  test('palette colours as classes, 24-bit colours as values', () => {
    assert.deepEqual(styleLook({ ...PLAIN, fg: 9, bold: true }), { classes: ['ansi-fg-9', 'ansi-bold'], color: null, background: null });
    assert.deepEqual(styleLook({ ...PLAIN, fg: '#ffaa00', bg: 2, underline: true }),
      { classes: ['ansi-bg-2', 'ansi-underline'], color: '#ffaa00', background: null });
    assert.deepEqual(styleLook(PLAIN), { classes: [], color: null, background: null });
  });
});
