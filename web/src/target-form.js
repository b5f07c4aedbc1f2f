// The form's "target server" section: the server software, the Minecraft
// version, the other plugins' APIs and the notes beside them. What it shows
// comes from targetChoiceView (target-choice.js); every pick is one change of
// the state.

import { $, clear, h } from './dom.js';
import { chooseTarget, switchApi, targetChoiceView, withDependency } from './target-choice.js';

export function setupTargetForm({ store }) {
  const apiSelect = $('f-targetApi');
  const versionSelect = $('f-targetVersion');
  const deps = $('target-dependencies');
  const notes = $('target-notes');
  const choice = () => store.get().project.targetChoice;

  apiSelect.addEventListener('change', () => store.update((s) => chooseTarget(s, switchApi(choice(), apiSelect.value))));
  versionSelect.addEventListener('change', () =>
    store.update((s) => chooseTarget(s, { ...choice(), target: versionSelect.value })));

  // The choice is drawn again only when what it shows changed, not on every
  // key typed into the form.
  let drawn = null;

  return {
    render(state, parts) {
      if (!parts.has('target')) return;
      const key = JSON.stringify([state.lang, state.project.targetChoice, state.project.templateId]);
      if (key === drawn) return;
      drawn = key;
      const view = targetChoiceView(state);

      clear(apiSelect);
      apiSelect.append(...view.apis.map((a) => h('option', { value: a.id, selected: a.selected }, a.label)));
      apiSelect.value = view.apis.find((a) => a.selected).id;

      clear(versionSelect);
      for (const g of view.groups) {
        versionSelect.append(h('optgroup', { label: g.label },
          g.options.map((o) => h('option', { value: o.id, selected: o.selected }, o.label))));
      }
      const selected = view.groups.flatMap((g) => g.options).find((o) => o.selected);
      if (selected) versionSelect.value = selected.id;

      clear(deps);
      for (const d of view.dependencies) {
        const box = h('input', { type: 'checkbox', value: d.id, checked: d.checked, id: `f-dep-${d.id}` });
        box.addEventListener('change', () => store.update((s) => chooseTarget(s, withDependency(choice(), d.id, box.checked))));
        deps.append(h('li', { class: 'dependency' },
          h('label', { class: 'checkbox', for: `f-dep-${d.id}` }, box, h('span', { class: 'dependency-name' }, d.label)),
          h('p', { class: 'field-hint' }, d.description),
          h('p', { class: 'field-hint dependency-load' }, d.load)));
      }

      clear(notes);
      notes.append(...view.notes.map((n) => h('p', { class: `target-note target-note-${n.kind}` }, n.text)));
    },
  };
}
