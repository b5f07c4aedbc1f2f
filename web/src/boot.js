// The studio's first script, kept small: the page's frame is drawn (in the
// language chosen) before the rest of the studio, the code editor above all,
// is read, and the project store is asked for the list and the newest
// project at once, so that its answers are there when the studio starts.
// The studio itself is main.js, fetched, read and started once the frame is
// on the screen.

import { applyTranslations, loadLang, setLang } from './i18n.js';
import { prefetching, storeClient } from './store-client.js';

function browserStorage() {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

// Resolves once the page has been drawn (or after a short wait, where no
// frame comes: a tab in the background draws nothing).
const drawn = () => new Promise((resolve) => {
  const timer = setTimeout(resolve, 100);
  requestAnimationFrame(() => setTimeout(() => {
    clearTimeout(timer);
    resolve();
  }, 0));
});

async function boot() {
  const storage = browserStorage();
  const lang = setLang(loadLang(storage));
  if (lang !== 'zh') {
    document.documentElement.lang = 'en';
    applyTranslations(document);
  }
  const api = prefetching(storeClient());
  await drawn();
  const { start } = await import('./main.js');
  await start({ storage, lang, api });
}

boot();
