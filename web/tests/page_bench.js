// The page on the 3000-song bench collection in headless Chromium: a report
// of how it does, never a pass or fail on a time (the machine's load decides
// those). Reported ("bench" lines):
//   - from the pick to the first song painted, and to every song converted;
//   - 20 keystrokes into the text of a voice the shown song uses, each from
//     its input event to the new preview painted (median and worst), and
//     the main thread's long tasks (over 50 ms) while typing;
//   - the resident memory of the page's renderer process (with its
//     workers) after the load and after the 20 edits, each after garbage
//     collection, against the input and the MML, and the most it was
//     resident after the load and after the zips;
//   - 5 octave edits of a voice the shown song uses, each from its input
//     event to the preview and the piano roll painted, and the long tasks
//     meanwhile;
//   - the zip of all songs, and with MIDI files too: how long each took;
//   - the first screen with the collection loaded, at 1440×900 and
//     1280×720: where Play and the roll stand, how many lines of the MML
//     file show, and how many Tab presses from the top reach Play;
//   - the player: the piano roll's drawing time for the longest song and
//     the one with the most notes, and how late notes start while the
//     densest song plays for PLAYER_BENCH_SECONDS (60) on a page kept busy
//     (median, 95th percentile, maximum).
// Checked (pass or fail): the page converts the collection, the first
// screen holds Play, the roll and MML lines without scrolling and Play is
// within 10 tab stops, every edit reaches the preview, an octave edit
// moves the roll, the zips' MML and
// MIDI files are the native tonvert's (--midi) for each zip's voice table
// file, byte for byte, also for a zip asked for between two edits.
//
// The collection is made once into <build dir>/bench/, and again when its
// maker is newer than it.
//
//   node web/tests/page_bench.js <build dir> <native tonvert> <make_collection> [songs]
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

import { unzipSync } from 'fflate';

import { collectGarbage, launch, rendererMemory } from './chromium.js';
import { Checks, byteDifference } from './harness.js';
import { runNative } from './native_run.js';
import { serve } from './static_server.js';

const [buildDir, tonvert, makeCollection] = process.argv.slice(2, 5).map((p) => resolve(p));
const songs = Number(process.argv[5] ?? 3000);
const playSeconds = Number(process.env.PLAYER_BENCH_SECONDS ?? 60);
const { loadTonvert } = await import(pathToFileURL(resolve(buildDir, 'node/tonvert.mjs')).href);
const { TempoMap } = await import(pathToFileURL(resolve(buildDir, 'node/timeline.js')).href);
const checks = new Checks();
const mb = (bytes) => `${(bytes / 1e6).toFixed(1)} MB`;
const report = (text) => console.log(`     bench: ${text}`);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor((sorted.length - 1) / 2)];
};

const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');
const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(p * (sorted.length - 1)))];

// The bench collection, made once (again when its maker is newer).
const benchDirectory = join(buildDir, 'bench', String(songs));
const base = join(benchDirectory, 'bench');
if (!existsSync(`${base}.msc`) || statSync(makeCollection).mtimeMs > statSync(`${base}.msc`).mtimeMs) {
  mkdirSync(benchDirectory, { recursive: true });
  const made = spawnSync(makeCollection, [`${base}.part`, String(songs)]);
  if (made.status !== 0) throw new Error(`make_collection: ${made.stderr}`);
  for (const ext of ['vce', 'vct', 'msc']) renameSync(`${base}.part.${ext}`, `${base}.${ext}`);
}
const collection = Object.fromEntries(['msc', 'vce', 'vct'].map((ext) => [ext, readFileSync(`${base}.${ext}`)]));
const inputBytes = ['msc', 'vce', 'vct'].reduce((sum, ext) => sum + statSync(`${base}.${ext}`).size, 0);

// A song's notes, seconds, and the notes that start in its first `window`
// seconds (looped when the song is shorter), read from its timeline rows as
// they are (web/bindings/song_timeline_data.hpp), without making an object
// of every note.
function songFacts(rows, window) {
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
  return { notes, seconds, early };
}

const server = await serve(resolve(buildDir, 'site'));
const profile = mkdtempSync(join(tmpdir(), 'tonvert-page-bench-chromium-'));
const context = await launch(profile);
const page = context.pages()[0] ?? await context.newPage();
const problems = [];
page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
page.on('console', (message) => {
  if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
});
const measures = (name) => page.evaluate((n) => performance.getEntriesByName(n).map((m) => m.duration), name);
const idle = () => page.waitForSelector('body[data-work="idle"]', { timeout: 300000 });

