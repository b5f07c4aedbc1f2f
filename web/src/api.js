// Talking to the build service: the request the page posts to /api/build and
// the reading of its answers.

import { overridesFor } from './targets.js';
import { isBlank, safeFileName, wholeCharacters } from './text.js';

export const BUILD_URL = '/api/build';
export const BUILD_PROGRESS_URL = '/api/build/progress';

// A file of the user's counts when it holds more than blanks; a blank one is
// sent empty so that the server generates pom.xml / plugin.yml or leaves out
// config.yml, instead of packing an empty file.
const unlessBlank = (s) => (isBlank(s) ? '' : s);

// The JSON body of a build request, with the keys the server reads. For a
// target server other than the default, plugin.yml and pom.xml that the
// project does not bring itself are the studio's files for that target (the
// ones its previews show); for the default they stay empty and the server
// writes its own.
export function buildRequest(p) {
  const overrides = overridesFor(p, p.targetChoice) ?? { pluginYml: '', pomXml: '' };
  return {
    pluginName: p.pluginName,
    packageName: p.packageName,
    mainClass: p.mainClass,
    fullMain: `${p.packageName}.${p.mainClass}`,
    version: p.version,
    author: p.author,
    website: p.website,
    groupId: p.groupId,
    artifactId: p.artifactId,
    javaCode: p.javaCode,
    pluginYml: unlessBlank(p.pluginYml) || overrides.pluginYml,
    configYml: unlessBlank(p.configYml),
    pomXml: unlessBlank(p.pomXml) || overrides.pomXml,
  };
}

// Header values reach scripts as one character per byte. The server sends the
// plugin name's UTF-8 bytes as they are, so such a value is decoded as UTF-8
// when it is valid UTF-8.
export function bytesToUtf8(s) {
  if (!/[\x80-\xff]/.test(s) || /[^\x00-\xff]/.test(s)) return s;
  const bytes = Uint8Array.from(s, (c) => c.charCodeAt(0));
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return s;
  }
}

// The parameters after the first ";" of a header value such as
// Content-Disposition, as [lower-case name, value] pairs in order, quoted
// strings read with their backslash escapes; null when the value is malformed.
// Quotes are honoured throughout, so text inside a quoted name can never pass
// for a parameter of its own.
function headerParams(value) {
  const params = [];
  let i = value.indexOf(';');
  if (i < 0) return params;
  const skipBlanks = () => {
    while (i < value.length && /[ \t]/.test(value[i])) i++;
  };
  while (i < value.length) {
    i++; // past ";"
    skipBlanks();
    const nameStart = i;
    while (i < value.length && !/[=;]/.test(value[i])) i++;
    const name = value.slice(nameStart, i).trim().toLowerCase();
    let val = '';
    if (value[i] === '=') {
      i++;
      skipBlanks();
      if (value[i] === '"') {
        for (i++; i < value.length && value[i] !== '"'; i++) {
          if (value[i] === '\\') i++;
          if (i < value.length) val += value[i];
        }
        if (i >= value.length) return null; // unterminated
        i++;
        skipBlanks();
      } else {
        const start = i;
        while (i < value.length && value[i] !== ';') i++;
        val = value.slice(start, i).trim();
      }
    }
    if (i < value.length && value[i] !== ';') return null; // text after a quoted value
    if (name !== '') params.push([name, val]);
  }
  return params;
}

