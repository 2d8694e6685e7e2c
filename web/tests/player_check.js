// The song's player in the real page, in headless Chromium with the autoplay
// policy opened: the piano roll draws every part of the shown song in its
// colour and follows an octave offset typed into the voice table editor at
// once; play runs the audio clock and the playhead with it; a click on the
// roll seeks; mute and solo take parts out of the schedule; the loop goes
// round; the page's MIDI download (also right after an edit) and the zip's
// MIDI files are tonvert --midi's for the same voice table file; the WAV
// files are as long as their songs, not silent and hardly clipped, with
// progress shown; keyboard alone works; axe-core finds nothing with the
// player shown; no request leaves the page. The page's bench
// (page_bench.js) reports the player's figures on the bench collection.
//
//   node web/tests/player_check.js <build dir> <native tonvert> <make_demo>
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { unzipSync } from 'fflate';

import { launch, removeChosenFiles } from './chromium.js';
import { Checks, byteDifference } from './harness.js';
import { runNative } from './native_run.js';
import { serve } from './static_server.js';

const [buildDir, tonvert, makeDemo] = process.argv.slice(2, 5).map((p) => resolve(p));
const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const { loadTonvert } = await import(pathToFileURL(resolve(buildDir, 'node/tonvert.mjs')).href);
const { durationOf } = await import(pathToFileURL(resolve(buildDir, 'node/timeline.js')).href);
const t = await loadTonvert();
const checks = new Checks();
const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');

const work = mkdtempSync(join(tmpdir(), 'tonvert-player-check-'));
const demoPath = (ext) => join(root, `examples/demo.${ext}`);
const demo = { msc: readFileSync(demoPath('msc')), vce: readFileSync(demoPath('vce')) };
const file = (name, buffer) => ({ name, mimeType: 'application/octet-stream', buffer: Buffer.from(buffer) });

// The fixture with every mark and a timeline cut after 1.5 billion ticks.
const markersBase = join(work, 'markers');
const made = spawnSync(makeDemo, [join(root, 'web/tests/fixtures/markers.txt'), markersBase]);
if (made.status !== 0) throw new Error(`make_demo: ${made.stderr}`);
const markers = { msc: readFileSync(`${markersBase}.msc`), vce: readFileSync(`${markersBase}.vce`) };

// A song's timeline as the converter makes it, for what the page should show.
function timelineOf(files, index) {
  const s = t.open(files);
  try {
    return s.timeline(index);
  } finally {
    s.close();
  }
}

