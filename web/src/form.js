// The project form: its fields, their messages and the advanced section,
// and the button that folds the whole form side away for a bigger editor
// (the choice is kept in the browser).

import { $ } from './dom.js';
import { browserStorage } from './persistence.js';
import { FORM_FIELDS } from './project.js';
import { changeForm, setAdvancedOpen } from './state.js';
import { fieldsView } from './view.js';

const COLLAPSED_KEY = 'quillhaven.formCollapsed';

// Folds the form side away (true) or shows it; remembered unless `keep` is false.
function setCollapsed(collapsed, keep = true) {
  $('app').classList.toggle('is-form-collapsed', collapsed);
  $('form-toggle').setAttribute('aria-expanded', String(!collapsed));
  if (!keep) return;
  try {
    browserStorage()?.setItem(COLLAPSED_KEY, collapsed ? '1' : '0');
  } catch {
    // kept for this page only
  }
}

export function setupForm({ store, files }) {
  const advanced = $('advanced');
  let remembered = false;
  try {
    remembered = browserStorage()?.getItem(COLLAPSED_KEY) === '1';
  } catch {
    // no storage: the form shows
  }
  setCollapsed(remembered, false);
  $('form-toggle').addEventListener('click', () => setCollapsed(!$('app').classList.contains('is-form-collapsed')));
  const change = (field, value) => store.update((s) => changeForm(s, { [field]: value }));

  $('project-form').addEventListener('submit', (e) => e.preventDefault());
  for (const f of FORM_FIELDS) {
    const input = $(`f-${f}`);
    input.addEventListener('input', () => change(f, input.value));
    // Blanks at either end are almost always a slip; drop them when the field is left.
    input.addEventListener('change', () => {
      const trimmed = input.value.trim();
      if (trimmed !== input.value) change(f, trimmed);
    });
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') e.preventDefault();
    });
  }
  advanced.addEventListener('toggle', () => store.update((s) => setAdvancedOpen(s, files, advanced.open)));

  return {
    render(state, parts) {
      if (parts.has('fields')) {
        const view = fieldsView(state);
        for (const f of FORM_FIELDS) {
          const { value, level, message } = view[f];
          const input = $(`f-${f}`);
          // only a real change: writing the value back would upset typing (and input methods)
          if (input.value !== value) input.value = value;
          const field = document.querySelector(`.field[data-field="${f}"]`);
          field.classList.remove('has-error', 'has-warning', 'has-info');
          if (level) field.classList.add(`has-${level}`);
          input.setAttribute('aria-invalid', level === 'error' ? 'true' : 'false');
          $(`m-${f}`).textContent = message;
        }
      }
      if (parts.has('advanced') && advanced.open !== state.advancedOpen) advanced.open = state.advancedOpen;
    },

    // Puts the cursor into a field, opening the advanced section for its fields.
    focusField(field) {
      // a field with an error is shown, the form folded away or not
      if ($('app').classList.contains('is-form-collapsed')) setCollapsed(false);
      if (field === 'groupId' || field === 'artifactId') store.update((s) => setAdvancedOpen(s, files, true));
      const input = $(`f-${field}`);
      if (input) {
        input.focus();
        input.select();
      }
    },
  };
}
