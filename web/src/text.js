// Small text helpers that several modules share: blank tests, the server's
// way of lowering case, plain YAML values and safe file names.

// The length of a text in bytes of UTF-8, the measure of the file system.
export const utf8Length = (s) => new TextEncoder().encode(s).length;

// True when a text holds nothing but blanks.
export const isBlank = (s) => s.trim() === '';

// Lower case, one code point at a time, as the server lowers the artifact id.
export function lowerSimple(s) {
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
