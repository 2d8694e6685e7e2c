// The player panel (piano roll, playback, MIDI and WAV downloads) in a real
// headless Chromium, on a page of its own (web/tests/player_page.html) that
// mounts it with songs the WebAssembly converter makes in the page: the
// roll draws every part in its colour and follows a voice's octave offset;
// play runs the audio clock and the playhead with it; a click on the roll
// seeks; mute and solo take parts out of the schedule; the loop goes round;
// the MIDI download is tonvert --midi's file; the WAV files are as long as
// their songs, not silent and hardly clipped; keyboard alone works; axe-core
// finds nothing; no request leaves the page. Then a benchmark report on the
// bench collection: the roll's drawing time for its longest songs, and how
// late notes start in 60 s of its densest song while the page is kept busy.
//
//   node web/tests/player_check.js <build dir> <native tonvert> <make_collection> <make_demo> [bench songs]
//
// PLAYER_BENCH_SECONDS shortens the playing benchmark (default 60).
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { chromium } from 'playwright-core';

import { Checks, byteDifference } from './harness.js';
import { serve } from './static_server.js';

const [buildDir, tonvert, makeCollection, makeDemo] = process.argv.slice(2, 6).map((p) => resolve(p));
const benchSongs = Number(process.argv[6] ?? 3000);
const benchSeconds = Number(process.env.PLAYER_BENCH_SECONDS ?? 60);
const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const browserPath = process.env.CHROMIUM ?? '/usr/bin/chromium';
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const { loadTonvert } = await import(pathToFileURL(resolve(buildDir, 'node/tonvert.mjs')).href);
const { TempoMap, durationOf } = await import(pathToFileURL(resolve(buildDir, 'node/timeline.js')).href);
const t = await loadTonvert();
const checks = new Checks();
const report = (text) => console.log(`     bench: ${text}`);
const array = (bytes) => Array.from(bytes);
const round = (value, digits = 1) => Number(value.toFixed(digits));

const work = mkdtempSync(join(tmpdir(), 'tonvert-player-check-'));
const demo = {
  msc: new Uint8Array(readFileSync(join(root, 'examples/demo.msc'))),
  vce: new Uint8Array(readFileSync(join(root, 'examples/demo.vce'))),
};
const pageFiles = (files) => ({ msc: array(files.msc), vce: array(files.vce), vct: files.vct ? array(files.vct) : null });
// Voice 6 (the Accordion, voice number 5) an octave down.
const accordionDown = new Uint8Array(Buffer.from('6,@6,O-1\r\n'));

let markers = null;
function markersFiles() {
  if (markers) return markers;
  const base = join(work, 'markers');
  const made = spawnSync(makeDemo, [join(root, 'web/tests/fixtures/markers.txt'), base]);
  if (made.status !== 0) throw new Error(`make_demo: ${made.stderr}`);
  markers = { msc: new Uint8Array(readFileSync(`${base}.msc`)), vce: new Uint8Array(readFileSync(`${base}.vce`)) };
  return markers;
}

// The MIDI files `tonvert --midi tune.msc` writes, by song number.
function nativeMidi(files) {
  const directory = mkdtempSync(join(work, 'native-'));
  for (const ext of ['msc', 'vce', 'vct']) if (files[ext]) writeFileSync(join(directory, `tune.${ext}`), files[ext]);
  const run = spawnSync(tonvert, ['--midi', 'tune.msc'], { cwd: directory });
  if (run.error) throw run.error;
  const midi = new Map();
  for (const name of readdirSync(join(directory, 'tune'))) {
    if (name.endsWith('.mid')) midi.set(parseInt(name, 10), new Uint8Array(readFileSync(join(directory, 'tune', name))));
  }
  return midi;
}

