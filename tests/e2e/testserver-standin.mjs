// A stand-in for the program's test server API, for browser tests of the
// studio's side: it answers /api/testserver and its console, start, command
// and stop as the program does, with a scripted server behind it (Paper-
// shaped console lines with ANSI colours, a download with progress, ready,
// stop), and records every request. The page's requests reach it through
// page.route (see routeTo), so the studio talks to its own origin as always.

import http from 'node:http';
import { zipEntries, zipText } from './harness.mjs';

const time = () => new Date().toTimeString().slice(0, 8);
export const paperLine = (level, text) => `[${time()} ${level}]: ${text}`;

// The lines of a server's start, coloured as Paper's console colours them:
// warnings yellow, errors red, a plugin's line as its logger writes it.
export function bootLines({ minecraft, pluginName }) {
  return [
    paperLine('INFO', `Starting minecraft server version ${minecraft}`),
    `\x1b[33;1m${paperLine('WARN', '**** SERVER IS RUNNING IN OFFLINE/INSECURE MODE!')}\x1b[m`,
    paperLine('INFO', `[${pluginName}] Loading server plugin ${pluginName} v1.0.0`),
    paperLine('INFO', `[${pluginName}] Enabling ${pluginName} v1.0.0`),
    `\x1b[31;1m${paperLine('ERROR', "Could not load 'plugins/Broken.jar' in folder 'plugins'")}\x1b[m`,
    paperLine('INFO', '\x1b[32mPreparing level "world"\x1b[0m \x1b[1mbold\x1b[22m \x1b[94mbright\x1b[39m'),
    paperLine('INFO', 'Done (2.345s)! For help, type "help"'),
  ];
}

