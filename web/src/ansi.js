// The colours of a console line. The server writes ANSI escape sequences
// (SGR: colours, bold, reset); text a plugin sends to the console may carry
// Minecraft's own § codes instead. Both become runs of text with a style,
// which the page shows as spans with classes (a 24-bit colour as a style
// property): never as markup. Every other escape sequence (cursor movement,
// erasing, window titles) and every control character but the tab is dropped.
//
// Written here rather than taken from npm: the packages that read ANSI
// either emit HTML strings or pull in a terminal emulator, and the studio
// needs only this small subset as data.

// A style: { fg, bg, bold, dim, italic, underline }, fg and bg a palette
// index 0–15, a '#rrggbb' colour, or null for the default.
export const PLAIN = Object.freeze({ fg: null, bg: null, bold: false, dim: false, italic: false, underline: false });

const sameStyle = (a, b) => a.fg === b.fg && a.bg === b.bg && a.bold === b.bold && a.dim === b.dim
  && a.italic === b.italic && a.underline === b.underline;

const hex2 = (n) => n.toString(16).padStart(2, '0');
const rgb = (r, g, b) => `#${hex2(r)}${hex2(g)}${hex2(b)}`;

// xterm's 256 colours: 0–15 the palette, then a 6×6×6 cube and 24 greys.
function color256(n) {
  if (n < 16) return n;
  if (n < 232) {
    const c = n - 16;
    const level = (v) => (v === 0 ? 0 : 55 + v * 40);
    return rgb(level(Math.floor(c / 36)), level(Math.floor(c / 6) % 6), level(c % 6));
  }
  const g = 8 + (n - 232) * 10;
  return rgb(g, g, g);
}

// The extended colour after 38 or 48 (";5;n" or ";2;r;g;b"): [colour or
// undefined when malformed, parameters used].
function extendedColor(params, i) {
  const byte = (v) => Number.isInteger(v) && v >= 0 && v <= 255;
  if (params[i] === 5) return [byte(params[i + 1]) ? color256(params[i + 1]) : undefined, 2];
  if (params[i] === 2) {
    const [r, g, b] = params.slice(i + 1, i + 4);
    return [byte(r) && byte(g) && byte(b) ? rgb(r, g, b) : undefined, 4];
  }
  return [undefined, 0];
}

// The style after one SGR sequence's parameters.
export function applySgr(style, params) {
  let s = { ...style };
  const list = params.length ? params : [0];
  for (let i = 0; i < list.length; i++) {
    const p = list[i];
    if (p === 0 || Number.isNaN(p)) s = { ...PLAIN };
    else if (p === 1) s.bold = true;
    else if (p === 2) s.dim = true;
    else if (p === 3) s.italic = true;
    else if (p === 4) s.underline = true;
    else if (p === 22) s.bold = s.dim = false;
    else if (p === 23) s.italic = false;
    else if (p === 24) s.underline = false;
    else if (p >= 30 && p <= 37) s.fg = p - 30;
    else if (p >= 90 && p <= 97) s.fg = p - 90 + 8;
    else if (p === 39) s.fg = null;
    else if (p >= 40 && p <= 47) s.bg = p - 40;
    else if (p >= 100 && p <= 107) s.bg = p - 100 + 8;
    else if (p === 49) s.bg = null;
    else if (p === 38 || p === 48) {
      const [color, used] = extendedColor(list, i + 1);
      if (color !== undefined) s[p === 38 ? 'fg' : 'bg'] = color;
      i += used;
    }
  }
  return s;
}

// Minecraft's § colours as palette indexes (§0 black … §f white).
const SECTION_COLORS = { 0: 0, 1: 4, 2: 2, 3: 6, 4: 1, 5: 5, 6: 3, 7: 7, 8: 8, 9: 12, a: 10, b: 14, c: 9, d: 13, e: 11, f: 15 };

// The style after a § code; a colour resets the formatting, as in the game.
function applySection(style, code) {
  if (code in SECTION_COLORS) return { ...PLAIN, fg: SECTION_COLORS[code] };
  if (code === 'r') return { ...PLAIN };
  if (code === 'l') return { ...style, bold: true };
  if (code === 'o') return { ...style, italic: true };
  if (code === 'n') return { ...style, underline: true };
  return style; // §k (obfuscated) and §m (struck through) are shown plain
}

const CSI = /^\x1b\[([0-?]*)[ -/]*([@-~])/;
const OSC = /^\x1b\][^\x07\x1b]*(?:\x07|\x1b\\|$)/;
const SECTION_HEX = /^§x(?:§[0-9a-f]){6}/i;
const CONTROL = /[\x00-\x08\x0b-\x1a\x1c-\x1f\x7f]/;

// A line as runs of styled text: [{ text, style }], neighbours of the same
// style joined, empty runs left out.
export function parseAnsi(line) {
  const runs = [];
  let style = PLAIN;
  let text = '';
  const flush = () => {
    if (!text) return;
    const last = runs[runs.length - 1];
    if (last && sameStyle(last.style, style)) last.text += text;
    else runs.push({ text, style });
    text = '';
  };
  const s = String(line);
  let i = 0;
  while (i < s.length) {
    const c = s[i];
    if (c === '\x1b') {
      const rest = s.slice(i, i + 64);
      const csi = CSI.exec(rest);
      if (csi) {
        if (csi[2] === 'm' && /^[\d;]*$/.test(csi[1])) {
          flush();
          style = applySgr(style, csi[1] === '' ? [] : csi[1].split(';').map((p) => (p === '' ? 0 : Number(p))));
        }
        i += csi[0].length;
        continue;
      }
      const osc = OSC.exec(s.slice(i));
      if (osc) {
        i += osc[0].length;
        continue;
      }
      i += 2; // ESC and the one character of a short sequence
      continue;
    }
    if (c === '§' && i + 1 < s.length) {
      const hex = SECTION_HEX.exec(s.slice(i, i + 14));
      if (hex) {
        flush();
        const digits = hex[0].slice(2).replace(/§/g, '');
        style = { ...PLAIN, fg: `#${digits.toLowerCase()}` };
        i += hex[0].length;
        continue;
      }
      const code = s[i + 1].toLowerCase();
      if (/[0-9a-fk-or]/.test(code)) {
        flush();
        style = applySection(style, code);
        i += 2;
        continue;
      }
    }
    if (CONTROL.test(c)) {
      i++;
      continue;
    }
    text += c;
    i++;
  }
  flush();
  return runs;
}

// The line's text without its colours and control characters.
export function plainText(line) {
  return parseAnsi(line).map((r) => r.text).join('');
}

// How a style is drawn: { classes, color, background }, classes for the
// palette and the formatting, color / background for a 24-bit colour (else null).
export function styleLook(style) {
  const classes = [];
  let color = null;
  let background = null;
  if (typeof style.fg === 'number') classes.push(`ansi-fg-${style.fg}`);
  else if (style.fg) color = style.fg;
  if (typeof style.bg === 'number') classes.push(`ansi-bg-${style.bg}`);
  else if (style.bg) background = style.bg;
  if (style.bold) classes.push('ansi-bold');
  if (style.dim) classes.push('ansi-dim');
  if (style.italic) classes.push('ansi-italic');
  if (style.underline) classes.push('ansi-underline');
  return { classes, color, background };
}
