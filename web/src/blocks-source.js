// The block editor as a source of the project's files (see files.js).
//
// A project in blocks mode keeps its block workspace (Blockly's JSON
// serialization) in the member blockWorkspace, and the ids of the files the
// blocks write in blockFiles. While the blocks write a file:
//   javaCode    is the generated main class;
//   pluginYml   is the project's plugin.yml (or, when it has none, the one
//               for its target server) with the blocks' commands and
//               permissions sections merged in;
//   configYml   is the project's config.yml with the blocks' defaults merged in.
// The user's own text of such a file stays in the project untouched, so
// leaving blocks mode brings it back.
//
// The generator lives in the block editor's bundle, which is loaded only when
// it is needed; until then `engine.generate` is null and the files show a
// line saying so. Nothing here touches the page or loads Blockly.

import { isBlank } from './text.js';
import { resolveChoice } from './targets.js';
import { chosenPluginYml, codeFollowsTemplate } from './templates.js';
import { checkWorkspace, workspaceOverLimits, WorkspaceTooLarge } from './workspace-limits.js';

export const BLOCK_FILE_IDS = ['javaCode', 'pluginYml', 'configYml'];

// Problems the generator reports that do not stop a build: the block does
// nothing, but nothing it makes is broken.
// A value that may be missing (the console's player, a player who is
// offline) only makes its step be skipped: a warning too.
const WARNING_KEYS = new Set(['loose', 'unreachable', 'needsNewer', 'consoleMayRun', 'mayBeOffline']);
export const problemLevel = (problem) => (WARNING_KEYS.has(problem.key) ? 'warning' : 'error');

export const LOADING_TEXT = '// 正在载入积木编辑器… / Loading the block editor…\n';

// An empty workspace, as Blockly saves one.
export const EMPTY_WORKSPACE = Object.freeze({});

// The generator's output for a project, worked out once per workspace and
// class name. engine: { generate: generatePlugin | null }.
export function createBlocksEngine(generate = null) {
  const cache = new WeakMap();
  const engine = {
    generate,
    // { java, commandsYml, configYml, commands, problems }, or null until
    // the generator is loaded.
    output(project) {
      if (!engine.generate) return null;
      const saved = project.blockWorkspace;
      const ws = saved && typeof saved === 'object' ? saved : EMPTY_WORKSPACE;
      // the target server's version names a few constants (see generatePlugin)
      const { minecraft } = resolveChoice(project.targetChoice).target;
      const key = `${project.packageName}\n${project.mainClass}\n${minecraft}`;
      let byKey = cache.get(ws);
      if (!byKey) cache.set(ws, (byKey = new Map()));
      if (!byKey.has(key)) {
        let out;
        try {
          checkWorkspace(ws);
          out = engine.generate(ws, { packageName: project.packageName, className: project.mainClass, minecraft });
        } catch (e) {
          // a workspace the generator cannot read (a damaged file, say)
          const problem = { key: 'unreadable', detail: String(e?.message || e), blockId: null };
          // one over the limits says so in the page's language (see workspace-limits.js)
          if (e instanceof WorkspaceTooLarge) problem.message = e.text;
          out = { java: '', commandsYml: '', configYml: '', commands: [], problems: [problem] };
        }
        byKey.clear(); // one class name at a time is enough
        byKey.set(key, out);
      }
      return byKey.get(key);
    },
  };
  return engine;
}

