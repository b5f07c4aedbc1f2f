// Small text helpers that several modules share: blank tests, the server's
// way of lowering case, plain YAML values and safe file names.

// The length of a text in bytes of UTF-8, the measure of the file system.
export const utf8Length = (s) => new TextEncoder().encode(s).length;

// True when a text holds nothing but blanks.
export const isBlank = (s) => s.trim() === '';

// Lower case, one code point at a time, as the server lowers the artifact id.
export function lowerSimple(s) {
  // ASCII lowers the same either way, and much faster at once
  if (!/[^\x00-\x7f]/.test(s)) return s.toLowerCase();
  let out = '';
  for (const ch of s) out += String.fromCodePoint(ch.toLowerCase().codePointAt(0));
  return out;
}

// True when a value would not survive being written unquoted after "key: " in YAML.
export function yamlPlainUnsafe(v) {
  if (v === '') return false;
  if (/^[[\]{}#&*!|>'"%@`,]/.test(v)) return true;
  if (/^[-?:](\s|$)/.test(v)) return true;
  return /:(\s|$)/.test(v) || /\s#/.test(v);
}

// Characters that file systems refuse in a file name, folder separators included.
export const UNSAFE_FILE_CHARS = /[\\/:*?"<>|\x00-\x1f]/g;

// A name that is safe to offer for saving: no folders, no characters that
// file systems refuse.
export function safeFileName(name, fallback) {
  const cleaned = (name ?? '').replace(UNSAFE_FILE_CHARS, '_').replace(/^[.\s]+|[.\s]+$/g, '');
  return cleaned === '' ? fallback : cleaned;
}

// JSON text with the escapes of lone UTF-16 surrogates (\udXXX) replaced by
// U+FFFD, the replacement character: { text, replaced } with the number of
// characters replaced. JSON.stringify writes half of a character (which
// pasted or damaged text may hold) as such an escape, and the project store,
// as JSON's standard, takes whole characters only. Each backslash of the text
// starts an escape of its own, so escapes are taken from the left, a pair of
// backslashes as one.
export function wholeCharacters(json) {
  let replaced = 0;
  const text = json.replace(/\\(?:u(d[89a-f][0-9a-f]{2})|[^])/g, (m, half) => {
    if (!half) return m;
    replaced++;
    return '\ufffd';
  });
  return { text, replaced };
}

// A size for the user: "850 KB", "190.3 MB".
export function formatBytes(n) {
  if (n < 1e6) return `${(n / 1e3).toFixed(n < 1e4 ? 1 : 0)} KB`;
  return `${(n / 1e6).toFixed(1)} MB`;
}
