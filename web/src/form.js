// The project form: its fields, their messages and the advanced section.

import { $ } from './dom.js';
import { FORM_FIELDS } from './project.js';
import { changeForm, setAdvancedOpen } from './state.js';
import { fieldsView } from './view.js';

export function setupForm({ store, files }) {
  const advanced = $('advanced');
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
      if (field === 'groupId' || field === 'artifactId') store.update((s) => setAdvancedOpen(s, files, true));
      const input = $(`f-${field}`);
      if (input) {
        input.focus();
        input.select();
      }
    },
  };
}
