// Plays SWF movies in Ruffle inside a headless Chromium and reports what a
// user would see: trace output, the player's complaints, and stage pixels.
//
// Time is ours, not the machine's: the page's requestAnimationFrame is
// replaced by a queue that the harness drains with exact timestamps, one
// movie frame apart, so a run of N frames is exactly N frames however loaded
// the machine is.

import { createServer } from 'node:http';
import net from 'node:net';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const playerDir = path.resolve(here, '..');
const ruffleDir = path.join(playerDir, 'node_modules', '@ruffle-rs', 'ruffle');

export const RENDERERS = ['wgpu-webgl', 'webgl', 'canvas'];

// Finds an executable on PATH, as a shell would.
function onPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    if (!dir) continue;
    const file = path.join(dir, name);
    try {
      fs.accessSync(file, fs.constants.X_OK);
      if (fs.statSync(file).isFile()) return file;
    } catch {
      // not here
    }
  }
  return null;
}

export function chromiumPath() {
  const given = process.env.TESSEL_CHROMIUM;
  if (given) return given;
  for (const name of ['chromium', 'chromium-browser']) {
    const found = onPath(name);
    if (found) return found;
  }
  throw new Error('no chromium on PATH (install the Debian package "chromium", or set TESSEL_CHROMIUM)');
}

export function ruffleVersion() {
  return JSON.parse(fs.readFileSync(path.join(ruffleDir, 'package.json'), 'utf8')).version;
}

// A local port that refuses nothing but answers nothing either: every
// connection is closed at once. Chromium is told to use it as its proxy, so
// whatever the browser itself tries to fetch from outside fails immediately
// and never leaves the machine.
function startSinkhole() {
  return new Promise((resolve, reject) => {
    const attempts = [];
    const server = net.createServer((socket) => {
      socket.once('data', (chunk) => {
        const line = chunk.toString('latin1').split('\r\n', 1)[0];
        attempts.push(line);
        socket.destroy();
      });
      socket.on('error', () => {});
      socket.setTimeout(1000, () => socket.destroy());
    });
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => resolve({ server, port: server.address().port, attempts }));
  });
}

export async function launchBrowser() {
  const sinkhole = await startSinkhole();
  let browser;
  try {
    browser = await chromium.launch({
      executablePath: chromiumPath(),
      headless: true,
      // Playwright adds the switches that keep the browser quiet and a fresh
      // profile folder of its own; these are on top of them.
      args: [
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        '--disable-domain-reliability',
        '--disable-client-side-phishing-detection',
        '--dns-prefetch-disable',
        '--autoplay-policy=no-user-gesture-required',
        '--mute-audio',
        '--force-device-scale-factor=1',
        // no name is ever looked up: the only host there is is 127.0.0.1
        '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1',
      ],
      // Only 127.0.0.1, where the harness serves the movie, is reached directly.
      proxy: { server: `http://127.0.0.1:${sinkhole.port}`, bypass: '127.0.0.1' },
      env: { ...process.env, PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD: '1' },
      timeout: 60000,
    });
  } catch (e) {
    sinkhole.server.close();
    throw e;
  }
  browser.on('disconnected', () => sinkhole.server.close());
  browser.outsideAttempts = sinkhole.attempts;
  return browser;
}

const MIME = {
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.map': 'application/json',
  '.html': 'text/html; charset=utf-8',
  '.swf': 'application/x-shockwave-flash',
};

const PAGE = `<!doctype html>
<html><head><meta charset="utf-8"><title>player</title>
<style>html,body{margin:0;padding:0;overflow:hidden;background:#808080}
#host{position:absolute;left:0;top:0}</style></head>
<link rel="icon" href="data:,">
<body><div id="host"></div><script src="/ruffle/ruffle.js"></script></body></html>`;