// A WAV file's format and what its samples say.
function wavFacts(bytes) {
  const b = Buffer.from(bytes);
  if (b.toString('latin1', 0, 4) !== 'RIFF' || b.toString('latin1', 8, 16) !== 'WAVEfmt ') throw new Error('not a WAV file');
  const format = { pcm: b.readUInt16LE(20), channels: b.readUInt16LE(22), rate: b.readUInt32LE(24), bits: b.readUInt16LE(34) };
  if (b.toString('latin1', 36, 40) !== 'data') throw new Error('no data chunk at 36');
  const size = b.readUInt32LE(40);
  if (44 + size !== b.length || b.readUInt32LE(4) !== b.length - 8) throw new Error(`chunk sizes: ${size}, ${b.readUInt32LE(4)}, file ${b.length}`);
  const samples = new Int16Array(b.buffer.slice(b.byteOffset + 44, b.byteOffset + 44 + size));
  let squares = 0;
  let clipped = 0;
  let peak = 0;
  for (const s of samples) {
    squares += (s / 32768) ** 2;
    if (s >= 32767 || s <= -32767) ++clipped;
    peak = Math.max(peak, Math.abs(s));
  }
  return {
    ...format, seconds: samples.length / format.channels / format.rate,
    rms: Math.sqrt(squares / Math.max(1, samples.length)), peak: peak / 32768,
    clipped: clipped / Math.max(1, samples.length),
  };
}

// --- the bench collection: its songs one at a time, without copying the
// whole music file into the module for each: a song's record alone makes
// a music file whose song 1 has the same timeline (a timeline depends on
// its song record and the voice table only).
function benchCollection() {
  const directory = join(buildDir, 'bench');
  const base = join(directory, `collection-${benchSongs}`);
  // Made again when the collection maker is newer than it.
  if (!existsSync(`${base}.msc`) || statSync(makeCollection).mtimeMs > statSync(`${base}.msc`).mtimeMs) {
    mkdirSync(directory, { recursive: true });
    const made = spawnSync(makeCollection, [`${base}.part`, String(benchSongs)]);
    if (made.status !== 0) throw new Error(`make_collection: ${made.stderr}`);
    for (const ext of ['vce', 'vct', 'msc']) renameSync(`${base}.part.${ext}`, `${base}.${ext}`);
  }
  const read = (ext) => new Uint8Array(readFileSync(`${base}.${ext}`));
  return { msc: read('msc'), vce: read('vce'), vct: read('vct') };
}

function* songsAlone(msc) {
  const int16 = (at) => (msc[at] | (msc[at + 1] << 8)) << 16 >> 16;
  const count = int16(6);
  let at = 16;
  for (let number = 1; number <= count && at + 32 <= msc.length; ++number) {
    const size = int16(at);
    if (size < 32) return;
    const alone = new Uint8Array(16 + Math.min(size, msc.length - at));
    alone.set(msc.subarray(0, 16));
    alone[6] = 1;
    alone[7] = 0;
    alone.set(msc.subarray(at, at + size), 16);
    yield { number, msc: alone };
    at += size;
  }
}

// Per song: notes, seconds, and notes that start in the first `window`
// seconds (looped when the song is shorter). Read from the timeline's rows
// as they are (see web/bindings/song_timeline_data.hpp), without making an
// object of every note.
function benchSongFacts(collection, window) {
  const facts = [];
  for (const { number, msc } of songsAlone(collection.msc)) {
    const rows = t.songTimelineData({ msc, vce: collection.vce, vct: collection.vct, song: 1 });
    const [, , end, titleSize, tempoCount, partCount] = rows;
    let at = 6 + titleSize;
    const tempos = [];
    for (let i = 0; i < tempoCount; ++i, at += 2) tempos.push({ tick: rows[at] >>> 0, tempo: rows[at + 1] });
    const map = new TempoMap(tempos);
    const seconds = map.seconds(end >>> 0);
    const windowEnd = map.tick(window);
    let notes = 0;
    let early = 0;
    for (let p = 0; p < partCount; ++p) {
      const noteCount = rows[at + 5];
      const markCount = rows[at + 6];
      at += 7;
      notes += noteCount;
      for (let i = 0; i < noteCount; ++i, at += 7) if ((rows[at] >>> 0) < windowEnd) ++early;
      at += 4 * markCount;
    }
    if (seconds > 0 && seconds < window) early = Math.round(early * (window / seconds));
    facts.push({ number, notes, seconds, early, msc });
  }
  return facts;
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(p * (sorted.length - 1)))];

// --- the browser

const server = await serve(resolve(buildDir, 'site-check'));
const profile = mkdtempSync(join(tmpdir(), 'tonvert-player-chromium-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: browserPath,
  headless: true,
  acceptDownloads: true,
  viewport: { width: 1280, height: 900 },
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--autoplay-policy=no-user-gesture-required'],
});
const page = context.pages()[0] ?? await context.newPage();
const problems = [];
const requests = [];
page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
page.on('console', (message) => {
  if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
});
page.on('request', (request) => requests.push(request.url()));

