// Talking to the program's test server: the request that starts it with the
// plugin's jar, its state, its console (server-sent events), commands and
// stopping; and the settings the user chose for it, kept in the browser.

export const TESTSERVER_URL = '/api/testserver';
export const CONSOLE_URL = `${TESTSERVER_URL}/console`;
export const EULA_LINK = 'https://aka.ms/MinecraftEULA';

export const SERVER_STATES = Object.freeze(['stopped', 'downloading', 'starting', 'ready', 'stopping', 'crashed']);
// The states in which a server process is there (or on its way).
export const ACTIVE_STATES = Object.freeze(['downloading', 'starting', 'ready', 'stopping']);
export const isActive = (state) => ACTIVE_STATES.includes(state);

// The settings: online mode (only real accounts can join) and the memory
// the server may use, in GiB.
export const MEMORY_CHOICES = Object.freeze([1, 2, 3, 4, 6, 8]);
export const DEFAULT_SETTINGS = Object.freeze({ onlineMode: true, memory: 2 });
const SETTINGS_KEY = 'quillhaven.testServer';

export function normalizeSettings(value) {
  const v = value && typeof value === 'object' ? value : {};
  return {
    onlineMode: typeof v.onlineMode === 'boolean' ? v.onlineMode : DEFAULT_SETTINGS.onlineMode,
    memory: MEMORY_CHOICES.includes(v.memory) ? v.memory : DEFAULT_SETTINGS.memory,
  };
}

export function loadSettings(storage = globalThis.localStorage) {
  try {
    return normalizeSettings(JSON.parse(storage?.getItem(SETTINGS_KEY) ?? 'null'));
  } catch {
    return { ...DEFAULT_SETTINGS };
  }
}

export function saveSettings(settings, storage = globalThis.localStorage) {
  try {
    storage?.setItem(SETTINGS_KEY, JSON.stringify(normalizeSettings(settings)));
  } catch {
    // the settings then last for this page only
  }
}

// The address that starts the server: the project (its own server folder),
// the Minecraft version, the plugin's name (the server's MOTD shows it), the
// user's agreement to the EULA when just given, and the settings (online
// mode is named only when it is off).
export function startUrl({ projectId, minecraft, name = '', agreed = false, settings = DEFAULT_SETTINGS }) {
  const s = normalizeSettings(settings);
  const params = new URLSearchParams({ project: projectId, minecraft });
  const shown = String(name ?? '').trim().slice(0, 64);
  if (shown) params.set('name', shown);
  if (agreed) params.set('eula', 'agree');
  if (!s.onlineMode) params.set('onlineMode', 'false');
  params.set('memory', `${s.memory}G`);
  return `${TESTSERVER_URL}/start?${params}`;
}

// The server's state as the studio keeps it, from GET /api/testserver: only
// the members it knows, each of its type; an unknown state reads as stopped.
export function normalizeStatus(body) {
  const b = body && typeof body === 'object' ? body : {};
  const text = (v) => (typeof v === 'string' ? v : null);
  const number = (v) => (Number.isFinite(v) ? v : null);
  return {
    state: SERVER_STATES.includes(b.state) ? b.state : 'stopped',
    minecraft: text(b.minecraft),
    address: text(b.address),
    project: text(b.project),
    paperBuild: number(b.paperBuild),
    clientVersion: text(b.clientVersion),
    javaMajor: number(b.javaMajor),
    error: text(b.error),
  };
}

// Only an https link is shown as the EULA's.
const safeLink = (v) => (typeof v === 'string' && /^https:\/\/[^\s"<>]+$/.test(v) ? v : EULA_LINK);

// The answer to a start: { ok: true }, or { ok: false, status, reason,
// message, ... } where reason is 'eula' (with link), 'jdk' (with major),
// 'running', 'refused' (a 4xx or 5xx in plain text), or 'network'.
export function readStartAnswer(status, contentType, text) {
  if (status === 202 || status === 200) return { ok: true };
  const plain = String(text ?? '').trim();
  if ((contentType || '').toLowerCase().includes('json') || plain.startsWith('{')) {
    let body = null;
    try {
      body = JSON.parse(plain);
    } catch {
      // not JSON after all: plain text below
    }
    if (body && typeof body === 'object') {
      const message = typeof body.message === 'string' ? body.message : '';
      if (status === 409 && body.error === 'eula') return { ok: false, status, reason: 'eula', message, link: safeLink(body.link) };
      if (status === 409 && body.error === 'jdk' && Number.isInteger(body.major) && body.major > 0) {
        return { ok: false, status, reason: 'jdk', message, major: body.major };
      }
      if (status === 409 && body.error === 'running') return { ok: false, status, reason: 'running', message };
      return { ok: false, status, reason: 'refused', message: message || (typeof body.error === 'string' ? body.error : plain) };
    }
  }
  return { ok: false, status, reason: 'refused', message: plain };
}

// The test server API. Each call resolves with a value and never throws.
export function testServerApi(fetchImpl = globalThis.fetch) {
  const send = async (method, url, init = {}) => {
    try {
      const res = await fetchImpl(url, { method, cache: 'no-store', ...init });
      return { status: res.status, type: res.headers.get('Content-Type') || '', text: await res.text() };
    } catch (e) {
      return { status: 0, type: '', text: String((e && e.message) || e) };
    }
  };
  return {
    // { body } with the state (normalizeStatus reads it); { missing: true }
    // when the program has no test server; { unreachable: true } when it
    // did not answer
    async status() {
      const r = await send('GET', TESTSERVER_URL);
      if (r.status === 404 || r.status === 405) return { missing: true };
      if (r.status !== 200) return { unreachable: true };
      try {
        return { body: JSON.parse(r.text) };
      } catch {
        return { unreachable: true };
      }
    },
    // start({ projectId, minecraft, agreed, settings }, jar): readStartAnswer's answer
    async start(params, jar) {
      const r = await send('POST', startUrl(params), { headers: { 'Content-Type': 'application/java-archive' }, body: jar });
      if (r.status === 0) return { ok: false, status: 0, reason: 'network', message: r.text };
      return readStartAnswer(r.status, r.type, r.text);
    },
    // one console line; { ok, status, message }
    async command(line) {
      const r = await send('POST', `${TESTSERVER_URL}/command`, {
        headers: { 'Content-Type': 'text/plain; charset=utf-8' }, body: line,
      });
      return { ok: r.status >= 200 && r.status < 300, status: r.status, message: r.text.trim() };
    },
    async stop() {
      const r = await send('POST', `${TESTSERVER_URL}/stop`);
      return { ok: r.status >= 200 && r.status < 300, status: r.status, message: r.text.trim() };
    },
  };
}

// A console line as it is sent: one line (a pasted line break ends it),
// without the "/" a player would type before a command.
export function commandLine(text) {
  const first = String(text).split(/\r?\n|\r/)[0];
  return first.trim().replace(/^\/+/, '');
}

// The download of the server jar among the toolchain API's downloads:
// "paper-<version>-<build>", the build's own when it is known.
export function serverDownload(downloads, minecraft, paperBuild) {
  if (!Array.isArray(downloads) || !minecraft) return null;
  const exact = paperBuild ? `paper-${minecraft}-${paperBuild}` : null;
  const mine = downloads.filter((d) => d && typeof d.what === 'string'
    && (exact ? d.what === exact : d.what.startsWith(`paper-${minecraft}-`)));
  return mine.find((d) => d.state === 'running') ?? mine[mine.length - 1] ?? null;
}
