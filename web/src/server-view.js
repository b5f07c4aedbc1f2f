// What the page shows of the test server for a state: the buttons beside
// the build button, the console tab and its status lines, and each console
// line with its colours and marks. Plain data in the state's language;
// nothing here touches the page.

import { parseAnsi, styleLook } from './ansi.js';
import { translate } from './i18n.js';
import { resolveChoice } from './targets.js';
import { isActive } from './test-server.js';
import { formatBytes } from './text.js';
import { downloadFigures } from './toolchains.js';

// The project id the test server knows the open project by: its id in the
// project store, or "browser" for the one project the browser keeps.
export const projectIdOf = (state) => (state.disk && state.disk.kind === 'store' && state.disk.id ? state.disk.id : 'browser');

// The Minecraft version the project runs on, and whether its target is
// Spigot's (which runs on Paper of the same version).
export function runTarget(project) {
  const { target } = resolveChoice(project.targetChoice);
  return { minecraft: target.minecraft, spigot: target.api === 'spigot' };
}

const stateOf = (state) => state.server.status?.state ?? 'stopped';

// True when the server that runs (or is on its way) is another project's.
export function runsOther(state) {
  const status = state.server.status;
  return Boolean(status && isActive(status.state) && status.project && status.project !== projectIdOf(state));
}

// The three buttons: { run, restart, stop }, each { hidden, disabled, busy,
// label, title }. Run is there while no server of this project is; Rebuild
// and restart and Stop while one is.
export function runButtonsView(state) {
  const tr = (key, params) => translate(state.lang, key, params);
  const { action, available } = state.server;
  const now = stateOf(state);
  const mine = isActive(now) && !runsOther(state);
  const building = state.building !== null;
  const { minecraft, spigot } = runTarget(state.project);
  const runTitle = [tr('run.title.run', { version: minecraft }), spigot ? tr('run.title.spigot', { version: minecraft }) : null]
    .filter(Boolean).join('\n');
  const starting = action === 'building' || action === 'starting';
  return {
    run: {
      hidden: available === false || mine,
      disabled: building || action !== null || now === 'stopping',
      busy: starting,
      label: tr(starting ? 'run.action.starting' : 'run.action.run'),
      title: runTitle,
    },
    restart: {
      hidden: available === false || !mine,
      disabled: building || action !== null || now === 'stopping',
      busy: action === 'restarting',
      label: tr(action === 'restarting' ? 'run.action.restarting' : 'run.action.restart'),
      title: tr('run.title.restart'),
    },
    stop: {
      hidden: available === false || !isActive(now),
      disabled: now === 'stopping' || action === 'stopping',
      busy: now === 'stopping' || action === 'stopping',
      label: tr('run.action.stop'),
      title: tr('run.title.stop'),
    },
  };
}

// The console's tab: { label, state } (state names the dot beside it).
export function consoleTabView(state) {
  return { label: translate(state.lang, 'console.tab'), state: stateOf(state) };
}

// The download's figures as the JDK dialog shows them: { fraction, text }.
function downloadView(d, tr, now) {
  const f = downloadFigures(d, now);
  const text = [
    f.total ? tr('jdk.bytesOf', { received: formatBytes(f.received), total: formatBytes(f.total) }) : formatBytes(f.received),
    f.speed !== null ? tr('jdk.speed', { speed: formatBytes(f.speed) }) : null,
    f.secondsLeft !== null ? tr('jdk.left', { seconds: f.secondsLeft }) : null,
  ].filter(Boolean).join(' · ');
  return { fraction: f.fraction, text };
}

