// The output panel: the status, what the last action or build gave, and the
// splitter above it that sets its height.

import { $, clear, copyText, h } from './dom.js';
import { hintsFor } from './errors.js';
import { formatSize, translate, translateMessage } from './i18n.js';
import { buildingText, outputHeadView } from './view.js';
import { problemLine } from './blocks-view.js';

// The output panel's height: dragged by its top edge, kept in storage.
const OUTPUT_HEIGHT_KEY = 'quillhaven.outputHeight';

function setOutputHeight(px) {
  const max = Math.max(140, window.innerHeight - 52 - 160);
  const height = Math.round(Math.min(Math.max(px, 120), max));
  document.documentElement.style.setProperty('--output-h', `${height}px`);
  return height;
}

// Makes room for Maven's output, unless the user has made the panel larger.
function growOutput() {
  const current = $('output').getBoundingClientRect().height;
  const wanted = window.innerHeight * 0.46;
  if (current < wanted) setOutputHeight(wanted);
}

function setupSplitter(storage) {
  const splitter = $('splitter');
  try {
    const saved = Number(storage && storage.getItem(OUTPUT_HEIGHT_KEY));
    if (saved > 0) setOutputHeight(saved);
  } catch {
    // default height
  }
  splitter.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    splitter.setPointerCapture(e.pointerId);
    document.body.classList.add('is-resizing');
    const move = (ev) => setOutputHeight(window.innerHeight - ev.clientY);
    const up = (ev) => {
      splitter.removeEventListener('pointermove', move);
      splitter.removeEventListener('pointerup', up);
      splitter.removeEventListener('pointercancel', up);
      document.body.classList.remove('is-resizing');
      const height = setOutputHeight(window.innerHeight - ev.clientY);
      try {
        storage.setItem(OUTPUT_HEIGHT_KEY, String(height));
      } catch {
        // the height then lasts for this page only
      }
    };
    splitter.addEventListener('pointermove', move);
    splitter.addEventListener('pointerup', up);
    splitter.addEventListener('pointercancel', up);
  });
}

function notice(kind, title, ...lines) {
  return h('div', { class: `notice notice-${kind}` },
    h('div', { class: 'notice-title' }, title),
    lines.filter(Boolean).map((l) => h('p', null, l)));
}

// The body of the panel for a state. tr translates in the state's language;
// on.jump(message) shows a compiler message in the code, on.selectBlock(id) a
// block of the block editor, on.focusField(field)
// a field of the form.
function panelBody(state, tr, on) {
  const { output } = state;
  switch (output.kind) {
    case 'idle':
      return [output.note ? notice('info', translateMessage(state.lang, output.note)) : null,
        h('p', { class: 'muted' }, tr('out.idle'))];
    case 'blocked':
      return h('div', { class: 'notice notice-error' },
        h('div', { class: 'notice-title' }, tr('v.blocked', { count: output.errors.length })),
        h('ul', { class: 'blocked-list' }, output.errors.map((e) => h('li', null,
          h('button', { type: 'button', class: 'link-plain', onclick: () => on.focusField(e.field) },
            `${tr(`form.${e.field}`)}：${tr(e.key, e.params)}`)))));
    case 'blocksBlocked':
      return h('div', { class: 'notice notice-error' },
        h('div', { class: 'notice-title' }, tr('v.blocksBlocked', { count: output.problems.length })),
        h('ul', { class: 'blocked-list' }, output.problems.map((p) => h('li', null,
          h('button', { type: 'button', class: 'link-plain', onclick: () => on.selectBlock(p.blockId) },
            problemLine(p, state.lang))))));
    case 'building':
      return h('div', { class: 'notice notice-building' },
        h('div', { class: 'notice-title' },
          h('span', { class: 'spinner', 'aria-hidden': 'true' }),
          h('span', { class: 'building-text' }, buildingText(state))),
        h('p', null, tr('out.buildingNote')));
    case 'importFailed':
      return notice('error', tr('out.importFailed', { reason: translateMessage(state.lang, output.reason) }));
    case 'done':
      return resultBody(output, tr, on);
    default:
      return [];
  }
}

function hintList(tr, text, extraKeys = [], leaveOut = []) {
  const keys = [...extraKeys, ...hintsFor(text)].filter((k) => !leaveOut.includes(k));
  if (keys.length === 0) return null;
  return h('div', { class: 'hints' },
    h('div', { class: 'hints-title' }, tr('out.hints')),
    h('ul', null, keys.map((k) => h('li', null, tr(k)))));
}

function positionText(tr, m) {
  return m.column == null ? tr('out.line', { line: m.line }) : tr('out.lineCol', { line: m.line, col: m.column });
}

