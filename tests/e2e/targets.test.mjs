// Building for a chosen target server in a real browser against the real
// installed program with offline Maven: a user picks Paper 1.20.4 and Vault,
// sees the pom.xml and plugin.yml previews change, builds, and gets a jar
// compiled against Paper's and Vault's APIs whose plugin.yml carries the
// choice. A 1.21 server needs JDK 21: the form says so, a build on JDK 17
// fails with the hint that names the JDK to install, and the same build on
// JDK 21 gives a jar of Java 21 classes. The program builds with the Maven it
// carries, on the JDK that JAVA_HOME names.

import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  browserTestsMissing, editorText, jdk17Home, jdk21Fixture, systemJdksNewerThan, launchBrowser, offlineMaven, openStudio, reloadStudio, project,
  screenshot, startApp, tempDir, zipBytes, zipEntries, zipText,
} from './harness.mjs';

const missing = browserTestsMissing();


// A plugin that compiles only against both choices: a Paper-only event and Vault's economy.
const ECONOMY_CODE = `package org.example.eco;

import com.destroystokyo.paper.event.server.ServerTickStartEvent;
import net.milkbowl.vault.economy.Economy;
import org.bukkit.event.EventHandler;
import org.bukkit.event.Listener;
import org.bukkit.plugin.java.JavaPlugin;

public final class EcoPlugin extends JavaPlugin implements Listener {
    private Economy economy;

    @Override
    public void onEnable() {
        getServer().getPluginManager().registerEvents(this, this);
    }

    @EventHandler
    public void onTick(ServerTickStartEvent event) {
        if (economy != null && event.getTickNumber() % 1200 == 0) {
            getLogger().info(economy.format(1));
        }
    }
}
`;

// Opens a project the way a user brings one in: an exported file, imported.
async function importProject(page, fields) {
  const before = await page.evaluate(() => window.__quillhaven.projectId());
  const file = { format: 'quillhaven-project', version: 1, project: fields };
  await page.setInputFiles('#import-file', {
    name: 'eco.quillhaven.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(file)),
  });
  await page.waitForFunction((id) => window.__quillhaven.projectId() !== id, before);
}

async function waitForStatus(page, state, timeout = 180000) {
  await page.waitForSelector(`#status-chip[data-state="${state}"]`, { timeout });
}

