// A page of another origin on this same machine tries to lay the studio
// invisibly over a decoy: the browser must refuse to show the studio in its
// frame, whatever the studio's path.

import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';
import { browserTestsMissing, launchBrowser, startApp } from './harness.mjs';

const missing = browserTestsMissing();

// A decoy page served on its own port: the other origin.
function serveDecoy(studioUrl) {
  const server = http.createServer((req, res) => {
    const target = new URL(req.url, 'http://decoy').searchParams.get('frame') || '/';
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(`<!doctype html><title>decoy</title><button id="prize">领奖</button>
      <iframe id="studio" src="${studioUrl}${target}" style="opacity:0.01;width:800px;height:600px"></iframe>`);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

describe('framing by another origin', { skip: missing ?? false }, () => {
  let app;
  let browser;
  let decoy;

  before(async () => {
    app = await startApp();
    browser = await launchBrowser();
    decoy = await serveDecoy(app.url);
  });
  after(async () => {
    decoy?.close();
    await browser?.close();
    await app?.stop();
  });

  for (const target of ['/', '/api/projects', '/no-such-file.png']) {
    test(`the studio's ${target} is not shown in the frame`, async () => {
      const context = await browser.newContext();
      const page = await context.newPage();
      const decoyUrl = `http://127.0.0.1:${decoy.address().port}/?frame=${encodeURIComponent(target)}`;
      await page.goto(decoyUrl);
      await page.waitForFunction(() => document.getElementById('studio') !== null);
      // Wait until the frame has loaded or been refused.
      await page.waitForTimeout(1000);
      const frame = page.frames().find((f) => f !== page.mainFrame());
      assert.ok(frame, 'the decoy has its frame');
      // A refused frame is left on the browser's error page, never on the studio.
      assert.equal(frame.url(), 'chrome-error://chromewebdata/');
      await context.close();
    });
  }

  test('the same decoy does show a page that allows framing', async () => {
    // The control: without the studio's refusal the frame would have shown it.
    const plain = http.createServer((req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end('<p id="plain">plain</p>');
    });
    await new Promise((resolve) => plain.listen(0, '127.0.0.1', resolve));
    const other = await serveDecoy(`http://localhost:${plain.address().port}`);
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(`http://127.0.0.1:${other.address().port}/`);
    const frame = await (await page.waitForSelector('#studio')).contentFrame();
    await frame.waitForSelector('#plain');
    await context.close();
    other.close();
    plain.close();
  });

  test('the studio itself still opens as a page of its own', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(app.url);
    await page.waitForSelector('body.is-ready');
    await context.close();
  });
});
