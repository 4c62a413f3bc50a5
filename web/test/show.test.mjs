// The show's web page in the system's headless Chromium, driven over the DevTools protocol:
// the dialog's pictures, the keys, the show's frames against the desktop capture's, the music's
// samples against the decoder's, and both ways the show ends.
//
// node show.test.mjs --root <repository> --capture <glimmerwick-capture> [--out <folder>]
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { launchBrowser, startServer } from './harness.mjs';
import { encodePng, meanDifference, poolRgb } from './images.mjs';

const options = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, word, i, all) =>
    (word.startsWith('--') ? [...pairs, [word.slice(2), all[i + 1]]] : pairs), []));
const root = path.resolve(options.root ?? '.');
const out = path.resolve(options.out ?? path.join(root, 'build-web', 'test-output'));
const captureProgram = options.capture && path.resolve(options.capture);
fs.mkdirSync(out, { recursive: true });

// Moments of the show checked against the desktop's frames, in ms after the music starts.
const checkpoints = [3000, 10000, 17000, 27000];
const audioSecondsChecked = 3;
const audioBytesChecked = audioSecondsChecked * 44100 * 2 * 2;
// The dialog's widgets (x, y, width, height: the two buttons, three radio buttons, two check
// boxes), whose pixels may change with the choices; everywhere else the window shows
// data/config.png as it is.
const dialogWidgetBoxes = [[17, 216, 61, 20], [96, 216, 61, 20], [230, 140, 15, 15], [270, 140, 15, 15],
                           [310, 140, 15, 15], [257, 96, 15, 15], [257, 68, 15, 15]];

