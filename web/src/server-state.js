// The test server's share of the studio's state, and every change of it
// (functions from the state to the next one, as in state.js).
//
//   server      { status, available, action, notice, download, started, console }
//     status    the server as last heard (test-server.js normalizeStatus), or
//               null until it has been asked
//     available false when the program has no test server; else true (or null
//               until known)
//     action    what the studio is doing about it: null, 'building' (the jar
//               for a start), 'starting', 'restarting' or 'stopping'
//     notice    why the last attempt came to nothing: a message, or null
//     download  the server jar's download while it runs (the toolchain API's
//               entry: received, total, started, state, error), or null
//     started   the settings of the last start: { onlineMode, memory }, or null
//     console   the console (console-model.js)
//   outputTab   what the output panel shows: 'output' (the build's) or 'console'

import { appendLines, newConsole, reopenConsole } from './console-model.js';
import { normalizeStatus, SERVER_STATES } from './test-server.js';

export const initialServer = () => ({
  status: null,
  available: null,
  action: null,
  notice: null,
  download: null,
  started: null,
  console: newConsole(),
});

const withServer = (state, changes) => ({ ...state, server: { ...state.server, ...changes } });

const sameStatus = (a, b) => a !== null && b !== null && Object.keys(a).every((k) => a[k] === b[k]);

// The download shown in a state: only while the server jar downloads.
const downloadIn = (state, name) => (name === 'downloading' ? state.server.download : null);

// What GET /api/testserver answered; null when the program has no test
// server (or did not answer).
export function serverStatus(state, body) {
  if (body === null) return state.server.available === false ? state : withServer(state, { available: false });
  const status = normalizeStatus(body);
  const download = downloadIn(state, status.state);
  if (sameStatus(state.server.status, status) && state.server.available === true && download === state.server.download) return state;
  return withServer(state, { status, available: true, download });
}

// A state the console's events announced; the rest of the status follows
// when it is asked for.
export function serverStateChanged(state, name) {
  if (!SERVER_STATES.includes(name)) return state;
  const status = state.server.status ?? normalizeStatus({});
  if (status.state === name) return state;
  return withServer(state, {
    status: { ...status, state: name },
    available: true,
    download: downloadIn(state, name),
  });
}

export function serverAction(state, action) {
  return state.server.action === action ? state : withServer(state, { action });
}

// A message about the last attempt (or null to clear it).
export function serverNotice(state, notice) {
  return state.server.notice === notice ? state : withServer(state, { notice });
}

// The server jar's download as the toolchain API lists it (null: none).
export function serverDownloadSeen(state, d) {
  const old = state.server.download;
  if (old === d || (old && d && ['received', 'total', 'started', 'state'].every((k) => old[k] === d[k]) && old.error === (d.error ?? null))) {
    return state;
  }
  return withServer(state, { download: d ? { received: d.received, total: d.total, started: d.started, state: d.state, error: d.error ?? null } : null });
}

// A start was sent with these settings.
export function serverStarted(state, settings) {
  return withServer(state, { started: { ...settings }, notice: null });
}

// The console's connection opened: the server sends the lines so far again,
// so the console starts afresh. built: what the running jar was built from
// (see console-model.js), kept when not given.
export function consoleOpened(state, built = state.server.console.built) {
  return withServer(state, { console: reopenConsole(state.server.console, built) });
}

// Lines that came in.
export function consoleReceived(state, texts) {
  const next = appendLines(state.server.console, texts);
  return next === state.server.console ? state : withServer(state, { console: next });
}

export function showOutputTab(state, tab) {
  return state.outputTab === tab ? state : { ...state, outputTab: tab };
}
