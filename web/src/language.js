// The language of the page: the switch, and the texts that are part of the
// page itself (the rest follows from the state's language).

import { applyTranslations, saveLang, setLang } from './i18n.js';
import { withLang } from './state.js';

export function setupLanguage({ store, storage, editor }) {
  for (const b of document.querySelectorAll('[data-lang]')) {
    b.addEventListener('click', () => {
      saveLang(storage, b.dataset.lang);
      store.update((s) => withLang(s, b.dataset.lang));
    });
  }

  return {
    render(state, parts) {
      if (!parts.has('lang')) return;
      const { lang } = state;
      // t() serves the dialogs, which are drawn when they open
      setLang(lang);
      document.documentElement.lang = lang === 'zh' ? 'zh-CN' : 'en';
      applyTranslations(document);
      for (const b of document.querySelectorAll('[data-lang]')) {
        b.classList.toggle('is-active', b.dataset.lang === lang);
        b.setAttribute('aria-pressed', b.dataset.lang === lang ? 'true' : 'false');
      }
      editor.setLang(lang);
    },
  };
}
