// What the browser test and the browser benchmark share: a plain static server for the built
// page, and Debian's Chromium, headless with its software WebGL and an audio clock that runs
// with no sound device, ended on every way out.
import puppeteer from 'puppeteer-core';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.data': 'application/octet-stream', '.png': 'image/png' };

// Serves dist/web/, and data/config.png at /reference/config.png for the dialog's check.
export async function startServer(root) {
  const dist = path.join(root, 'dist', 'web');
  const reference = path.join(root, 'data', 'config.png');
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    const file = url.pathname === '/reference/config.png'
      ? reference
      : path.join(dist, path.normalize(url.pathname === '/' ? '/index.html' : url.pathname));
    if (file !== reference && !file.startsWith(dist + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, bytes) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
      response.end(bytes);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

// Starts the browser; `stop` ends it and the server, and runs by itself on a signal or when
// `limitMs` has passed (then the process fails).
export async function launchBrowser(server, { chromium = '/usr/bin/chromium', limitMs = 600_000, extraArgs = [] } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'glimmerwick-chromium-'));
  let browser;
  const stop = async () => {
    clearTimeout(deadline);
    if (browser)
      await Promise.race([browser.close().catch(() => {}), new Promise((r) => setTimeout(r, 5000))]);
    try { browser?.process()?.kill('SIGKILL'); } catch { /* already gone */ }
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  const deadline = setTimeout(async () => {
    console.log(`FAIL the browser run did not finish within ${limitMs / 60000} minutes`);
    await stop();
    process.exit(1);
  }, limitMs);
  for (const signal of ['SIGINT', 'SIGTERM'])
    process.on(signal, async () => { await stop(); process.exit(1); });
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: profile,
    args: [
      '--no-sandbox', '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
      '--autoplay-policy=no-user-gesture-required', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
      '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
      '--disable-backgrounding-occluded-windows', '--window-size=1280,1024', ...extraArgs,
    ],
  });
  return { browser, stop };
}
