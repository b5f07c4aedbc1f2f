import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { watchBuildProgress } from '../../web/src/api.js';
import { repositoryHintFor } from '../../web/src/errors.js';
import { newProject } from '../../web/src/project.js';
import { studioFiles } from '../../web/src/files.js';
import { buildDownloaded, startBuild, startState } from '../../web/src/state.js';
import { formatBytes } from '../../web/src/text.js';
import {
  downloadFigures, hasJdk, javaReleaseOfPom, jdkNeeded, savedSource, saveSource, toolchainsApi,
} from '../../web/src/toolchains.js';
import { buildingText } from '../../web/src/view.js';

const golden = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'fixtures', 'golden');

describe('the Java release a pom compiles for, as the server reads it', () => {
  for (const { what, pom, release } of JSON.parse(readFileSync(path.join(golden, 'java-release.json'), 'utf8'))) {
    test(what, () => assert.equal(javaReleaseOfPom(pom), release));
  }
});

describe('the JDK a build needs', () => {
  const cases = [
    ['the default target', {}, 17],
    ['Paper 1.21.11', { targetChoice: { target: 'paper-1.21.11', dependencies: [] } }, 21],
    ['an old target still builds on the oldest JDK offered', { targetChoice: { target: 'spigot-1.8.8', dependencies: [] } }, 17],
    ['the project\'s own pom decides', { pomXml: '<project><properties><maven.compiler.release>21</maven.compiler.release></properties></project>' }, 21],
    ['an own pom that names no release: the target\'s', { pomXml: '<project/>' }, 17],
  ];
  for (const [what, fields, major] of cases) {
    test(what, () => assert.equal(jdkNeeded({ ...newProject(), ...fields }), major));
  }
  test('a newer JDK serves an older release, an older one does not', () => {
    const list = { jdks: [{ major: 21 }, { major: 8 }] };
    assert.equal(hasJdk(list, 17), true);
    assert.equal(hasJdk(list, 21), true);
    assert.equal(hasJdk(list, 25), false);
    assert.equal(hasJdk({ jdks: [] }, 17), false);
  });
});

describe('a download as the studio shows it', () => {
  test('bytes, speed and time left', () => {
    const f = downloadFigures({ received: 50e6, total: 200e6, started: 0 }, 10000);
    assert.deepEqual(f, { received: 50e6, total: 200e6, fraction: 0.25, speed: 5e6, secondsLeft: 30 });
  });
  test('speed and time left wait for the first second; an unknown total has no fraction', () => {
    const f = downloadFigures({ received: 1000, total: 0, started: 0 }, 300);
    assert.equal(f.fraction, null);
    assert.equal(f.speed, null);
    assert.equal(f.secondsLeft, null);
  });
  test('sizes', () => {
    assert.equal(formatBytes(860), '0.9 KB');
    assert.equal(formatBytes(85000), '85 KB');
    assert.equal(formatBytes(190_300_000), '190.3 MB');
  });
});

test('the source chosen last time, while it is offered', () => {
  const store = new Map();
  const storage = { getItem: (k) => store.get(k) ?? null, setItem: (k, v) => store.set(k, v) };
  const sources = [{ id: 'adoptium' }, { id: 'tuna' }];
  assert.equal(savedSource(sources, storage), 'adoptium');
  saveSource('tuna', storage);
  assert.equal(savedSource(sources, storage), 'tuna');
  assert.equal(savedSource([{ id: 'adoptium' }], storage), 'adoptium');
  assert.equal(savedSource(sources, { getItem: () => { throw new Error('denied'); } }), 'adoptium');
});

describe('the toolchain API', () => {
  const answer = (status, body, type = 'application/json') => ({
    status, ok: status < 300,
    headers: { get: () => type },
    json: async () => body,
    text: async () => (typeof body === 'string' ? body : JSON.stringify(body)),
  });
  test('each call says what it asked and reads the answer', async () => {
    const asked = [];
    const api = toolchainsApi(async (url, { method }) => {
      asked.push(`${method} ${url}`);
      if (url === '/api/toolchains') return answer(200, { jdks: [], downloads: [] });
      if (method === 'GET') return answer(200, { file: 'jdk.tar.gz', size: 5, host: 'h', source: 'tuna' });
      if (method === 'POST') return answer(202, { id: 'dl-1' });
      return answer(200, {});
    });
    assert.deepEqual(await api.list(), { jdks: [], downloads: [] });
    assert.deepEqual(await api.preview(21, 'tuna'), { ok: true, file: 'jdk.tar.gz', size: 5, host: 'h', source: 'tuna' });
    assert.deepEqual(await api.start(21, 'a b'), { id: 'dl-1' });
    await api.cancel('dl/1');
    assert.deepEqual(asked, ['GET /api/toolchains', 'GET /api/toolchains/jdk/21?source=tuna',
      'POST /api/toolchains/jdk/21?source=a%20b', 'DELETE /api/toolchains/downloads/dl%2F1']);
  });
  test('refusals and a missing or silent program', async () => {
    const refusing = toolchainsApi(async () => answer(503, 'toolchains 文件夹不可用', 'text/plain'));
    assert.equal(await refusing.list(), null);
    assert.deepEqual(await refusing.preview(21), { ok: false, error: 'toolchains 文件夹不可用' });
    assert.deepEqual(await refusing.start(21), { error: 'toolchains 文件夹不可用' });
    const gone = toolchainsApi(async () => { throw new TypeError('Failed to fetch'); });
    assert.equal(await gone.list(), null);
    assert.deepEqual(await gone.start(21), { error: null });
    const old = toolchainsApi(async () => answer(404, '404 page not found', 'text/plain'));
    assert.equal(await old.list(), null, 'a program without the API builds as before');
  });
});

