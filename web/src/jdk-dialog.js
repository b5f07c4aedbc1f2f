// Before a build that no JDK at hand can run: the question whether to
// download one (naming the source, the file and its size), and the
// download's progress, with its speed and the time left, until it ends.

import { closeDialog, showDialog } from './dialog.js';
import { h } from './dom.js';
import { t } from './i18n.js';
import { formatBytes } from './text.js';
import { downloadFigures, hasJdk, saveSource, savedSource, toolchainsApi } from './toolchains.js';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Makes sure a JDK of at least major is at hand. Resolves with true to go on
// with the build (the JDK is there, or the user builds all the same), false
// to stop. A program without the toolchain API builds as before.
// forServer: the Minecraft version of a test server that the program said
// needs this JDK; the user is asked to download it (or to cancel) whatever
// the list holds, and the texts speak of starting the server.
export async function ensureJdk(major, { api = toolchainsApi(), now = Date.now, pollMs = 500, forServer = null } = {}) {
  const list = await api.list();
  if (!list || (forServer === null && hasJdk(list, major))) return true;
  const sources = list.sources?.jdk ?? [];
  let source = savedSource(sources);
  for (;;) {
    const asked = await askToDownload(api, major, sources, source, forServer);
    if (asked.choice !== 'download') return asked.choice === 'build';
    source = asked.source;
    saveSource(source);
    const ended = await download(api, major, source, now, pollMs);
    if (ended.state === 'done') return true;
    if (ended.state === 'cancelled') return false;
    const next = await showDialog({
      title: t('jdk.failedTitle', { major }),
      body: h('p', { class: 'jdk-error' }, ended.error || t('jdk.failedUnknown')),
      buttons: [
        { label: t('jdk.retry'), value: 'retry', kind: 'primary' },
        forServer === null ? { label: t('jdk.buildAnyway'), value: 'build' } : null,
        { label: t('action.cancel'), value: null },
      ].filter(Boolean),
    });
    if (next !== 'retry') return next === 'build';
  }
}

// The question, with a choice of source; what would be fetched is asked of
// the source and shown as soon as it answers.
async function askToDownload(api, major, sources, source, forServer) {
  const details = h('p', { class: 'jdk-details' }, t('jdk.querying'));
  let chosen = source;
  let asked = 0;
  const describe = async () => {
    const mine = ++asked;
    details.textContent = t('jdk.querying');
    const p = await api.preview(major, chosen);
    if (mine !== asked) return;
    details.textContent = p.ok
      ? t('jdk.details', { file: p.file, size: formatBytes(p.size), host: p.host })
      : p.error || t('jdk.previewFailed');
  };
  const select = h('select', { id: 'jdk-source', class: 'input' },
    sources.map((s) => h('option', { value: s.id, selected: s.id === chosen }, `${s.name} (${s.host})`)));
  select.addEventListener('change', () => {
    chosen = select.value;
    describe();
  });
  describe();
  const choice = await showDialog({
    title: t('jdk.title', { major }),
    body: [
      h('p', null, forServer === null ? t('jdk.why', { major }) : t('jdk.whyServer', { major, minecraft: forServer })),
      h('label', { class: 'jdk-source-label', for: 'jdk-source' }, t('jdk.source')),
      select,
      details,
    ],
    buttons: [
      { label: t(forServer === null ? 'jdk.download' : 'jdk.downloadAndRun'), value: 'download', kind: 'primary' },
      forServer === null ? { label: t('jdk.buildAnyway'), value: 'build' } : null,
      { label: t('action.cancel'), value: null },
    ].filter(Boolean),
  });
  return { choice, source: chosen };
}

// Starts the download and shows it until it ends; its last state.
async function download(api, major, source, now, pollMs) {
  const started = await api.start(major, source);
  if (started.installed) return { state: 'done' };
  if (!started.id) return { state: 'failed', error: started.error };

  const bar = h('progress', { class: 'jdk-progress', max: 1 });
  const figures = h('p', { class: 'jdk-figures' }, t('jdk.starting'));
  const from = h('p', { class: 'jdk-from' });
  let pressed = null;
  showDialog({
    title: t('jdk.downloading', { major }),
    body: [bar, figures, from],
    buttons: [{ label: t('jdk.cancelDownload'), value: 'cancel' }],
  }).then((value) => {
    // a press, or Escape (null); the dialog closed by the end itself gives 'ended'
    pressed = value ?? 'cancel';
  });

  let asked = false;
  let unanswered = 0;
  for (;;) {
    if (pressed === 'cancel' && !asked) {
      asked = true;
      await api.cancel(started.id);
    }
    const list = await api.list();
    unanswered = list ? 0 : unanswered + 1;
    // The program has gone away (closed, or killed): nothing more will come.
    if (unanswered * pollMs >= 10000) {
      if (pressed === null) closeDialog('ended');
      return { state: 'failed', error: t('jdk.lost') };
    }
    const d = list?.downloads?.find((x) => x.id === started.id);
    if (d && d.state !== 'running') {
      if (pressed === null) closeDialog('ended');
      return d;
    }
    if (d) {
      const f = downloadFigures(d, now());
      if (f.fraction !== null) bar.value = f.fraction;
      else bar.removeAttribute('value');
      figures.textContent = [
        f.total ? t('jdk.bytesOf', { received: formatBytes(f.received), total: formatBytes(f.total) })
          : formatBytes(f.received),
        f.speed !== null ? t('jdk.speed', { speed: formatBytes(f.speed) }) : null,
        f.secondsLeft !== null ? t('jdk.left', { seconds: f.secondsLeft }) : null,
      ].filter(Boolean).join(' · ');
      if (d.host) from.textContent = t('jdk.from', { host: d.host, file: d.file || '' });
    } else if (!list) {
      figures.textContent = t('jdk.lost');
    }
    await sleep(pollMs);
  }
}
