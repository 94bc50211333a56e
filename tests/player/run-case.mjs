#!/usr/bin/env node
// Runs player test cases (tests/player/cases/*.json, see README.md): builds
// the movie (with tessel, for a script), checks it with yaswfp, plays it in
// Ruffle and compares what happened with what the case expects.
//
//   node tests/player/run-case.mjs [--tessel PATH] [--artifacts DIR] CASE.json...
//
// Prints one line per case and, for a failing case, what differed; ends with
// "N passed, N failed". Exit status 0 when every case passed, 1 otherwise,
// 77 when the player cannot run here (no chromium, npm packages not
// installed) unless CI is set, 2 for bad usage.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '..', '..');
const swfcheck = path.join(repoRoot, 'tests', 'tools', 'swfcheck.py');
const SKIP = 77;

class CaseError extends Error {}

const TOP_KEYS = ['description', 'movie', 'script', 'scriptFile', 'tesselArgs', 'frames', 'renderer', 'input', 'swfcheck', 'expect', 'compileError'];
const EXPECT_KEYS = ['loads', 'movie', 'frames', 'trace', 'traceContains', 'pixels', 'tolerance', 'errors', 'warnings', 'panic', 'blocked'];
const MOVIE_KEYS = ['width', 'height', 'frameRate', 'numFrames', 'swfVersion', 'backgroundColor', 'isActionScript3'];
const SWFCHECK_KEYS = {
  version: 'version',
  compression: 'compression',
  frames: 'frames',
  rate: 'rate',
  rect: 'rect',
  size: 'size',
  background: 'background',
  tags: 'tags',
  hasTags: 'has-tag',
  allowUnparsed: 'allow-unparsed',
};
const INPUT_TYPES = ['move', 'down', 'up', 'click', 'key'];

function checkKeys(obj, allowed, where) {
  if (obj === null || typeof obj !== 'object' || Array.isArray(obj)) throw new CaseError(`${where} must be an object`);
  for (const key of Object.keys(obj)) {
    if (!allowed.includes(key)) throw new CaseError(`unknown key "${key}" in ${where} (known: ${allowed.join(', ')})`);
  }
}

function isInt(v, min = 0) {
  return Number.isInteger(v) && v >= min;
}

function parseColour(text, where) {
  const m = /^#([0-9a-fA-F]{6})([0-9a-fA-F]{2})?$/.exec(text || '');
  if (!m) throw new CaseError(`${where}: colour must be "#rrggbb" or "#rrggbbaa", not ${JSON.stringify(text)}`);
  const v = m[1] + (m[2] || 'ff');
  return [0, 2, 4, 6].map((i) => parseInt(v.slice(i, i + 2), 16));
}

function messageRule(value, where) {
  if (value === undefined) return [];
  if (value === 'any') return 'any';
  if (!Array.isArray(value) || !value.every((s) => typeof s === 'string')) {
    throw new CaseError(`${where} must be "any" or a list of strings`);
  }
  return value;
}

