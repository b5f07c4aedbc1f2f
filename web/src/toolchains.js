// The JDK a build needs and the ones the program has, and the toolchain API
// that downloads one: what the studio asks before a build that no JDK at
// hand can run, and what it shows while the JDK arrives.

import { isBlank } from './text.js';
import { jdkFor, resolveChoice } from './targets.js';

export const TOOLCHAINS_URL = '/api/toolchains';
const SOURCE_KEY = 'quillhaven.jdkSource';

// The Java release a pom compiles for (the compiler plugin's release, the
// maven.compiler.release / target / source properties, "1.8" as 8), or 0.
export function javaReleaseOfPom(pom) {
  const text = pom.replace(/<!--[\s\S]*?-->/g, '');
  const element = (scope, name) => {
    const tag = escapeRegExp(name);
    const m = new RegExp(`<${tag}>([\\s\\S]*?)</${tag}>`).exec(scope);
    return m ? m[1].trim() : '';
  };
  const properties = element(text, 'properties');
  const plugin = /<plugin>(?:(?!<\/plugin>)[\s\S])*?<artifactId>maven-compiler-plugin<\/artifactId>[\s\S]*?<\/plugin>/.exec(text)?.[0] ?? '';
  const configuration = element(plugin, 'configuration');
  const value = [
    element(configuration, 'release'),
    element(properties, 'maven.compiler.release'),
    element(properties, 'maven.compiler.target'),
    element(properties, 'maven.compiler.source'),
    element(configuration, 'target'),
    element(configuration, 'source'),
  ].find((v) => v !== '');
  return value === undefined ? 0 : releaseOf(value, properties, 0);
}

const escapeRegExp = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

function releaseOf(value, properties, depth) {
  const ref = /^\$\{(.+)\}$/.exec(value);
  if (ref) {
    if (depth >= 4) return 0;
    const m = new RegExp(`<${escapeRegExp(ref[1])}>([^<]*)</`).exec(properties);
    return m ? releaseOf(m[1].trim(), properties, depth + 1) : 0;
  }
  const m = /^(?:1\.)?(\d{1,2})$/.exec(value);
  return m ? Number(m[1]) : 0;
}

// The JDK major version a build of the project needs: the release its own
// pom.xml names, else its target server's Java; raised to the long-term
// release that is offered for download.
export function jdkNeeded(project) {
  const own = isBlank(project.pomXml) ? 0 : javaReleaseOfPom(project.pomXml);
  const release = own || resolveChoice(project.targetChoice).target.java;
  return jdkFor(release);
}

// True when a JDK of at least that major version is at hand.
export function hasJdk(list, major) {
  return list.jdks.some((j) => j.major >= major);
}

// What a download shows at the time now: the bytes, the speed and the time
// left (null while they cannot be told yet).
export function downloadFigures(d, now) {
  const seconds = Math.max(0.001, (now - d.started) / 1000);
  const speed = d.received / seconds;
  const left = d.total > 0 && speed > 0 ? Math.max(0, Math.round((d.total - d.received) / speed)) : null;
  return {
    received: d.received,
    total: d.total,
    fraction: d.total > 0 ? Math.min(1, d.received / d.total) : null,
    speed: seconds >= 1 ? speed : null,
    secondsLeft: seconds >= 1 ? left : null,
  };
}

// The download source the user chose last time, if it is still offered.
export function savedSource(sources, storage = globalThis.localStorage) {
  let id = null;
  try {
    id = storage?.getItem(SOURCE_KEY) ?? null;
  } catch {}
  return sources.some((s) => s.id === id) ? id : sources[0]?.id ?? '';
}

export function saveSource(id, storage = globalThis.localStorage) {
  try {
    storage?.setItem(SOURCE_KEY, id);
  } catch {}
}

// The toolchain API. Each call resolves with a value, never throws: a
// program without the API, or one that cannot be reached, gives null.
export function toolchainsApi(fetchImpl = globalThis.fetch) {
  const json = async (res) => (res.headers.get('Content-Type') || '').includes('json') ? res.json() : null;
  const attempt = async (method, url) => {
    try {
      const res = await fetchImpl(url, { method, cache: 'no-store' });
      return { status: res.status, body: res.ok ? await json(res) : null, text: res.ok ? '' : (await res.text()).trim() };
    } catch {
      return null;
    }
  };
  const query = (source) => (source ? `?source=${encodeURIComponent(source)}` : '');
  return {
    async list() {
      const r = await attempt('GET', TOOLCHAINS_URL);
      return r && r.status === 200 && r.body && Array.isArray(r.body.jdks) ? r.body : null;
    },
    // { ok, file, size, host, source } or { ok: false, error }
    async preview(major, source) {
      const r = await attempt('GET', `${TOOLCHAINS_URL}/jdk/${major}${query(source)}`);
      if (r && r.status === 200 && r.body) return { ok: true, ...r.body };
      return { ok: false, error: r?.text || null };
    },
    // { id } while it downloads, { installed: true }, or { error }
    async start(major, source) {
      const r = await attempt('POST', `${TOOLCHAINS_URL}/jdk/${major}${query(source)}`);
      if (r && (r.status === 202 || r.status === 200) && r.body) return r.body;
      return { error: r?.text || null };
    },
    async cancel(id) {
      await attempt('DELETE', `${TOOLCHAINS_URL}/downloads/${encodeURIComponent(id)}`);
    },
  };
}