// The file name of a Content-Disposition value, or null when it names none.
// filename* (RFC 5987, UTF-8) wins over filename; the bytes of a plain name
// are read as UTF-8 when they are valid UTF-8.
export function filenameFromContentDisposition(value) {
  if (!value) return null;
  const params = headerParams(value);
  if (!params) return null;
  const star = params.find(([n]) => n === 'filename*');
  if (star) {
    const m = /^([^']*)'[^']*'(.+)$/.exec(star[1]);
    if (m) {
      try {
        const decoded = decodeURIComponent(m[2]);
        if (/^utf-8$/i.test(m[1]) || /^[\x00-\x7f]*$/.test(decoded)) return decoded;
      } catch {
        // fall back to the plain parameter
      }
    }
  }
  const plain = params.find(([n]) => n === 'filename');
  return plain && plain[1] !== '' ? bytesToUtf8(plain[1]) : null;
}

// Reads a response that is not a jar. The build service answers refusals and
// workspace failures in plain text, and Maven and delivery failures as a JSON
// object with the member "error".
export function classifyFailure(status, contentType, text) {
  const type = (contentType || '').toLowerCase();
  if (type.includes('json') || /^\s*\{/.test(text)) {
    try {
      const obj = JSON.parse(text);
      if (obj && typeof obj.error === 'string') return { kind: 'json', status, message: obj.error };
    } catch {
      // not the JSON form after all: shown as text below
    }
  }
  const message = text.replace(/\r?\n$/, '');
  if (type.startsWith('text/plain')) return { kind: 'text', status, message };
  return { kind: 'unexpected', status, message };
}

// The result when the service could not be reached or its answer was cut off.
const networkFailure = (e) => ({ kind: 'network', message: String((e && e.message) || e) });

const JAR_TYPES = ['application/java-archive', 'application/octet-stream', 'application/zip', 'application/x-java-archive'];

// Posts the project to the build service. Never throws; the result is one of
//   { kind: 'jar', blob, filename, size }
//   { kind: 'json' | 'text' | 'unexpected', status, message }
//   { kind: 'network', message }
export async function postBuild(project, fetchImpl = globalThis.fetch) {
  let res;
  try {
    res = await fetchImpl(BUILD_URL, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      // half characters as U+FFFD: the server takes whole characters only
      body: wholeCharacters(JSON.stringify(buildRequest(project))).text,
      cache: 'no-store',
    });
  } catch (e) {
    return networkFailure(e);
  }
  const type = (res.headers.get('Content-Type') || '').toLowerCase();
  if (res.status === 200 && (type === '' || JAR_TYPES.some((t) => type.startsWith(t)))) {
    let blob;
    try {
      blob = await res.blob();
    } catch (e) {
      return networkFailure(e);
    }
    const fallback = safeFileName(`${project.pluginName}.jar`, 'plugin.jar');
    const filename = safeFileName(filenameFromContentDisposition(res.headers.get('Content-Disposition')), fallback);
    return { kind: 'jar', blob, filename, size: blob.size };
  }
  let text = '';
  try {
    text = await res.text();
  } catch (e) {
    return networkFailure(e);
  }
  if (res.status === 200) return { kind: 'unexpected', status: 200, message: text };
  return classifyFailure(res.status, type, text);
}

// Hands a blob to the browser as a download. WebKitGTK saves it without a
// dialog; Chromium follows its own download settings.
export function saveBlob(blob, filename, doc = document) {
  const url = URL.createObjectURL(blob);
  const a = doc.createElement('a');
  a.href = url;
  a.download = filename;
  a.rel = 'noopener';
  a.style.display = 'none';
  doc.body.appendChild(a);
  a.click();
  a.remove();
  // Some engines read the blob after click() returns; release it later.
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// Asks every second what Maven has fetched during the build under way and
// hands the bytes to report while they grow; returns the function that stops.
export function watchBuildProgress(report, { fetchImpl = globalThis.fetch, everyMs = 1000 } = {}) {
  let stopped = false;
  let last = 0;
  const ask = async () => {
    try {
      const res = await fetchImpl(BUILD_PROGRESS_URL, { cache: 'no-store' });
      const p = res.ok ? await res.json() : null;
      // a figure of the last build is not this one's
      if (!stopped && p && p.building && p.downloaded > last) {
        last = p.downloaded;
        report(last);
      }
    } catch {}
  };
  const timer = setInterval(ask, everyMs);
  return () => {
    stopped = true;
    clearInterval(timer);
  };
}