// options: { address, paperBuild, javaMajor, downloadMs, stepMs,
// onCommand(line, standin) }
export async function startStandIn(options = {}) {
  const o = {
    address: 'localhost:25566', paperBuild: 496, javaMajor: 17, downloadMs: 1500, stepMs: 120, ...options,
  };
  const requests = [];
  const clients = new Set();
  let lines = [];
  let agreed = false;
  let status = { state: 'stopped', minecraft: null, address: null, project: null, paperBuild: null, clientVersion: null, javaMajor: null };
  const downloads = [];
  let timers = [];

  const send = (res, text) => res.write(text);
  const later = (ms, fn) => timers.push(setTimeout(fn, ms));

  const standin = {
    requests,
    downloads,
    // the answer to the next start, once: { code, body }
    nextStart: null,
    status: () => status,
    lines: () => lines,
    emit(line) {
      lines.push(line);
      for (const res of clients) send(res, `data: ${line}\n\n`);
    },
    setState(state, extra = {}) {
      status = { ...status, ...extra, state };
      for (const res of clients) send(res, `event: state\ndata: ${state}\n\n`);
    },
    // the server ends by itself, its last lines kept
    crash(error) {
      standin.emit('---- Minecraft Crash Report ----');
      standin.setState('crashed', { error });
    },
  };

  // The plugin's name, from the plugin.yml in its jar.
  const nameIn = (jar) => {
    try {
      return /^name:\s*(\S+)/m.exec(zipText(zipEntries(jar), 'plugin.yml') ?? '')?.[1] ?? 'Plugin';
    } catch {
      return 'Plugin';
    }
  };

  let pluginName = 'Plugin';
  function run(minecraft, project, jar) {
    lines = [];
    pluginName = nameIn(jar);
    const what = `paper-${minecraft}-${o.paperBuild}`;
    standin.setState('downloading', {
      minecraft, project, address: o.address, paperBuild: o.paperBuild, clientVersion: minecraft, javaMajor: o.javaMajor, error: undefined,
    });
    const total = 48 * 1024 * 1024;
    const started = Date.now();
    const d = { id: `d${downloads.length + 1}`, what, received: 0, total, state: 'running', phase: 'download', started, source: 'papermc', host: 'fill.papermc.io', file: `paper-${minecraft}-${o.paperBuild}.jar` };
    downloads.push(d);
    const steps = 6;
    for (let i = 1; i <= steps; i++) {
      later((o.downloadMs / steps) * i, () => {
        d.received = Math.round((total * i) / steps);
        if (i === steps) {
          d.state = 'done';
          d.ended = Date.now();
          standin.setState('starting');
          const boot = bootLines({ minecraft, pluginName });
          boot.forEach((line, n) => later(o.stepMs * (n + 1), () => {
            standin.emit(line);
            if (n === boot.length - 1) standin.setState('ready');
          }));
        }
      });
    }
  }

  function stop() {
    standin.setState('stopping');
    standin.emit(paperLine('INFO', 'Stopping server'));
    later(400, () => {
      standin.emit(paperLine('INFO', `[${pluginName}] Disabling ${pluginName} v1.0.0`));
      standin.setState('stopped');
    });
  }

  const json = (res, code, body) => {
    res.writeHead(code, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(body));
  };

  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const url = new URL(req.url, 'http://standin');
      const body = Buffer.concat(chunks);
      const entry = {
        method: req.method, path: url.pathname, query: Object.fromEntries(url.searchParams), type: req.headers['content-type'] ?? null, body,
      };
      if (url.pathname !== '/api/testserver') requests.push(entry);
      const active = ['downloading', 'starting', 'ready', 'stopping'].includes(status.state);
      if (req.method === 'GET' && url.pathname === '/api/testserver') return json(res, 200, status);
      if (req.method === 'GET' && url.pathname === '/api/testserver/console') {
        res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-store' });
        for (const line of lines) send(res, `data: ${line}\n\n`);
        clients.add(res);
        res.on('close', () => clients.delete(res));
        return undefined;
      }
      if (req.method === 'POST' && url.pathname === '/api/testserver/start') {
        if (body.length < 4 || body.readUInt32LE(0) !== 0x04034b50) {
          res.writeHead(400, { 'Content-Type': 'text/plain; charset=utf-8' });
          return res.end('请求体不是 jar 文件');
        }
        if (standin.nextStart) {
          const { code, body: answer } = standin.nextStart;
          standin.nextStart = null;
          return json(res, code, answer);
        }
        if (active) return json(res, 409, { error: 'running', message: '另一个测试服务器正在运行。' });
        if (!agreed && url.searchParams.get('eula') !== 'agree') {
          return json(res, 409, { error: 'eula', message: '需要同意 Minecraft EULA。', link: 'https://aka.ms/MinecraftEULA' });
        }
        agreed = true;
        json(res, 202, {});
        run(url.searchParams.get('minecraft'), url.searchParams.get('project'), body);
        return undefined;
      }
      if (req.method === 'POST' && url.pathname === '/api/testserver/command') {
        if (status.state !== 'ready' && status.state !== 'starting') {
          res.writeHead(409, { 'Content-Type': 'text/plain; charset=utf-8' });
          return res.end('服务器没有在运行');
        }
        json(res, 202, {});
        // the program writes what was sent into the console, as "> command"
        standin.emit(`> ${body.toString('utf8')}`);
        o.onCommand?.(body.toString('utf8'), standin);
        return undefined;
      }
      if (req.method === 'POST' && url.pathname === '/api/testserver/stop') {
        json(res, 202, {});
        if (active) stop();
        return undefined;
      }
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      return res.end('not found');
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  standin.url = `http://127.0.0.1:${server.address().port}`;
  standin.close = async () => {
    for (const t of timers) clearTimeout(t);
    timers = [];
    for (const res of clients) res.end();
    await new Promise((resolve) => server.close(resolve));
  };
  return standin;
}

// Sends the page's test server requests to the stand-in, and adds its
// downloads to the program's toolchain list (the server jar's download
// shows there).
export async function routeTo(page, standin) {
  await page.route(/\/api\/testserver(?:[/?]|$)/, (route) => {
    const url = new URL(route.request().url());
    route.continue({ url: `${standin.url}${url.pathname}${url.search}` });
  });
  await page.route(/\/api\/toolchains$/, async (route) => {
    if (route.request().method() !== 'GET') return route.continue();
    const response = await route.fetch();
    const list = await response.json();
    list.downloads = [...list.downloads, ...standin.downloads.map((d) => ({ ...d }))];
    return route.fulfill({ response, json: list });
  });
}