let failures = 0;
function check(name, ok, detail) {
  console.log(`${ok ? 'PASS' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
  if (!ok)
    failures++;
}

const { server, url: pageUrl } = await startServer(root);
const { browser, stop } = await launchBrowser(server, { chromium: options.chromium });

// Opens the page with the test's listeners installed, and waits for the dialog.
async function openPage(consoleErrors) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 1024 });
  page.on('console', (message) => {
    if (message.type() === 'error')
      consoleErrors.push(message.text());
  });
  page.on('pageerror', (error) => consoleErrors.push(String(error)));
  const loadStart = Date.now();
  await page.goto(pageUrl, { waitUntil: 'load' });
  await page.waitForFunction(() => document.getElementById('message').textContent.startsWith('Choose'),
                             { timeout: 60_000 });
  const loadMs = Date.now() - loadStart;
  // Listeners for what the program hands to the browser; the page itself sets none of these.
  await page.evaluate((audioBytes, moments) => {
    const seen = window.seen = { audio: [], audioBytes: 0, frames: [], frameTimes: [] };
    Module.onMusicStarted = () => { seen.musicAt = performance.now(); };
    Module.onAudioBuffer = (bytes) => {
      if (seen.audioBytes < audioBytes) {
        seen.audio.push(bytes);
        seen.audioBytes += bytes.length;
      }
    };
    Module.onShowFrame = (showMs) => {
      seen.frameTimes.push(showMs);
      const due = moments.find((moment) => showMs >= moment && !seen.frames.some((f) => f.moment === moment));
      if (due === undefined)
        return;
      // Read before the browser takes its turn: after it the drawing buffer is gone.
      const gl = Module.ctx;
      const width = gl.drawingBufferWidth, height = gl.drawingBufferHeight;
      const pixels = new Uint8Array(width * height * 4);
      gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      seen.frames.push({ moment: due, showMs, width, height, pixels });
    };
    const pageEnd = Module.onProgramEnd;
    Module.onProgramEnd = (status) => { seen.exitAt = performance.now(); seen.status = status; pageEnd(status); };
  }, audioBytesChecked, checkpoints);
  return { page, loadMs };
}

async function waitForEnd(page, timeout) {
  await page.waitForFunction(() => window.seen.exitAt !== undefined, { timeout, polling: 100 });
  return page.evaluate(() => ({
    message: document.getElementById('message').textContent,
    againShown: !document.getElementById('again').hidden,
    afterMusicMs: window.seen.exitAt - window.seen.musicAt,
    status: window.seen.status,
  }));
}

function base64Of(page, expression) {
  return page.evaluate(`(() => {
    const bytes = ${expression};
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  })()`).then((text) => Buffer.from(text, 'base64'));
}

try {
  // ---- 1. The dialog, then the whole show at 800 x 600. -----------------------------------------
  const consoleErrors = [];
  const { page, loadMs } = await openPage(consoleErrors);
  console.log(`page loaded and its dialog up in ${loadMs} ms`);
  await new Promise((resolve) => setTimeout(resolve, 500));
  const title = await page.title();
  check('the page title is the window caption', title === 'Tallow - Glimmerwick', title);
  await page.screenshot({ path: path.join(out, 'page-dialog.png') });

  const dialog = await page.evaluate(async (boxes) => {
    const canvas = document.getElementById('canvas');
    const shown = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const picture = new Image();
    picture.src = '/reference/config.png';
    await picture.decode();
    const scratch = document.createElement('canvas');
    scratch.width = picture.width;
    scratch.height = picture.height;
    const context = scratch.getContext('2d');
    context.drawImage(picture, 0, 0);
    const expected = context.getImageData(0, 0, picture.width, picture.height).data;
    let compared = 0, differing = 0, worst = 0;
    for (let y = 0; y < picture.height; y++) {
      for (let x = 0; x < picture.width; x++) {
        if (boxes.some(([bx, by, bw, bh]) => x >= bx && x <= bx + bw && y >= by && y <= by + bh))
          continue;
        const i = (y * picture.width + x) * 4;
        const difference = Math.max(Math.abs(shown[i] - expected[i]), Math.abs(shown[i + 1] - expected[i + 1]),
                                    Math.abs(shown[i + 2] - expected[i + 2]));
        compared++;
        if (difference > 0)
          differing++;
        worst = Math.max(worst, difference);
      }
    }
    return { width: canvas.width, height: canvas.height, picture: [picture.width, picture.height],
             compared, differing, worst };
  }, dialogWidgetBoxes);
  check('the dialog opens at its own size', dialog.width === 384 && dialog.height === 288,
        `${dialog.width}x${dialog.height}`);
  check('the dialog shows data/config.png where no widget is',
        dialog.picture[0] === 384 && dialog.picture[1] === 288 && dialog.compared > 100_000 && dialog.differing === 0,
        `${dialog.differing} of ${dialog.compared} pixels differ (largest difference ${dialog.worst})`);

  await page.keyboard.press('Tab');
  await new Promise((resolve) => setTimeout(resolve, 200));
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.seen.musicAt !== undefined, { timeout: 60_000, polling: 50 });
  const size = await page.evaluate(() => [document.getElementById('canvas').width,
                                          document.getElementById('canvas').height]);
  check('Tab then Enter starts the show at 800 x 600', size[0] === 800 && size[1] === 600, size.join('x'));

  const ending = await waitForEnd(page, 60_000);
  check('the show ends by itself about 29 s after loading',
        ending.afterMusicMs >= 28900 && ending.afterMusicMs <= 31000, `${(ending.afterMusicMs / 1000).toFixed(2)} s`);
  check('the page then says the show is over and offers it again',
        ending.message === 'The show is over.' && ending.againShown, `"${ending.message}"`);

  // The music: what the program handed to the browser, against the decoder's own output.
  const heard = (await base64Of(page, `(() => {
    const all = new Uint8Array(window.seen.audioBytes); let at = 0;
    for (const part of window.seen.audio) { all.set(part, at); at += part.length; }
    return all; })()`)).subarray(0, audioBytesChecked);
  fs.writeFileSync(path.join(out, 'page-music.raw'), heard);
  const decoded = execFileSync('oggdec', ['-Q', '-R', '-o', '-', path.join(root, 'data', 'music.ogg')],
                               { maxBuffer: 64 << 20 }).subarray(0, audioBytesChecked);
  // The browser's decoder is the same libvorbis built for WebAssembly, whose float-to-integer
  // rounding breaks exact ties differently from the desktop's SSE: a sample may be one step off,
  // rarely. A skipped, repeated, shifted or silenced buffer is off by far more, everywhere.
  let offByOne = 0, worst = 0;
  const samples = Math.min(heard.length, decoded.length) / 2;
  for (let i = 0; i < samples; i++) {
    const difference = Math.abs(heard.readInt16LE(i * 2) - decoded.readInt16LE(i * 2));
    worst = Math.max(worst, difference);
    if (difference === 1)
      offByOne++;
  }
  check(`the first ${audioSecondsChecked} s of samples handed to the browser are the decoder's`,
        heard.length === audioBytesChecked && decoded.length === audioBytesChecked && worst <= 1 &&
        offByOne <= samples / 1000,
        `${samples} samples, ${offByOne} one step off, largest difference ${worst}`);

  // The frames, against the desktop program's at the same moments.
  const frames = [];
  for (let i = 0; i < checkpoints.length; i++) {
    const frame = await page.evaluate((n) => {
      const f = window.seen.frames[n];
      return f && { moment: f.moment, showMs: f.showMs, width: f.width, height: f.height };
    }, i);
    if (!frame)
      break;
    frame.rgba = await base64Of(page, `window.seen.frames[${i}].pixels`);
    frames.push(frame);
  }
  const frameTimes = await page.evaluate(() => window.seen.frameTimes);
  fs.writeFileSync(path.join(out, 'page-frame-times.json'), JSON.stringify(frameTimes));
  check('a frame was read at every checked moment', frames.length === checkpoints.length,
        frames.map((f) => `${f.moment} ms -> frame at ${f.showMs} ms`).join(', '));

  if (captureProgram && frames.length > 0) {
    const references = captureReferences(frames.map((f) => f.showMs), 800, 600);
    const pooled = frames.map((f) => poolRgb(f.rgba, f.width, f.height, 4, 8));
    const pooledReferences = references.map((r) => poolRgb(r, 800, 600, 3, 8));
    frames.forEach((frame, i) => {
      fs.writeFileSync(path.join(out, `page-${frame.moment}.png`), encodePng(frame.rgba, frame.width, frame.height, 4));
      fs.writeFileSync(path.join(out, `desktop-${frame.moment}.png`), encodePng(references[i], 800, 600, 3));
      const own = meanDifference(pooled[i], pooledReferences[i]);
      const others = pooledReferences.map((r, j) => (j === i ? Infinity : meanDifference(pooled[i], r)));
      const nearestOther = Math.min(...others);
      // The statue turns a step each frame, not with the clock: its angle depends on the frame
      // rate, so only the scene around it can match closely there.
      const limit = frame.moment === 17000 ? 12 : 2;
      check(`the page's frame at ${frame.showMs} ms matches the desktop's`,
            own <= limit && own < nearestOther / 2,
            `mean difference ${own.toFixed(2)} of 255, ${nearestOther.toFixed(2)} to the nearest other moment`);
    });
  }
  check('no console error while the page loaded and played', consoleErrors.length === 0, consoleErrors.join(' | '));
  await page.close();

  // ---- 2. Escape ends the show early. -----------------------------------------------------------
  const escapeErrors = [];
  const second = await openPage(escapeErrors);
  await second.page.keyboard.press('Enter');
  await second.page.waitForFunction(() => window.seen.frameTimes.some((ms) => ms >= 2000),
                                    { timeout: 60_000, polling: 50 });
  await second.page.keyboard.press('Escape');
  const early = await waitForEnd(second.page, 10_000);
  check('Escape ends the show early and the page says so',
        early.afterMusicMs < 6000 && early.message === 'The show is over.' && early.againShown,
        `ended ${(early.afterMusicMs / 1000).toFixed(2)} s after the music started`);
  check('no console error in the early-ended show', escapeErrors.length === 0, escapeErrors.join(' | '));
  await second.page.close();
} catch (error) {
  check('the browser test ran to its end', false, error.stack ?? String(error));
} finally {
  await stop();
}

