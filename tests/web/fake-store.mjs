// A project store in memory behind a fetch function, answering as the
// program's /api/projects and /api/trash do, with faults to order; and a
// clock whose time only moves when a test moves it.

// The store's fetch. store.fetch(url, init) answers like the server;
//   store.down = true        every request fails as an unreachable server's
//   store.failNext(status, message, count = 1)
//                            the next PUTs answer status with a plain-text message
//   store.hold = true        answers wait until store.release()
// store.requests lists every request: { method, url, headers, body, keepalive }.
// trashCap: how many projects the trash keeps; a deletion beyond drops the
// oldest for good and says how many (dropped), as the program does.
export function fakeStore({ now = () => 0, trashCap = Infinity } = {}) {
  const projects = new Map(); // id -> { text, etag, modified }
  const trash = new Map(); // trashId -> { id, text, modified }
  let tag = 0;
  const failures = [];
  const held = [];
  let inFlight = 0;

  const answer = (status, body = '', headers = {}) => {
    const h = new Map(Object.entries(headers).map(([k, v]) => [k.toLowerCase(), v]));
    return { status, headers: { get: (k) => h.get(k.toLowerCase()) ?? null }, text: async () => body };
  };
  const json = (status, obj, headers = {}) => answer(status, JSON.stringify(obj), { 'Content-Type': 'application/json', ...headers });
  const plain = (status, text) => answer(status, `${text}\n`, { 'Content-Type': 'text/plain; charset=utf-8' });
  const nameOf = (text) => {
    try {
      return JSON.parse(text).project.pluginName ?? '';
    } catch {
      return '';
    }
  };
  const listOf = (map) => [...map.entries()]
    .map(([id, p]) => ({ id, name: nameOf(p.text), modified: p.modified, size: p.text.length }))
    .sort((a, b) => b.modified - a.modified);

  function put(id, init) {
    const headers = init.headers || {};
    const ifMatch = headers['If-Match'];
    const ifNone = headers['If-None-Match'];
    const existing = projects.get(id);
    if (ifMatch !== undefined && (!existing || existing.etag !== ifMatch)) return plain(412, '项目已被修改');
    if (ifNone === '*' && existing) return plain(412, '项目已存在');
    try {
      JSON.parse(init.body);
    } catch {
      return plain(400, '不是 JSON');
    }
    const etag = `"${++tag}"`;
    projects.set(id, { text: init.body, etag, modified: now() });
    return json(existing ? 200 : 201, { etag }, { ETag: etag });
  }

  function route(method, url, init) {
    const path = new URL(url, 'http://studio').pathname;
    let m;
    if (path === '/api/projects' && method === 'GET') return json(200, { projects: listOf(projects) });
    if ((m = /^\/api\/projects\/([A-Za-z0-9_-]{1,64})$/.exec(path))) {
      const id = m[1];
      const p = projects.get(id);
      if (method === 'GET') return p ? answer(200, p.text, { ETag: p.etag, 'Content-Type': 'application/json' }) : plain(404, '没有这个项目');
      if (method === 'PUT') {
        if (failures.length) {
          const f = failures.shift();
          return plain(f.status, f.message);
        }
        return put(id, init);
      }
      if (method === 'DELETE') {
        if (!p) return plain(404, '没有这个项目');
        const trashId = `${id}-${now()}`;
        trash.set(trashId, { id, text: p.text, etag: p.etag, modified: now() });
        projects.delete(id);
        let dropped = 0;
        while (trash.size > trashCap) {
          trash.delete(trash.keys().next().value);
          dropped++;
        }
        return json(200, { trashId, dropped });
      }
      return plain(405, 'method');
    }
    if (path === '/api/trash' && method === 'GET') {
      return json(200, { projects: listOf(trash) });
    }
    if (path === '/api/trash' && method === 'DELETE') {
      trash.clear();
      return json(200, {});
    }
    if ((m = /^\/api\/trash\/([A-Za-z0-9_-]+)$/.exec(path)) && method === 'POST') {
      const t = trash.get(m[1]);
      if (!t) return plain(404, '回收站中没有');
      if (projects.has(t.id)) return plain(409, '已存在');
      // the program's ETag is made from the document, so the same bytes come back with the same one
      const etag = t.etag ?? `"${++tag}"`;
      projects.set(t.id, { text: t.text, etag, modified: now() });
      trash.delete(m[1]);
      return json(200, { id: t.id, etag });
    }
    return plain(404, 'not found');
  }

  const store = {
    projects,
    trash,
    requests: [],
    down: false,
    hold: false,
    maxInFlight: 0,
    failNext(status, message = '', count = 1) {
      for (let i = 0; i < count; i++) failures.push({ status, message });
    },
    release() {
      while (held.length) held.shift()();
    },
    // Another window's save: the stored text changes under a new ETag.
    writeElsewhere(id, text) {
      const etag = `"${++tag}"`;
      projects.set(id, { text, etag, modified: now() });
      return etag;
    },
    async fetch(url, init = {}) {
      const method = init.method || 'GET';
      store.requests.push({ method, url, headers: { ...(init.headers || {}) }, body: init.body, keepalive: !!init.keepalive });
      inFlight++;
      store.maxInFlight = Math.max(store.maxInFlight, inFlight);
      try {
        if (store.hold) await new Promise((resolve) => held.push(resolve));
        if (store.down) throw new TypeError('Failed to fetch');
        return route(method, url, init);
      } finally {
        inFlight--;
      }
    },
  };
  return store;
}

// Lets every promise chain that can go on, go on.
export const settle = () => new Promise((resolve) => setImmediate(resolve));

// A clock for the saver: timers run when advance() passes their time.
export function fakeClock(start = 1_000_000) {
  let now = start;
  let timers = [];
  let seq = 0;
  return {
    now: () => now,
    setTimeout(f, ms) {
      seq += 1;
      timers.push({ id: seq, at: now + ms, f });
      return seq;
    },
    clearTimeout(id) {
      timers = timers.filter((t) => t.id !== id);
    },
    // The waits of the timers set, from now.
    waits: () => timers.map((t) => t.at - now).sort((a, b) => a - b),
    async advance(ms) {
      const end = now + ms;
      for (;;) {
        await settle();
        timers.sort((a, b) => a.at - b.at || a.id - b.id);
        const next = timers[0];
        if (!next || next.at > end) break;
        timers.shift();
        now = next.at;
        next.f();
      }
      now = end;
      await settle();
    },
  };
}

// A stand-in for window.localStorage.
export function memoryStorage() {
  const map = new Map();
  return {
    map,
    get length() {
      return map.size;
    },
    key: (i) => [...map.keys()][i] ?? null,
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem: (k, v) => map.set(k, String(v)),
    removeItem: (k) => map.delete(k),
  };
}