// Reads and checks a case file; every mistake in it is reported before
// anything runs.
function loadCase(file) {
  let c;
  try {
    c = JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (e) {
    throw new CaseError(`cannot read ${file}: ${e.message}`);
  }
  checkKeys(c, TOP_KEYS, 'the case');
  const dir = path.dirname(path.resolve(file));
  const sources = ['movie', 'script', 'scriptFile'].filter((k) => c[k] !== undefined);
  if (sources.length !== 1) throw new CaseError('give exactly one of "movie", "script", "scriptFile"');
  const out = { name: path.basename(file, '.json'), file, dir, description: c.description || '' };
  if (c.movie !== undefined) {
    if (typeof c.movie !== 'string') throw new CaseError('"movie" must be a file name');
    out.movie = path.resolve(dir, c.movie);
  } else if (c.scriptFile !== undefined) {
    if (typeof c.scriptFile !== 'string') throw new CaseError('"scriptFile" must be a file name');
    out.scriptFile = path.resolve(dir, c.scriptFile);
  } else {
    if (Array.isArray(c.script) && c.script.every((s) => typeof s === 'string')) out.script = c.script.join('\n') + '\n';
    else if (typeof c.script === 'string') out.script = c.script;
    else throw new CaseError('"script" must be a string or a list of lines');
  }
  out.tesselArgs = c.tesselArgs ?? [];
  if (!Array.isArray(out.tesselArgs) || !out.tesselArgs.every((s) => typeof s === 'string')) {
    throw new CaseError('"tesselArgs" must be a list of strings');
  }
  if (out.tesselArgs.length && out.movie) throw new CaseError('"tesselArgs" needs a script');
  if (c.compileError !== undefined) {
    if (typeof c.compileError !== 'string' || out.movie) throw new CaseError('"compileError" must be a line of a script case');
    for (const key of ['frames', 'renderer', 'input', 'swfcheck', 'expect']) {
      if (c[key] !== undefined) throw new CaseError(`"${key}" has no use beside "compileError"`);
    }
    out.compileError = c.compileError;
  }
  out.frames = c.frames ?? 1;
  if (!isInt(out.frames, 1)) throw new CaseError('"frames" must be a whole number >= 1');
  out.renderer = c.renderer ?? 'wgpu-webgl';
  out.input = c.input ?? [];
  if (!Array.isArray(out.input)) throw new CaseError('"input" must be a list');
  out.input.forEach((ev, i) => {
    checkKeys(ev, ev.type === 'key' ? ['frame', 'type', 'key'] : ['frame', 'type', 'x', 'y'], `input[${i}]`);
    if (!INPUT_TYPES.includes(ev.type)) throw new CaseError(`input[${i}]: type must be one of ${INPUT_TYPES.join(', ')}`);
    if (!isInt(ev.frame, 1) || ev.frame > out.frames) throw new CaseError(`input[${i}]: frame must be within 1..${out.frames}`);
    if (ev.type === 'key') {
      if (typeof ev.key !== 'string' || ev.key === '') throw new CaseError(`input[${i}]: key must name a key`);
    } else if (!isInt(ev.x) || !isInt(ev.y)) throw new CaseError(`input[${i}]: x and y must be stage pixels`);
  });

  // The yaswfp check runs on every movie unless the case turns it off.
  if (c.swfcheck === false) out.swfcheck = null;
  else {
    const s = c.swfcheck ?? {};
    checkKeys(s, Object.keys(SWFCHECK_KEYS), '"swfcheck"');
    const numbers = (v, n) => Array.isArray(v) && v.length === n && v.every((k) => typeof k === 'number');
    const strings = (v) => Array.isArray(v) && v.every((k) => typeof k === 'string');
    const kinds = {
      version: [isInt, 'a whole number'],
      frames: [isInt, 'a whole number'],
      rate: [(v) => typeof v === 'number', 'a number'],
      compression: [(v) => ['none', 'zlib', 'lzma'].includes(v), '"none", "zlib" or "lzma"'],
      rect: [(v) => numbers(v, 4) && v.every((k) => Number.isInteger(k)), '[XMIN, XMAX, YMIN, YMAX] in twips'],
      size: [(v) => numbers(v, 2), '[WIDTH, HEIGHT] in pixels'],
      background: [(v) => /^#[0-9a-fA-F]{6}$/.test(v), '"#rrggbb"'],
      tags: [(v) => typeof v === 'string', 'a string of tag names'],
      hasTags: [strings, 'a list of tag names'],
      allowUnparsed: [strings, 'a list of tag names'],
    };
    for (const [key, v] of Object.entries(s)) {
      const [ok, what] = kinds[key];
      if (!ok(v)) throw new CaseError(`swfcheck.${key} must be ${what}`);
    }
    out.swfcheck = s;
  }

  const e = c.expect ?? {};
  checkKeys(e, EXPECT_KEYS, '"expect"');
  const x = {};
  x.loads = e.loads ?? true;
  if (typeof x.loads !== 'boolean') throw new CaseError('expect.loads must be true or false');
  x.frames = e.frames ?? (x.loads ? out.frames : 0);
  if (!isInt(x.frames)) throw new CaseError('expect.frames must be a whole number');
  if (e.movie !== undefined) {
    checkKeys(e.movie, MOVIE_KEYS, 'expect.movie');
    x.movie = e.movie;
  }
  for (const key of ['trace', 'traceContains']) {
    if (e[key] !== undefined) {
      if (!Array.isArray(e[key]) || !e[key].every((s) => typeof s === 'string')) {
        throw new CaseError(`expect.${key} must be a list of strings`);
      }
      x[key] = e[key];
    }
  }
  x.tolerance = e.tolerance ?? 1;
  if (!isInt(x.tolerance)) throw new CaseError('expect.tolerance must be a whole number');
  x.pixels = (e.pixels ?? []).map((p, i) => {
    checkKeys(p, ['frame', 'x', 'y', 'colour', 'tolerance'], `expect.pixels[${i}]`);
    const frame = p.frame ?? out.frames;
    if (!isInt(frame, 1) || frame > out.frames) throw new CaseError(`expect.pixels[${i}]: frame must be within 1..${out.frames}`);
    if (!isInt(p.x) || !isInt(p.y)) throw new CaseError(`expect.pixels[${i}]: x and y must be stage pixels`);
    const tolerance = p.tolerance ?? x.tolerance;
    if (!isInt(tolerance)) throw new CaseError(`expect.pixels[${i}]: tolerance must be a whole number`);
    return { frame, x: p.x, y: p.y, colour: p.colour, rgba: parseColour(p.colour, `expect.pixels[${i}]`), tolerance };
  });
  x.errors = messageRule(e.errors, 'expect.errors');
  x.warnings = messageRule(e.warnings, 'expect.warnings');
  x.blocked = messageRule(e.blocked, 'expect.blocked');
  if (e.panic !== undefined && typeof e.panic !== 'string') throw new CaseError('expect.panic must be a string');
  x.panic = e.panic ?? null;
  if (!x.loads && x.panic === null) x.panic = '';
  out.expect = x;
  return out;
}

function run(cmd, args, options = {}) {
  const r = spawnSync(cmd, args, { encoding: 'utf8', maxBuffer: 64 << 20, ...options });
  if (r.error) throw new CaseError(`cannot run ${cmd}: ${r.error.message}`);
  return r;
}

// Runs tessel on the case's script into WORK/<name>.swf: the result, the
// script's path and the movie's.
function compileScript(c, work, tessel) {
  if (!tessel) throw new CaseError('this case compiles a script: give --tessel PATH (or set TESSEL_BIN)');
  const out = path.join(work, `${c.name}.swf`);
  let script = c.scriptFile;
  if (!script) {
    script = path.join(work, `${c.name}.tes`);
    fs.writeFileSync(script, c.script);
  }
  // Relative file names in a script mean files beside the case.
  const r = run(tessel, [...c.tesselArgs, '-o', out, script], { cwd: c.dir });
  return { r, script, out };
}

function buildMovie(c, work, tessel) {
  if (c.movie) return c.movie;
  const { r, out } = compileScript(c, work, tessel);
  if (r.status !== 0) {
    throw new CaseError(`tessel failed (status ${r.status ?? r.signal}):\n${r.stdout}${r.stderr}`);
  }
  if (!fs.existsSync(out)) throw new CaseError(`tessel wrote no movie:\n${r.stdout}${r.stderr}`);
  return out;
}

// A script that must not compile: tessel ends with status 1, writes no
// movie, and its standard error holds the line (the script's folder left
// out of file names).
function checkCompileError(c, work, tessel, failures) {
  const { r, script, out } = compileScript(c, work, tessel);
  const err = r.stderr.split(path.dirname(script) + path.sep).join('');
  if (r.status !== 1) failures.push(`tessel ended with status ${r.status ?? r.signal}, expected 1:\n${r.stdout}${r.stderr}`);
  if (fs.existsSync(out)) failures.push('tessel wrote a movie');
  if (!err.split('\n').includes(c.compileError)) {
    failures.push(`tessel's messages are\n    ${JSON.stringify(err)}\n  expected the line\n    ${JSON.stringify(c.compileError)}`);
  }
}

function python() {
  return process.env.TESSEL_TEST_PYTHON || '/usr/bin/python3';
}

function checkWithYaswfp(c, movie, failures) {
  if (!c.swfcheck) return null;
  const args = [swfcheck, '--json'];
  for (const [key, option] of Object.entries(SWFCHECK_KEYS)) {
    const v = c.swfcheck[key];
    if (v === undefined) continue;
    // --option=value, since a value may start with "-"
    if (key === 'hasTags' || key === 'allowUnparsed') {
      for (const name of v) args.push(`--${option}=${name}`);
    } else if (key === 'rect') args.push(`--${option}=${v.join(',')}`);
    else if (key === 'size') args.push(`--${option}=${v[0]}x${v[1]}`);
    else args.push(`--${option}=${v}`);
  }
  args.push(movie);
  const r = run(python(), args);
  let result = null;
  try {
    result = JSON.parse(r.stdout);
  } catch {
    failures.push(`swfcheck did not answer (status ${r.status}):\n${r.stderr}`);
    return null;
  }
  for (const line of result.parse_errors) failures.push(`yaswfp: cannot parse: ${line}`);
  for (const line of result.problems) failures.push(`yaswfp: ${line}`);
  for (const line of result.mismatches) failures.push(`yaswfp: ${line}`);
  if (r.status !== 0 && failures.length === 0) failures.push(`swfcheck failed (status ${r.status}):\n${r.stderr}`);
  return result;
}

function sameColour(got, want, tolerance) {
  return got.every((v, i) => Math.abs(v - want[i]) <= tolerance);
}

// Each rule string must be found in some message, and every message must
// be covered by some rule.
function compareMessages(kind, got, rule, failures) {
  if (rule === 'any') return;
  for (const want of rule) {
    if (!got.some((m) => m.includes(want))) failures.push(`no ${kind} containing ${JSON.stringify(want)}`);
  }
  for (const m of got) {
    if (!rule.some((want) => m.includes(want))) failures.push(`unexpected ${kind}: ${m}`);
  }
}

function compareReport(c, report, failures) {
  const x = c.expect;
  const loaded = report.movie !== null;
  if (loaded !== x.loads) failures.push(x.loads ? 'the player did not load the movie' : 'the player loaded the movie');
  if (report.frames !== x.frames) failures.push(`ran ${report.frames} frames, expected ${x.frames}`);
  if (x.panic === null && report.panic) failures.push(`the player panicked: ${report.panic}`);
  if (x.panic !== null && !(report.panic || '').includes(x.panic)) {
    failures.push(`expected a panic containing ${JSON.stringify(x.panic)}, got ${JSON.stringify(report.panic)}`);
  }
  if (x.movie && loaded) {
    for (const [key, want] of Object.entries(x.movie)) {
      const got = report.movie[key];
      const same = typeof want === 'string' && typeof got === 'string' ? want.toLowerCase() === got.toLowerCase() : want === got;
      if (!same) failures.push(`the player reads ${key} ${JSON.stringify(got)}, expected ${JSON.stringify(want)}`);
    }
  }
  if (x.trace) {
    const got = report.trace;
    if (got.length !== x.trace.length || got.some((line, i) => line !== x.trace[i])) {
      failures.push(`trace lines are\n    ${JSON.stringify(got)}\n  expected\n    ${JSON.stringify(x.trace)}`);
    }
  }
  if (x.traceContains) {
    // in order: each text is looked for after the line that matched the last
    let from = 0;
    for (const want of x.traceContains) {
      const i = report.trace.findIndex((line, k) => k >= from && line.includes(want));
      if (i < 0) {
        failures.push(`no trace line containing ${JSON.stringify(want)} (in order) in ${JSON.stringify(report.trace)}`);
        break;
      }
      from = i + 1;
    }
  }
  for (const want of x.pixels) {
    const got = report.pixels.find((p) => p.frame === want.frame && p.x === want.x && p.y === want.y);
    if (!got) {
      if (loaded && report.frames >= want.frame) failures.push(`pixel ${want.x},${want.y} at frame ${want.frame} was not read`);
      continue;
    }
    if (!sameColour(got.rgba, want.rgba, want.tolerance)) {
      failures.push(`pixel ${want.x},${want.y} at frame ${want.frame} is ${got.hex}, expected ${want.colour} (tolerance ${want.tolerance})`);
    }
  }
  compareMessages('error', report.errors, x.errors, failures);
  compareMessages('warning', report.warnings, x.warnings, failures);
  compareMessages('request to another origin', report.blocked, x.blocked, failures);
}

function parseArgs(argv) {
  const opts = { tessel: process.env.TESSEL_BIN || null, artifacts: null, cases: [] };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--tessel' || a === '--artifacts') {
      if (i + 1 >= argv.length) throw new CaseError(`${a} needs a value`);
      opts[a.slice(2)] = argv[++i];
    } else if (a.startsWith('-')) throw new CaseError(`unknown option ${a}`);
    else opts.cases.push(a);
  }
  if (!opts.cases.length) throw new CaseError('usage: run-case.mjs [--tessel PATH] [--artifacts DIR] CASE.json...');
  return opts;
}

