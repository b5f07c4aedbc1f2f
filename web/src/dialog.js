// The page's own modal dialog. Embedded browser views may not show
// window.confirm, so questions are asked here instead.

import { clear, h } from './dom.js';

let pending = null;

// How long a guarded button stays disabled after its dialog opens.
export const GUARD_DELAY = 1200;

// Shows a dialog and resolves with the value of the button pressed, or with
// null when it is dismissed (Escape, or a click beside it).
// buttons: [{ label, value, kind: 'primary' | 'danger' | undefined, guarded }]
// A guarded button (one that destroys for good) cannot be pressed blind: it
// does not take the focus, it can be used only after GUARD_DELAY ms, and a
// click on it counts only when the pointer went down on it after that (so a
// click meant for what opened the dialog, or a burst of clicks from a page
// that hides the studio under its own, does nothing). Tab and Enter reach it
// as any button once it is enabled.
export function showDialog({ title, body, buttons }) {
  const backdrop = document.getElementById('modal');
  const actions = document.getElementById('modal-actions');
  const bodyEl = document.getElementById('modal-body');
  if (pending) pending(null);

  document.getElementById('modal-title').textContent = title;
  clear(bodyEl);
  bodyEl.append(...(Array.isArray(body) ? body : [body]));
  clear(actions);

  return new Promise((resolve) => {
    const previousFocus = document.activeElement;
    const close = (value) => {
      if (pending !== close) return;
      pending = null;
      backdrop.hidden = true;
      document.removeEventListener('keydown', onKey, true);
      backdrop.removeEventListener('mousedown', onBackdrop);
      if (previousFocus && previousFocus.focus) previousFocus.focus();
      resolve(value);
    };
    const onKey = (e) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        close(null);
      } else if (e.key === 'Tab') {
        // keep the focus inside the dialog
        const focusable = [...backdrop.querySelectorAll('button, input, [tabindex]:not([tabindex="-1"])')]
          .filter((el) => !el.disabled);
        if (focusable.length === 0) return;
        const first = focusable[0];
        const last = focusable[focusable.length - 1];
        if (e.shiftKey && document.activeElement === first) {
          e.preventDefault();
          last.focus();
        } else if (!e.shiftKey && document.activeElement === last) {
          e.preventDefault();
          first.focus();
        }
      }
    };
    const onBackdrop = (e) => {
      if (e.target === backdrop) close(null);
    };
    pending = close;

    let primary = null;
    for (const b of buttons) {
      const el = h('button', { type: 'button', class: `btn${b.kind ? ` btn-${b.kind}` : ''}` }, b.label);
      if (b.guarded) guard(el, () => close(b.value));
      else el.addEventListener('click', () => close(b.value));
      if ((b.kind === 'primary' || b.kind === 'danger') && !b.guarded) primary = el;
      actions.append(el);
    }
    backdrop.hidden = false;
    document.addEventListener('keydown', onKey, true);
    backdrop.addEventListener('mousedown', onBackdrop);
    (primary || actions.querySelector('button:not([disabled])') || actions.lastElementChild)?.focus();
  });
}

// Closes the dialog that is open, if any; its promise resolves with value.
export function closeDialog(value = null) {
  if (pending) pending(value);
}

// Makes el a guarded button (see showDialog) that calls press().
function guard(el, press) {
  let armed = false;
  el.disabled = true;
  el.classList.add('is-guarded');
  setTimeout(() => {
    el.disabled = false;
    el.classList.remove('is-guarded');
  }, GUARD_DELAY);
  el.addEventListener('pointerdown', () => {
    armed = !el.disabled;
  });
  el.addEventListener('click', (e) => {
    // detail 0: pressed with the keyboard (Enter, Space), which needs the focus first
    if (el.disabled || (e.detail !== 0 && !armed)) return;
    press();
  });
}
