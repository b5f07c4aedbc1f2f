// Talking to the program's project store: /api/projects and /api/trash.
//
// Every call resolves, never throws, with
//   { ok: true, status, ... }         the data of the answer (see each call)
//   { ok: false, status, message }    the store's refusal (its plain-text
//                                     reason), or status 0 when the program
//                                     could not be reached at all
// The fetch to use is handed in, so that the calls run against a fake in node.

export const PROJECTS_URL = '/api/projects';
export const TRASH_URL = '/api/trash';

const projectUrl = (id) => `${PROJECTS_URL}/${encodeURIComponent(id)}`;

async function call(fetchImpl, method, url, { body, headers, keepalive = false } = {}) {
  let res;
  let text;
  try {
    res = await fetchImpl(url, { method, headers, body, cache: 'no-store', keepalive });
    text = await res.text();
  } catch (e) {
    return { ok: false, status: 0, message: String((e && e.message) || e) };
  }
  if (res.status < 200 || res.status > 299) return { ok: false, status: res.status, message: text.trim() };
  let data = null;
  if (/json/i.test(res.headers.get('Content-Type') || '') || /^\s*[{[]/.test(text)) {
    try {
      data = JSON.parse(text);
    } catch {
      data = null;
    }
  }
  return { ok: true, status: res.status, text, data, etag: res.headers.get('ETag') };
}

// An answer that came with 2xx but not in the form agreed is a failure too.
const malformed = (r) => ({ ok: false, status: r.status, message: `unexpected answer: ${r.text.slice(0, 200)}` });

// The entries of a list: [{ id, name, modified, size }], newest first.
function entries(r) {
  const list = r.data && Array.isArray(r.data.projects) ? r.data.projects : null;
  if (!list) return null;
  return list
    .filter((p) => p && typeof p.id === 'string')
    .map((p) => ({
      id: p.id,
      name: typeof p.name === 'string' ? p.name : '',
      modified: Number.isFinite(p.modified) ? p.modified : 0,
      size: Number.isFinite(p.size) ? p.size : 0,
    }))
    .sort((a, b) => b.modified - a.modified);
}

export function storeClient(fetchImpl = globalThis.fetch) {
  const listAt = async (url) => {
    const r = await call(fetchImpl, 'GET', url);
    if (!r.ok) return r;
    const projects = entries(r);
    return projects ? { ok: true, status: r.status, projects } : malformed(r);
  };

  return {
    // { ok, projects }
    list: () => listAt(PROJECTS_URL),

    // { ok, text, etag }; status 404 when there is no such project.
    async load(id) {
      const r = await call(fetchImpl, 'GET', projectUrl(id));
      if (!r.ok) return r;
      return { ok: true, status: r.status, text: r.text, etag: r.etag };
    },

    // Saves the document text over the version with the ETag etag, or
    // creates the project when etag is null (status 412 either way when the
    // store holds something else). { ok, etag, created }.
    async save(id, text, etag, { keepalive = false } = {}) {
      const headers = { 'Content-Type': 'application/json' };
      if (etag === null) headers['If-None-Match'] = '*';
      else headers['If-Match'] = etag;
      const r = await call(fetchImpl, 'PUT', projectUrl(id), { body: text, headers, keepalive });
      if (!r.ok) return r;
      const newEtag = r.etag || (r.data && typeof r.data.etag === 'string' ? r.data.etag : null);
      if (!newEtag) return malformed(r);
      return { ok: true, status: r.status, etag: newEtag, created: r.status === 201 };
    },

    // Moves the project into the trash: { ok, trashId, dropped }, dropped
    // the number of the oldest projects of the trash the store removed for
    // good to keep the trash within its size (0 when it says none).
    async remove(id) {
      const r = await call(fetchImpl, 'DELETE', projectUrl(id));
      if (!r.ok) return r;
      const trashId = r.data && typeof r.data.trashId === 'string' ? r.data.trashId : null;
      const dropped = Number.isSafeInteger(r.data?.dropped) && r.data.dropped > 0 ? r.data.dropped : 0;
      return trashId ? { ok: true, status: r.status, trashId, dropped } : malformed(r);
    },

    // { ok, projects } with the trash's ids and the times of deletion.
    trash: () => listAt(TRASH_URL),

    // Puts a project back under its own id: { ok, id, etag }; status 409 when
    // a project of that id exists again.
    async restore(trashId) {
      const r = await call(fetchImpl, 'POST', `${TRASH_URL}/${encodeURIComponent(trashId)}`);
      if (!r.ok) return r;
      const id = r.data && typeof r.data.id === 'string' ? r.data.id : null;
      return id ? { ok: true, status: r.status, id, etag: r.data.etag ?? null } : malformed(r);
    },

    emptyTrash: async () => {
      const r = await call(fetchImpl, 'DELETE', TRASH_URL);
      return r.ok ? { ok: true, status: r.status } : r;
    },
  };
}

// The store's client, with the list and the newest project of the store
// asked for now. Each answer asked for ahead is handed out once, and only
// until done() (the start is over): later calls ask the store anew.
export function prefetching(api) {
  const list = api.list();
  const newest = list.then((r) => (r.ok && r.projects.length ? { id: r.projects[0].id, answer: api.load(r.projects[0].id) } : null));
  let listed = false;
  let over = false;
  return {
    ...api,
    list() {
      if (listed || over) return api.list();
      listed = true;
      return list;
    },
    async load(id) {
      const ahead = over ? null : await newest;
      if (ahead && ahead.id === id && !over) {
        over = true;
        return ahead.answer;
      }
      return api.load(id);
    },
    done() {
      over = true;
    },
  };
}