// Maven's output: beside it the compiler's messages and hints; in it each
// compiler line is a link to the code. A JDK too old for the target leads,
// naming the JDK to install; the general Java hint then says nothing more.
function mavenFailure({ result, lines, messages, jdkHint, repositoryHint }, tr, on) {
  const side = [];
  if (jdkHint) side.push(notice('jdk', tr('out.jdkHintTitle'), tr(jdkHint.message.key, jdkHint.message.params)));
  if (repositoryHint) side.push(notice('jdk', tr('out.repositoryHintTitle'), tr(repositoryHint.key, repositoryHint.params)));
  side.push(notice('error', tr('out.failed', { status: result.status })));
  if (messages.length) {
    side.push(h('div', { class: 'error-list-title' }, tr('out.errors')));
    side.push(h('ul', { class: 'error-list' }, messages.map((m) => h('li', null,
      h('button', {
        type: 'button',
        class: `error-link level-${m.level}`,
        onclick: () => on.jump(m),
      }, h('span', { class: 'error-pos' }, `${m.file}:${m.line}${m.column == null ? '' : `:${m.column}`}`),
      h('span', { class: 'error-msg' }, m.message || positionText(tr, m)),
      m.detail.length ? h('span', { class: 'error-detail' }, m.detail.join('\n')) : null)))));
  }
  side.push(hintList(tr, result.message, [],
    [...(jdkHint ? ['hint.javaVersion'] : []), ...(repositoryHint ? ['hint.dependency'] : [])]));
  const log = h('pre', { class: 'log', tabindex: '0' });
  for (const { text, message: m } of lines) {
    if (m) {
      log.append(h('a', {
        href: '#',
        class: `log-link level-${m.level}`,
        title: positionText(tr, m),
        onclick: (e) => {
          e.preventDefault();
          on.jump(m);
        },
      }, text), '\n');
    } else {
      log.append(`${text}\n`);
    }
  }
  return h('div', { class: 'result-grid' },
    h('div', { class: 'result-side' }, side.filter(Boolean)),
    h('div', { class: 'result-log' }, h('div', { class: 'log-title' }, tr('out.mavenOutput')), log));
}

function resultBody(output, tr, on) {
  const { result } = output;
  switch (result.kind) {
    case 'jar':
      if (result.forRun) {
        return notice('success', tr('out.success', { file: result.filename, size: formatSize(result.size) }), tr('out.successRun'));
      }
      return notice('success',
        tr('out.success', { file: result.filename, size: formatSize(result.size) }),
        result.size === 0 ? tr('out.emptyJar') : null,
        tr('out.successWhere'),
        tr('out.successNext', { file: result.filename }));
    case 'json':
      return mavenFailure(output, tr, on);
    case 'text': {
      const title = result.status === 500 ? 'out.refused500' : 'out.refused';
      const extra = result.status === 500 ? ['hint.workspace'] : result.status === 400 ? ['hint.nameRefused'] : [];
      return [
        notice('error', tr(title, { status: result.status })),
        h('pre', { class: 'log log-short' }, result.message),
        result.status === 400 && result.message === 'Invalid JSON' ? null : hintList(tr, result.message, extra),
      ];
    }
    case 'network':
      return [
        notice('error', tr('out.network'), tr('out.networkBody')),
        h('details', { class: 'details' }, h('summary', null, tr('out.details')), h('pre', { class: 'log log-short' }, result.message)),
      ];
    default:
      return [
        notice('error', tr('out.unexpected', { status: result.status })),
        h('pre', { class: 'log log-short' }, result.message),
      ];
  }
}

// on: { jump(message), focusField(field) }, for the links in the panel.
export function setupOutput({ storage, on }) {
  setupSplitter(storage);
  const copy = $('btn-copy');
  let copyable = null;
  let lang = 'zh';
  let copiedTimer = 0;
  copy.addEventListener('click', async () => {
    if (copyable === null || !(await copyText(copyable))) return;
    copy.firstElementChild.textContent = translate(lang, 'action.copied');
    clearTimeout(copiedTimer);
    copiedTimer = setTimeout(() => {
      copy.firstElementChild.textContent = translate(lang, 'action.copy');
    }, 1500);
  });

  function renderPanel(state, prev) {
    const tr = (key, params) => translate(state.lang, key, params);
    const head = outputHeadView(state);
    const chip = $('status-chip');
    chip.dataset.state = head.status;
    chip.textContent = head.statusText;
    // a Maven failure that has just come in gets room
    if (prev && state.output !== prev.output && state.output.kind === 'done' && state.output.result.kind === 'json') {
      growOutput();
    }
    const body = $('output-body');
    clear(body);
    const nodes = [panelBody(state, tr, on)].flat().filter(Boolean);
    body.classList.toggle('is-split', nodes.length === 1 && nodes[0].classList.contains('result-grid'));
    body.append(...nodes);
    body.scrollTop = 0;
    copyable = head.copyable;
    lang = state.lang;
    copy.hidden = copyable === null;
  }

  return {
    render(state, prev, parts) {
      if (parts.has('output')) renderPanel(state, prev);
      else if (parts.has('buildTime') && state.output.kind === 'building') {
        const el = document.querySelector('#output-body .building-text');
        if (el) el.textContent = buildingText(state);
      }
    },
  };
}