const show = (files, song, fileBase = `song ${song}`) =>
  page.evaluate(([f, s, b]) => window.playerCheck.show(f, s, b), [pageFiles(files), song, fileBase]);
const model = () => page.evaluate(() => window.playerCheck.panel.roll.model);
const playerState = () => page.evaluate(() => {
  const { player } = window.playerCheck.panel;
  return { state: player.state, position: player.position, tick: player.tick, perPart: player.schedule.perPart,
    context: player.context?.state ?? null, loop: player.loop };
});
const pressed = (selector) => page.getAttribute(selector, 'aria-pressed');
const partButton = (letter, what) => `.tv-parts button[aria-label^="${what} part ${letter} "]`;
const pause = (ms) => page.waitForTimeout(ms);

async function axeViolations(state) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(`${axeSource};0`);
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
  return violations.map((v) => `${state}: ${v}`);
}

// Colours of the roll's canvas that are the part's colour laid over the
// background at some opacity.
async function coloursPresent() {
  return page.evaluate(() => {
    const canvas = document.querySelector('.tv-roll-notes');
    const g = canvas.getContext('2d');
    const { data } = g.getImageData(0, 0, canvas.width, canvas.height);
    const { parts } = window.playerCheck.panel.roll.model;
    const background = [255, 255, 255];
    const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
    return parts.map((part) => {
      const colour = rgb(part.colour);
      let found = 0;
      for (let i = 0; i < data.length; i += 4) {
        // pixel = background + a (colour - background), one a for all three
        const a = [0, 1, 2].map((c) => (colour[c] === background[c] ? null : (data[i + c] - background[c]) / (colour[c] - background[c])));
        const known = a.filter((x) => x !== null);
        if (known.length && known.every((x) => x > 0.25 && x <= 1.02 && Math.abs(x - known[0]) < 0.04)) ++found;
      }
      return { letter: part.letter, drawn: part.drawn.count, pixels: found };
    });
  });
}

