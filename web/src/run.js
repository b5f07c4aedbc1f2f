// Trying the plugin: Run builds it and starts the program's test server
// with the jar; Rebuild and restart builds again, stops the server and
// starts it again (a restart: Paper keeps no jar it could swap while it
// runs); Stop stops it. Here too: the server's state and its console, kept
// in step with the program (server-sent events, and asking while the server
// is on its way), the questions a start may need answered first (Minecraft's
// EULA, the JDK the server needs, another server that runs), the settings,
// and where a stack frame of the plugin leads.

import { showDialog } from './dialog.js';
import { $, h } from './dom.js';
import { t } from './i18n.js';
import { ensureJdk } from './jdk-dialog.js';
import { usesBlocks } from './blocks-source.js';
import {
  consoleOpened, consoleReceived, serverAction, serverDownloadSeen, serverNotice, serverStarted,
  serverStateChanged, serverStatus, showOutputTab,
} from './server-state.js';
import { message, showView } from './state.js';
import {
  CONSOLE_URL, commandLine, isActive, loadSettings, MEMORY_CHOICES, normalizeSettings, saveSettings,
  serverDownload, testServerApi,
} from './test-server.js';
import { toolchainsApi } from './toolchains.js';
import { projectIdOf, runButtonsView, runsOther, runTarget } from './server-view.js';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// How long a stop may take before the studio gives up waiting (the program
// kills a server that does not stop in its own time limit).
const STOP_WAIT_MS = 90000;

// What a jar was built from, for leading its stack frames back (see
// console-model.js): from the state the build request was made from.
export function builtFrom(state, engine) {
  const { project } = state;
  const generated = usesBlocks(state) && engine ? engine.output(project) : null;
  return {
    pluginName: project.pluginName,
    packageName: project.packageName,
    mainClass: project.mainClass,
    lineBlocks: generated?.lineBlocks ?? null,
  };
}

