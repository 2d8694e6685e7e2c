// The page on the 3000-song bench collection in headless Chromium: a report
// of how it does, never a pass or fail on a time (the machine's load decides
// those). Reported ("bench" lines):
//   - from the pick to the first song painted, and to every song converted;
//   - 20 keystrokes into the text of a voice the shown song uses, each from
//     its input event to the new preview painted (median and worst), and
//     the main thread's long tasks (over 50 ms) while typing;
//   - the resident memory of the page's renderer process (with its worker)
//     after the load and after the 20 edits, each after garbage collection,
//     against the input and the MML;
//   - the zip of all songs: how long it took.
// Checked (pass or fail): the page converts the collection, every edit
// reaches the preview, and the zip's MML files after the edits are the
// native tonvert's for the zip's voice table file, byte for byte.
//
//   node web/tests/page_bench.js <build dir> <native tonvert> <make_collection> [songs]
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { unzipSync } from 'fflate';

import { collectGarbage, launch, rendererMemory } from './chromium.js';
import { Checks, byteDifference } from './harness.js';
import { runNative } from './native_run.js';
import { serve } from './static_server.js';

const [buildDir, tonvert, makeCollection] = process.argv.slice(2, 5).map((p) => resolve(p));
const songs = Number(process.argv[5] ?? 3000);
const checks = new Checks();
const mb = (bytes) => `${(bytes / 1e6).toFixed(1)} MB`;
const report = (text) => console.log(`     bench: ${text}`);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor((sorted.length - 1) / 2)];
};

const work = mkdtempSync(join(tmpdir(), 'tonvert-page-bench-'));
const base = join(work, 'bench');
const made = spawnSync(makeCollection, [base, String(songs)]);
if (made.status !== 0) throw new Error(`make_collection: ${made.stderr}`);
const inputBytes = ['msc', 'vce', 'vct'].reduce((sum, ext) => sum + statSync(`${base}.${ext}`).size, 0);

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

  const native = runNative(tonvert, {
    msc: readFileSync(`${base}.msc`), vce: readFileSync(`${base}.vce`), vct: readFileSync(`${base}.vct`), name: 'bench' });
  mmlBytes = native.files.reduce((sum, f) => sum + f.bytes.length, 0);
  const budget = 2 * (inputBytes + mmlBytes);

  await collectGarbage(page);
  const [afterLoad] = rendererMemory(profile);
  const moduleMemory = () => page.workers()[0]?.evaluate(() => self.tonvertMemory?.()) ?? 0;
  report(`module memory after the load: ${mb(await moduleMemory())}`);
  const memory = (m) => `${mb(m.rss)} resident (proportional share ${mb(m.pss)}, its own ${mb(m.anon)})`;
  report(`renderer memory after the load: ${memory(afterLoad)}, `
    + `for ${mb(inputBytes)} in and ${mb(mmlBytes)} of MML (target at most ${mb(budget)})`);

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

  await checks.check('the zip after the edits: the native tonvert\'s files for its voice table file', async () => {
    const started = Date.now();
    const [download] = await Promise.all([page.waitForEvent('download', { timeout: 300000 }), page.click('#download-zip')]);
    const zipPath = await download.path();
    report(`zip of ${songs} MML files and the voice table file: ${Date.now() - started} ms, ${mb(statSync(zipPath).size)}`);
    const entries = unzipSync(new Uint8Array(readFileSync(zipPath)));
    const vct = entries['bench.vct'];
    if (!vct) return 'no bench.vct in the zip';
    const expected = runNative(tonvert, { msc: readFileSync(`${base}.msc`), vce: readFileSync(`${base}.vce`), vct, name: 'bench' });
    const names = Object.keys(entries).filter((name) => name !== 'bench.vct');
    if (names.length !== expected.files.length) return `${names.length} files, native ${expected.files.length}`;
    for (let i = 0; i < names.length; ++i) {
      const wanted = `bench/${Buffer.from(expected.files[i].name).toString('latin1')}`;
      if (names[i] !== wanted) return `file ${i}: ${names[i]}, native ${wanted}`;
      const diff = byteDifference(names[i], entries[names[i]], expected.files[i].bytes);
      if (diff) return diff;
    }
    return null;
  });

  await checks.check('no error was logged', () => problems.join('\n') || null);
} finally {
  await context.close();
  await server.close();
  rmSync(profile, { recursive: true, force: true });
  rmSync(work, { recursive: true, force: true });
}
checks.finish();
