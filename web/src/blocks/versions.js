// Which blocks of a workspace the chosen server version lacks: a block whose
// API call arrived later (titles with timings in 1.11, the action bar in
// 1.9), or a dropdown choice whose name is newer (sounds renamed in 1.9 and
// 1.13, block and item names in 1.13). Only what is cheap to know is known:
// the block rows and the option tables say it.
import { Blockly } from './blockly.js';
import { OPTION_SINCE } from './catalog.js';
import { BLOCK_OPTION_GROUPS, BLOCK_SINCE, defineBlocks } from './definitions.js';

// A version as numbers ("1.20.1" -> [1, 20, 1]); null when it is not one.
function parseVersion(v) {
  const m = /^\s*(\d+(?:\.\d+)*)/.exec(String(v ?? ''));
  return m ? m[1].split('.').map(Number) : null;
}

// Negative when a is older than b, 0 when equal, positive when newer.
export function compareVersions(a, b) {
  const x = parseVersion(a) ?? [];
  const y = parseVersion(b) ?? [];
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const d = (x[i] ?? 0) - (y[i] ?? 0);
    if (d) return d;
  }
  return 0;
}

// What one block needs: [{ since, field, value }], field null for the block itself.
function needs(block) {
  const out = [];
  if (BLOCK_SINCE[block.type]) out.push({ since: BLOCK_SINCE[block.type], field: null, value: null });
  for (const [field, group] of Object.entries(BLOCK_OPTION_GROUPS[block.type] ?? {})) {
    const value = block.getFieldValue(field);
    const since = OPTION_SINCE[group]?.[value];
    if (since) out.push({ since, field, value });
  }
  return out;
}

/**
 * The blocks of a saved workspace that a server of version `mcVersion` does
 * not have: [{ blockId, type, since, field, value }] in workspace order, with
 * the newest thing the block needs (field and value name the dropdown choice,
 * or are null when the block itself is too new). Disabled blocks write no
 * code and are left out. An unreadable version lacks nothing.
 */
export function blocksUnavailableFor(workspaceJson, mcVersion) {
  if (!parseVersion(mcVersion) || !workspaceJson) return [];
  defineBlocks();
  const ws = new Blockly.Workspace();
  try {
    try {
      Blockly.serialization.workspaces.load(workspaceJson, ws);
    } catch {
      // a workspace that cannot be read (the generator says so) has no blocks to check
      return [];
    }
    const out = [];
    for (const block of ws.getAllBlocks(true)) {
      if (!block.isEnabled() || block.getInheritedDisabled()) continue;
      const missing = needs(block).filter((n) => compareVersions(mcVersion, n.since) < 0);
      if (!missing.length) continue;
      const newest = missing.reduce((a, b) => (compareVersions(b.since, a.since) > 0 ? b : a));
      out.push({ blockId: block.id, type: block.type, ...newest });
    }
    return out;
  } finally {
    ws.dispose();
  }
}