// ---- 3. A browser without WebGL is told so, and the program is not even fetched. --------------
{
  const { server: plainServer, url } = await startServer(root);
  const requested = [];
  plainServer.on('request', (request) => requested.push(request.url));
  const noGl = await launchBrowser(plainServer, { chromium: options.chromium, extraArgs: ['--disable-3d-apis'] });
  try {
    const page = await noGl.browser.newPage();
    await page.goto(url, { waitUntil: 'load' });
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const message = await page.evaluate(() => document.getElementById('message').textContent);
    check('a browser without WebGL gets a sentence saying so', /no WebGL/.test(message) &&
          !requested.some((address) => address.includes('glimmerwick')), `"${message}"`);
  } catch (error) {
    check('the no-WebGL page was checked', false, error.stack ?? String(error));
  } finally {
    await noGl.stop();
  }
}

// The desktop program's frames at the given moments, from the capture tool at 100 frames a
// second with a stand-in for ffmpeg that keeps just the nearest frames.
function captureReferences(momentsMs, width, height) {
  const fps = 100;
  const wanted = momentsMs.map((ms) => Math.round(ms * fps / 1000));
  const keeper = path.join(out, 'keep-frames.mjs');
  fs.writeFileSync(keeper, `#!/usr/bin/env node
import fs from 'node:fs';
const args = process.argv.slice(2);
const frameBytes = ${width * height * 3};
const wanted = new Set(${JSON.stringify(wanted)});
let index = 0, pending = Buffer.alloc(0);
for await (const chunk of process.stdin) {
  pending = Buffer.concat([pending, chunk]);
  while (pending.length >= frameBytes) {
    if (wanted.has(index))
      fs.writeFileSync(${JSON.stringify(out)} + '/desktop-frame-' + index + '.rgb', pending.subarray(0, frameBytes));
    pending = pending.subarray(frameBytes);
    index++;
  }
}
fs.writeFileSync(args[args.length - 1], '');
`);
  fs.chmodSync(keeper, 0o755);
  const result = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1280x1024x24 -noreset', captureProgram,
    '--size', `${width}x${height}`, '--fps', String(fps), '--frames', String(Math.max(...wanted) + 1),
    '--ffmpeg', keeper, '-o', path.join(out, 'desktop-capture.mkv')],
  { cwd: root, stdio: ['ignore', 'ignore', 'pipe'], timeout: 300_000 });
  if (result.status !== 0)
    console.log(`capture tool: ${String(result.stderr).trim()}`);
  return wanted.map((index) => {
    const raw = fs.readFileSync(path.join(out, `desktop-frame-${index}.rgb`));
    // glReadPixels rows run bottom-up in both; nothing to turn.
    return raw;
  });
}

console.log(failures === 0 ? 'All browser checks passed' : `${failures} browser check(s) failed`);
process.exit(failures === 0 ? 0 : 1);
