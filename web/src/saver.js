// Saving the open project into the project store.
//
// A change is saved about a second after the last one (typing goes on), at
// once when asked (before a build, when the page is hidden), one request at
// a time. Each request names the version it replaces (If-Match with the last
// ETag, or If-None-Match: * for a project not yet stored), so newer work that
// another window or tab saved is never overwritten: the store answers 412,
// saving stops and onConflict() lets the user decide (see overwrite and open).
//
// Until the store has a change, its text is kept in the browser's storage
// (backup.write, written before every request and dropped once the store has
// it). A failed request is tried again after 2, 5, 10 and then every 30
// seconds, or sooner when there is a new change; a refusal that no retry can
// mend (400, 413) waits for the next change.
//
// The saver knows the project only as the text of its document. Time, the
// store and the browser's storage come from outside (clock, api, backup), so
// that it runs in node with a fake clock and a fake store.
//
// report({ status, at, error, retryIn }) tells of every change of status:
//   'saved'     the store has the latest text; at: when that was known
//   'pending'   a change waits for its request
//   'saving'    a request is under way
//   'failed'    the last request failed: error { status, message }, retryIn
//               the milliseconds until the next try (null: none planned)
//   'conflict'  the store holds another version than the one edited here

export const SAVE_DELAY = 1000;

// Browsers carry at most 64 KiB in all in the requests that outlive a page
// (fetch keepalive); a little is left for the headers.
export const KEEPALIVE_LIMIT = 60 * 1024;

// True when text, sent as UTF-8, fits into a request that outlives the page.
export function fitsKeepalive(text) {
  if (text.length > KEEPALIVE_LIMIT) return false;
  if (text.length * 3 <= KEEPALIVE_LIMIT) return true;
  return new TextEncoder().encode(text).length <= KEEPALIVE_LIMIT;
}
export const RETRY_DELAYS = [2000, 5000, 10000, 30000];

// The wait before the attempt after the n-th failure in a row (n >= 1).
export const retryDelay = (n) => RETRY_DELAYS[Math.min(Math.max(n, 1), RETRY_DELAYS.length) - 1];

// Refusals that the same text meets again however often it is sent.
const FINAL = new Set([400, 413]);

export const browserClock = {
  now: () => Date.now(),
  setTimeout: (f, ms) => setTimeout(f, ms),
  clearTimeout: (t) => clearTimeout(t),
};

