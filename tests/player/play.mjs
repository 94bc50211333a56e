#!/usr/bin/env node
// Plays one movie in Ruffle (inside headless Chromium) and prints a JSON
// report on standard output. Run with --help for the options.

import fs from 'node:fs';
import { launchBrowser, playMovie, ruffleVersion, RENDERERS } from './lib/harness.mjs';

const USAGE = `usage: node tests/player/play.mjs MOVIE.swf [options]

Plays MOVIE.swf in Ruffle for exactly N frames and prints a JSON report:
trace lines, the player's errors and warnings, a panic, and stage pixels.
Coordinates are stage pixels of the movie (0,0 is its top left corner).
Events and readings "@F" happen after frame F has run (default: the last
frame); pixels and screenshots are read before that frame's mouse events,
whose effect shows from frame F+1 on.

  --frames N            frames to run (default 1)
  --renderer NAME       ${RENDERERS.join(', ')} (default wgpu-webgl: the only
                        one that draws filters and blend modes; the others
                        start faster)
  --pixel X,Y[@F]       report the RGBA colour of stage pixel X,Y
  --move X,Y@F          move the mouse to X,Y
  --down X,Y@F          move there and press the button
  --up X,Y@F            move there and release the button
  --click X,Y@F         move there, press and release
  --key NAME@F          press and release a key on the player ("a", "A",
                        "Enter", "Space", "ArrowLeft": Playwright's names)
  --screenshot FILE[@F] write a PNG of the stage
  --timeout MS          how long the movie may take to load (default 30000)
  --log                 also report the player's info lines and the
                        browser's own console messages

Exit status: 0 the movie ran N frames; 1 the player refused it, panicked or
stopped early; 2 bad usage or the harness itself failed.`;

class UsageError extends Error {}

function parsePoint(text, option, needFrame, lastFrame) {
  const m = /^(-?\d+),(-?\d+)(?:@(\d+))?$/.exec(text || '');
  if (!m || (needFrame && m[3] === undefined)) {
    throw new UsageError(`${option} wants X,Y${needFrame ? '@F' : '[@F]'}, not "${text}"`);
  }
  return { x: Number(m[1]), y: Number(m[2]), frame: m[3] === undefined ? lastFrame : Number(m[3]) };
}

function parseArgs(argv) {
  const opts = { frames: 1, renderer: 'wgpu-webgl', input: [], pixels: [], shots: [], log: false };
  const later = [];
  let movie = null;
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new UsageError(`${arg} needs a value`);
      return argv[++i];
    };
    switch (arg) {
      case '-h':
      case '--help':
        opts.help = true;
        break;
      case '--frames': {
        const v = value();
        if (!/^\d+$/.test(v) || Number(v) < 1) throw new UsageError(`--frames wants a whole number >= 1, not "${v}"`);
        opts.frames = Number(v);
        break;
      }
      case '--renderer':
        opts.renderer = value();
        if (!RENDERERS.includes(opts.renderer)) {
          throw new UsageError(`unknown renderer "${opts.renderer}" (use ${RENDERERS.join(', ')})`);
        }
        break;
      case '--timeout': {
        const v = value();
        if (!/^\d+$/.test(v)) throw new UsageError(`--timeout wants milliseconds, not "${v}"`);
        opts.loadTimeout = Number(v);
        break;
      }
      case '--log':
        opts.log = true;
        break;
      case '--pixel':
      case '--move':
      case '--down':
      case '--up':
      case '--click':
      case '--key':
      case '--screenshot':
        later.push([arg, value()]);
        break;
      default:
        if (arg.startsWith('-') && arg !== '-') throw new UsageError(`unknown option ${arg}`);
        if (movie !== null) throw new UsageError('give one movie');
        movie = arg;
    }
  }
  // Frame numbers default to the last frame, so --frames may come after.
  for (const [arg, v] of later) {
    if (arg === '--pixel') opts.pixels.push(parsePoint(v, arg, false, opts.frames));
    else if (arg === '--screenshot') {
      const m = /^(.+?)(?:@(\d+))?$/.exec(v);
      opts.shots.push({ path: m[1], frame: m[2] === undefined ? opts.frames : Number(m[2]) });
    } else if (arg === '--key') {
      const m = /^(.+)@(\d+)$/.exec(v);
      if (!m) throw new UsageError(`--key wants NAME@F, not "${v}"`);
      opts.input.push({ type: 'key', key: m[1], frame: Number(m[2]) });
    } else opts.input.push({ type: arg.slice(2), ...parsePoint(v, arg, true, opts.frames) });
  }
  for (const item of [...opts.pixels, ...opts.input, ...opts.shots]) {
    if (item.frame < 1 || item.frame > opts.frames) {
      throw new UsageError(`frame ${item.frame} is outside the run of ${opts.frames} frames`);
    }
  }
  if (!opts.help && movie === null) throw new UsageError('no movie given');
  opts.movie = movie;
  return opts;
}

async function main() {
  let opts;
  try {
    opts = parseArgs(process.argv.slice(2));
  } catch (e) {
    if (!(e instanceof UsageError)) throw e;
    process.stderr.write(`play.mjs: ${e.message}\n${USAGE}\n`);
    return 2;
  }
  if (opts.help) {
    process.stdout.write(USAGE + '\n');
    return 0;
  }
  let data;
  try {
    data = opts.movie === '-' ? fs.readFileSync(0) : fs.readFileSync(opts.movie);
  } catch (e) {
    process.stderr.write(`play.mjs: cannot read ${opts.movie}: ${e.message}\n`);
    return 2;
  }
  const browser = await launchBrowser();
  let report;
  try {
    report = await playMovie(browser, data, opts);
  } finally {
    await browser.close();
  }
  report.ruffle = ruffleVersion();
  report.blockedOutside = browser.outsideAttempts.length;
  if (!opts.log) {
    delete report.log;
    delete report.browser;
  }
  process.stdout.write(JSON.stringify(report, null, 1) + '\n');
  return report.ok ? 0 : 1;
}

main().then(
  (code) => process.exit(code),
  (e) => {
    process.stderr.write(`play.mjs: ${process.env.PLAYER_DEBUG && e && e.stack ? e.stack : (e && e.message) || e}\n`);
    process.exit(2);
  },
);
