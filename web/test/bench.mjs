// The page's frame times per scene in headless Chromium, beside the desktop program's on the
// same machine. Prints figures; checks nothing.
//
// node bench.mjs --root <repository> --desktop <file with the desktop's present times, JSON>
import fs from 'node:fs';
import path from 'node:path';

import { launchBrowser, startServer } from './harness.mjs';

const options = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, word, i, all) =>
    (word.startsWith('--') ? [...pairs, [word.slice(2), all[i + 1]]] : pairs), []));
const root = path.resolve(options.root ?? '.');

// The show's scenes by its clock, as its script moves them on.
const scenes = [
  ['dunes', 0, 5000], ['dunes + Tallow card', 5000, 7000], ['dunes + presents card', 7000, 9000],
  ['dunes + title card', 9000, 11000], ['dunes', 11000, 15500], ['statue', 15500, 20000],
  ['statue + credits', 20000, 25000], ['black', 25000, 29000],
];

function perScene(times) {
  return scenes.map(([, from, to]) => {
    const gaps = [];
    for (let i = 1; i < times.length; i++)
      if (times[i - 1] >= from && times[i] < to)
        gaps.push(times[i] - times[i - 1]);
    gaps.sort((a, b) => a - b);
    const mean = gaps.reduce((sum, gap) => sum + gap, 0) / (gaps.length || 1);
    return { frames: gaps.length, mean, median: gaps[Math.floor(gaps.length / 2)] ?? NaN,
             worst: gaps[gaps.length - 1] ?? NaN };
  });
}

const { server, url } = await startServer(root);
const { browser, stop } = await launchBrowser(server, { limitMs: 180_000 });
let pageTimes;
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 1024 });
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => document.getElementById('message').textContent.startsWith('Choose'),
                             { timeout: 60_000 });
  await page.evaluate(() => {
    window.times = [];
    window.ended = false;
    Module.onShowFrame = (ms) => window.times.push(ms);
    const pageEnd = Module.onProgramEnd;
    Module.onProgramEnd = (status) => { window.ended = true; pageEnd(status); };
  });
  // 800 x 600 in the page, the size the desktop figures are taken at.
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.ended, { timeout: 90_000, polling: 250 });
  pageTimes = await page.evaluate(() => window.times);
} finally {
  await stop();
}

const desktopTimes = JSON.parse(fs.readFileSync(options.desktop, 'utf8'));
const page = perScene(pageTimes);
const desktop = perScene(desktopTimes);
const ms = (value) => (Number.isFinite(value) ? value.toFixed(1).padStart(7) : '      -');
console.log('Frame times at 800 x 600, ms between presents (mean / median / worst), and frames:');
console.log(`${'scene'.padEnd(30)} ${'page (Chromium, SwiftShader WebGL)'.padEnd(36)} desktop (Mesa, Xvfb)`);
scenes.forEach(([name, from, to], i) => {
  const p = page[i], d = desktop[i];
  console.log(`${`${name} ${from / 1000}-${to / 1000} s`.padEnd(30)} ` +
              `${`${ms(p.mean)} ${ms(p.median)} ${ms(p.worst)} ${String(p.frames).padStart(5)}`.padEnd(36)} ` +
              `${ms(d.mean)} ${ms(d.median)} ${ms(d.worst)} ${String(d.frames).padStart(5)}`);
});
console.log(`whole show: page ${pageTimes.length} frames, desktop ${desktopTimes.length} frames`);