// buildJar: actions.js's; blocks: { engine, panel } of the block editor, or
// null; jumpTo(message): shows a line of the main class in the code.
export function setupRun({
  store, buildJar, blocks = null, jumpTo, api = testServerApi(), toolchains = toolchainsApi(),
}) {
  const stateNow = () => store.get().server.status?.state ?? 'stopped';
  let busy = false;

  // ---- the console's events ----

  let source = null;
  let pending = [];
  let flushTimer = 0;
  let reconnectTimer = 0;

  const flush = () => {
    clearTimeout(flushTimer);
    flushTimer = 0;
    if (!pending.length) return;
    const lines = pending;
    pending = [];
    store.update((s) => consoleReceived(s, lines));
  };

  // Listens to the console; built, when given, is what the jar that now
  // starts was built from.
  function connect(built) {
    clearTimeout(reconnectTimer);
    if (source) source.close();
    pending = [];
    store.update((s) => consoleOpened(s, built));
    if (typeof EventSource !== 'function') return;
    const es = new EventSource(CONSOLE_URL);
    source = es;
    es.onopen = () => {
      if (source !== es) return;
      // the server sends every line so far again
      pending = [];
      store.update((s) => consoleOpened(s));
    };
    es.onmessage = (e) => {
      if (source !== es) return;
      pending.push(e.data);
      if (pending.length >= 500) flush();
      else if (!flushTimer) flushTimer = setTimeout(flush, 40);
    };
    es.addEventListener('state', (e) => {
      if (source !== es) return;
      flush();
      store.update((s) => serverStateChanged(s, String(e.data).trim()));
      refresh();
      watch();
    });
    es.onerror = () => {
      if (source !== es) return;
      flush();
      if (!isActive(stateNow()) && store.get().server.action === null) {
        // a server that has ended sends nothing more: its last lines stay
        es.close();
        source = null;
      } else if (es.readyState === 2) {
        // refused outright (the browser does not try again): try later
        source = null;
        reconnectTimer = setTimeout(() => {
          if (isActive(stateNow())) connect();
        }, 2000);
      }
    };
  }

  // ---- the server's state ----

  // Asks for the server's state; resolves with it, or with null when the
  // program has no test server or did not answer.
  async function refresh() {
    const r = await api.status();
    if (r.unreachable) return null;
    store.update((s) => serverStatus(s, r.missing ? null : r.body));
    return r.missing ? null : store.get().server.status;
  }

  async function refreshDownload() {
    const { status } = store.get().server;
    const list = await toolchains.list();
    const d = list ? serverDownload(list.downloads, status?.minecraft, status?.paperBuild) : null;
    store.update((s) => serverDownloadSeen(s, d));
  }

  // Asks for the state while the server is on its way (the events say when
  // it changes; asking covers a connection that has dropped), and for the
  // download's progress while it downloads.
  let watching = false;
  async function watch() {
    if (watching) return;
    watching = true;
    try {
      while (isActive(stateNow()) && stateNow() !== 'ready') {
        if (stateNow() === 'downloading') await refreshDownload();
        await sleep(stateNow() === 'downloading' ? 500 : 1500);
        await refresh();
      }
    } finally {
      watching = false;
    }
  }

  // Stops the server that runs and waits until it has; false when it did
  // not stop in time (or the program could not be asked).
  async function stopAndWait() {
    const r = await api.stop();
    if (!r.ok && r.status === 0) return false;
    for (const end = Date.now() + STOP_WAIT_MS; Date.now() < end;) {
      const status = await refresh();
      if (status === null) return false;
      if (!isActive(status.state)) return true;
      await sleep(400);
    }
    store.update((s) => serverNotice(s, message('run.stopTimeout', { seconds: STOP_WAIT_MS / 1000 })));
    return false;
  }

  // ---- the questions before a start ----

  // Minecraft's EULA: the link, and an agreement the user gives by ticking
  // the box. Resolves with true when the user agreed.
  async function askEula(link) {
    const box = h('input', { type: 'checkbox', id: 'eula-agree' });
    const answer = showDialog({
      title: t('eula.title'),
      body: [
        h('p', null, t('eula.body')),
        h('p', { class: 'eula-link' }, h('a', { href: link, target: '_blank', rel: 'noopener noreferrer' }, link)),
        h('label', { class: 'checkbox' }, box, t('eula.check')),
        h('p', { class: 'muted' }, t('eula.note')),
      ],
      buttons: [
        { label: t('action.cancel'), value: null },
        { label: t('eula.agree'), value: 'agree', kind: 'primary' },
      ],
    });
    const agree = document.querySelector('#modal-actions .btn-primary');
    agree.disabled = true;
    box.addEventListener('change', () => {
      agree.disabled = !box.checked;
    });
    box.focus();
    return (await answer) === 'agree' && box.checked;
  }

  async function askStopOther(text) {
    const answer = await showDialog({
      title: t('run.otherTitle'),
      body: [h('p', null, t('run.otherBody')), text ? h('p', { class: 'muted' }, text) : null].filter(Boolean),
      buttons: [
        { label: t('action.cancel'), value: null },
        { label: t('run.stopAndRun'), value: 'stop', kind: 'primary' },
      ],
    });
    return answer === 'stop';
  }

  // ---- run, restart, stop ----

  // Starts the server with the jar; answers the questions the program asks
  // on the way. Resolves with true once the program has taken the start.
  async function start(jar, built) {
    const { minecraft } = runTarget(store.get().project);
    const settings = loadSettings();
    let agreed = false;
    let jdkAsked = false;
    let stopAsked = false;
    for (;;) {
      const projectId = projectIdOf(store.get());
      const name = store.get().project.pluginName;
      const answer = await api.start({ projectId, minecraft, name, agreed, settings }, jar);
      if (answer.ok) {
        store.update((s) => showOutputTab(serverStarted(s, settings), 'console'));
        connect(built);
        await refresh();
        watch();
        return true;
      }
      let notice = null;
      if (answer.reason === 'eula' && !agreed) {
        if (await askEula(answer.link)) {
          agreed = true;
          continue;
        }
        notice = message('run.eulaDeclined');
      } else if (answer.reason === 'jdk' && !jdkAsked) {
        jdkAsked = true;
        if (await ensureJdk(answer.major, { forServer: minecraft })) continue;
        notice = message('run.jdkMissing', { major: answer.major });
      } else if (answer.reason === 'running' && !stopAsked) {
        stopAsked = true;
        await refresh();
        if (await askStopOther(answer.message)) {
          if (await stopAndWait()) continue;
          notice = store.get().server.notice ?? message('run.notStopped');
        }
      } else if (answer.reason === 'network') {
        notice = message('run.network');
      } else {
        notice = message('run.refused', { reason: answer.message || String(answer.status) });
      }
      if (notice) store.update((s) => showOutputTab(serverNotice(s, notice), 'console'));
      return false;
    }
  }

  // Builds the jar for a start: { jar, built }, or null (the build did not
  // start, or failed: the output panel shows why).
  async function buildForRun() {
    const result = await buildJar({ forRun: true });
    if (!result) return null;
    if (result.outcome.kind !== 'jar') {
      store.update((s) => serverNotice(s, message('run.buildFailed')));
      return null;
    }
    return { jar: result.outcome.blob, built: builtFrom(result.state, blocks?.engine) };
  }

  async function act(action, work) {
    if (busy) return;
    busy = true;
    store.update((s) => serverNotice(serverAction(s, action), null));
    try {
      await work();
    } finally {
      busy = false;
      store.update((s) => serverAction(s, null));
    }
  }

  const run = () => act('building', async () => {
    const made = await buildForRun();
    if (!made) return;
    store.update((s) => serverAction(s, 'starting'));
    await start(made.jar, made.built);
  });

  const restart = () => act('restarting', async () => {
    // the server goes on running when the new jar cannot be built
    const made = await buildForRun();
    if (!made) return;
    store.update((s) => showOutputTab(s, 'console'));
    if (isActive((await refresh())?.state) && !(await stopAndWait())) {
      store.update((s) => serverNotice(s, s.server.notice ?? message('run.notStopped')));
      return;
    }
    await start(made.jar, made.built);
  });

  const stop = () => act('stopping', async () => {
    const r = await api.stop();
    if (!r.ok) store.update((s) => serverNotice(s, r.status === 0 ? message('run.network') : message('run.refused', { reason: r.message || String(r.status) })));
    await refresh();
    watch();
  });

  async function command(text) {
    const line = commandLine(text);
    if (line === '') return;
    const r = await api.command(line);
    store.update((s) => serverNotice(s, r.ok ? null
      : message('console.commandFailed', { reason: r.status === 0 ? t('run.network') : r.message || String(r.status) })));
  }

  // A frame of the main class: the block that wrote its line is marked when
  // the blocks wrote the class (and the block is still there); else the
  // line is shown in the code.
  async function openFrame(target) {
    if (target.blockId && blocks) {
      store.update((s) => showView(s, 'blocks'));
      if (await blocks.panel.ready()) {
        const text = [t('console.blockMark', { line: target.line }), target.header].filter(Boolean).join('\n');
        if (blocks.panel.markBuildErrors([target.blockId], text).length) return;
      }
    }
    jumpTo({ line: target.line, column: null });
  }

  async function settings() {
    const current = loadSettings();
    const radio = (value, key) => h('label', { class: 'settings-choice' },
      h('input', { type: 'radio', name: 'online-mode', value: String(value), checked: current.onlineMode === value }),
      h('span', null, t(key)));
    const memory = h('select', { id: 'server-memory', class: 'input' }, MEMORY_CHOICES.map((n) => h('option', {
      value: String(n), selected: n === current.memory,
    }, t(n === 2 ? 'run.settings.memoryDefault' : 'run.settings.memoryValue', { size: n }))));
    const answer = await showDialog({
      title: t('run.settings.title'),
      body: [
        h('fieldset', { class: 'settings-group' },
          h('legend', null, t('run.settings.onlineMode')),
          radio(true, 'run.settings.online'),
          radio(false, 'run.settings.offline')),
        h('label', { class: 'settings-label', for: 'server-memory' }, t('run.settings.memory')),
        memory,
        h('p', { class: 'muted' }, t('run.settings.memoryHint')),
        isActive(stateNow()) ? h('p', { class: 'muted' }, t('run.settings.next')) : null,
      ].filter(Boolean),
      buttons: [
        { label: t('action.cancel'), value: null },
        { label: t('run.settings.save'), value: 'save', kind: 'primary' },
      ],
    });
    if (answer !== 'save') return;
    const online = document.querySelector('input[name="online-mode"]:checked')?.value !== 'false';
    saveSettings(normalizeSettings({ onlineMode: online, memory: Number(memory.value) }));
  }

  $('btn-run').addEventListener('click', run);
  $('btn-restart').addEventListener('click', restart);
  $('btn-stop').addEventListener('click', stop);

  // A server that runs from before (the page was opened again) is shown with its console.
  refresh().then((status) => {
    if (!status || (!isActive(status.state) && status.state !== 'crashed')) return;
    const s = store.get();
    connect(runsOther(s) ? null : builtFrom(s, blocks?.engine));
    watch();
  });

  function renderButton(id, view) {
    const b = $(id);
    b.hidden = view.hidden;
    b.disabled = view.disabled;
    b.title = view.title;
    b.classList.toggle('is-busy', view.busy);
    $(`${id}-label`).textContent = view.label;
  }

  return {
    render(state, parts) {
      if (!parts.has('runButtons')) return;
      const view = runButtonsView(state);
      renderButton('btn-run', view.run);
      renderButton('btn-restart', view.restart);
      renderButton('btn-stop', view.stop);
    },
    command,
    openFrame,
    settings,
  };
}