// The MML and MIDI files `tonvert --midi` writes with the voice table file,
// by name.
function nativeFiles(files, vct) {
  const run = runNative(tonvert, { ...files, vct, name: 'demo', midi: true });
  return new Map(run.files.map((f) => [latin1(f.name), f.bytes]));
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

// --- the browser

const server = await serve(resolve(buildDir, 'site'));
const profile = mkdtempSync(join(tmpdir(), 'tonvert-player-chromium-'));
const context = await launch(profile, { viewport: { width: 1280, height: 900 } });
const page = context.pages()[0] ?? await context.newPage();
const problems = [];
const requests = [];
page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
page.on('console', (message) => {
  if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
});
page.on('request', (request) => requests.push(request.url()));

const idle = () => page.waitForSelector('body[data-work="idle"]', { timeout: 60000 });
const pause = (ms) => page.waitForTimeout(ms);
async function pick(files) {
  await page.setInputFiles('#file-input', files);
  await idle();
}
// Shows song `index` (from 0) of the list and waits for its MML file and
// player, which arrive together.
async function showSong(index) {
  await page.click(`#song-option-${index}`);
  await page.waitForFunction((i) => document.querySelector('#song-list').getAttribute('aria-activedescendant') === `song-option-${i}`
    && document.querySelector('#preview').dataset.song === String(i), index);
}
const inPlayer = (selector) => `#player ${selector}`;
const click = (text) => page.click(`#player button:has-text("${text}")`);
const model = () => page.evaluate(() => window.tonvertPlayer.roll.model);
const partNotes = () => page.evaluate(() => {
  const { roll } = window.tonvertPlayer;
  return roll.model.parts.map((_, p) => roll.partNotes(p));
});
const playerState = () => page.evaluate(() => {
  const { player } = window.tonvertPlayer;
  return { state: player.state, position: player.position, tick: player.tick, perPart: player.schedule.perPart,
    context: player.context?.state ?? null, loop: player.loop };
});
const pressed = (selector) => page.getAttribute(selector, 'aria-pressed');
const partButton = (letter, what) => inPlayer(`.tv-parts button[aria-label^="${what} part ${letter} "]`);
const octaveField = (n) => `#voices [role="row"][data-voice="${n}"] input[name="octave-${n}"]`;

async function axeViolations(state) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(`${axeSource};0`);
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).slice(0, 3).join(', ')}`);
  });
  return violations.map((v) => `${state}: ${v}`);
}

// Pixels of the roll's canvas that are each part's colour laid over the
// background at some opacity.
async function coloursPresent() {
  return page.evaluate(() => {
    const canvas = document.querySelector('#player .tv-roll-notes');
    const g = canvas.getContext('2d');
    const { data } = g.getImageData(0, 0, canvas.width, canvas.height);
    const { parts } = window.tonvertPlayer.roll.model;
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

try {
  await page.goto(server.url);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
  await pick([demoPath('msc'), demoPath('vce')]);

  await checks.check('the roll of each demo song draws every part in its colour, the whole song in view', async () => {
    const seen = [];
    for (let index = 0; index < 4; ++index) {
      await showSong(index);
      await click('Whole song');
      for (const part of await coloursPresent()) {
        if (part.drawn === 0 || part.pixels < 20) seen.push(`song ${index + 1} part ${part.letter}: ${part.drawn} notes drawn, ${part.pixels} pixels of its colour`);
      }
      const m = await model();
      const end = await page.evaluate(() => window.tonvertPlayer.player.timeline.end);
      if (m.viewStart !== 0 || m.viewEnd < end) seen.push(`song ${index + 1}: the view ${m.viewStart} to ${m.viewEnd} is not the whole song`);
    }
    return seen.join('\n') || null;
  });

  await checks.check('an octave offset typed into the voice table moves that voice\'s notes 12 semitones in the roll at once, playing on', async () => {
    await showSong(2);
    const timeline = timelineOf(demo, 2);
    const before = await partNotes();
    await click('Play');
    await pause(300);
    const tickBefore = (await playerState()).tick;
    await page.fill(octaveField(6), '-1');  // voice 6, the Accordion (voice number 5)
    await page.waitForFunction((wanted) => JSON.stringify(window.tonvertPlayer.roll.partNotes(0)) !== wanted,
      JSON.stringify(before[0]), { timeout: 10000 }).catch(() => {});
    const after = await partNotes();
    const state = await playerState();
    await click('Stop');
    await page.fill(octaveField(6), '0');
    await idle();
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
    const back = await partNotes();
    return JSON.stringify(back) === JSON.stringify(before) ? null : 'the offset set back to 0 does not bring the notes back';
  });

  await checks.check('play runs the audio context, and the playhead follows the audio clock between note onsets', async () => {
    await showSong(3);
    await click('Play');
    await pause(200);
    const samples = await page.evaluate(async () => {
      const { player, roll } = window.tonvertPlayer;
      const out = [];
      for (let i = 0; i < 40; ++i) {
        await new Promise((done) => requestAnimationFrame(done));
        out.push({ ...player.clock, tick: player.tick, playhead: roll.model.playhead, context: player.context.state });
      }
      return out;
    });
    const starts = new Set(await page.evaluate(() => window.tonvertPlayer.player.timeline.parts.flatMap((p) => p.notes.map((n) => n.start))));
    const first = samples[0];
    const last = samples[samples.length - 1];
    if (samples.some((s) => s.context !== 'running')) return 'the audio context is not running';
    const advanced = last.position - first.position;
    const clock = last.heardTime - first.heardTime;
    if (!(advanced > 0.3) || Math.abs(advanced - clock) > 0.02) return `the position moved ${advanced} s while the audio clock moved ${clock} s`;
    const between = samples.filter((s) => !starts.has(Math.round(s.tick))).length;
    if (between < samples.length / 2) return `only ${between} of ${samples.length} positions lie between note onsets`;
    const off = samples.filter((s) => s.playhead === null || Math.abs(s.playhead - s.tick) > 30);
    const elapsed = await page.textContent(inPlayer('.tv-elapsed'));
    if (elapsed === '0:00.0') return 'the elapsed time stays at 0';
    return off.length ? `the drawn playhead strays from the position: ${JSON.stringify(off[0])}` : null;
  });

  await checks.check('a click on the roll seeks there, paused and playing', async () => {
    await click('Pause');
    await page.locator(inPlayer('.tv-roll')).scrollIntoViewIfNeeded();
    const box = await page.locator(inPlayer('.tv-roll-notes')).boundingBox();
    const m = await model();
    const x = 300;
    const wanted = m.viewStart + (x - 40) * m.ticksPerPixel;
    await page.mouse.click(box.x + x, box.y + 100);
    const paused = await playerState();
    // Within a pixel: the page puts the roll at a fraction of a pixel.
    if (paused.state !== 'paused' || Math.abs(paused.tick - wanted) > m.ticksPerPixel) return `paused: at tick ${paused.tick} (${paused.state}), clicked ${wanted}`;
    await click('Play');
    await pause(200);
    const x2 = 120;
    const m2 = await model();
    const wanted2 = m2.viewStart + (x2 - 40) * m2.ticksPerPixel;
    await page.mouse.click(box.x + x2, box.y + 100);
    const playing = await playerState();
    const tempo = await page.evaluate(() => window.tonvertPlayer.player.tempoMap.tempoAt(0));
    const slack = (0.15 * tempo * 48) / 60;  // ticks in 150 ms
    return playing.state === 'playing' && playing.tick >= wanted2 - m2.ticksPerPixel && playing.tick <= wanted2 + slack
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
    await page.click(inPlayer('.tv-loop'));
    const duration = await page.evaluate(() => window.tonvertPlayer.player.duration);
    await page.evaluate((at) => window.tonvertPlayer.player.seek(at), duration - 0.3);
    await pause(800);
    const looped = await playerState();
    await page.click(inPlayer('.tv-loop'));
    await page.evaluate((at) => window.tonvertPlayer.player.seek(at), duration - 0.3);
    await pause(800);
    const ended = await playerState();
    if (!(looped.state === 'playing' && looped.position > 0.2 && looped.position < 1.2)) return `with the loop: ${JSON.stringify(looped)}`;
    return ended.state === 'stopped' && ended.position === 0 ? null : `without the loop: ${JSON.stringify(ended)}`;
  });

  await checks.check('another song stops playing and shows from its start; a new pick stops it too', async () => {
    await click('Play');
    await pause(200);
    await showSong(1);
    const other = await playerState();
    await click('Play');
    await pause(200);
    await pick([demoPath('msc'), demoPath('vce')]);
    const repicked = await playerState();
    if (other.state !== 'stopped' || other.position !== 0) return `another song: ${JSON.stringify(other)}`;
    return repicked.state === 'stopped' ? null : `after a new pick: ${JSON.stringify(repicked)}`;
  });

  await checks.check('the .mid of the shown song is tonvert --midi\'s for the same voice table file, also right after an edit', async () => {
    const vct = Buffer.from('6,@6,O-1\r\n2,@2,O+1,V-3\r\n', 'latin1');
    await pick([file('demo.vct', vct)]);
    await showSong(2);
    const [download] = await Promise.all([page.waitForEvent('download'), click('Download MIDI')]);
    if (download.suggestedFilename() !== '03 Harbour Jig.mid') return `named ${download.suggestedFilename()}`;
    const diff = byteDifference('03 Harbour Jig.mid', readFileSync(await download.path()), nativeFiles(demo, vct).get('03 Harbour Jig.mid'));
    if (diff) return diff;
    // Voice 4 (the bass) an octave up, and the download asked for at once.
    await page.fill(octaveField(4), '1');
    const [edited] = await Promise.all([page.waitForEvent('download'), click('Download MIDI')]);
    const bytes = readFileSync(await edited.path());
    await idle();
    const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#download-vct')]);
    const savedVct = readFileSync(await saved.path());
    if (!latin1(savedVct).includes('4\t@0\tO1\t')) return `the saved table: ${JSON.stringify(latin1(savedVct))}`;
    return byteDifference('03 Harbour Jig.mid after the edit', bytes, nativeFiles(demo, savedVct).get('03 Harbour Jig.mid'));
  });

  await checks.check('the zip with "MIDI files too": each NN Title.mid beside its MML file, tonvert --midi\'s bytes for the zip\'s voice table file', async () => {
    await page.check('#zip-midi');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-zip')]);
    await page.uncheck('#zip-midi');
    const entries = unzipSync(new Uint8Array(readFileSync(await download.path())));
    const vct = entries['demo.vct'];
    if (!vct) return `no demo.vct in ${Object.keys(entries)}`;
    const native = nativeFiles(demo, vct);
    const names = Object.keys(entries).filter((name) => name !== 'demo.vct');
    const wanted = [...native.keys()].map((name) => `demo/${name}`);
    if (JSON.stringify(names) !== JSON.stringify(wanted)) return `files ${JSON.stringify(names)}, native ${JSON.stringify(wanted)}`;
    const status = await page.textContent('#download-status');
    if (status !== 'demo.zip is ready: 4 MML files, 4 MIDI files and the voice table file.') return `status: ${status}`;
    return names.map((name) => byteDifference(name, entries[name], native.get(name.slice(5)))).find(Boolean) ?? null;
  });

  await checks.check('the WAV files: 44.1 kHz 16-bit stereo, as long as the song, not silent, hardly clipped, with progress', async () => {
    await removeChosenFiles(page, idle);
    await pick([demoPath('msc'), demoPath('vce')]);
    const lines = [];
    const wrong = [];
    const songs = [[demo, 0], [demo, 1], [demo, 2], [demo, 3], [markers, 0]];
    for (const [files, index] of songs) {
      if (files === markers && index === 0) {
        await removeChosenFiles(page, idle);
        await pick([file('markers.msc', markers.msc), file('markers.vce', markers.vce)]);
      }
      await showSong(index);
      const seconds = durationOf(timelineOf(files, index));
      await page.evaluate(() => {
        const progress = document.querySelector('#player progress');
        window.progressSeen = [];
        window.progressPoll = setInterval(() => {
          if (!progress.hidden) window.progressSeen.push(progress.value);
        }, 2);
      });
      const began = Date.now();
      const [download] = await Promise.all([page.waitForEvent('download', { timeout: 120000 }), click('Download WAV')]);
      const facts = wavFacts(readFileSync(await download.path()));
      const took = Date.now() - began;
      const seen = await page.evaluate(() => {
        clearInterval(window.progressPoll);
        return window.progressSeen;
      });
      const name = download.suggestedFilename();
      const label = `${name} (${seconds.toFixed(1)} s)`;
      if (facts.pcm !== 1 || facts.channels !== 2 || facts.rate !== 44100 || facts.bits !== 16) wrong.push(`${label}: format ${JSON.stringify(facts)}`);
      if (Math.abs(facts.seconds - seconds) > seconds * 0.01) wrong.push(`${label}: ${facts.seconds} s long`);
      if (!(facts.rms > 0.01)) wrong.push(`${label}: RMS ${facts.rms}, silent`);
      if (facts.clipped > 0.001) wrong.push(`${label}: ${(facts.clipped * 100).toFixed(3)} % of samples clipped`);
      if (seconds > 30 && !seen.some((v) => v > 0 && v < 1)) wrong.push(`${label}: no progress shown (${seen.length} looks)`);
      lines.push(`${label}: RMS ${facts.rms.toFixed(3)}, peak ${facts.peak.toFixed(3)}, `
        + `${(facts.clipped * 100).toFixed(4)} % clipped, ${facts.seconds.toFixed(3)} s, rendered in ${took} ms`);
    }
    for (const line of lines) console.log(`     ${line}`);
    return wrong.join('\n') || null;
  });

  await checks.check('the fixture\'s marks are labelled along the top, and notes outside the view are not drawn', async () => {
    await showSong(0);
    await click('Whole song');
    const m = await model();
    const texts = m.marks.map((mark) => mark.text).join(' | ');
    const wanted = '-8va | LFO | LFO off port. | +8va | oct0 k+20 | k-20';
    if (texts !== wanted) return `marks: ${texts}`;
    await click('Zoom in');
    await click('Zoom in');
    const zoomed = await model();
    const drawn = zoomed.parts.reduce((n, p) => n + p.drawn.count, 0);
    const all = zoomed.parts.reduce((n, p) => n + p.notes, 0);
    if (!(zoomed.ticksPerPixel < m.ticksPerPixel / 3.9)) return `zoom: ${m.ticksPerPixel} then ${zoomed.ticksPerPixel} ticks a pixel`;
    return drawn > 0 && drawn < all ? null : `${drawn} of ${all} notes drawn zoomed in`;
  });

  await checks.check('a timeline cut after 1.5 billion ticks: drawn whole and zoomed in with its cut, played, and no WAV file, saying why', async () => {
    await showSong(1);
    await click('Whole song');
    const whole = await model();
    if (!whole.marks.some((mark) => mark.text === 'cut')) return `marks: ${JSON.stringify(whole.marks)}`;
    for (let i = 0; i < 12; ++i) await click('Zoom in');
    const zoomed = await model();
    if (!(zoomed.ticksPerPixel < whole.ticksPerPixel) || zoomed.parts[0].drawn.count < 1) return `zoomed in: ${JSON.stringify(zoomed)}`;
    await click('Play');
    await pause(400);
    const playing = await playerState();
    await click('Stop');
    if (playing.state !== 'playing' || !(playing.position > 0.1)) return `playing: ${JSON.stringify(playing)}`;
    let downloads = 0;
    const counted = () => { downloads += 1; };
    page.on('download', counted);
    await click('Download WAV');
    await page.waitForFunction(() => document.querySelector('#player .tv-status').textContent.includes('WAV file could not'));
    await pause(200);
    page.off('download', counted);
    const status = await page.textContent(inPlayer('.tv-status'));
    if (!status.includes('songs of up to 20 minutes')) return `status: ${status}`;
    return downloads === 0 ? null : 'a WAV file was downloaded';
  });

  await checks.check('keyboard alone: Tab reaches every control of the player, space plays and pauses, Enter mutes, the arrows seek', async () => {
    await removeChosenFiles(page, idle);
    await pick([demoPath('msc'), demoPath('vce')]);
    await showSong(1);
    // From the player's first control, Tab forward through it.
    const order = ['Play'];
    await page.focus(inPlayer('.tv-play'));
    for (let i = 0; i < 40; ++i) {
      await page.keyboard.press('Tab');
      const name = await page.evaluate(() => {
        const e = document.activeElement;
        if (!document.querySelector('#player').contains(e)) return null;
        return (e.getAttribute('aria-label') ?? e.textContent.trim()) || e.tagName;
      });
      if (name === null || order.includes(name)) break;
      order.push(name);
    }
    const wanted = ['Play', 'Stop', 'Loop', 'Position', 'Zoom out', 'Zoom in', 'Whole song', 'Follow playhead',
      'Mute part A FM 1', 'Solo part A FM 1', 'Piano roll', 'Download MIDI (.mid)', 'Download WAV (.wav)'];
    const missing = wanted.filter((name) => !order.includes(name));
    if (missing.length) return `not reached by Tab: ${missing.join(', ')} (order: ${order.join(', ')})`;
    await page.focus(inPlayer('.tv-play'));
    await page.keyboard.press('Space');
    await pause(300);
    if ((await playerState()).state !== 'playing') return 'space on Play did not play';
    await page.focus(inPlayer('.tv-roll'));
    await page.keyboard.press('Space');
    if ((await playerState()).state !== 'paused') return 'space in the roll did not pause';
    await page.keyboard.press('Space');
    if ((await playerState()).state !== 'playing') return 'space in the roll did not play again';
    await page.focus(partButton('A', 'Mute'));
    await page.keyboard.press('Enter');
    if ((await pressed(partButton('A', 'Mute'))) !== 'true') return 'Enter on Mute A did not mute';
    await page.keyboard.press('Enter');
    await page.focus(inPlayer('.tv-play'));
    await page.keyboard.press('Enter');
    const before = (await playerState()).position;
    await page.focus(inPlayer('.tv-position'));
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    const after = await playerState();
    if (!(after.position > before + 1.5) || after.state !== 'paused') return `the arrows moved the position from ${before} to ${after.position} (${after.state})`;
    await page.keyboard.press('Space');
    return (await playerState()).state === 'playing' ? null : 'space on the position did not play';
  });

  await checks.check('axe-core: no violations with the player shown, playing, paused with a part soloed, and in the song tab at phone width', async () => {
    const found = await axeViolations('playing');
    await click('Pause');
    await click('Whole song');
    await page.click(partButton('B', 'Solo'));
    found.push(...await axeViolations('paused, a part soloed'));
    await page.setViewportSize({ width: 375, height: 800 });
    try {
      await page.click('#tab-song');
      if (!(await page.isVisible(inPlayer('.tv-roll')))) found.push('phone width: the song tab shows no roll');
      found.push(...await axeViolations('phone width, the song tab'));
      const width = await page.evaluate(() => document.documentElement.scrollWidth);
      if (width > 375) found.push(`phone width: the page is ${width} px wide`);
    } finally {
      await page.setViewportSize({ width: 1280, height: 900 });
    }
    return found.join('\n') || null;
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
