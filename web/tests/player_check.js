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
const { Meter, durationOf } = await import(pathToFileURL(resolve(buildDir, 'node/timeline.js')).href);
const positions = await import(pathToFileURL(resolve(buildDir, 'node/mml_positions.js')).href);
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

// A song's MML file as the converter makes it.
function mmlOf(files, index) {
  const s = t.open(files);
  try {
    s.render(index);
    return s.mml(index);
  } finally {
    s.close();
  }
}
const demoMml = (index) => mmlOf(demo, index);

// The text of the note or rest that part `part` plays at `tick`, from the
// timeline's positions in the MML file (null: none plays).
function markedText(timeline, mml, part, tick) {
  const where = timeline.mml.parts[part];
  const i = positions.pieceAt(where, tick);
  if (i < 0) return null;
  const span = positions.writtenSpan(where, positions.writtenOfPiece(where, i));
  return latin1(mml.subarray(span.start, span.end));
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
// The player's controls in the song's panel (the song's downloads stand
// under its MML file).
const inPlayer = (selector) => `#song-pane ${selector}`;
const click = (text) => page.click(`#song-pane button:has-text("${text}")`);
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

// axe-core's findings, gathered by the checks and told by the last one.
const found = [];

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

  await checks.check('a click on the roll: on a note to its start, on a bar number to the bar\'s start, elsewhere there; paused and playing; the MML file marks the note', async () => {
    await click('Pause');
    await page.locator(inPlayer('.tv-roll')).scrollIntoViewIfNeeded();
    const box = await page.locator(inPlayer('.tv-roll-notes')).boundingBox();
    const m = await model();
    // A note of part B, where the roll draws it.
    const note = await page.evaluate(() => {
      const { roll } = window.tonvertPlayer;
      const { model: view } = roll;
      const lane = view.lanes[0];
      const rowHeight = lane.height / (lane.high - lane.low + 1);
      const [pitch, start] = roll.partNotes(1).find(([, s]) => s > view.viewStart + 200 * view.ticksPerPixel && s < view.viewEnd - 100 * view.ticksPerPixel);
      return { start, x: 40 + (start - view.viewStart) / view.ticksPerPixel + 3, y: lane.top + (lane.high - pitch + 0.5) * rowHeight };
    });
    await page.mouse.click(box.x + note.x, box.y + note.y);
    const onNote = await playerState();
    const marked = await page.evaluate(() => ({ part: window.tonvertMml.followPart, note: window.tonvertMml.marked.note }));
    const wantedText = markedText(timelineOf(demo, 3), demoMml(3), 1, note.start);
    if (onNote.state !== 'paused' || Math.abs(onNote.tick - note.start) > 0.5) return `a click on a note at ${note.start}: at ${onNote.tick} (${onNote.state})`;
    if (marked.part !== 1 || marked.note !== wantedText) return `the MML file marks ${JSON.stringify(marked)}, wanted part 1 ${wantedText}`;
    // A bar number: the bar's start.
    const barX = 300;
    await page.mouse.click(box.x + barX, box.y + 5);
    const onBar = await playerState();
    const clicked = m.viewStart + (barX - 40) * m.ticksPerPixel;
    const barStart = new Meter(timelineOf(demo, 3)).barStart(clicked);
    if (Math.abs(onBar.tick - barStart) > 0.5) return `a click on the bar numbers at tick ${clicked}: at ${onBar.tick}, not ${barStart}`;
    // Playing, an empty place (here, a note's place is taken as it is).
    await click('Play');
    await pause(200);
    const x2 = 120;
    const m2 = await model();
    const hit = await page.evaluate((x) => window.tonvertPlayer.roll.hitTest(x, 30), x2);
    await page.mouse.click(box.x + x2, box.y + 30);
    const playing = await playerState();
    const tempo = await page.evaluate(() => window.tonvertPlayer.player.tempoMap.tempoAt(0));
    const slack = (0.15 * tempo * 48) / 60;  // ticks in 150 ms
    return playing.state === 'playing' && playing.tick >= hit.tick - m2.ticksPerPixel && playing.tick <= hit.tick + slack
      ? null : `playing: at tick ${playing.tick}, clicked ${hit.tick}`;
  });

  await checks.check('mute and solo take parts out of the schedule while playing, and back', async () => {
    // Harbour Jig, whose parts play all the time.
    await showSong(2);
    await click('Play');
    await pause(200);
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
    await page.click('#downloads-toggle');
    const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#download-vct')]);
    await page.click('#downloads-close');
    const savedVct = readFileSync(await saved.path());
    if (!latin1(savedVct).includes('4\t@0\tO1\t')) return `the saved table: ${JSON.stringify(latin1(savedVct))}`;
    return byteDifference('03 Harbour Jig.mid after the edit', bytes, nativeFiles(demo, savedVct).get('03 Harbour Jig.mid'));
  });

  await checks.check('the zip with "MIDI files too": each NN Title.mid beside its MML file, tonvert --midi\'s bytes for the zip\'s voice table file', async () => {
    await page.click('#downloads-toggle');
    await page.check('#zip-midi');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-zip')]);
    await page.uncheck('#zip-midi');
    await page.click('#downloads-close');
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
        const progress = document.querySelector('#song-pane progress');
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
    await page.waitForFunction(() => document.querySelector('#song-pane .tv-status').textContent.includes('WAV file could not'));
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
        if (!document.querySelector('#song-pane').contains(e)) return null;
        return (e.getAttribute('aria-label') ?? e.labels?.[0]?.textContent ?? e.textContent.trim()) || e.tagName;
      });
      if (name === null || order.includes(name)) break;
      order.push(name);
    }
    const wanted = ['Play', 'Stop', '‹ Previous', 'Next ›', 'Play all', 'Position', 'Tempo', 'Volume', 'Transpose',
      'Loop song', 'A: loop from the playhead', 'B: loop to the playhead', 'Zoom out', 'Zoom in', 'Whole song',
      'Follow playhead', 'Lanes', 'Keys', 'Mute part A FM 1', 'Solo part A FM 1', 'Piano roll', 'MML file 02 Lantern Waltz.mml',
      'Download MML (.mml)', 'Download MIDI (.mid)', 'Download WAV (.wav)'];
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

  await checks.check('the MML file follows playback on the audio clock: the note and the bar playing marked, their line kept in view', async () => {
    await showSong(0);
    await click('Play');
    await pause(300);
    // What plays, by the song's positions and its MML text as the page
    // has them (the demo's text is ASCII: a byte is a character).
    const { follow, samples } = await page.evaluate(async () => {
      const pre = document.querySelector('#preview');
      const part = window.tonvertMml.followPart;
      const where = window.tonvertPlayer.timeline.mml.parts[part];
      const playing = (tick) => {
        for (let i = 0; i < where.pieces.length; i += 3) {
          if (where.pieces[i] <= tick && tick < where.pieces[i] + where.pieces[i + 1]) {
            const w = where.pieces[i + 2];
            return pre.textContent.slice(where.written[3 * w], where.written[3 * w + 1]);
          }
        }
        return null;
      };
      const out = [];
      for (let i = 0; i < 90; ++i) {
        await new Promise((done) => requestAnimationFrame(done));
        const band = pre.querySelector('.line-mark').getBoundingClientRect();
        const view = pre.getBoundingClientRect();
        const { note, bar } = window.tonvertMml.marked;
        const tick = window.tonvertPlayer.player.tick;
        out.push({ tick, note, wanted: playing(tick), bar, inView: band.top >= view.top - 1 && band.bottom <= view.bottom + 1 });
      }
      return { follow: part, samples: out };
    });
    await click('Pause');
    const right = samples.filter((sample) => sample.note === sample.wanted).length;
    const notes = new Set(samples.map((sample) => sample.note)).size;
    const bars = samples.filter((sample) => sample.bar?.includes(sample.note)).length;
    console.log(`     ${right} of ${samples.length} frames mark the note playing (part ${follow + 1}), ${notes} notes in turn`);
    if (right < samples.length * 0.9 || notes < 4) return `${right} of ${samples.length} right, ${notes} notes: ${JSON.stringify(samples.slice(0, 3))}`;
    if (bars < samples.length * 0.9) return 'the marked bar does not hold the marked note';
    return samples.every((sample) => sample.inView) ? null : 'the line playing left the view';
  });

  await checks.check('a bar a repeat plays twice: each pass marks the same note, bar and line', async () => {
    const where = timelineOf(demo, 0).mml.parts[0];
    const first = new Map();
    let twice = null;
    for (let i = 0; i < where.pieces.length / 3 && !twice; ++i) {
      const written = where.pieces[3 * i + 2];
      if (first.has(written)) twice = [first.get(written), where.pieces[3 * i]];
      else first.set(written, where.pieces[3 * i]);
    }
    if (!twice) return 'song 1 part A repeats no note';
    const seen = [];
    for (const tick of twice) {
      seen.push(await page.evaluate((t) => {
        window.tonvertMml.followPart = 0;
        window.tonvertPlayer.goToTick(t + 1);
        return window.tonvertMml.marked;
      }, tick));
    }
    const [a, b] = seen;
    if (twice[1] - twice[0] < 192) return `the passes at ticks ${twice}`;
    return a.note && a.note === b.note && a.bar === b.bar && a.line === b.line ? null : `ticks ${twice}: ${JSON.stringify(seen)}`;
  });

  await checks.check('a warning goes to its part and bar: the playhead on its note, the MML file marks it, from the song\'s panel and from the messages', async () => {
    // Key of G, two bars of G, then an F flat: fixed to a natural, in bar 3.
    const events = [0x02, 0x07, ...new Array(8).fill([0x83, 0x24]).flat(), 0x83, 0xa3, 0x83, 0x24, 0x00, 0x00];
    const part = [4 + events.length, 0, 0x00, 0, ...events];
    const title = Array.from('Natural', (c) => c.charCodeAt(0));
    const song = [32 + part.length, 0, 1, 0, 0, 0, 0, 0, ...title, ...new Array(24 - title.length).fill(0), ...part];
    const msc = Buffer.from([0x4d, 0x53, 0x43, 0, 0, 0, 1, 0, ...new Array(8).fill(0), ...song]);
    await removeChosenFiles(page, idle);
    await pick([file('natural.msc', msc), file('natural.vce', demo.vce)]);
    const button = '#song-warnings button.go';
    await page.waitForSelector(button);
    const label = await page.textContent(button);
    const reset = () => page.evaluate(() => {
      window.tonvertPlayer.goToTick(0);
      window.tonvertMml.clear();
    });
    const landed = async () => ({ tick: (await playerState()).tick, ...await page.evaluate(() => window.tonvertMml.marked) });
    await reset();
    await page.click(button);
    const fromPanel = await landed();
    await reset();
    await page.click('#messages-toggle');
    await page.click('#plain button.place');
    const fromMessages = await landed();
    const wanted = { tick: 384, note: 'f*4' };
    const problems = [];
    if (label !== 'Go to part 1, bar 3') problems.push(`the button: ${label}`);
    for (const [what, at] of [['the panel', fromPanel], ['the messages', fromMessages]]) {
      if (at.tick !== wanted.tick || at.note !== wanted.note || !at.bar?.includes('f*4')) problems.push(`from ${what}: ${JSON.stringify(at)}`);
    }
    return problems.join('\n') || null;
  });

  await checks.check('tempo, transposition and the A–B loop change what is scheduled', async () => {
    await removeChosenFiles(page, idle);
    await pick([demoPath('msc'), demoPath('vce')]);
    await showSong(2);
    const scheduled = async (work) => {
      await page.evaluate(() => window.tonvertPlayer.player.stop());
      await work();
      await click('Play');
      await pause(900);
      return page.evaluate(() => {
        const { player } = window.tonvertPlayer;
        const { notes } = player.schedule;
        player.pause();
        // The pitches written at each note's time in its part (a chord has more).
        const written = player.timeline.parts.map((part) => {
          const at = new Map();
          for (const n of part.notes) {
            const key = player.tempoMap.seconds(n.start).toFixed(6);
            at.set(key, [...(at.get(key) ?? []), n.pitch]);
          }
          return at;
        });
        return notes.map((n) => ({ ...n, written: written[n.part].get(n.second.toFixed(6)) ?? [] }));
      });
    };
    const setRange = (selector, value) => page.$eval(selector, (input, v) => {
      input.value = String(v);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }, value);
    const problems = [];
    const plain = await scheduled(async () => {});
    const up = await scheduled(() => page.fill(inPlayer('.tv-transpose'), '3'));
    await page.fill(inPlayer('.tv-transpose'), '0');
    if (!plain.length || plain.some((n) => !n.written.includes(n.pitch))) problems.push('as written: pitches differ');
    if (!up.length || up.some((n) => !n.written.includes(n.pitch - 3))) problems.push(`transposed +3: ${JSON.stringify(up.slice(0, 3))}`);
    const fast = await scheduled(() => setRange(inPlayer('.tv-tempo'), 200));
    await setRange(inPlayer('.tv-tempo'), 100);
    const gaps = (notes) => {
      const out = [];
      for (let i = 1; i < notes.length; ++i) {
        const before = notes.slice(0, i).reverse().find((n) => n.part === notes[i].part && n.second < notes[i].second);
        if (before) out.push([(notes[i].second - before.second), notes[i].at - before.at]);
      }
      return out;
    };
    const fastGaps = gaps(fast);
    if (fastGaps.length < 3 || fastGaps.some(([song, clock]) => Math.abs(song / 2 - clock) > 0.002)) problems.push(`at 200 %: ${JSON.stringify(fastGaps.slice(0, 4))}`);
    const plainGaps = gaps(plain);
    if (plainGaps.some(([song, clock]) => Math.abs(song - clock) > 0.002)) problems.push('at 100 %: the gaps are not the song\'s');
    // A from 2 s to B at 4 s, played from 3.6 s: round from B to A.
    const looped = await scheduled(async () => {
      await page.evaluate(() => {
        const panel = window.tonvertPlayer;
        panel.player.seek(2);
        panel.setA();
        panel.player.seek(4);
        panel.setB();
        panel.player.seek(3.6);
      });
    });
    const drawn = (await model()).loop;
    const range = await page.evaluate(() => window.tonvertPlayer.player.loopRange);
    const [a, b] = [2, 4];
    if (!range || !drawn || drawn.a === null || drawn.b === null) problems.push(`the loop: ${JSON.stringify({ range, drawn })}`);
    if (looped.some((n) => n.second < a - 0.001 || n.second >= b)) problems.push(`outside A–B: ${JSON.stringify(looped.filter((n) => n.second < a || n.second >= b).slice(0, 3))}`);
    const wrapped = looped.findIndex((n, i) => i > 0 && n.second < looped[i - 1].second - 1);
    if (wrapped < 0 || looped[wrapped].second > a + 0.5) problems.push(`no pass from B back to A: ${JSON.stringify(looped.map((n) => n.second.toFixed(2)))}`);
    await page.evaluate(() => window.tonvertPlayer.clearLoop());
    return problems.join('\n') || null;
  });

  await checks.check('previous, next and "play all": the next song shows and plays on', async () => {
    await showSong(1);
    await click('Play');
    await pause(200);
    await page.click(inPlayer('.tv-next'));
    await page.waitForFunction(() => document.querySelector('#preview').dataset.song === '2');
    await pause(200);
    const next = await playerState();
    await page.click(inPlayer('.tv-previous'));
    await page.waitForFunction(() => document.querySelector('#preview').dataset.song === '1');
    await pause(200);
    const previous = await playerState();
    await click('Play all');
    const duration = await page.evaluate(() => window.tonvertPlayer.player.duration);
    await page.evaluate((at) => window.tonvertPlayer.player.seek(at), duration - 0.3);
    await page.waitForFunction(() => document.querySelector('#preview').dataset.song === '2', null, { timeout: 5000 }).catch(() => {});
    await pause(300);
    const after = { song: await page.getAttribute('#preview', 'data-song'), ...await playerState() };
    await click('Play all');
    await click('Stop');
    if (next.state !== 'playing' || previous.state !== 'playing') return `next: ${next.state}, previous: ${previous.state}`;
    return after.song === '2' && after.state === 'playing' ? null : `after the end with "play all": ${JSON.stringify(after)}`;
  });

  await checks.check('keys: ? lists them in a dialog; [ ] \\ - = 9 0 set the tempo, transposition and volume; A, B and C the loop', async () => {
    await page.evaluate(() => document.activeElement?.blur());
    const problems = [];
    await page.keyboard.press('?');
    const rows = await page.$$eval('#shortcuts[open] tbody tr', (trs) => trs.length);
    if (rows < 18) problems.push(`the dialog lists ${rows} keys`);
    found.push(...await axeViolations('the keys\' dialog open'));
    await page.keyboard.press('Escape');
    if (await page.$('#shortcuts[open]')) problems.push('Escape left the dialog open');
    const state = () => page.evaluate(() => {
      const { player } = window.tonvertPlayer;
      return [Math.round(player.rate * 100), player.transpose, Math.round(player.volume * 100)].join();
    });
    const seen = [];
    for (const key of ['[', ']', ']', '\\', '-', '-', '=', '9', '0']) {
      await page.keyboard.press(key);
      seen.push(await state());
    }
    const wanted = ['90,0,100', '100,0,100', '110,0,100', '100,0,100', '100,-1,100', '100,-2,100', '100,-1,100', '100,-1,90', '100,-1,100'];
    if (JSON.stringify(seen) !== JSON.stringify(wanted)) problems.push(`tempo, transposition, volume: ${JSON.stringify(seen)}`);
    await page.keyboard.press('=');
    await page.evaluate(() => window.tonvertPlayer.player.seek(1));
    await page.keyboard.press('a');
    await page.evaluate(() => window.tonvertPlayer.player.seek(3));
    await page.keyboard.press('b');
    const range = await page.evaluate(() => window.tonvertPlayer.player.loopRange);
    await click('Lanes');
    const lanes = (await model()).lanes.length;
    found.push(...await axeViolations('lanes, an A–B loop set'));
    await click('Lanes');
    await page.keyboard.press('c');
    const cleared = await page.evaluate(() => window.tonvertPlayer.player.loopRange);
    if (!range || cleared !== null) problems.push(`the loop: ${JSON.stringify(range)}, then ${JSON.stringify(cleared)}`);
    const parts = await page.evaluate(() => window.tonvertPlayer.timeline.parts.length);
    if (lanes !== parts) problems.push(`${lanes} lanes for ${parts} parts`);
    return problems.join('\n') || null;
  });

  await checks.check('axe-core: no violations with the player shown, playing, paused with a part soloed, and in the song tab at phone width', async () => {
    await click('Play');
    await pause(300);
    found.push(...await axeViolations('playing, the MML file marked'));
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