// Serves the page, Ruffle's files and the movie on 127.0.0.1 (an ephemeral
// port). Only these paths exist.
export function startServer(movie) {
  return new Promise((resolve, reject) => {
    const server = createServer((req, res) => {
      const url = new URL(req.url, 'http://127.0.0.1');
      let body = null;
      let type = 'application/octet-stream';
      if (url.pathname === '/') {
        body = PAGE;
        type = MIME['.html'];
      } else if (url.pathname === '/movie.swf') {
        body = movie;
        type = MIME['.swf'];
      } else if (url.pathname.startsWith('/ruffle/')) {
        const name = url.pathname.slice('/ruffle/'.length);
        if (/^[A-Za-z0-9_.-]+$/.test(name) && !name.startsWith('.')) {
          try {
            body = fs.readFileSync(path.join(ruffleDir, name));
            type = MIME[path.extname(name)] || type;
          } catch {
            body = null;
          }
        }
      }
      if (body === null) {
        res.writeHead(404, { 'content-type': 'text/plain' });
        res.end('not found');
        return;
      }
      res.writeHead(200, { 'content-type': type, 'cache-control': 'no-store' });
      res.end(body);
    });
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

// Runs in the page before any of its scripts: takes over the animation
// frame queue and records what the page's scripts say on the console.
function pageSetup() {
  const queue = new Map();
  let nextId = 1;
  window.requestAnimationFrame = (cb) => {
    const id = nextId++;
    queue.set(id, cb);
    return id;
  };
  window.cancelAnimationFrame = (id) => {
    queue.delete(id);
  };
  const h = {
    traces: [],
    errors: [],
    warnings: [],
    log: [],
    pending: () => queue.size,
    // Calls every queued callback once with the given timestamp.
    tick(ts) {
      const callbacks = [...queue.values()];
      queue.clear();
      for (const cb of callbacks) {
        try {
          cb(ts);
        } catch (e) {
          h.errors.push(`exception in an animation frame: ${e && e.stack ? e.stack : e}`);
        }
      }
      return callbacks.length;
    },
  };
  const show = (v) => {
    if (v instanceof Error) return v.stack || String(v);
    if (typeof v === 'string') return v;
    try {
      return JSON.stringify(v);
    } catch {
      return String(v);
    }
  };
  // The player logs as console.log("%cLEVEL%c place%c message", styles...),
  // with structured fields after the message.
  const ruffleLine = /^%c(ERROR|WARN|INFO|DEBUG|TRACE)%c ?[^%]*%c ?([\s\S]*)$/;
  const record = (method, args) => {
    const first = typeof args[0] === 'string' ? args[0] : null;
    const m = first && ruffleLine.exec(first);
    if (m) {
      const text = m[2].split(/\s+log\.target = /)[0].trim();
      if (m[1] === 'ERROR') h.errors.push(text);
      else if (m[1] === 'WARN') h.warnings.push(text);
      else h.log.push(text);
      return;
    }
    const parts = first && first.startsWith('%c') ? [first.replace(/%c/g, '')] : args.map(show);
    const text = parts.join(' ');
    if (method === 'error') h.errors.push(text);
    else if (method === 'warn') h.warnings.push(text);
    else h.log.push(text);
  };
  for (const method of ['log', 'info', 'debug', 'warn', 'error']) {
    const original = console[method].bind(console);
    console[method] = (...args) => {
      try {
        record(method, args);
      } catch {
        // never let the recorder break the page
      }
      original(...args);
    };
  }
  window.addEventListener('error', (ev) => h.errors.push(`uncaught: ${ev.message}`));
  window.addEventListener('unhandledrejection', (ev) => h.errors.push(`unhandled rejection: ${show(ev.reason)}`));
  window.__harness = h;
}

// Decodes the 8-bit RGB or RGBA, non-interlaced PNG that Chromium writes for
// screenshots.
export function decodePng(buf) {
  const sig = '89504e470d0a1a0a';
  if (buf.subarray(0, 8).toString('hex') !== sig) throw new Error('not a PNG');
  let pos = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const idat = [];
  while (pos + 8 <= buf.length) {
    const len = buf.readUInt32BE(pos);
    const kind = buf.toString('latin1', pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    pos += 12 + len;
    if (kind === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      const depth = data[8];
      const colour = data[9];
      const interlace = data[12];
      if (depth !== 8 || (colour !== 2 && colour !== 6) || interlace !== 0) {
        throw new Error(`unsupported PNG layout (depth ${depth}, colour type ${colour}, interlace ${interlace})`);
      }
      channels = colour === 6 ? 4 : 3;
    } else if (kind === 'IDAT') {
      idat.push(data);
    } else if (kind === 'IEND') {
      break;
    }
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rgba = Buffer.alloc(width * height * 4);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = prev[i];
      const c = i >= channels ? prev[i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      } else if (filter !== 0) throw new Error(`bad PNG filter ${filter}`);
      line[i] = v & 255;
    }
    for (let x = 0; x < width; x++) {
      const o = (y * width + x) * 4;
      rgba[o] = line[x * channels];
      rgba[o + 1] = line[x * channels + 1];
      rgba[o + 2] = line[x * channels + 2];
      rgba[o + 3] = channels === 4 ? line[x * channels + 3] : 255;
    }
    prev = line;
  }
  return { width, height, rgba };
}

function hex(rgba) {
  return '#' + rgba.map((v) => v.toString(16).padStart(2, '0')).join('');
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms ${what}`)), ms);
    }),
  ]).finally(() => clearTimeout(timer));
}

const DEFAULT_LOAD_TIMEOUT = 30000;

// Plays one movie and returns the report.
//   movie:     the SWF bytes (Buffer)
//   frames:    how many frames of the movie to run (>= 1)
//   renderer:  'wgpu-webgl' (default: filters and blend modes), 'webgl', 'canvas'
//   input:     [{frame, type: 'move'|'down'|'up'|'click', x, y}] in stage pixels,
//              or [{frame, type: 'key', key}] (a key pressed and released on the
//              player, named as Playwright names keys: "a", "A", "Enter", "Space"),
//              done after that frame has run and before the next one
//   pixels:    [{frame, x, y}] in stage pixels, read after that frame
//   shots:     [{frame, path}] PNG screenshots of the stage after that frame
export async function playMovie(browser, movie, options = {}) {
  const frames = options.frames ?? 1;
  const renderer = options.renderer ?? 'wgpu-webgl';
  const input = options.input ?? [];
  const pixels = options.pixels ?? [];
  const shots = options.shots ?? [];
  if (!Number.isInteger(frames) || frames < 1) throw new Error(`frames must be a whole number >= 1, not ${frames}`);
  if (!RENDERERS.includes(renderer)) throw new Error(`unknown renderer "${renderer}" (use ${RENDERERS.join(', ')})`);
  for (const item of [...input, ...pixels, ...shots]) {
    if (!Number.isInteger(item.frame) || item.frame < 1 || item.frame > frames) {
      throw new Error(`frame ${item.frame} is outside the run of ${frames} frames`);
    }
  }

  const report = {
    ok: true,
    renderer,
    movie: null,
    frames: 0,
    trace: [],
    traceFrames: [], // for each trace line, the frame by whose end it had come
    errors: [],
    warnings: [],
    panic: null,
    pixels: [],
    screenshots: [],
    log: [],
    browser: [],
    blocked: [], // origins other than the harness's that the page asked for
    timing: { loadMs: 0, framesMs: 0 },
  };
  const started = performance.now();
  const server = await startServer(movie);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const context = await browser.newContext({
    viewport: { width: 64, height: 64 },
    deviceScaleFactor: 1,
    serviceWorkers: 'block',
    acceptDownloads: false,
  });
  try {
    // Nothing the page asks for may leave the machine.
    await context.route('**/*', (route) => {
      const url = new URL(route.request().url());
      if (url.origin === origin) return route.continue();
      if (!report.blocked.includes(url.origin)) report.blocked.push(url.origin);
      return route.abort('addressunreachable');
    });
    await context.addInitScript(pageSetup);
    const page = await context.newPage();
    // Messages of the page's scripts are recorded in the page; the ones
    // without arguments come from the browser itself (WebGL, Web Audio,
    // failed loads) and are kept apart.
    page.on('console', (msg) => {
      if (msg.args().length === 0) report.browser.push(msg.text());
    });
    page.on('crash', () => report.errors.push('the page crashed'));

    await page.goto(origin + '/', { waitUntil: 'load' });
    const loadTimeout = options.loadTimeout ?? DEFAULT_LOAD_TIMEOUT;
    const meta = await withTimeout(
      page.evaluate(async (cfg) => {
        const ruffle = window.RufflePlayer.newest();
        const player = ruffle.createPlayer();
        window.__player = player;
        player.style.width = '64px';
        player.style.height = '64px';
        player.style.display = 'block';
        document.getElementById('host').appendChild(player);
        const metadata = new Promise((resolve) => {
          player.addEventListener('loadedmetadata', () => resolve(true), { once: true });
        });
        const panicked = new Promise((resolve) => {
          const look = () => {
            const p = player.shadowRoot && player.shadowRoot.getElementById('panic');
            if (p) resolve(false);
            else setTimeout(look, 20);
          };
          look();
        });
        await player.ruffle().load({
          url: '/movie.swf',
          autoplay: 'on',
          unmuteOverlay: 'hidden',
          splashScreen: false,
          letterbox: 'off',
          contextMenu: 'off',
          warnOnUnsupportedContent: false,
          logLevel: 'warn',
          preferredRenderer: cfg.renderer,
          publicPath: '/ruffle/',
          polyfills: false,
          backgroundColor: null,
          scale: 'exactFit',
          forceScale: true,
          quality: 'high',
          // a hidden page would tick on a timer of its own: pause instead
          backgroundExecutionMode: 'none',
        });
        player.ruffle().traceObserver = (line) => window.__harness.traces.push(String(line));
        // Without a GPU the player offers a notice about hardware acceleration
        // the first time the mouse is over it; it would sit over the stage.
        const style = document.createElement('style');
        style.textContent = '#hardware-acceleration-modal{display:none !important}';
        player.shadowRoot.appendChild(style);
        const loaded = await Promise.race([metadata, panicked]);
        if (!loaded) return null;
        const m = player.ruffle().metadata;
        return {
          playing: player.ruffle().isPlaying,
          width: m.width,
          height: m.height,
          frameRate: m.frameRate,
          numFrames: m.numFrames,
          swfVersion: m.swfVersion,
          backgroundColor: m.backgroundColor,
          isActionScript3: m.isActionScript3,
          uncompressedLength: m.uncompressedLength,
        };
      }, { renderer }),
      loadTimeout,
      'waiting for the movie to load',
    );

    const collect = async (frame) => {
      const state = await page.evaluate(() => {
        const h = window.__harness;
        const out = {
          traces: h.traces.splice(0),
          errors: h.errors.splice(0),
          warnings: h.warnings.splice(0),
          log: h.log.splice(0),
        };
        const root = window.__player && window.__player.shadowRoot;
        const panic = root && root.getElementById('panic');
        out.panic = panic ? panic.innerText.trim() : null;
        out.hidden = document.visibilityState !== 'visible';
        return out;
      });
      report.trace.push(...state.traces);
      report.traceFrames.push(...state.traces.map(() => frame));
      report.errors.push(...state.errors);
      report.warnings.push(...state.warnings);
      report.log.push(...state.log);
      if (state.panic && !report.panic) report.panic = state.panic;
      if (state.hidden) throw new Error('the page was hidden, so the player paused');
    };

    if (!meta) {
      await collect(0);
      report.ok = false;
      if (!report.panic) report.panic = 'the player refused the movie';
      return report;
    }
    const { playing, ...movieInfo } = meta;
    report.movie = movieInfo;
    if (!playing) throw new Error('the player did not start the movie');
    // The player falls back to another renderer when the one asked for
    // cannot start; a test of filters would then look at the wrong drawing.
    await collect(0);
    const used = report.log.map((l) => /Used renderer: ([\w-]+)/.exec(l)).find(Boolean);
    if (!used) throw new Error('the player did not say which renderer it uses');
    if (used[1] !== renderer) throw new Error(`asked for the ${renderer} renderer, the player uses ${used[1]}`);
    report.timing.loadMs = Math.round(performance.now() - started);
    const width = Math.max(1, Math.round(meta.width));
    const height = Math.max(1, Math.round(meta.height));
    await page.setViewportSize({ width, height });
    await page.evaluate(([w, h]) => {
      window.__player.style.width = `${w}px`;
      window.__player.style.height = `${h}px`;
    }, [width, height]);

    // The player counts time from 0 and runs the frames that fit in the time
    // since its last tick. A first tick at 0 runs nothing; after that frame k
    // runs on tick k, whose timestamp sits half a frame past the boundary so
    // that rounding never gains or loses a frame.
    if (!(meta.frameRate > 0)) {
      // the player then runs frames at a pace of its own, not one per tick
      throw new Error(`the player reads a frame rate of ${meta.frameRate}: only positive frame rates can be stepped`);
    }
    const frameMs = 1000 / meta.frameRate;
    // The player picks up its new size on its next tick.
    let drawn = null;
    for (let i = 0; i < 5; i++) {
      drawn = await page.evaluate(() => {
        window.__harness.tick(0);
        const canvas = window.__player.shadowRoot.querySelector('canvas');
        return canvas ? [canvas.width, canvas.height] : null;
      });
      if (drawn && drawn[0] === width && drawn[1] === height) break;
    }
    if (!drawn || drawn[0] !== width || drawn[1] !== height) {
      throw new Error(`the player draws at ${drawn ? drawn.join('x') : 'no canvas'}, not at the stage size ${width}x${height}`);
    }
    for (let frame = 1; frame <= frames; frame++) {
      const ts = (frame + 0.5) * frameMs;
      const ran = await page.evaluate((t) => window.__harness.tick(t), ts);
      if (ran === 0) {
        await collect(frame);
        report.errors.push(`the player stopped asking for frames before frame ${frame}`);
        report.ok = false;
        return report;
      }
      report.frames = frame;
      await collect(frame);
      if (report.panic) break;
      const wanted = pixels.filter((p) => p.frame === frame);
      const shotsNow = shots.filter((s) => s.frame === frame);
      if (wanted.length || shotsNow.length) {
        const png = await page.screenshot({ clip: { x: 0, y: 0, width, height }, animations: 'allow' });
        for (const s of shotsNow) {
          fs.writeFileSync(s.path, png);
          report.screenshots.push({ frame, path: s.path });
        }
        if (wanted.length) {
          const img = decodePng(png);
          for (const p of wanted) report.pixels.push(pixelAt(img, p));
        }
      }
      for (const ev of input.filter((ev) => ev.frame === frame)) {
        await doInput(page, ev);
      }
    }
    await collect(report.frames);
    if (report.panic) report.ok = false;
    report.timing.framesMs = Math.round(performance.now() - started) - report.timing.loadMs;
    return report;
  } finally {
    await context.close().catch(() => {});
    server.closeAllConnections();
    await new Promise((resolve) => server.close(resolve));
  }
}

function pixelAt(img, p) {
  if (p.x < 0 || p.y < 0 || p.x >= img.width || p.y >= img.height) {
    throw new Error(`pixel ${p.x},${p.y} is outside the ${img.width}x${img.height} stage`);
  }
  const o = (p.y * img.width + p.x) * 4;
  const rgba = [...img.rgba.subarray(o, o + 4)];
  return { frame: p.frame, x: p.x, y: p.y, rgba, hex: hex(rgba) };
}

async function doInput(page, ev) {
  const { type, x, y } = ev;
  if (type === 'move') await page.mouse.move(x, y);
  else if (type === 'down') {
    await page.mouse.move(x, y);
    await page.mouse.down();
  } else if (type === 'up') {
    await page.mouse.move(x, y);
    await page.mouse.up();
  } else if (type === 'click') {
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.up();
  } else if (type === 'key') {
    // The player takes keys only while it has the focus; focusing it moves
    // no mouse, so buttons stay in the state the mouse left them in.
    await page.evaluate(() => window.__player.focus());
    await page.keyboard.press(ev.key);
  } else throw new Error(`unknown input "${type}" (use move, down, up, click, key)`);
}
