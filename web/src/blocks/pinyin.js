// Matching typed pinyin against Chinese block texts: "smz" or "shengmingzhi"
// (or a mix, "shengmz") finds 生命值. Each syllable may be typed whole or by
// its first letter; the last one may be cut short. A character with two
// readings (重 zhòng / chóng) matches either.
import { PINYIN } from './pinyin-table.js';

let readingsOf = null;

// The toneless readings of a character (most common first), or null for a
// character the table does not hold.
export function readings(ch) {
  if (!readingsOf) {
    readingsOf = new Map();
    for (const [syllable, chars] of Object.entries(PINYIN)) {
      for (const c of chars) readingsOf.set(c, [...(readingsOf.get(c) ?? []), syllable]);
    }
  }
  return readingsOf.get(ch) ?? null;
}

// A text as what can be typed for each of its characters: the readings of
// a Chinese character, a letter or digit as itself; other characters
// (spaces, punctuation) break the run.
export function pinyinUnits(text) {
  const runs = [[]];
  for (const ch of String(text).toLowerCase()) {
    const r = readings(ch);
    if (r) runs[runs.length - 1].push(r);
    else if (/[a-z0-9]/.test(ch)) runs[runs.length - 1].push([ch]);
    else if (runs[runs.length - 1].length) runs.push([]);
  }
  return runs.filter((r) => r.length);
}

// Whether the typed letters match a stretch of the text's characters.
export function matchesPinyin(units, query) {
  const q = String(query).toLowerCase();
  if (!/^[a-z]{2,}$/.test(q)) return false;
  const from = (run, pos, i) => {
    if (pos === q.length) return true;
    if (i >= run.length) return false;
    for (const s of run[i]) {
      if (q.startsWith(s, pos) && from(run, pos + s.length, i + 1)) return true;
      if (s[0] === q[pos] && from(run, pos + 1, i + 1)) return true;
      // the last syllable cut short: "shengmingzh"
      if (s.length > q.length - pos && s.startsWith(q.slice(pos))) return true;
    }
    return false;
  };
  return units.some((run) => run.some((_, i) => from(run, 0, i)));
}
