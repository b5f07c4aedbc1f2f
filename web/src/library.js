// The project list: a panel over the form with the stored projects (name,
// last modified) and what can be done with each, the offer to undo a
// deletion, and the trash. What it shows comes from libraryView; what its
// buttons do is handed in (see projects.js).

import { $, clear, h } from './dom.js';
import { translate } from './i18n.js';
import { showLibrary } from './state.js';
import { libraryView } from './view.js';

// on: { open(id), create(), duplicate(id), rename(id), remove(id),
// restore(trashId), emptyTrash(), show() }
export function setupLibrary({ store, on }) {
  const panel = $('library');
  $('btn-projects').addEventListener('click', () => {
    if (store.get().library.open) store.update((s) => showLibrary(s, false));
    else on.show();
  });
  $('library-close').addEventListener('click', () => store.update((s) => showLibrary(s, false)));
  $('library-new').addEventListener('click', () => on.create());
  $('library-empty-trash').addEventListener('click', () => on.emptyTrash());
  panel.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && $('modal').hidden) store.update((s) => showLibrary(s, false));
  });

  const button = (label, onclick, extra = {}) =>
    h('button', { type: 'button', class: 'btn btn-small', onclick, ...extra }, label);

  return {
    render(state, parts) {
      if (!parts.has('library')) return;
      const tr = (key, params) => translate(state.lang, key, params);
      const view = libraryView(state);
      panel.hidden = !state.library.open;
      $('btn-projects').setAttribute('aria-expanded', state.library.open ? 'true' : 'false');
      $('library-new').hidden = !view.available;
      const note = $('library-note');
      note.textContent = view.note || view.error;
      note.hidden = !(view.note || view.error);

      const list = $('library-list');
      clear(list);
      if (view.available && view.loading && !view.error) list.append(h('li', { class: 'library-empty' }, tr('list.loading')));
      else if (view.available && !view.loading && view.rows.length === 0) list.append(h('li', { class: 'library-empty' }, tr('list.empty')));
      for (const row of view.rows) {
        // a project that could not be opened says why, and offers the way out: the trash
        const actions = row.problem
          ? [button(tr('list.toTrash'), () => on.remove(row.id), { 'data-action': 'delete' })]
          : [button(tr('list.duplicate'), () => on.duplicate(row.id), { 'data-action': 'duplicate' }),
            button(tr('list.rename'), () => on.rename(row.id), { 'data-action': 'rename' }),
            button(tr('list.delete'), () => on.remove(row.id), { 'data-action': 'delete' })];
        const classes = `library-row${row.current ? ' is-current' : ''}${row.problem ? ' is-unopenable' : ''}`;
        list.append(h('li', { class: classes, 'data-id': row.id },
          h('button', { type: 'button', class: 'library-open', onclick: () => on.open(row.id) },
            h('span', { class: 'library-name' }, row.name),
            h('span', { class: 'library-when' }, row.current ? `${tr('list.current')} · ${row.when}` : row.when)),
          row.problem ? h('span', { class: 'library-problem' }, row.problem) : null,
          h('span', { class: 'library-actions' }, actions)));
      }

      const undo = $('library-undo');
      clear(undo);
      undo.hidden = !view.undo;
      if (view.undo) {
        undo.append(h('span', null, view.undo.text),
          button(tr('list.undo'), () => on.restore(view.undo.trashId), { id: 'library-undo-button' }));
      }

      const trash = $('library-trash');
      trash.hidden = !view.available;
      $('library-trash-title').textContent = `${tr('list.trash')} (${view.trash.length})`;
      $('library-empty-trash').disabled = view.trash.length === 0;
      const trashList = $('library-trash-list');
      clear(trashList);
      if (view.trash.length === 0) trashList.append(h('li', { class: 'library-empty' }, tr('list.trashEmpty')));
      for (const row of view.trash) {
        trashList.append(h('li', { class: 'library-row', 'data-id': row.id },
          h('span', { class: 'library-open' },
            h('span', { class: 'library-name' }, row.name),
            h('span', { class: 'library-when' }, tr('list.deletedAt', { when: row.when }))),
          h('span', { class: 'library-actions' },
            button(tr('list.restore'), () => on.restore(row.id), { 'data-action': 'restore' }))));
      }
    },
  };
}