// The lines above the console: { state, chip, title, lines, join, progress,
// notice, input } where title is the first line, lines the ones under it,
// join { address, text, before, after } once the server is ready (before
// and after: the sentence's text around the address), progress the download's
// { fraction, text }, notice the last attempt's failure, input whether
// commands can be sent.
export function serverPanelView(state, now = Date.now()) {
  const tr = (key, params) => translate(state.lang, key, params);
  const { status, action, notice, download, started, available } = state.server;
  const current = stateOf(state);
  const { minecraft: target, spigot } = runTarget(state.project);
  const minecraft = status?.minecraft || target;
  const lines = [];
  let title;
  let join = null;
  let progress = null;
  if (available === false) {
    title = tr('console.unavailable');
  } else if (action === 'building') {
    title = tr('console.building');
  } else {
    switch (current) {
      case 'downloading':
        title = status?.paperBuild
          ? tr('console.downloading', { version: minecraft, build: status.paperBuild })
          : tr('console.downloadingNoBuild', { version: minecraft });
        if (download) progress = downloadView(download, tr, now);
        break;
      case 'starting':
        title = tr('console.starting', { version: minecraft });
        if (status?.javaMajor) lines.push(tr('console.java', { java: status.javaMajor }));
        break;
      case 'ready': {
        title = tr('console.ready');
        const address = status?.address || 'localhost:25565';
        // the address stands out in the sentence that names it
        const text = tr('console.join', { address });
        const at = text.indexOf(address);
        join = { address, text, before: text.slice(0, at), after: text.slice(at + address.length) };
        lines.push(tr('console.client', { version: status?.clientVersion || minecraft }));
        if (started) lines.push(tr(started.onlineMode ? 'console.online' : 'console.offline'));
        break;
      }
      case 'stopping':
        title = tr('console.stopping');
        break;
      case 'crashed':
        title = tr('console.crashed');
        break;
      default:
        // a server that has run shows its last lines; else what Run does
        title = state.server.console.lines.length ? tr('console.stopped') : tr('console.idle', { version: target });
        if (spigot) lines.push(tr('console.spigotNote', { version: target }));
    }
    if (status?.error && (current === 'crashed' || current === 'stopped')) lines.push(tr('console.error', { error: status.error }));
    if (runsOther(state)) lines.unshift(tr('console.other', { name: otherName(state) }));
  }
  return {
    state: current,
    chip: tr(`console.state.${current}`),
    title,
    lines,
    join,
    progress,
    notice: notice ? translate(state.lang, notice.key, notice.params) : null,
    input: current === 'ready' || current === 'starting',
  };
}

// The name of the project whose server runs, as the project list has it
// (its id where the list does not).
function otherName(state) {
  const id = state.server.status?.project;
  return state.library?.projects?.find((p) => p.id === id)?.name || id;
}

// The note above the console's lines when the oldest have gone: '' when none has.
export function droppedText(state) {
  const { dropped } = state.server.console;
  return dropped ? translate(state.lang, 'console.dropped', { count: dropped }) : '';
}

// One console line: { classes, runs, link } with runs [{ text, classes,
// color, background }] and link { title, target } for a frame of the
// plugin's main class.
export function consoleLineView(line, con, lang) {
  const classes = ['console-line'];
  if (line.kind === 'input') classes.push('is-input');
  if (line.level === 'warn' || line.level === 'error') classes.push(`level-${line.level}`);
  if (line.plugin) classes.push('is-plugin');
  const group = con.groups[line.group];
  if (group) classes.push('in-exception');
  if (group?.plugin) classes.push('is-plugin-exception');
  if (line.frame?.inPlugin) classes.push('is-plugin-frame');
  const runs = parseAnsi(line.raw).map(({ text, style }) => ({ text, ...styleLook(style) }));
  if (line.cut) runs.push({ text: translate(lang, 'console.cut', { count: line.cut }), classes: ['console-cut'], color: null, background: null });
  let link = null;
  const target = line.frame?.target;
  if (target) {
    const file = `${con.built.mainClass}.java`;
    link = {
      title: target.blockId
        ? translate(lang, 'console.frame.block', { file, line: target.line })
        : translate(lang, 'console.frame.code', { file, line: target.line }),
      target: { ...target, header: group?.header ?? null },
    };
  }
  return { classes, runs, link };
}