function cannotRunHere(reason) {
  process.stdout.write(`the player cannot run here: ${reason}\n`);
  process.stdout.write('(the player tests need the npm packages, installed by scripts/setup-node.sh, and chromium)\n');
  if (process.env.CI) {
    process.stdout.write('CI is set: that is a failure, not a skip\n');
    return 1;
  }
  return SKIP;
}

async function main() {
  let opts;
  try {
    opts = parseArgs(process.argv.slice(2));
  } catch (e) {
    process.stderr.write(`run-case.mjs: ${e.message}\n`);
    return 2;
  }
  const cases = [];
  for (const file of opts.cases) {
    try {
      cases.push(loadCase(file));
    } catch (e) {
      if (!(e instanceof CaseError)) throw e;
      process.stdout.write(`FAIL ${file}: bad case: ${e.message}\n0 passed, 1 failed\n`);
      return 1;
    }
  }

  let harness;
  try {
    harness = await import('./lib/harness.mjs');
    harness.chromiumPath();
  } catch (e) {
    return cannotRunHere(e.code === 'ERR_MODULE_NOT_FOUND' ? 'the npm packages are not installed' : e.message);
  }

  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tessel-player-'));
  let browser = null;
  let passed = 0;
  let failed = 0;
  try {
    for (const c of cases) {
      const started = performance.now();
      const failures = [];
      let report = null;
      let check = null;
      let movie = null;
      const shot = path.join(work, `${c.name}.png`);
      try {
        if (c.compileError !== undefined) {
          checkCompileError(c, work, opts.tessel, failures);
        } else {
          movie = buildMovie(c, work, opts.tessel);
          check = checkWithYaswfp(c, movie, failures);
          if (!browser) browser = await harness.launchBrowser();
          report = await harness.playMovie(browser, fs.readFileSync(movie), {
            frames: c.frames,
            renderer: c.renderer,
            input: c.input,
            pixels: c.expect.pixels.map(({ frame, x, y }) => ({ frame, x, y })),
            shots: c.expect.loads ? [{ frame: c.frames, path: shot }] : [],
          });
          compareReport(c, report, failures);
        }
      } catch (e) {
        failures.push(e instanceof CaseError ? e.message : `harness error: ${e && e.stack ? e.stack : e}`);
      }
      const secs = ((performance.now() - started) / 1000).toFixed(2);
      if (failures.length === 0) {
        passed++;
        process.stdout.write(`PASS ${c.name} (${secs} s)\n`);
        continue;
      }
      failed++;
      process.stdout.write(`FAIL ${c.name} (${secs} s)${c.description ? ': ' + c.description : ''}\n`);
      for (const f of failures) process.stdout.write(`  - ${f}\n`);
      if (report) {
        process.stdout.write(`  player: frames ${report.frames}, trace ${JSON.stringify(report.trace)}\n`);
        if (report.errors.length) process.stdout.write(`  player errors: ${JSON.stringify(report.errors)}\n`);
        if (report.warnings.length) process.stdout.write(`  player warnings: ${JSON.stringify(report.warnings)}\n`);
      }
      if (check && check.tag_list) process.stdout.write(`  yaswfp: ${check.tag_list}\n`);
      if (opts.artifacts) {
        fs.mkdirSync(opts.artifacts, { recursive: true });
        const base = path.join(opts.artifacts, c.name);
        if (movie && fs.existsSync(movie)) fs.copyFileSync(movie, `${base}.swf`);
        if (fs.existsSync(shot)) fs.copyFileSync(shot, `${base}.png`);
        if (report) fs.writeFileSync(`${base}.json`, JSON.stringify(report, null, 1) + '\n');
        process.stdout.write(`  kept in ${base}.{swf,png,json}\n`);
      }
    }
  } finally {
    if (browser) await browser.close().catch(() => {});
    fs.rmSync(work, { recursive: true, force: true });
  }
  process.stdout.write(`${passed} passed, ${failed} failed\n`);
  return failed ? 1 : 0;
}

main().then(
  (code) => process.exit(code),
  (e) => {
    process.stderr.write(`run-case.mjs: ${e && e.stack ? e.stack : e}\n`);
    process.exit(2);
  },
);