export function createSaver({ api, clock = browserClock, backup, report, onConflict = () => {}, delay = SAVE_DELAY }) {
  let target = null; // { id, etag }: the project saved into, and the version it replaces
  let stored = null; // the text the store holds for target, as far as known (null: unknown, or none)
  let pending = null; // a newer text than stored, not yet in the store
  let sending = null; // the text of the request under way, if any
  let status = 'saved';
  let failures = 0;
  let timer = null;
  let chain = Promise.resolve();
  let generation = 0; // counts open(): answers for a project left meanwhile are dropped

  function setStatus(next, details = {}) {
    status = next;
    report({ status: next, at: null, error: null, retryIn: null, ...details });
  }

  function clearTimer() {
    if (timer !== null) clock.clearTimeout(timer);
    timer = null;
  }

  function schedule(ms) {
    clearTimer();
    timer = clock.setTimeout(() => {
      timer = null;
      run();
    }, ms);
  }

  const latest = () => (pending !== null ? pending : stored);

  async function attempt() {
    if (!target || pending === null || status === 'conflict') return;
    const gen = generation;
    const { id, etag } = target;
    const text = pending;
    if (text === stored) {
      pending = null;
      backup.drop(id);
      setStatus('saved', { at: clock.now() });
      return;
    }
    backup.write({ id, etag, text, at: clock.now() });
    setStatus('saving', { retrying: failures > 0 });
    sending = text;
    // Sent so that it outlives the page whenever it can: a request under way
    // when the page goes is then not cut off.
    const res = await api.save(id, text, etag, { keepalive: fitsKeepalive(text) });
    sending = null;
    if (gen !== generation) return;
    if (res.ok) {
      target.etag = res.etag;
      stored = text;
      failures = 0;
      if (pending === text) {
        pending = null;
        backup.drop(id);
        setStatus('saved', { at: clock.now() });
      } else {
        // a newer change came in while this one was on its way
        setStatus('pending');
        schedule(delay);
      }
      return;
    }
    if (res.status === 412) {
      setStatus('conflict');
      onConflict({ id });
      return;
    }
    failures++;
    const retryIn = FINAL.has(res.status) ? null : retryDelay(failures);
    setStatus('failed', { error: { status: res.status, message: res.message }, retryIn });
    if (retryIn !== null) schedule(retryIn);
  }

  function run() {
    clearTimer();
    chain = chain.then(() => attempt());
    return chain;
  }

  return {
    // Saves into the project id from now on. etag: the version the store
    // holds (null: none yet); text: that version's text, when it is what
    // the page shows (null: the next change is saved whatever it is).
    open({ id, etag = null, text = null, at = null }) {
      clearTimer();
      generation++;
      target = { id, etag };
      stored = text;
      pending = null;
      failures = 0;
      if (text === null) setStatus('pending');
      else setStatus('saved', { at: at ?? clock.now() });
    },

    // The text of the project as it is now; saved after the delay, or at once
    // with { now: true }.
    change(text, { now = false } = {}) {
      if (!target) return;
      const changed = text !== latest();
      if (changed) pending = text;
      if (pending === null || status === 'conflict') return;
      if (changed && status === 'saved') setStatus('pending');
      if (now) run();
      else if (changed) schedule(delay);
    },

    // Saves what waits now and resolves once the store has it or it failed:
    // { ok, status }. ok is false while anything is not in the store.
    async flush() {
      for (;;) {
        await run();
        if (pending === null || status === 'conflict' || status === 'failed' || !target) break;
      }
      return { ok: pending === null && status !== 'conflict', status };
    },

    // The page is going away: the change goes into the browser's storage at
    // once, and its request is sent so that it outlives the page.
    pageHidden() {
      if (!target || pending === null) return;
      backup.write({ id: target.id, etag: target.etag, text: pending, at: clock.now() });
      // a text too large for keepalive is still sent: it arrives if the page lingers
      if (status !== 'conflict') run();
    },

    // True when leaving the page now could lose work, so that the page asks
    // first: a change the store does not have, when the store refused it
    // (a conflict, a failure) or when no request that outlives the page can
    // carry it. A small change goes in a keepalive request (see attempt).
    unsafeToLeave() {
      if (!target) return false;
      const text = pending !== null ? pending : sending;
      if (text === null) return false;
      return status === 'conflict' || status === 'failed' || !fitsKeepalive(text);
    },

    // The user keeps the text edited here: it replaces the version with the
    // ETag etag (null: the project is gone from the store and is made again).
    overwrite(etag) {
      if (!target) return Promise.resolve();
      if (pending === null) pending = latest();
      target.etag = etag;
      stored = null;
      failures = 0;
      setStatus('pending');
      return run();
    },

    // Ends saving into the current project (it was deleted). What waits is
    // not sent any more, but it stays in the browser's storage under the
    // project's id, so that the caller can keep it with the deleted copy
    // (see backupStorage's toTrash) or drop it. Returns the text that had not
    // reached the store, or null (then no backup is left behind).
    close() {
      const left = pending;
      clearTimer();
      generation++;
      if (target) {
        if (left !== null) backup.write({ id: target.id, etag: target.etag, text: left, at: clock.now() });
        else backup.drop(target.id);
      }
      target = null;
      stored = null;
      pending = null;
      return left;
    },

    current: () => (target ? { ...target } : null),
    status: () => status,
    // Resolves once the requests started so far have answered (for tests and flush).
    idle: () => chain,
  };
}