describe('building for a chosen target server', { skip: missing ?? false }, () => {
  let browser;
  let app;
  let fixture;

  before(async () => {
    browser = await launchBrowser();
    fixture = await offlineMaven();
    // JDK 17 named explicitly: the hint for a target that needs a newer JDK is shown
    // whatever JDK this machine's PATH leads to.
    const jdk17 = jdk17Home();
    // The program must find no JDK newer than 17 on this machine, whatever else it holds.
    if (!fixture.skip) {
      app = await startApp({
        mavenBin: fixture.bin, env: jdk17 ? { JAVA_HOME: jdk17 } : {}, hidden: await systemJdksNewerThan(17),
      });
    }
  });
  after(async () => {
    await app?.stop();
    await browser?.close();
  });

  test('Paper 1.20.4 with Vault: the previews change, the jar builds against both and says so', async (t) => {
    if (fixture.skip) return t.skip(fixture.skip);
    const page = await openStudio(browser, app.url);
    await importProject(page, {
      pluginName: 'EcoDemo', packageName: 'org.example.eco', mainClass: 'EcoPlugin', version: '1.0.0', javaCode: ECONOMY_CODE,
    });
    // an imported project without a choice has the default one: no override
    assert.equal(await page.inputValue('#f-targetApi'), 'spigot');
    assert.equal(await page.inputValue('#f-targetVersion'), 'spigot-1.20.1');
    const defaultYml = await editorText(page, 'pluginYml');
    assert.match(defaultYml, /\napi-version: 1\.20$/);

    await page.selectOption('#f-targetApi', 'paper');
    await page.selectOption('#f-targetVersion', 'paper-1.20.4');
    await page.check('#f-dep-vault');
    assert.match(await page.textContent('#target-notes'), /Java 17/);

    // the previews show the chosen files at once, and follow the form
    await page.click('.tab[data-tab="pluginYml"]');
    await page.waitForFunction(() => /depend: \[Vault\]/.test(window.__quillhaven.editorText('pluginYml')));
    assert.equal(await editorText(page, 'pluginYml'),
      'name: EcoDemo\nversion: 1.0.0\nmain: org.example.eco.EcoPlugin\nauthor: \nwebsite: \napi-version: 1.20\ndepend: [Vault]');
    assert.match(await page.textContent('#file-banner-text'), /按目标服务器生成/);
    await page.fill('#f-version', '2.0.0');
    assert.match(await editorText(page, 'pluginYml'), /^version: 2\.0\.0$/m);
    const pom = await editorText(page, 'pomXml');
    assert.match(pom, /<groupId>io\.papermc\.paper<\/groupId>\s*<artifactId>paper-api<\/artifactId>\s*<version>1\.20\.4-R0\.1-SNAPSHOT<\/version>/);
    assert.match(pom, /<url>https:\/\/repo\.papermc\.io\/repository\/maven-public\/<\/url>/);
    assert.match(pom, /<artifactId>VaultAPI<\/artifactId>/);
    assert.match(pom, /<url>https:\/\/jitpack\.io<\/url>/);
    assert.match(pom, /<version>2\.0\.0<\/version>/);
    await screenshot(page, 'targets-01-paper-vault');

    const download = page.waitForEvent('download', { timeout: 180000 });
    await page.click('#btn-build');
    const file = await download;
    await waitForStatus(page, 'success');
    const sent = page.buildRequests.at(-1).postDataJSON();
    assert.equal(sent.pomXml, await editorText(page, 'pomXml'), 'the build got the pom.xml the preview shows');
    assert.equal(sent.pluginYml, await editorText(page, 'pluginYml'));

    const saved = path.join(await tempDir('qh-e2e-target-jar-'), 'EcoDemo.jar');
    await file.saveAs(saved);
    const entries = zipEntries(await readFile(saved));
    assert.ok(entries.has('org/example/eco/EcoPlugin.class'), [...entries.keys()].join(', '));
    const yml = zipText(entries, 'plugin.yml');
    assert.match(yml, /^api-version: 1\.20$/m);
    assert.match(yml, /^depend: \[Vault\]$/m);
    assert.match(yml, /^version: 2\.0\.0$/m);

    // the choice is part of the project: it is there again after a reload
    await page.waitForFunction(() => window.__quillhaven.saveStatus() === 'saved');
    await reloadStudio(page);
    assert.deepEqual((await project(page)).targetChoice, { target: 'paper-1.20.4', dependencies: ['vault'] });
    assert.equal(await page.inputValue('#f-targetVersion'), 'paper-1.20.4');
    assert.equal(await page.isChecked('#f-dep-vault'), true);
    assert.deepEqual(page.pageErrors, []);
    await page.context().close();
  });

  test('a 1.21 server needs JDK 21: the form says so, and a build on an older JDK names the JDK to install', async (t) => {
    if (fixture.skip) return t.skip(fixture.skip);
    if (!jdk17Home()) return t.skip('no JDK 17 (/usr/lib/jvm/java-17-openjdk-amd64) to fail on');
    const page = await openStudio(browser, app.url);
    await importProject(page, {
      pluginName: 'NewServer', packageName: 'org.example.eco', mainClass: 'EcoPlugin', version: '1.0.0', javaCode: ECONOMY_CODE,
    });
    await page.selectOption('#f-targetApi', 'paper');
    await page.selectOption('#f-targetVersion', 'paper-1.21.11');
    await page.check('#f-dep-vault');
    assert.match(await page.textContent('#target-notes'), /构建前请安装 JDK 21/);
    await page.click('.lang-switch button[data-lang="en"]');
    assert.match(await page.textContent('#target-notes'), /install JDK 21 before building/);
    await page.click('.lang-switch button[data-lang="zh"]');

    await page.click('#btn-build');
    // No JDK 21 is at hand: the studio offers it first; a user who declines builds
    // all the same, on the JDK there is.
    await page.waitForSelector('#modal:not([hidden]) .jdk-details');
    assert.match(await page.textContent('#modal-title'), /需要 JDK 21/);
    await page.click('#modal-actions button:has-text("仍然构建")');
    await waitForStatus(page, 'error');
    // the hint comes first, Maven's text below it
    const side = await page.textContent('.result-side .notice:first-child');
    assert.match(side, /Paper 1\.21\.11 需要 JDK 21/);
    assert.ok(await page.isVisible('.result-log .log'));
    assert.match(await page.textContent('.result-log .log'), /21/);
    assert.doesNotMatch(await page.textContent('#output-body'), /请安装 JDK 17/, 'no advice to install the JDK in use');
    await screenshot(page, 'targets-02-jdk-hint');
    assert.deepEqual(page.pageErrors, []);
    await page.context().close();
  });

  test('Paper 1.21.11 with Vault on JDK 21: a jar of Java 21 classes whose plugin.yml is the preview', async (t) => {
    if (fixture.skip) return t.skip(fixture.skip);
    const jdk = await jdk21Fixture();
    if (jdk.skip) return t.skip(jdk.skip);
    const app21 = await startApp({ mavenBin: fixture.bin, env: { JAVA_HOME: jdk.home } });
    try {
      const page = await openStudio(browser, app21.url);
      await importProject(page, {
        pluginName: 'NewServer', packageName: 'org.example.eco', mainClass: 'EcoPlugin', version: '1.0.0', javaCode: ECONOMY_CODE,
      });
      await page.selectOption('#f-targetApi', 'paper');
      await page.selectOption('#f-targetVersion', 'paper-1.21.11');
      await page.check('#f-dep-vault');
      await page.waitForFunction(() => /depend: \[Vault\]/.test(window.__quillhaven.editorText('pluginYml')));
      const previewYml = await editorText(page, 'pluginYml');
      assert.match(previewYml, /\napi-version: 1\.21\n/);

      const download = page.waitForEvent('download', { timeout: 180000 });
      await page.click('#btn-build');
      const file = await download;
      await waitForStatus(page, 'success');
      const saved = path.join(await tempDir('qh-e2e-target21-jar-'), 'NewServer.jar');
      await file.saveAs(saved);
      const entries = zipEntries(await readFile(saved));
      const cls = zipBytes(entries, 'org/example/eco/EcoPlugin.class');
      assert.ok(cls, [...entries.keys()].join(', '));
      assert.equal(cls.readUInt32BE(0), 0xcafebabe);
      assert.equal(cls.readUInt16BE(6), 65, 'the classes are Java 21\'s');
      assert.equal(zipText(entries, 'plugin.yml'), previewYml);
      assert.match(previewYml, /^depend: \[Vault\]$/m);
      assert.match(previewYml, /^main: org\.example\.eco\.EcoPlugin$/m);
      assert.deepEqual(page.pageErrors, []);
      await page.context().close();
    } finally {
      await app21.stop();
    }
  });
});
