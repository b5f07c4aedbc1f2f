// On a machine without Java or Maven, the installed program gets what a build
// needs by itself: it downloads JDK 17 from (a local stand-in of) the
// Adoptium API, checks and unpacks it, and builds the default plugin with
// the Maven it carries; then JDK 21, and a Paper 1.21 plugin with Vault built
// on it is made of Java 21 classes.

import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { dependencyById, overridesFor, targetById } from '../../web/src/targets.js';
import {
  browserTestsMissing, jdkArchives, launchBrowser, offlineMaven, openStudio, screenshot, startApp, startFakeServices,
  zipBytes, zipEntries, zipText,
} from './harness.mjs';

const missing = browserTestsMissing() ?? (process.getuid?.() !== 0 ? 'the tests without Java need root (a mount namespace)' : null);

// The major version of a class file's bytes.
const classMajor = (bytes) => bytes.readUInt16BE(6);

async function call(app, method, target, body) {
  const res = await fetch(app.url + target, {
    method,
    headers: body ? { 'Content-Type': 'application/json' } : {},
    body: body ? JSON.stringify(body) : undefined,
  });
  return res;
}

// Starts the download of a JDK and waits until it has ended; its last state.
async function download(app, major) {
  const started = await call(app, 'POST', `/api/toolchains/jdk/${major}`);
  assert.equal(started.status, 202, await started.clone().text());
  const { id } = await started.json();
  for (let i = 0; i < 1200; i++) {
    const list = await (await call(app, 'GET', '/api/toolchains')).json();
    const d = list.downloads.find((x) => x.id === id);
    if (d && d.state !== 'running') return { download: d, list };
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
  throw new Error(`the download of JDK ${major} did not end`);
}

// The JDK archives of the given majors served by a local stand-in of the
// Adoptium API, and a copy of the program without Java that downloads from it
// (extra sources may follow the stand-in's); { services, app }.
async function withoutJavaServedBy(majors, { faults = {}, extraSources = () => [] } = {}) {
  const fixture = await offlineMaven();
  const made = await jdkArchives();
  if (made.skip) throw new Error(made.skip);
  const services = await startFakeServices({
    jdks: made.archives.filter((a) => majors.includes(a.major)).map((a) => ({
      feature: a.major, os: 'linux', arch: 'x64', file: a.file, name: path.basename(a.file),
      semver: a.folder.replace(/^jdk-/, ''),
    })),
    faults,
  });
  const app = await startApp({
    mavenBin: fixture.bin,
    withoutJava: true,
    env: { JAVA_HOME: '', PATH: '/usr/bin:/bin' },
    prepare: async (dir) => {
      await writeFile(path.join(dir, 'resources', 'download-sources.json'), JSON.stringify({
        jdk: [{ id: 'local', name: 'Adoptium（官方）', api: services.base }, ...extraSources(services.base)],
        server: [{ id: 'papermc', api: 'https://fill.papermc.io' }],
      }));
    },
  });
  return { services, app };
}

describe('JDKs on demand, without Java on the machine', { skip: missing ?? false }, () => {
  let services;
  let app;

  before(async () => {
    ({ services, app } = await withoutJavaServedBy([17, 21]));
  });
  after(async () => {
    await app?.stop();
    await services?.stop();
  });

  test('no JDK at first; a build says what is missing', async () => {
    const list = await (await call(app, 'GET', '/api/toolchains')).json();
    assert.deepEqual(list.jdks, [], JSON.stringify(list.jdks));
    const res = await call(app, 'POST', '/api/build', {
      pluginName: 'NoJava', packageName: 'com.example.nojava', mainClass: 'Main', version: '1.0',
      javaCode: 'package com.example.nojava;\npublic class Main {}\n',
    });
    assert.equal(res.status, 500);
  });

  test('JDK 17 downloaded, then the default plugin built with the bundled Maven', async () => {
    const { download: d, list } = await download(app, 17);
    assert.equal(d.state, 'done', d.error);
    const jdk = list.jdks.find((j) => j.major === 17);
    assert.ok(jdk && jdk.source === 'managed', JSON.stringify(list.jdks));
    assert.ok(jdk.home.startsWith(path.join(app.dir, 'toolchains')), jdk.home);

    const res = await call(app, 'POST', '/api/build', {
      pluginName: 'Hello', packageName: 'com.example.hello', mainClass: 'Hello', version: '1.0',
      javaCode: 'package com.example.hello;\nimport org.bukkit.plugin.java.JavaPlugin;\n'
        + 'public class Hello extends JavaPlugin {\n  @Override public void onEnable() { getLogger().info("hi"); }\n}\n',
    });
    assert.equal(res.status, 200, await res.clone().text());
    const entries = zipEntries(Buffer.from(await res.arrayBuffer()));
    assert.equal(classMajor(zipBytes(entries, 'com/example/hello/Hello.class')), 61);
    assert.match(app.log(), /使用 JDK 17\.0\.\d+: .*toolchains/);
    assert.match(app.log(), /使用 Maven 命令: .*resources\/maven\/bin\/mvn/);
  });

  test('JDK 21 downloaded, then Paper 1.21 with Vault built into Java 21 classes', async () => {
    const { download: d } = await download(app, 21);
    assert.equal(d.state, 'done', d.error);
    const fields = {
      pluginName: 'EcoDemo', packageName: 'com.example.eco', mainClass: 'EcoMain', version: '1.0',
      author: 'tests', website: '', groupId: '', artifactId: '',
    };
    const target = targetById('paper-1.21.11');
    assert.ok(target && dependencyById('vault'));
    const files = overridesFor(fields, { target: target.id, dependencies: ['vault'] });
    const res = await call(app, 'POST', '/api/build', {
      ...fields,
      javaCode: 'package com.example.eco;\nimport net.milkbowl.vault.economy.Economy;\n'
        + 'import org.bukkit.plugin.java.JavaPlugin;\npublic class EcoMain extends JavaPlugin {\n'
        + '  private Economy economy;\n  @Override public void onEnable() { getLogger().info("eco " + (economy == null)); }\n}\n',
      pomXml: files.pomXml,
      pluginYml: files.pluginYml,
    });
    assert.equal(res.status, 200, await res.clone().text());
    const entries = zipEntries(Buffer.from(await res.arrayBuffer()));
    assert.equal(classMajor(zipBytes(entries, 'com/example/eco/EcoMain.class')), 65);
    const yml = zipText(entries, 'plugin.yml');
    assert.equal(yml, files.pluginYml);
    assert.match(yml, /\napi-version: 1\.21\n/);
    assert.match(yml, /\ndepend: \[Vault\]/);
    assert.match(app.log(), /使用 JDK 21\.0\.\d+: .*toolchains/);
  });
});

describe('JDK 17 downloaded with clicks in the studio, then the plugin built', { skip: missing ?? false }, () => {
  let services;
  let app;
  let browser;

  before(async () => {
    ({ services, app } = await withoutJavaServedBy([17], {
      // slow enough that the progress can be seen
      faults: { throttle: { bytes: 65536, everyMs: 4 } },
      extraSources: (base) => [{ id: 'mirror', name: '镜像', api: base, archives: `${base}/mirror` }],
    }));
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    await services?.stop();
  });

  test('the dialog names the source and the size, shows the progress, and the build goes on', async () => {
    const page = await openStudio(browser, app.url);
    const download = page.waitForEvent('download', { timeout: 600000 });
    await page.click('#btn-build');
    await page.waitForSelector('#modal:not([hidden]) .jdk-details');
    assert.match(await page.textContent('#modal-title'), /需要 JDK 17/);
    await page.waitForFunction(() => /约 \d+(\.\d)? MB，来自 127\.0\.0\.1/.test(document.querySelector('.jdk-details').textContent));
    const details = await page.textContent('.jdk-details');
    assert.match(details, /OpenJDK17U-jdk_x64_linux_hotspot_17\.0\.\d+_\d+\.tar\.gz/);
    const options = await page.$$eval('#jdk-source option', (os) => os.map((o) => o.textContent));
    assert.deepEqual(options, ['Adoptium（官方） (127.0.0.1)', '镜像 (127.0.0.1)']);
    await screenshot(page, 'jdk-01-ask-zh');

    await page.click('#modal-actions .btn-primary');
    await page.waitForFunction(() => /B \/ 1\d\d\.\d MB · [\d.]+ [KM]B\/秒 · 还需约 \d+ 秒/.test(document.querySelector('.jdk-figures')?.textContent ?? ''));
    assert.match(await page.textContent('.jdk-from'), /来自 127\.0\.0\.1/);
    await screenshot(page, 'jdk-02-progress-zh');

    const jar = await download;
    assert.match(jar.suggestedFilename(), /\.jar$/);
    await page.waitForSelector('#status-chip[data-state="success"]');
    assert.match(app.log(), /使用 JDK 17\.0\.\d+: .*toolchains/);
    assert.deepEqual(page.pageErrors, []);
  });
});
