// The files of the project: the tabs, the badges of the file list, the
// banner above the file shown, and the editor, kept in step with the state.

import { $, clear, h } from './dom.js';
import { showTab } from './state.js';
import { badgesView, bannerView, tabsView } from './view.js';

// onBannerAction(action) runs the banner's button (see bannerView).
export function setupTabs({ store, files, editor, onBannerAction }) {
  const open = (id) => store.update((s) => showTab(s, files, id));
  for (const tab of document.querySelectorAll('.tab')) tab.addEventListener('click', () => open(tab.dataset.tab));
  for (const b of document.querySelectorAll('[data-open]')) b.addEventListener('click', () => open(b.dataset.open));
  $('file-banner-action').addEventListener('click', () => {
    const { action } = bannerView(store.get(), files);
    if (action) onBannerAction(action);
  });

  const shown = (state, id) => files.text(state.project, state.sources, id);
  const editable = (state, id) => files.editable(state.sources, id);

  function renderEditor(state, prev) {
    if (!prev || state.doc !== prev.doc) {
      // another project: fresh files, without the undo history of the last one
      editor.reset(Object.fromEntries(files.ids().map((id) => [id, shown(state, id)])));
      for (const id of files.ids()) editor.setReadOnly(id, !editable(state, id));
    } else {
      // a source that was waiting for its generator (the blocks) has its text now
      const loaded = state.blocks !== prev.blocks;
      for (const id of files.ids()) {
        const text = shown(state, id);
        if (text !== shown(prev, id) || (loaded && text !== editor.getText(id))) editor.setText(id, text);
        const on = editable(state, id);
        if (on !== editable(prev, id)) editor.setReadOnly(id, !on);
      }
    }
    editor.show(state.tab);
    // the compiler's marks: cleared when a build starts, set by a failed one
    if (prev && state.output !== prev.output) {
      if (state.output.kind === 'building') editor.markErrors('javaCode', []);
      else if (state.output.messages) editor.markErrors('javaCode', state.output.messages);
    }
  }

  function renderTabs(state) {
    const view = tabsView(state, files);
    $('tab-java-name').textContent = view.names.javaCode;
    for (const tab of document.querySelectorAll('.tab')) {
      const id = tab.dataset.tab;
      tab.hidden = view.hidden[id];
      const on = id === view.active;
      tab.classList.toggle('is-active', on);
      tab.setAttribute('aria-selected', on ? 'true' : 'false');
    }
  }

  function renderBadges(state) {
    for (const [id, { text, kind }] of Object.entries(badgesView(state, files))) {
      const el = $(`state-${id}`);
      if (!el) continue; // a file the list does not name (the main class)
      el.textContent = text;
      el.dataset.kind = kind;
    }
  }

  function renderBanner(state) {
    const view = bannerView(state, files);
    const banner = $('file-banner');
    const text = $('file-banner-text');
    const action = $('file-banner-action');
    banner.hidden = view.hidden;
    banner.dataset.kind = view.kind;
    clear(text);
    text.append(view.text);
    for (const line of view.extra) text.append(h('span', { class: 'file-banner-extra' }, line));
    action.hidden = !view.action;
    if (view.action) action.textContent = view.action.text;
  }

  return {
    render(state, prev, parts) {
      if (parts.has('editor')) renderEditor(state, prev);
      if (parts.has('tabs')) renderTabs(state);
      if (parts.has('badges')) renderBadges(state);
      if (parts.has('banner')) renderBanner(state);
    },

    // Shows a compiler message's place in the code.
    jumpTo(msg) {
      open('javaCode');
      editor.goTo('javaCode', msg.line, msg.column);
    },
  };
}