describe('what a build has fetched', () => {
  test('the building line names it once there is something', () => {
    let s = startBuild(startState({ lang: 'zh', files: studioFiles(), project: newProject() }), 0);
    assert.equal(buildingText(s).includes('下载'), false);
    s = buildDownloaded(s, 12_300_000);
    assert.match(buildingText(s), /正在下载 Maven 插件和服务器 API：12\.3 MB/);
    assert.equal(buildDownloaded(s, 12_300_000), s, 'the same figure is no new state');
  });
  test('only figures of the build under way, growing, are reported', async () => {
    const answers = [
      { building: false, downloaded: 900 }, // the last build's
      { building: true, downloaded: 0 },
      { building: true, downloaded: 500 },
      { building: true, downloaded: 500 },
      { building: true, downloaded: 800 },
    ];
    const reported = [];
    let allAsked;
    const asked = new Promise((resolve) => { allAsked = resolve; });
    const stop = watchBuildProgress((b) => reported.push(b), {
      everyMs: 5,
      fetchImpl: async () => {
        const next = answers.shift();
        if (answers.length === 0) setTimeout(allAsked, 20);
        return { ok: true, json: async () => next ?? { building: false, downloaded: 800 } };
      },
    });
    await asked;
    stop();
    assert.deepEqual(reported, [500, 800]);
  });
});

describe('a repository that failed a build', () => {
  const cases = [
    ['unreachable', '[ERROR] Failed to execute goal on project demo: Could not resolve dependencies for project com.example:demo:jar:1.0: Failed to collect dependencies at org.spigotmc:spigot-api:jar:1.20.1-R0.1-SNAPSHOT: Failed to read artifact descriptor for org.spigotmc:spigot-api:jar:1.20.1-R0.1-SNAPSHOT: Could not transfer artifact org.spigotmc:spigot-api:pom:1.20.1-R0.1-SNAPSHOT from/to spigot-repo (https://hub.spigotmc.org/nexus/content/repositories/snapshots/): Transfer failed for https://hub.spigotmc.org/x.pom: Unknown host hub.spigotmc.org',
      { key: 'hint.repositoryUnreachable', params: { id: 'spigot-repo', url: 'https://hub.spigotmc.org/nexus/content/repositories/snapshots/' } }],
    ['a plugin from central, in colour', '\x1b[1;31m[ERROR]\x1b[m Plugin org.apache.maven.plugins:maven-clean-plugin:2.5 or one of its dependencies could not be resolved: Failed to read artifact descriptor for org.apache.maven.plugins:maven-clean-plugin:jar:2.5: Could not transfer artifact org.apache.maven.plugins:maven-clean-plugin:pom:2.5 from/to central (https://repo.maven.apache.org/maven2): repo.maven.apache.org: Name or service not known',
      { key: 'hint.repositoryUnreachable', params: { id: 'central', url: 'https://repo.maven.apache.org/maven2' } }],
    ['offline', '[ERROR] Cannot access central (https://repo.maven.apache.org/maven2) in offline mode and the artifact x:y:jar:1 has not been downloaded from it before.',
      { key: 'hint.repositoryUnreachable', params: { id: 'central', url: 'https://repo.maven.apache.org/maven2' } }],
    ['not there', '[ERROR] Could not find artifact io.papermc.paper:paper-api:jar:1.99-R0.1-SNAPSHOT in papermc (https://repo.papermc.io/repository/maven-public/)',
      { key: 'hint.artifactMissing', params: { artifact: 'io.papermc.paper:paper-api:jar:1.99-R0.1-SNAPSHOT', id: 'papermc', url: 'https://repo.papermc.io/repository/maven-public/' } }],
    ['a compile error', '[ERROR] /x/Main.java:[3,1] cannot find symbol', null],
  ];
  for (const [what, output, hint] of cases) test(what, () => assert.deepEqual(repositoryHintFor(output), hint));
});