const benchFindings = [];
try {
  await page.goto(`${server.url}player_page.html`);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });

  await checks.check('the roll of each demo song draws every part in its colour, the whole song in view', async () => {
    const problemsSeen = [];
    for (let song = 1; song <= 4; ++song) {
      await show(demo, song);
      await page.click('button:has-text("Whole song")');
      const parts = await coloursPresent();
      for (const part of parts) {
        if (part.drawn === 0 || part.pixels < 20) problemsSeen.push(`song ${song} part ${part.letter}: ${part.drawn} notes drawn, ${part.pixels} pixels of its colour`);
      }
      const m = await model();
      if (m.viewStart !== 0 || m.viewEnd < (await page.evaluate(() => window.playerCheck.panel.player.timeline.end))) {
        problemsSeen.push(`song ${song}: the view ${m.viewStart} to ${m.viewEnd} is not the whole song`);
      }
    }
    return problemsSeen.join('\n') || null;
  });

  await checks.check('the fixture\'s marks are labelled along the top, and notes outside the view are not drawn', async () => {
    await show(markersFiles(), 1, 'markers');
    await page.click('button:has-text("Whole song")');
    const m = await model();
    const texts = m.marks.map((mark) => mark.text).join(' | ');
    const wanted = '-8va | LFO | LFO off port. | +8va | oct0 k+20 | k-20';
    if (texts !== wanted) return `marks: ${texts}`;
    await page.click('button:has-text("Zoom in")');
    await page.click('button:has-text("Zoom in")');
    const zoomed = await model();
    const drawn = zoomed.parts.reduce((n, p) => n + p.drawn.count, 0);
    const all = zoomed.parts.reduce((n, p) => n + p.notes, 0);
    if (!(zoomed.ticksPerPixel < m.ticksPerPixel / 3.9)) return `zoom: ${m.ticksPerPixel} then ${zoomed.ticksPerPixel} ticks a pixel`;
    return drawn > 0 && drawn < all ? null : `${drawn} of ${all} notes drawn zoomed in`;
  });

  await checks.check('a timeline cut after 1.5 billion ticks: drawn whole and zoomed in with its cut, played, and no WAV file, saying why', async () => {
    await show(markersFiles(), 2, 'endless');
    await page.click('button:has-text("Whole song")');
    const whole = await model();
    if (!whole.marks.some((mark) => mark.text === 'cut')) return `marks: ${JSON.stringify(whole.marks)}`;
    for (let i = 0; i < 12; ++i) await page.click('button:has-text("Zoom in")');
    const zoomed = await model();
    if (!(zoomed.ticksPerPixel < whole.ticksPerPixel) || zoomed.parts[0].drawn.count < 1) return `zoomed in: ${JSON.stringify(zoomed)}`;
    await page.click('.tv-play');
    await pause(400);
    const playing = await playerState();
    await page.click('.tv-stop');
    if (playing.state !== 'playing' || !(playing.position > 0.1)) return `playing: ${JSON.stringify(playing)}`;
    let downloads = 0;
    const counted = () => { downloads += 1; };
    page.on('download', counted);
    await page.click('button:has-text("Download WAV")');
    await page.waitForFunction(() => document.querySelector('.tv-status').textContent.includes('WAV file could not'));
    await pause(200);
    page.off('download', counted);
    const status = await page.textContent('.tv-status');
    if (!status.includes('songs of up to 20 minutes')) return `status: ${status}`;
    return downloads === 0 ? null : 'a WAV file was downloaded';
  });

  await checks.check('a voice\'s octave offset moves its notes 12 semitones down in the roll at once, playing on', async () => {
    await show(demo, 3);
    const timeline = t.songTimeline({ ...demo, song: 3 });
    const before = await page.evaluate(() => window.playerCheck.panel.roll.model.parts.map((_, p) => window.playerCheck.panel.roll.partNotes(p)));
    await page.click('.tv-play');
    await pause(300);
    const tickBefore = (await playerState()).tick;
    const after = await page.evaluate(async (files) => {
      await window.playerCheck.update(files, 3);
      const { roll } = window.playerCheck.panel;
      return roll.model.parts.map((_, p) => roll.partNotes(p));
    }, pageFiles({ ...demo, vct: accordionDown }));
    const state = await playerState();
    await page.click('.tv-stop');
    let moved = 0;
    for (let p = 0; p < before.length; ++p) {
      for (let i = 0; i < before[p].length; ++i) {
        const accordion = timeline.parts[p].notes[i].voice === 5;
        const [pitch, start, end] = before[p][i];
        const wanted = [accordion ? pitch - 12 : pitch, start, end];
        if (JSON.stringify(after[p][i]) !== JSON.stringify(wanted)) {
          return `part ${p} note ${i}: ${JSON.stringify(after[p][i])}, wanted ${JSON.stringify(wanted)}`;
        }
        if (accordion) ++moved;
      }
    }
    if (moved === 0) return 'no note of the Accordion in song 3';
    if (state.state !== 'playing' || state.tick < tickBefore) return `after the edit: ${state.state} at tick ${state.tick}, before ${tickBefore}`;
    return null;
  });

  await checks.check('play runs the audio context, and the playhead follows the audio clock between note onsets', async () => {
    await show(demo, 4);
    await page.click('.tv-play');
    await pause(200);
    const samples = await page.evaluate(async () => {
      const { player, roll } = window.playerCheck.panel;
      const out = [];
      for (let i = 0; i < 40; ++i) {
        await new Promise((done) => requestAnimationFrame(done));
        out.push({ ...player.clock, tick: player.tick, playhead: roll.model.playhead, context: player.context.state });
      }
      return out;
    });
    const starts = new Set((await page.evaluate(() => window.playerCheck.panel.player.timeline.parts.flatMap((p) => p.notes.map((n) => n.start)))));
    const first = samples[0];
    const last = samples[samples.length - 1];
    if (samples.some((s) => s.context !== 'running')) return 'the audio context is not running';
    const advanced = last.position - first.position;
    const clock = last.heardTime - first.heardTime;
    if (!(advanced > 0.3) || Math.abs(advanced - clock) > 0.02) return `the position moved ${advanced} s while the audio clock moved ${clock} s`;
    const between = samples.filter((s) => !starts.has(Math.round(s.tick))).length;
    if (between < samples.length / 2) return `only ${between} of ${samples.length} positions lie between note onsets`;
    const off = samples.filter((s) => s.playhead === null || Math.abs(s.playhead - s.tick) > 30);
    return off.length ? `the drawn playhead strays from the position: ${JSON.stringify(off[0])}` : null;
  });

  await checks.check('a click on the roll seeks there, paused and playing', async () => {
    await page.click('.tv-play');  // pause
    const box = await page.locator('.tv-roll-notes').boundingBox();
    const m = await model();
    const x = 300;
    const wanted = m.viewStart + (x - 40) * m.ticksPerPixel;
    await page.mouse.click(box.x + x, box.y + 100);
    const paused = await playerState();
    if (paused.state !== 'paused' || Math.abs(paused.tick - wanted) > 0.5) return `paused: at tick ${paused.tick} (${paused.state}), clicked ${wanted}`;
    await page.click('.tv-play');
    await pause(200);
    const x2 = 120;
    const wanted2 = (await model()).viewStart + (x2 - 40) * (await model()).ticksPerPixel;
    await page.mouse.click(box.x + x2, box.y + 100);
    const playing = await playerState();
    const tempo = await page.evaluate(() => window.playerCheck.panel.player.tempoMap.tempoAt(0));
    const slack = (0.15 * tempo * 48) / 60;  // ticks in 150 ms
    return playing.state === 'playing' && playing.tick >= wanted2 - 0.5 && playing.tick <= wanted2 + slack
      ? null : `playing: at tick ${playing.tick}, clicked ${wanted2}`;
  });

  await checks.check('mute and solo take parts out of the schedule while playing, and back', async () => {
    const counts = async () => (await playerState()).perPart;
    await page.click(partButton('A', 'Mute'));
    const muted = await pressed(partButton('A', 'Mute'));
    const a = await counts();
    await pause(1500);
    const b = await counts();
    if (muted !== 'true') return `Mute A is aria-pressed=${muted}`;
    if (b[0] !== a[0]) return `part A scheduled ${b[0] - a[0]} notes while muted`;
    if (!(b[1] > a[1])) return `part B scheduled nothing: ${a} then ${b}`;
    await page.click(partButton('A', 'Mute'));
    await page.click(partButton('B', 'Solo'));
    const c = await counts();
    await pause(1500);
    const d = await counts();
    await page.click(partButton('B', 'Solo'));
    if (!(d[0] === c[0] && d[2] === c[2] && d[3] === c[3] && d[1] > c[1])) return `with B soloed: ${c} then ${d}`;
    const e = await counts();
    await pause(1000);
    const f = await counts();
    return f[0] > e[0] ? null : `part A stays silent after unmute: ${e} then ${f}`;
  });

  await checks.check('the loop goes round at the song\'s end', async () => {
    await page.click('.tv-loop');
    const duration = await page.evaluate(() => window.playerCheck.panel.player.duration);
    await page.evaluate((at) => window.playerCheck.panel.player.seek(at), duration - 0.3);
    await pause(800);
    const looped = await playerState();
    await page.click('.tv-loop');
    await page.evaluate((at) => window.playerCheck.panel.player.seek(at), duration - 0.3);
    await pause(800);
    const ended = await playerState();
    if (!(looped.state === 'playing' && looped.position > 0.2 && looped.position < 1.2)) return `with the loop: ${JSON.stringify(looped)}`;
    return ended.state === 'stopped' && ended.position === 0 ? null : `without the loop: ${JSON.stringify(ended)}`;
  });

  await checks.check('the MIDI download is tonvert --midi\'s file for the same voice table file', async () => {
    const files = { ...demo, vct: accordionDown };
    await show(files, 3, '03 Harbour Jig');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('button:has-text("Download MIDI")')]);
    if (download.suggestedFilename() !== '03 Harbour Jig.mid') return `named ${download.suggestedFilename()}`;
    const native = nativeMidi(files);
    const diff = byteDifference('song 3', readFileSync(await download.path()), native.get(3));
    if (diff) return diff;
    for (const song of [1, 2, 4]) {
      const bytes = await page.evaluate(([f, s]) => window.playerCheck.midi(f, s), [pageFiles(files), song]);
      const d = byteDifference(`song ${song}`, bytes, native.get(song));
      if (d) return d;
    }
    return null;
  });

  await checks.check('the WAV files: 44.1 kHz 16-bit stereo, as long as the song, not silent, hardly clipped, with progress', async () => {
    const lines = [];
    const wrong = [];
    const songs = [[demo, 1], [demo, 2], [demo, 3], [demo, 4], [markersFiles(), 1]];
    for (const [files, song] of songs) {
      await show(files, song, `wav ${song}`);
      const seconds = durationOf(t.songTimeline({ ...files, song }));
      await page.evaluate(() => {
        const progress = document.querySelector('.tv-player progress');
        window.progressSeen = [];
        window.progressPoll = setInterval(() => {
          if (!progress.hidden) window.progressSeen.push(progress.value);
        }, 2);
      });
      const began = Date.now();
      const [download] = await Promise.all([page.waitForEvent('download', { timeout: 120000 }), page.click('button:has-text("Download WAV")')]);
      const facts = wavFacts(readFileSync(await download.path()));
      const took = Date.now() - began;
      const seen = await page.evaluate(() => {
        clearInterval(window.progressPoll);
        return window.progressSeen;
      });
      const status = await page.textContent('.tv-status');
      const label = `song ${song} (${seconds.toFixed(1)} s)`;
      if (facts.pcm !== 1 || facts.channels !== 2 || facts.rate !== 44100 || facts.bits !== 16) wrong.push(`${label}: format ${JSON.stringify(facts)}`);
      if (Math.abs(facts.seconds - seconds) > seconds * 0.01) wrong.push(`${label}: ${facts.seconds} s long`);
      if (!(facts.rms > 0.01)) wrong.push(`${label}: RMS ${facts.rms}, silent`);
      if (facts.clipped > 0.001) wrong.push(`${label}: ${(facts.clipped * 100).toFixed(3)} % of samples clipped`);
      if (!status.includes(`wav ${song}.wav`)) wrong.push(`${label}: status ${JSON.stringify(status)}`);
      if (seconds > 30 && !seen.some((v) => v > 0 && v < 1)) wrong.push(`${label}: no progress shown (${seen.length} looks)`);
      lines.push(`${label}: RMS ${facts.rms.toFixed(3)}, peak ${facts.peak.toFixed(3)}, `
        + `${(facts.clipped * 100).toFixed(4)} % clipped, ${facts.seconds.toFixed(3)} s, rendered in ${took} ms`);
    }
    for (const line of lines) console.log(`     ${line}`);
    return wrong.join('\n') || null;
  });

  await checks.check('keyboard alone: tab to every control, play and pause with space, mute, seek with the arrows', async () => {
    await show(demo, 2);
    await page.click('h1');  // Tab starts from the top
    const order = [];
    for (let i = 0; i < 40; ++i) {
      await page.keyboard.press('Tab');
      const name = await page.evaluate(() => {
        const e = document.activeElement;
        return e === document.body ? null : (e.getAttribute('aria-label') ?? e.textContent.trim()) || e.tagName;
      });
      if (name === null || order.includes(name)) break;
      order.push(name);
    }
    const wanted = ['Play', 'Stop', 'Loop', 'Position', 'Zoom out', 'Zoom in', 'Whole song', 'Follow playhead',
      'Mute part A FM 1', 'Solo part A FM 1', 'Piano roll', 'Download MIDI (.mid)', 'Download WAV (.wav)'];
    const missing = wanted.filter((name) => !order.includes(name));
    if (missing.length) return `not reached by Tab: ${missing.join(', ')} (order: ${order.join(', ')})`;
    await page.focus('.tv-play');
    await page.keyboard.press('Space');
    await pause(300);
    if ((await playerState()).state !== 'playing') return 'space on Play did not play';
    await page.focus('.tv-roll');
    await page.keyboard.press('Space');
    if ((await playerState()).state !== 'paused') return 'space in the roll did not pause';
    await page.keyboard.press('Space');
    if ((await playerState()).state !== 'playing') return 'space in the roll did not play again';
    await page.focus(partButton('A', 'Mute'));
    await page.keyboard.press('Enter');
    if ((await pressed(partButton('A', 'Mute'))) !== 'true') return 'Enter on Mute A did not mute';
    await page.keyboard.press('Enter');
    await page.focus('.tv-play');
    await page.keyboard.press('Enter');
    const before = (await playerState()).position;
    await page.focus('.tv-position');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    const after = await playerState();
    if (!(after.position > before + 1.5) || after.state !== 'paused') return `the arrows moved the position from ${before} to ${after.position} (${after.state})`;
    await page.keyboard.press('Space');
    return (await playerState()).state === 'playing' ? null : 'space on the position did not play';
  });

  await checks.check('axe-core: no violations with the player shown, playing and paused', async () => {
    const found = await axeViolations('playing');
    await page.click('.tv-play');
    await page.click('button:has-text("Whole song")');
    await page.click(partButton('B', 'Solo'));
    found.push(...await axeViolations('paused, a part soloed'));
    await page.setViewportSize({ width: 375, height: 800 });
    found.push(...await axeViolations('phone width'));
    const width = await page.evaluate(() => document.documentElement.scrollWidth);
    await page.setViewportSize({ width: 1280, height: 900 });
    if (width > 375) found.push(`phone width: the page is ${width} px wide`);
    return found.join('\n') || null;
  });

  // --- the benchmark report on the bench collection
  await checks.check(`bench collection (${benchSongs} songs): roll drawing and ${benchSeconds} s of its densest song played on a busy page`, async () => {
    const began = Date.now();
    const collection = benchCollection();
    const facts = benchSongFacts(collection, benchSeconds);
    report(`${facts.length} songs scanned in ${((Date.now() - began) / 1000).toFixed(1)} s`);
    const by = (key) => facts.reduce((best, f) => (f[key] > best[key] ? f : best));
    const longest = by('seconds');
    const most = by('notes');
    const densest = by('early');
    const rowsOf = (f) => array(t.songTimelineData({ msc: f.msc, vce: collection.vce, vct: collection.vct, song: 1 }));
    for (const [what, f] of [['longest', longest], ['most notes', most]]) {
      const times = await page.evaluate((rows) => {
        const began = performance.now();
        window.playerCheck.showRows(rows, 'bench');
        const shown = performance.now() - began;
        const { roll } = window.playerCheck.panel;
        const first = roll.model.drawMs;
        roll.fit();
        const fit = roll.model.drawMs;
        const drawn = roll.model.parts.reduce((n, p) => n + p.drawn.count, 0);
        const again = [];
        for (let i = 0; i < 5; ++i) {
          roll.draw();
          again.push(roll.model.drawMs);
        }
        again.sort((a, b) => a - b);
        return { shown, first, fit, drawn, fitMedian: again[2] };
      }, rowsOf(f));
      report(`roll, ${what} song (song ${f.number}: ${f.notes} notes, ${f.seconds.toFixed(1)} s): shown in ${times.shown.toFixed(1)} ms `
        + `(decode, layout, first view drawn in ${times.first.toFixed(1)} ms); the whole song in view (${times.drawn} notes) drawn in `
        + `${times.fit.toFixed(1)} ms, median of 5 more ${times.fitMedian.toFixed(1)} ms`);
      benchFindings.push(times.fitMedian);
    }

    await page.evaluate((rows) => window.playerCheck.showRows(rows, 'bench'), rowsOf(densest));
    await page.click('.tv-loop');
    await page.click('.tv-play');
    // The page kept busy: 50 ms of work every 500 ms on the main thread.
    const result = await page.evaluate(async (seconds) => {
      const busy = setInterval(() => {
        const until = performance.now() + 50;
        while (performance.now() < until);
      }, 500);
      await new Promise((done) => setTimeout(done, seconds * 1000));
      clearInterval(busy);
      const { player } = window.playerCheck.panel;
      const { lateness, lead, perPart } = player.schedule;
      const position = player.position;
      player.stop();
      return { lateness: Array.from(lateness), lead: Array.from(lead), perPart, position };
    }, benchSeconds);
    const late = result.lateness.map((s) => s * 1000).sort((a, b) => a - b);
    const lead = result.lead.map((s) => s * 1000).sort((a, b) => a - b);
    const count = late.length;
    report(`played song ${densest.number} (${densest.notes} notes, ${densest.seconds.toFixed(1)} s, looped) for ${benchSeconds} s `
      + `with 50 ms of work every 500 ms: ${count} notes scheduled (${result.perPart.join(' + ')})`);
    if (count) {
      report(`lateness of the scheduled notes: median ${round(percentile(late, 0.5), 2)} ms, 95th percentile `
        + `${round(percentile(late, 0.95), 2)} ms, max ${round(late[count - 1], 2)} ms; `
        + `${late.filter((v) => v > 10).length} notes later than 10 ms`);
      report(`scheduled ahead of their time: min ${round(lead[0])} ms, median ${round(percentile(lead, 0.5))} ms, max ${round(lead[count - 1])} ms`);
    }
    return count > 0 ? null : 'no note was scheduled';
  });

  await checks.check('no request left the page, and no error was logged', async () => {
    const outside = requests.filter((url) => !url.startsWith(server.url) && !/^(data|blob):/.test(url));
    return [...outside.map((url) => `request: ${url}`), ...problems].join('\n') || null;
  });
} finally {
  await context.close();
  await server.close();
  rmSync(profile, { recursive: true, force: true });
  rmSync(work, { recursive: true, force: true });
}
checks.finish();
