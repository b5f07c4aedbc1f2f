// The output panel's second tab: the test server's console. Its status
// lines (the state, the address to join, the download's progress), the
// console's lines as they stream in, and the input line that sends
// commands, with its history. Lines are added to the page as they come and
// the oldest taken away with the cap; nothing is drawn again that has not
// changed.

import { back, forward, newHistory, remember } from './console-history.js';
import { consoleText } from './console-model.js';
import { $, clear, copyText, h } from './dom.js';
import { translate } from './i18n.js';
import { consoleLineView, consoleTabView, droppedText, serverPanelView } from './server-view.js';
import { showOutputTab } from './server-state.js';

// on: { command(text), openFrame(target), settings() }
export function setupConsole({ store, on }) {
  const log = $('console-log');
  const input = $('console-input');
  let history = newHistory();
  // the lines on the page: seq -> element, in order; and the console they show
  const shown = new Map();
  let lastShown = 0;
  let shownEpoch = null;
  let lang = store.get().lang;

  for (const tab of document.querySelectorAll('[data-out-tab]')) {
    tab.addEventListener('click', () => store.update((s) => showOutputTab(s, tab.dataset.outTab)));
  }

  $('console-form').addEventListener('submit', (e) => {
    e.preventDefault();
    const text = input.value;
    if (text.trim() === '' || input.disabled) return;
    history = remember(history, text);
    input.value = '';
    on.command(text);
  });
  input.addEventListener('keydown', (e) => {
    if (e.key !== 'ArrowUp' && e.key !== 'ArrowDown') return;
    e.preventDefault();
    const step = (e.key === 'ArrowUp' ? back : forward)(history, input.value);
    history = step.history;
    input.value = step.text;
    input.setSelectionRange(input.value.length, input.value.length);
  });

  const flash = (button, key) => {
    const label = button.firstElementChild;
    label.textContent = translate(lang, 'action.copied');
    setTimeout(() => {
      label.textContent = translate(lang, key);
    }, 1500);
  };
  $('btn-console-copy').addEventListener('click', async () => {
    if (await copyText(consoleText(store.get().server.console))) flash($('btn-console-copy'), 'console.copy');
  });
  $('btn-copy-address').addEventListener('click', async () => {
    if (await copyText($('console-address').textContent)) flash($('btn-copy-address'), 'console.copyAddress');
  });
  $('btn-server-settings').addEventListener('click', () => on.settings());

  function renderTab(state, prev) {
    const onConsole = state.outputTab === 'console';
    // the console gets room when it comes up, unless the panel is larger already
    if (onConsole && prev && prev.outputTab !== 'console') {
      const panel = $('output');
      const wanted = Math.round(window.innerHeight * 0.46);
      if (panel.getBoundingClientRect().height < wanted) document.documentElement.style.setProperty('--output-h', `${wanted}px`);
    }
    for (const tab of document.querySelectorAll('[data-out-tab]')) {
      const on = tab.dataset.outTab === state.outputTab;
      tab.classList.toggle('is-active', on);
      tab.setAttribute('aria-selected', String(on));
    }
    $('output').classList.toggle('is-console', onConsole);
    $('console').hidden = !onConsole;
    $('output-tools').hidden = onConsole;
    $('console-tools').hidden = !onConsole;
    if (onConsole) requestAnimationFrame(() => { log.scrollTop = log.scrollHeight; });
  }

  function renderStatus(state) {
    const view = serverPanelView(state);
    const tab = consoleTabView(state);
    $('out-tab-console-label').textContent = tab.label;
    $('server-dot').dataset.state = tab.state;
    const chip = $('server-chip');
    chip.dataset.state = view.state;
    chip.textContent = view.chip;
    $('console-title').textContent = view.title;
    const join = $('console-join');
    join.hidden = !view.join;
    if (view.join) {
      $('console-join-before').textContent = view.join.before;
      $('console-address').textContent = view.join.address;
      $('console-join-after').textContent = view.join.after;
    }
    const bar = $('console-progress');
    const figures = $('console-figures');
    bar.hidden = !view.progress;
    figures.hidden = !view.progress;
    if (view.progress) {
      if (view.progress.fraction !== null) bar.value = view.progress.fraction;
      else bar.removeAttribute('value');
      figures.textContent = view.progress.text;
    }
    const lines = $('console-lines');
    clear(lines);
    lines.append(...view.lines.map((l) => h('li', null, l)));
    lines.hidden = view.lines.length === 0;
    const notice = $('console-notice');
    notice.hidden = !view.notice;
    notice.textContent = view.notice ?? '';
    input.disabled = !view.input;
    $('console-send').disabled = !view.input;
  }

  // One line as the page shows it.
  function lineElement(line, con) {
    const view = consoleLineView(line, con, lang);
    const runs = view.runs.map((r) => {
      if (!r.classes.length && !r.color && !r.background) return r.text;
      const span = h('span', { class: r.classes.join(' ') || null }, r.text);
      if (r.color) span.style.color = r.color;
      if (r.background) span.style.backgroundColor = r.background;
      return span;
    });
    const body = view.link
      ? h('a', {
        href: '#',
        class: 'console-frame',
        title: view.link.title,
        onclick: (e) => {
          e.preventDefault();
          on.openFrame(view.link.target);
        },
      }, runs)
      : runs;
    return h('div', { class: view.classes.join(' '), 'data-seq': line.seq, 'data-group': line.group }, body);
  }

  function renderLog(state, prev) {
    const con = state.server.console;
    const atBottom = log.scrollHeight - log.scrollTop - log.clientHeight < 24;
    if (con.epoch !== shownEpoch || state.lang !== lang) {
      for (const el of shown.values()) el.remove();
      shown.clear();
      lastShown = 0;
      shownEpoch = con.epoch;
      lang = state.lang;
    }
    // the lines gone for the cap
    const first = con.lines.length ? con.lines[0].seq : con.nextSeq;
    for (const [seq, el] of shown) {
      if (seq >= first) break;
      el.remove();
      shown.delete(seq);
    }
    // a group that has learnt more (a frame in the plugin) is drawn again
    const before = prev?.server.console;
    if (before && before.epoch === con.epoch && before.groups !== con.groups) {
      const changed = new Set(Object.keys(con.groups).filter((id) => con.groups[id] !== before.groups[id]).map(Number));
      for (const line of con.lines) {
        if (!changed.has(line.group) || !shown.has(line.seq)) continue;
        const el = lineElement(line, con);
        shown.get(line.seq).replaceWith(el);
        shown.set(line.seq, el);
      }
    }
    const fresh = [];
    for (let i = con.lines.length - 1; i >= 0 && con.lines[i].seq > lastShown; i--) fresh.push(con.lines[i]);
    fresh.reverse();
    if (fresh.length) lastShown = fresh[fresh.length - 1].seq;
    const nodes = fresh.map((line) => {
      const el = lineElement(line, con);
      shown.set(line.seq, el);
      return el;
    });
    log.append(...nodes);
    const dropped = $('console-dropped');
    const text = droppedText(state);
    dropped.hidden = !text;
    dropped.textContent = text;
    if (atBottom || !prev) log.scrollTop = log.scrollHeight;
  }

  return {
    render(state, prev, parts) {
      if (parts.has('outputTab')) renderTab(state, prev);
      if (parts.has('server')) renderStatus(state);
      if (parts.has('console')) renderLog(state, prev);
    },
    focusInput: () => input.focus(),
  };
}