try {
  await page.goto(server.url);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
  // Long tasks of the main thread, from now on.
  await page.evaluate(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => window.longTasks.push(...list.getEntries().map((e) => [e.startTime, e.duration])))
      .observe({ type: 'longtask' });
  });

  let mmlBytes = 0;
  await checks.check(`${songs} songs: picked, first song shown, a zip asked for meanwhile waits and says so, all converted`, async () => {
    const started = Date.now();
    await page.setInputFiles('#file-input', [`${base}.msc`, `${base}.vce`, `${base}.vct`]);
    await page.waitForFunction(() => performance.getEntriesByName('tonvert:pick-to-first-song').length > 0,
      null, { timeout: 60000 });
    // A download asked for now waits for the songs still converting.
    const download = page.waitForEvent('download', { timeout: 300000 });
    await page.$eval('#download-zip', (button) => button.click());
    const waiting = await page.textContent('#download-status');
    await idle();
    const [first] = await measures('tonvert:pick-to-first-song');
    report(`pick to the first song painted: ${first.toFixed(0)} ms (target 1500 ms)`);
    report(`pick to every song converted: about ${Date.now() - started} ms`);
    const summary = await page.textContent('#song-summary');
    if (summary !== `${songs} songs`) return `song list: ${summary}`;
    if (!waiting.startsWith('The download waits for the songs still converting')) return `while converting: ${waiting}`;
    const entries = Object.keys(unzipSync(new Uint8Array(readFileSync(await (await download).path()))));
    return entries.length === songs + 1 ? null : `the zip asked for while converting holds ${entries.length} files`;
  });

  await checks.check(`the first screen with ${songs} songs at 1440×900 and 1280×720: Play, the roll and MML lines in view, Play within 10 tab stops`, async () => {
    const problems = [];
    try {
      for (const [width, height] of [[1440, 900], [1280, 720]]) {
        await page.setViewportSize({ width, height });
        await page.waitForTimeout(300);
        const at = await page.evaluate(() => {
          const box = (selector) => document.querySelector(selector).getBoundingClientRect();
          const pre = document.querySelector('#preview');
          const style = getComputedStyle(pre);
          const mml = box('#preview');
          const roll = box('#player .tv-roll');
          return {
            play: Math.round(box('#player .tv-play').bottom), roll: [Math.round(roll.top), Math.round(roll.bottom)],
            lines: Math.floor((Math.min(mml.bottom, innerHeight) - Math.max(mml.top, 0) - parseFloat(style.paddingTop)) / parseFloat(style.lineHeight)),
            scrolls: document.documentElement.scrollHeight > innerHeight + 1,
          };
        });
        await page.focus('#skip-songs');
        let stops = 1;
        while (stops < 40 && !(await page.evaluate(() => document.activeElement?.matches('#player .tv-play')))) {
          await page.keyboard.press('Tab');
          stops += 1;
        }
        report(`first screen at ${width}×${height}: Play ends at y=${at.play}, the roll from y=${at.roll[0]} to ${at.roll[1]} `
          + `(${at.roll[1] - at.roll[0]} px), ${at.lines} lines of the MML file in view; Play is tab stop ${stops} from the top`);
        if (at.play > height || at.roll[1] > height || at.lines < 5 || at.scrolls || stops >= 10) problems.push(`${width}×${height}: ${JSON.stringify({ ...at, stops })}`);
      }
    } finally {
      await page.setViewportSize({ width: 1280, height: 860 });
    }
    return problems.join('\n') || null;
  });

  const native = runNative(tonvert, {
    ...collection, name: 'bench' });
  mmlBytes = native.files.reduce((sum, f) => sum + f.bytes.length, 0);
  const budget = 2 * (inputBytes + mmlBytes);

  await collectGarbage(page);
  const [afterLoad] = rendererMemory(profile);
  // Every worker's module memory, added up.
  const moduleMemory = async () => {
    let sum = 0;
    for (const worker of page.workers()) sum += (await worker.evaluate(() => self.tonvertMemory?.())) ?? 0;
    return sum;
  };
  report(`module memory after the load (${page.workers().length} workers): ${mb(await moduleMemory())}`);
  const memory = (m) => `${mb(m.rss)} resident (proportional share ${mb(m.pss)}, its own ${mb(m.anon)})`;
  report(`renderer memory after the load: ${memory(afterLoad)}, `
    + `for ${mb(inputBytes)} in and ${mb(mmlBytes)} of MML (target at most ${mb(budget)}); `
    + `at its peak so far ${mb(afterLoad.peak)} resident`);

  // The shown song's voices; the text of the first one is typed into.
  const voice = await page.evaluate(() => Number(/voices (\d+)/.exec(document.querySelector('#song-facts').textContent)[1]));
  const field = `#voices [role="row"][data-voice="${voice}"] input[type=text]`;
  // The field in view and focused, as typing begins: the memory to compare
  // the edits with.
  await page.focus(field);
  await page.waitForTimeout(500);
  await collectGarbage(page);
  const [beforeEdits] = rendererMemory(profile);
  report(`renderer memory with the field focused, before the edits: ${memory(beforeEdits)}`);
  await checks.check('20 keystrokes into a voice the shown song uses: each reaches the preview', async () => {
    await page.focus(field);
    await page.evaluate(() => { window.longTasks = []; performance.clearMeasures('tonvert:edit-to-preview'); });
    const typingStarted = await page.evaluate(() => performance.now());
    const text = ' q7 l8 v12 @3 o4 xyz'.slice(0, 20);
    for (let i = 0; i < 20; ++i) {
      await page.keyboard.type(text[i]);
      await page.waitForFunction((n) => performance.getEntriesByName('tonvert:edit-to-preview').length > n, i,
        { timeout: 30000 });
      await page.waitForTimeout(120);
    }
    const times = await measures('tonvert:edit-to-preview');
    const typingEnded = await page.evaluate(() => performance.now());
    const longTasks = await page.evaluate((from) => window.longTasks.filter(([start]) => start >= from), typingStarted);
    report(`keystroke to the preview painted, ${times.length} keystrokes: median ${median(times).toFixed(1)} ms, `
      + `worst ${Math.max(...times).toFixed(1)} ms (target median 100 ms)`);
    report(`main-thread tasks over 50 ms while typing (${((typingEnded - typingStarted) / 1000).toFixed(1)} s): `
      + `${longTasks.length}${longTasks.length ? `, longest ${Math.max(...longTasks.map(([, d]) => d)).toFixed(0)} ms` : ''} `
      + '(target none)');
    await idle();
    const preview = await page.textContent('#preview');
    return times.length === 20 && preview.includes(text.trimStart()) ? null : `${times.length} previews, text not in the preview`;
  });

  await collectGarbage(page);
  const [afterEdits] = rendererMemory(profile);
  report(`module memory after the edits: ${mb(await moduleMemory())}`);
  const growth = (from) => `${afterEdits.rss >= from.rss ? '+' : ''}${mb(afterEdits.rss - from.rss)}`;
  report(`renderer memory after 20 edits: ${memory(afterEdits)}; `
    + `${growth(afterLoad)} against after the load, ${growth(beforeEdits)} against before the edits (target no growth)`);

  await checks.check('5 octave edits of a voice the shown song uses: each reaches the preview and the roll', async () => {
    const octave = `#voices [role="row"][data-voice="${voice}"] input[name="octave-${voice}"]`;
    await page.evaluate(() => { window.longTasks = []; performance.clearMeasures('tonvert:edit-to-preview'); });
    const started = await page.evaluate(() => performance.now());
    const pitches = () => page.evaluate(() => {
      const { roll } = window.tonvertPlayer;
      return roll.model.parts.map((_, p) => roll.partNotes(p).reduce((sum, [pitch]) => sum + pitch, 0)).join();
    });
    // From the voice's octave offset as it stands (the bench's table gives
    // offsets), up one and two, back, one below and back again.
    const start = Number(await page.inputValue(octave));
    const seen = [await pitches()];
    for (const step of [1, 2, 1, -1, 0]) {
      await page.fill(octave, String(start + step));
      await page.waitForFunction((n) => performance.getEntriesByName('tonvert:edit-to-preview').length > n, seen.length - 1,
        { timeout: 30000 });
      await page.waitForTimeout(200);
      seen.push(await pitches());
    }
    const times = await measures('tonvert:edit-to-preview');
    const longTasks = await page.evaluate((from) => window.longTasks.filter(([start]) => start >= from), started);
    report(`octave edit to the preview and the piano roll painted, ${times.length} edits: median ${median(times).toFixed(1)} ms, `
      + `worst ${Math.max(...times).toFixed(1)} ms; main-thread tasks over 50 ms meanwhile: ${longTasks.length}`
      + `${longTasks.length ? `, longest ${Math.max(...longTasks.map(([, d]) => d)).toFixed(0)} ms` : ''}`);
    await idle();
    // Each edit moves the roll: four offsets, four rolls, the same roll for
    // the same offset.
    if (new Set(seen).size !== 4 || seen[0] !== seen[5] || seen[1] !== seen[3]) return `the roll's pitches: ${seen.join(' / ')}`;
    return times.length === 5 ? null : `${times.length} previews`;
  });

  // A zip's files against the native tonvert's for the zip's own voice
  // table file: null when they are the same.
  const zipDifference = (entries, { midi }) => {
    const vct = entries['bench.vct'];
    if (!vct) return 'no bench.vct in the zip';
    const expected = runNative(tonvert, { ...collection, vct, name: 'bench', midi });
    const names = Object.keys(entries).filter((name) => name !== 'bench.vct');
    if (names.length !== expected.files.length) return `${names.length} files, native ${expected.files.length}`;
    for (let i = 0; i < names.length; ++i) {
      const wanted = `bench/${latin1(expected.files[i].name)}`;
      if (names[i] !== wanted) return `file ${i}: ${names[i]}, native ${wanted}`;
      const diff = byteDifference(names[i], entries[names[i]], expected.files[i].bytes);
      if (diff) return diff;
    }
    return null;
  };
  const zipDownload = async (midi) => {
    if ((await page.getAttribute('#downloads-toggle', 'aria-expanded')) !== 'true') await page.click('#downloads-toggle');
    await page.setChecked('#zip-midi', midi);
    const started = Date.now();
    const [download] = await Promise.all([page.waitForEvent('download', { timeout: 300000 }), page.click('#download-zip')]);
    await page.click('#downloads-close');
    const zipPath = await download.path();
    return { took: Date.now() - started, size: statSync(zipPath).size, entries: unzipSync(new Uint8Array(readFileSync(zipPath))) };
  };

  await checks.check('the zip after the edits: the native tonvert\'s files for its voice table file', async () => {
    const { took, size, entries } = await zipDownload(false);
    report(`zip of ${songs} MML files and the voice table file: ${took} ms, ${mb(size)}`);
    return zipDifference(entries, { midi: false });
  });

  await checks.check('the zip with MIDI files too: the native tonvert --midi\'s files for its voice table file', async () => {
    await page.evaluate(() => { window.progressSeen = []; });
    const watch = setInterval(() => page.evaluate(() => window.progressSeen.push(document.querySelector('#download-status').textContent))
      .catch(() => {}), 200);
    const { took, size, entries } = await zipDownload(true);
    clearInterval(watch);
    const seen = await page.evaluate(() => window.progressSeen);
    report(`zip of ${songs} MML files, ${songs} MIDI files and the voice table file: ${took} ms, ${mb(size)}; `
      + `the renderer at its peak so far ${mb(rendererMemory(profile)[0].peak)} resident`);
    if (took > 1000 && !seen.some((text) => /^Zipping \d+ of \d+ songs with their MIDI files/.test(text))) {
      return `no progress shown: ${JSON.stringify(seen.slice(0, 3))}`;
    }
    return zipDifference(entries, { midi: true });
  });

  await checks.check('a zip asked for between two edits waits and holds the second edit, its files the native tonvert\'s', async () => {
    await page.$eval('#zip-midi', (box) => { box.checked = false; });
    const download = page.waitForEvent('download', { timeout: 300000 });
    await page.evaluate((n) => {
      const field = document.querySelector(`#voices [role="row"][data-voice="${n}"] input[name="octave-${n}"]`);
      const edit = (value) => {
        field.value = value;
        field.dispatchEvent(new Event('input', { bubbles: true }));
      };
      // The first edit changes the offset as it stands (the edits before
      // may have left it at any value), so that songs are to be converted
      // again when the zip is asked for.
      edit(String(Number(field.value) === 5 ? 6 : 5));
      document.querySelector('#download-zip').click();
      edit('-2');
    }, voice);
    const entries = unzipSync(new Uint8Array(readFileSync(await (await download).path())));
    await idle();
    const vct = latin1(entries['bench.vct'] ?? []);
    if (!new RegExp(`(^|\\n)${voice}\\t[^\\r]*\\tO-2\\t`).test(vct)) return `voice ${voice} in the zip's table: ${vct.split('\r\n').find((l) => l.startsWith(`${voice}\t`))}`;
    return zipDifference(entries, { midi: false });
  });

  // --- the player on the bench collection
  const facts = [];
  {
    const began = Date.now();
    const t = await loadTonvert();
    const s = t.open(collection);
    for (let i = 0; i < s.songs.length; ++i) facts.push({ index: i, number: s.songs[i].number, ...songFacts(s.timelineData(i), playSeconds) });
    s.close();
    report(`player: ${facts.length} songs' timelines made and read in Node in ${((Date.now() - began) / 1000).toFixed(1)} s`);
  }
  const most = (key) => facts.reduce((best, f) => (f[key] > best[key] ? f : best));
  // Shows song `index` of the list, found by its number.
  const showSong = async ({ index, number }) => {
    await page.fill('#song-search', String(number));
    await page.click(`#song-option-${index}`);
    await page.waitForFunction((i) => document.querySelector('#preview').dataset.song === String(i), index, { timeout: 30000 });
    await page.fill('#song-search', '');
  };

  await checks.check('the piano roll of the longest song and of the song with the most notes: shown, drawn whole', async () => {
    for (const [what, f] of [['longest', most('seconds')], ['most notes', most('notes')]]) {
      await showSong(f);
      const times = await page.evaluate(() => {
        const { roll } = window.tonvertPlayer;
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
        return { first, fit, drawn, fitMedian: again[2] };
      });
      report(`roll, ${what} song (song ${f.number}: ${f.notes} notes, ${f.seconds.toFixed(1)} s): first view drawn in `
        + `${times.first.toFixed(1)} ms; the whole song (${times.drawn} notes) drawn in ${times.fit.toFixed(1)} ms, `
        + `median of 5 more ${times.fitMedian.toFixed(1)} ms (target 50 ms)`);
      if (times.drawn === 0) return `song ${f.number}: no note drawn`;
    }
    return null;
  });

  await checks.check(`${playSeconds} s of the densest song played on a page kept busy: notes scheduled, a report of their lateness`, async () => {
    const densest = most('early');
    await showSong(densest);
    await page.click('#player .tv-loop');
    await page.click('#player .tv-play');
    // The page kept busy: 50 ms of work every 500 ms on the main thread.
    const result = await page.evaluate(async (seconds) => {
      const busy = setInterval(() => {
        const until = performance.now() + 50;
        while (performance.now() < until);
      }, 500);
      await new Promise((done) => setTimeout(done, seconds * 1000));
      clearInterval(busy);
      const { player } = window.tonvertPlayer;
      const { lateness, lead, perPart } = player.schedule;
      player.stop();
      return { lateness: Array.from(lateness), lead: Array.from(lead), perPart };
    }, playSeconds);
    await page.click('#player .tv-loop');
    const late = result.lateness.map((x) => x * 1000).sort((a, b) => a - b);
    const lead = result.lead.map((x) => x * 1000).sort((a, b) => a - b);
    const count = late.length;
    report(`played song ${densest.number} (${densest.notes} notes, ${densest.seconds.toFixed(1)} s, looped) for ${playSeconds} s `
      + `with 50 ms of work every 500 ms: ${count} notes scheduled (${result.perPart.join(' + ')})`);
    if (count) {
      report(`lateness of the scheduled notes: median ${percentile(late, 0.5).toFixed(2)} ms, 95th percentile `
        + `${percentile(late, 0.95).toFixed(2)} ms, max ${late[count - 1].toFixed(2)} ms; `
        + `${late.filter((v) => v > 10).length} notes later than 10 ms`);
      report(`scheduled ahead of their time: min ${lead[0].toFixed(1)} ms, median ${percentile(lead, 0.5).toFixed(1)} ms, `
        + `max ${lead[count - 1].toFixed(1)} ms`);
    }
    return count > 0 ? null : 'no note was scheduled';
  });

  await checks.check('no error was logged', () => problems.join('\n') || null);
} finally {
  await context.close();
  await server.close();
  rmSync(profile, { recursive: true, force: true });
}
checks.finish();