// The top-level keys of a YAML text, each with the lines of its section:
// [{ key, lines }]; lines before the first key (comments, say) have key null.
function topLevelSections(yml) {
  const lines = String(yml).replace(/\r\n?/g, '\n').split('\n');
  if (lines[lines.length - 1] === '') lines.pop(); // the last line's end, not a line
  const sections = [];
  let current = { key: null, lines: [] };
  for (const line of lines) {
    const m = /^([^\s#"'-][^:]*?|"[^"]*"|'[^']*'):(\s|$)/.exec(line);
    if (m) {
      sections.push(current);
      current = { key: m[1].replace(/^["']|["']$/g, ''), lines: [line] };
    } else {
      current.lines.push(line);
    }
  }
  sections.push(current);
  return sections.filter((x) => x.key !== null || x.lines.length > 0);
}

// The blank lines a section ends with.
function trailingBlanks(lines) {
  let i = lines.length;
  while (i > 0 && lines[i - 1].trim() === '') i--;
  return lines.slice(i);
}
const withoutTrailingBlanks = (lines) => lines.slice(0, lines.length - trailingBlanks(lines).length);

// The YAML text base with the top-level sections of extra put in: a section
// of extra replaces the section of the same key in base (where it stood, the
// blank lines after it kept), the others are added at the end. Everything
// else of base stays as it was, and merging the same extra again changes nothing.
export function mergeYmlSections(base, extra) {
  const adds = topLevelSections(extra).filter((x) => x.key !== null);
  if (!adds.length) return base;
  const byKey = new Map(adds.map((x) => [x.key, withoutTrailingBlanks(x.lines)]));
  const out = [];
  for (const section of topLevelSections(base)) {
    if (section.key !== null && byKey.has(section.key)) {
      out.push(...byKey.get(section.key), ...trailingBlanks(section.lines));
      byKey.delete(section.key);
    } else {
      out.push(...section.lines);
    }
  }
  for (const lines of byKey.values()) out.push(...lines);
  return `${out.join('\n')}\n`;
}

// What a file holds while the blocks write it.
export function blocksText(engine, project, fileId) {
  const out = engine.output(project);
  if (!out) return fileId === 'javaCode' ? LOADING_TEXT : '';
  switch (fileId) {
    case 'javaCode':
      return out.java;
    case 'pluginYml': {
      const base = isBlank(project.pluginYml) ? chosenPluginYml(project) : project.pluginYml;
      return mergeYmlSections(base, `${out.commandsYml}${out.permissionsYml ?? ''}`);
    }
    case 'configYml':
      return mergeYmlSections(isBlank(project.configYml) ? '' : project.configYml, out.configYml);
    default:
      return '';
  }
}

const fileList = (p) => (Array.isArray(p.blockFiles) ? p.blockFiles : []);

const TAKE_OVER = {
  label: 'action.takeOver',
  to: 'user',
  confirm: { title: 'dialog.takeOverBlocks.title', body: 'dialog.takeOverBlocks.body' },
};

// The source of a file written by the blocks.
export function blocksSource(engine) {
  return {
    id: 'blocks',
    editable: false,
    claims: (p, id) => fileList(p).includes(id),
    text: (p, id) => blocksText(engine, p, id),
    adopt: (p, id) => (fileList(p).includes(id) ? p : { ...p, blockFiles: [...fileList(p), id] }),
    release: (p, id) => ({ ...p, blockFiles: fileList(p).filter((x) => x !== id) }),
    badge: () => 'form.file.blocks',
    banner: () => ({ key: 'banner.blocks', kind: 'preview', action: TAKE_OVER }),
  };
}

// Plugs the blocks in as one more source of the files they write.
export function addBlocksSource(files, engine) {
  const source = blocksSource(engine);
  for (const id of BLOCK_FILE_IDS) files.addSource(id, source);
  return files;
}

// True when the blocks write the main class.
export const usesBlocks = (state) => state.sources.javaCode === 'blocks';

// True when switching to blocks would hide Java the user wrote by hand
// (the user is asked first).
export function hasHandWrittenJava(state) {
  const { project } = state;
  return state.sources.javaCode === 'user' && !isBlank(project.javaCode) && !codeFollowsTemplate(project);
}

// Lets the blocks write every file they can; the project gets an empty
// workspace when it has none. The user's texts stay in the project.
export function enterBlocks(state) {
  let project = state.project;
  if (!project.blockWorkspace || typeof project.blockWorkspace !== 'object') {
    project = { ...project, blockWorkspace: EMPTY_WORKSPACE };
  }
  const sources = { ...state.sources };
  for (const id of BLOCK_FILE_IDS) sources[id] = 'blocks';
  project = { ...project, blockFiles: [...BLOCK_FILE_IDS] };
  return { ...state, project, sources };
}

// Stops the blocks writing any file: each file goes back to the user's own
// text kept in the project, or to the file's default source. The workspace
// stays, for a later return to blocks.
export function leaveBlocks(state, files) {
  const sources = { ...state.sources };
  let project = state.project;
  for (const id of BLOCK_FILE_IDS) {
    if (sources[id] !== 'blocks') continue;
    project = files.source(id, 'blocks').release(project, id);
    sources[id] = project[id] !== '' && files.sourceIds(id).includes('user') ? 'user' : files.sourceIds(id)[0];
  }
  if (sources === state.sources) return state;
  return { ...state, project, sources };
}

// The blocks were edited: the workspace as Blockly saved it.
export function setBlockWorkspace(state, workspace) {
  if (state.project.blockWorkspace === workspace) return state;
  return { ...state, project: { ...state.project, blockWorkspace: workspace } };
}

// The project as the build request sends it: the files the blocks write
// hold what the blocks make of them.
export function requestProject(files, state) {
  const { project, sources } = state;
  const out = { ...project };
  for (const id of files.ids()) {
    if (sources[id] === 'blocks') out[id] = files.text(project, sources, id);
  }
  return out;
}

const NO_PROBLEMS = Object.freeze([]);
const problemsOf = new WeakMap(); // generator output -> { minecraft, list }

// The generator's problems for the blocks in use, each with its level, and
// a warning on each block the target server is too old for (engine.unavailable,
// once loaded, tells which); an empty list when the blocks write nothing or
// are not loaded yet. The same list comes back until something changes.
export function blockProblems(engine, state) {
  if (!BLOCK_FILE_IDS.some((id) => state.sources[id] === 'blocks')) return NO_PROBLEMS;
  const out = engine.output(state.project);
  if (!out) return NO_PROBLEMS;
  const { minecraft } = resolveChoice(state.project.targetChoice).target;
  const known = problemsOf.get(out);
  if (known && known.minecraft === minecraft) return known.list;
  const saved = state.project.blockWorkspace;
  const tooNew = engine.unavailable && saved && typeof saved === 'object' && !workspaceOverLimits(saved)
    ? engine.unavailable(saved, minecraft) : [];
  const list = [
    ...out.problems,
    ...tooNew.map((u) => ({ key: 'needsNewer', detail: u.since, blockId: u.blockId })),
  ].map((p) => ({ ...p, level: problemLevel(p) }));
  problemsOf.set(out, { minecraft, list });
  return list;
}
