import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { BLOCK_TYPES } from '../../web/src/blocks/definitions.js';

const fixtures = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'fixtures', 'spigot-api');

// The rows of the table: block -> members.
function table() {
  const rows = new Map();
  for (const line of readFileSync(path.join(fixtures, 'BLOCK-MEMBERS.md'), 'utf8').split('\n')) {
    const m = /^\| (qh_\w+) \| (.*) \|$/.exec(line);
    if (m) rows.set(m[1], m[2].startsWith('(') ? [] : m[2].split(',').map((s) => s.trim()));
  }
  return rows;
}

test('every block has a row in the table of API members, and only blocks do', () => {
  const rows = table();
  assert.deepEqual([...rows.keys()].sort(), [...BLOCK_TYPES].sort());
});

test('every member in the table is in the stand-in API', () => {
  for (const [type, members] of table()) {
    for (const member of members) {
      const [cls, name] = member.split('#');
      // Nested classes (Player.Spigot) live in their outer class's file.
      const parts = cls.split('.');
      const outer = parts.findIndex((p) => /^[A-Z]/.test(p));
      const file = path.join(fixtures, 'src', ...parts.slice(0, outer), `${parts[outer]}.java`);
      assert.ok(existsSync(file), `${type}: ${cls} has no file ${file}`);
      const source = readFileSync(file, 'utf8');
      const simple = parts[parts.length - 1];
      assert.ok(new RegExp(`(class|interface|enum|@interface) ${simple}\\b`).test(source), `${type}: ${cls} is declared`);
      if (name) assert.ok(new RegExp(`\\b${name}\\(`).test(source), `${type}: ${member} is in ${file}`);
    }
  }
});
