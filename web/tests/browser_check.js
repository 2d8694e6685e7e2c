// The page in a real headless Chromium (the system's own, driven by
// playwright-core): pick the demo files, find and show songs, edit the voice
// table and see the shown song follow, undo and reset, edits kept across a
// reload, the zip and single files against the native tonvert, a chosen
// voice table file and its check against tonvert-dump, plain messages for
// bad inputs, a worker that survives them, keyboard use, phone width,
// axe-core in each of those states, and no request leaving the page.
//
//   node web/tests/browser_check.js <build dir> <native tonvert> <tonvert-dump> [screenshot.png]
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { unzipSync } from 'fflate';

import { launch, openMessages, removeChosenFiles } from './chromium.js';
import { Checks, byteDifference } from './harness.js';
import { runNative } from './native_run.js';
import { serve } from './static_server.js';

const [buildDir, tonvert, tonvertDump, screenshot] = process.argv.slice(2).map((p) => p && resolve(p));
const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const demo = (ext) => join(root, `examples/demo.${ext}`);
const demoBytes = (ext) => readFileSync(demo(ext));
const file = (name, buffer) => ({ name, mimeType: 'application/octet-stream', buffer: Buffer.from(buffer) });
const checks = new Checks();
const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');
const demoTitles = ['Morning Walk', 'Lantern Waltz', 'Harbour Jig', 'Evening Hymn'];
const demoVoices = ['Grand Piano', 'Wooden Flute', 'Warm Strings', 'Finger Bass', 'Music Box', 'Accordion',
  'Church Organ', 'Nylon Guitar'];

// A song whose notes raise both music warnings: key of G major and an F
// flat (fixed to a natural), then a guarded loop start that nothing closes.
function warningMusicFile() {
  const events = [0x02, 0x07, 0x83, 0xa3, 0x0e, 0x40, 0x00, 0x00];
  const part = [4 + events.length, 0, 0x00, 0, ...events];
  const title = Array.from('Warn', (c) => c.charCodeAt(0));
  const song = [32 + part.length, 0, 1, 0, 0, 0, 0, 0, ...title, ...new Array(24 - title.length).fill(0), ...part];
  return Buffer.from([0x4d, 0x53, 0x43, 0, 0, 0, 1, 0, ...new Array(8).fill(0), ...song]);
}

// A music file of songs by title and events: each song one part of the
// events given (an end event after them).
function songsFile(songs) {
  const records = songs.map(({ title, events }) => {
    const stream = [...events, 0x00, 0x00];
    const part = [4 + stream.length, 0, 0x00, 0, ...stream];
    const bytes = Array.from(title, (c) => c.charCodeAt(0));
    return [32 + part.length, 0, 1, 0, 0, 0, 0, 0, ...bytes, ...new Array(24 - bytes.length).fill(0), ...part];
  });
  return Buffer.from([0x4d, 0x53, 0x43, 0, 0, 0, songs.length, 0, ...new Array(8).fill(0), ...records.flat()]);
}

// The first screen of the song: where Play, the roll and the MML file's
// lines stand in the window, from the layout.
const firstScreen = () => page.evaluate(() => {
  const box = (selector) => document.querySelector(selector).getBoundingClientRect();
  const pre = document.querySelector('#preview');
  const style = getComputedStyle(pre);
  const mml = box('#preview');
  const lines = (Math.min(mml.bottom, innerHeight) - Math.max(mml.top, 0) - parseFloat(style.paddingTop)) / parseFloat(style.lineHeight);
  const play = box('#player .tv-play');
  const roll = box('#player .tv-roll');
  return {
    height: innerHeight, play: Math.round(play.bottom), roll: [Math.round(roll.top), Math.round(roll.bottom)],
    mmlLines: Math.floor(lines), pageScrolls: document.documentElement.scrollHeight > innerHeight + 1,
  };
});

// The voice table file of the issue's trial: five of its nine lines are
// passed over.
const brokenTable = Buffer.from('1 @5 O-1\r\n0,@9\r\n200,@9\r\n4,,O+1\r\n6,@1,O-1,V--\r\n\r\n7\r\n2,@2 O-1\r\n6,@3\r\n', 'latin1');

const server = await serve(resolve(buildDir, 'site'));
const profile = mkdtempSync(join(tmpdir(), 'tonvert-web-chromium-'));
const context = await launch(profile);
const page = context.pages()[0] ?? await context.newPage();
const problems = [];
const requests = [];
const axeFindings = [];
let audits = 0;
page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
page.on('console', (message) => {
  if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
});
page.on('request', (request) => requests.push(request.url()));

const idle = () => page.waitForSelector('body[data-work="idle"]', { timeout: 60000 });
// The downloads, behind the header's button.
async function openDownloads() {
  if ((await page.getAttribute('#downloads-toggle', 'aria-expanded')) !== 'true') await page.click('#downloads-toggle');
}
async function closeDownloads() {
  if ((await page.getAttribute('#downloads-toggle', 'aria-expanded')) === 'true') await page.click('#downloads-close');
}
async function downloadZip() {
  await openDownloads();
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-zip')]);
  await closeDownloads();
  return download;
}
async function pick(files) {
  await page.setInputFiles('#file-input', files);
  await idle();
}
const text = (selector) => page.textContent(selector);
const texts = (selector) => page.$$eval(selector, (nodes) => nodes.map((n) => n.textContent));
const songTitles = () => texts('#song-list [role="option"] .title');
const plain = () => page.$$eval('#plain li', (items) => items.map((li) => ({ tone: li.className, text: li.textContent })));
const previewText = () => text('#preview');
const voiceRow = (n) => `#voices [role="row"][data-voice="${n}"]`;
// The index of the song shown in the song panel.
const shownSong = () => page.$eval('#song-list', (list) => Number(list.getAttribute('aria-activedescendant').split('-').pop()));
async function ready() {
  await page.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
}
async function loadPage() {
  await page.goto(server.url);
  await ready();
}
// axe-core's findings in the page as it stands, kept for the last check.
async function audit(state) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(`${axeSource};0`);
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).slice(0, 3).join(', ')}`);
  });
  audits += 1;
  for (const v of violations) axeFindings.push(`${state}: ${v}`);
}
// The MML the native tonvert writes for the demo with a voice table file.
function nativeDemo(vct = null) {
  return runNative(tonvert, { msc: demoBytes('msc'), vce: demoBytes('vce'), vct, name: 'demo' });
}
function tonvertDumpListing(vct) {
  const directory = mkdtempSync(join(tmpdir(), 'tonvert-web-dump-'));
  try {
    writeFileSync(join(directory, 'tune.vct'), vct);
    return latin1(spawnSync(tonvertDump, ['tune.vct'], { cwd: directory }).stdout);
  } finally {
    rmSync(directory, { recursive: true, force: true });
  }
}

try {
  await loadPage();
  await audit('the empty page');

  await checks.check('the demo: its songs, a first run explained, the converter\'s line kept in the console view', async () => {
    await pick([demo('msc'), demo('vce')]);
    const titles = await songTitles();
    if (JSON.stringify(titles) !== JSON.stringify(demoTitles)) return `songs: ${JSON.stringify(titles)}`;
    const notes = await plain();
    if (notes.length !== 1 || notes[0].tone !== 'info' || !notes[0].text.startsWith('No voice table file (demo.vct) was chosen. That is normal the first time')) {
      return `messages: ${JSON.stringify(notes)}`;
    }
    if ((await text('#console')) !== "cannot open 'demo.vct' for <r>") return `console: ${await text('#console')}`;
    if (await page.$eval('#console-view', (d) => d.open)) return 'the console view is open';
    if (!(await previewText()).startsWith('#title "Morning Walk"')) return 'song 1 is not shown';
    const [shown] = await page.evaluate(() => performance.getEntriesByName('tonvert:pick-to-first-song').map((m) => m.duration));
    console.log(`     demo: its first song painted ${shown.toFixed(0)} ms after the pick`);
    return (await text('#status')) === 'Converted: 4 songs.' ? null : `status: ${await text('#status')}`;
  });
  await audit('the demo converted');

  await checks.check('on a first run the voice table file downloads as the converter writes it, also when asked for while converting', async () => {
    // The demo's songs 500 times over: converting them takes long enough
    // for the download to wait for the run.
    const songs = demoBytes('msc').subarray(16);
    const many = Buffer.concat([demoBytes('msc').subarray(0, 16), ...new Array(500).fill(songs)]);
    many.writeUInt16LE(2000, 6);
    await page.setInputFiles('#file-input', [file('many.msc', many), file('many.vce', demoBytes('vce'))]);
    const downloaded = page.waitForEvent('download');
    // What the page says at once, and whether it was still converting.
    const [waited, busy] = await page.$eval('#download-vct', (b) => {
      const converting = document.body.dataset.work === 'busy';
      b.click();
      return [document.querySelector('#download-status').textContent, converting];
    });
    const download = await downloaded;
    await idle();
    await pick([demo('msc'), demo('vce')]);
    if (download.suggestedFilename() !== 'many.vct') return `named ${download.suggestedFilename()}`;
    if (!busy) return 'the songs were converted before the download was asked for';
    if (!/^(Waiting for the conversion to finish|The download waits for the songs still converting)/.test(waited)) return `while converting: ${waited}`;
    const native = runNative(tonvert, { msc: many, vce: demoBytes('vce'), name: 'many' });
    return byteDifference('many.vct', readFileSync(await download.path()), native.vct);
  });

  await checks.check('keyboard: skip links to the song list, the player and the voice table; Tab alone reaches Play in under 10 stops', async () => {
    const landed = [];
    for (const [link, inside] of [['#skip-songs', '#song-list'], ['#skip-player', '#player .tv-play'], ['#skip-voices', '#voices-section']]) {
      await page.focus(link);
      if (!(await page.$eval(link, (a) => a.getBoundingClientRect().top >= 0))) return `${link} does not show when focused`;
      await page.keyboard.press('Enter');
      if (link === '#skip-voices') await page.keyboard.press('Tab');
      landed.push(await page.evaluate((l) => document.querySelector(l).contains(document.activeElement), inside));
    }
    if (landed.includes(false)) return `the skip links land: ${landed}`;
    // From the top: the first skip link is the first stop.
    await page.focus('#skip-songs');
    let stops = 1;
    while (stops < 30 && !(await page.evaluate(() => document.activeElement?.matches('#player .tv-play')))) {
      await page.keyboard.press('Tab');
      stops += 1;
    }
    console.log(`     Play is tab stop ${stops}`);
    return stops < 10 ? null : `${stops} tab stops to Play`;
  });

  await checks.check('the song list by keyboard, and its search by title, number and warning', async () => {
    await page.focus('#song-list');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction(() => document.querySelector('#preview').textContent.startsWith('#title "Harbour Jig"'));
    await page.keyboard.press('Enter');
    const focused = await page.evaluate(() => document.activeElement?.id);
    if (focused !== 'preview') return `Enter left the focus on ${focused}`;
    const found = [];
    for (const query of ['waltz', '4', 'fix natural', '']) {
      await page.fill('#song-search', query);
      found.push(`${(await songTitles()).join('|')}${await page.isVisible('#song-list .none') ? ' (none)' : ''}`);
    }
    const wanted = ['Lantern Waltz', 'Evening Hymn', ' (none)', demoTitles.join('|')];
    return JSON.stringify(found) === JSON.stringify(wanted) ? null : `found ${JSON.stringify(found)}`;
  });

  await checks.check('the voice table: the used voices and their names, a filter, and the songs that use a voice', async () => {
    const rows = await page.$$eval('#voice-rows [role="row"]', (trs) => trs.map((tr) => [tr.children[0].textContent,
      tr.children[1].textContent, tr.querySelector('input[type=text]').value, tr.querySelector('input[type=text]').placeholder]));
    const wanted = demoVoices.map((name, i) => [String(i + 1), name, '', '@0']);
    if (JSON.stringify(rows) !== JSON.stringify(wanted)) return `rows: ${JSON.stringify(rows)}`;
    await page.fill('#voice-filter-input', 'flute');
    const filtered = await texts('#voice-rows [role="rowheader"]');
    await page.fill('#voice-filter-input', '');
    if (JSON.stringify(filtered) !== '["2"]') return `filtered: ${filtered}`;
    await page.click(`${voiceRow(6)} .songs button`);
    const using = await songTitles();
    const focused = await page.evaluate(() => document.activeElement?.id);
    await page.click('#clear-voice-filter');
    if (JSON.stringify(using) !== '["Harbour Jig"]' || focused !== 'song-list') return `songs of voice 6: ${using}, focus ${focused}`;
    return (await songTitles()).length === 4 ? null : 'the filter did not clear';
  });

  await checks.check('editing a voice\'s text and octave: the shown song follows', async () => {
    await page.click('#song-option-2');
    await page.waitForFunction(() => document.querySelector('#preview').textContent.startsWith('#title "Harbour Jig"'));
    const before = await previewText();
    await page.fill(`${voiceRow(6)} input[type=text]`, '@12 q6');
    await idle();
    await page.fill(`${voiceRow(6)} input[name="octave-6"]`, '-1');
    await idle();
    const after = await previewText();
    if (!after.includes('@12 q6/* Accordion */')) return 'the voice text is not in the shown song';
    if (!before.includes('[o3e0g0b4.') || !after.includes('[o2e0g0b4.')) return 'the octave did not move down';
    const times = await page.evaluate(() => performance.getEntriesByName('tonvert:edit-to-preview').map((m) => m.duration.toFixed(0)));
    console.log(`     edit to the shown song painted: ${times.join(', ')} ms`);
    return (await text('#console')) === '' && !(await page.isVisible('#console-view')) ? null : `console: ${await text('#console')}`;
  });

  await checks.check('the first screen at 1440×900 and 1280×720 holds Play, the whole roll and lines of the MML file, and the page does not scroll', async () => {
    const seen = [];
    try {
      for (const [width, height] of [[1440, 900], [1280, 720]]) {
        await page.setViewportSize({ width, height });
        await page.waitForTimeout(200);
        const at = await firstScreen();
        console.log(`     ${width}×${height}: Play ends at y=${at.play}, the roll from ${at.roll[0]} to ${at.roll[1]}, ${at.mmlLines} MML lines in view`);
        if (at.play > height || at.roll[1] > height || at.roll[1] - at.roll[0] < 150 || at.mmlLines < 5 || at.pageScrolls) {
          seen.push(`${width}×${height}: ${JSON.stringify(at)}`);
        }
      }
    } finally {
      await page.setViewportSize({ width: 1280, height: 860 });
    }
    return seen.join('\n') || null;
  });

  if (screenshot) {
    // The README's picture: the song the edit changed, playing, in the
    // window the README describes.
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.click('#player .tv-play');
    await page.waitForTimeout(1500);
    await page.click('#player .tv-play');
    await page.waitForTimeout(300);
    await page.screenshot({ path: screenshot });
    await page.setViewportSize({ width: 1280, height: 860 });
    console.log(`     screenshot: ${screenshot}`);
  }

  await checks.check('number fields: whole numbers the reader takes are used, anything else is marked, with the value used', async () => {
    const octave = `${voiceRow(6)} input[name="octave-6"]`;
    const states = [];
    for (const value of ['150', '2.7', '99999', '150e', '-32768', '-1']) {
      // An "e" is typed, as a number field takes no such value from a fill.
      if (value.endsWith('e')) {
        await page.fill(octave, value.slice(0, -1));
        await page.focus(octave);
        await page.keyboard.press('End');
        await page.keyboard.type('e');
      } else {
        await page.fill(octave, value);
      }
      await idle();
      states.push(`${value}:${await page.getAttribute(octave, 'aria-invalid')}:${await text('#octave-error-6')}`);
    }
    await page.evaluate(() => document.activeElement.blur());
    const invalid = 'true:Not a whole number from −32768 to 32767: 150 is used.';
    const wanted = ['150:false:', `2.7:${invalid}`, `99999:${invalid}`, `150e:${invalid}`, '-32768:false:', '-1:false:'];
    return JSON.stringify(states) === JSON.stringify(wanted) ? null : JSON.stringify(states);
  });

  await checks.check('undo, redo and reset', async () => {
    const octave = `${voiceRow(6)} input[name="octave-6"]`;
    const state = async () => `${await page.inputValue(`${voiceRow(6)} input[type=text]`)}|${await page.inputValue(octave)}`;
    const step = async (button) => {
      await page.click(button);
      await idle();
      return state();
    };
    await page.fill(octave, '-2');
    await page.evaluate(() => document.activeElement.blur());
    await idle();
    const seen = [await state(), await text('#undo')];
    seen.push(await step('#undo'), await step('#redo'), await step('#undo'));
    seen.push(await step('#reset'), (await plain()).map((n) => n.tone).join());
    seen.push(await step('#undo'), (await previewText()).includes('@12 q6/* Accordion */') ? 'shown' : 'not shown');
    const wanted = ['@12 q6|-2', 'Undo (voice 6)', '@12 q6|-1', '@12 q6|-2', '@12 q6|-1', '|0', 'info', '@12 q6|-1', 'shown'];
    return JSON.stringify(seen) === JSON.stringify(wanted) ? null : JSON.stringify(seen);
  });

  await checks.check('the zip holds what the native tonvert writes with the same voice table file', async () => {
    const download = await downloadZip();
    if (download.suggestedFilename() !== 'demo.zip') return `zip named ${download.suggestedFilename()}`;
    const entries = unzipSync(new Uint8Array(readFileSync(await download.path())));
    const vct = entries['demo.vct'];
    if (!vct) return `no demo.vct in ${Object.keys(entries)}`;
    if (!latin1(vct).includes('6\t@12 q6\tO-1\t/* Accordion */\r\n')) return `vct: ${JSON.stringify(latin1(vct))}`;
    const native = nativeDemo(vct);
    const names = Object.keys(entries).filter((name) => name !== 'demo.vct');
    const wanted = native.files.map((f) => `demo/${latin1(f.name)}`);
    if (JSON.stringify(names) !== JSON.stringify(wanted)) return `files ${JSON.stringify(names)}, native ${JSON.stringify(wanted)}`;
    if (native.console.length !== 0) return `native messages: ${latin1(native.console)}`;
    return native.files.map((f, i) => byteDifference(names[i], entries[names[i]], f.bytes)).find(Boolean) ?? null;
  });

  await checks.check('the shown song downloads alone, byte for byte', async () => {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-song')]);
    if (download.suggestedFilename() !== '03 Harbour Jig.mml') return `named ${download.suggestedFilename()}`;
    const vct = Buffer.from('6,@12 q6,O-1\r\n', 'latin1');
    return byteDifference('03 Harbour Jig.mml', readFileSync(await download.path()), nativeDemo(vct).files[2].bytes);
  });

  await checks.check('edits kept across a reload, in the browser\'s own storage, with undo and reset', async () => {
    await page.fill(`${voiceRow(7)} input[type=text]`, '@7 r');
    await page.evaluate(() => document.activeElement.blur());
    await idle();
    await page.waitForTimeout(600);  // the storage takes edits after a short pause
    await loadPage();
    await pick([demo('msc'), demo('vce')]);
    const values = async () => (await Promise.all([6, 7].map((n) => page.inputValue(`${voiceRow(n)} input[type=text]`)))).join('|');
    const notes = await plain();
    if (!notes.some((n) => n.text.startsWith('Your earlier changes to this collection\'s voice table are back'))) {
      return `messages: ${JSON.stringify(notes)}`;
    }
    if (!(await text('#storage-note')).includes('IndexedDB')) return `storage note: ${await text('#storage-note')}`;
    await page.click('#song-option-2');
    await page.waitForFunction(() => document.querySelector('#preview').textContent.startsWith('#title "Harbour Jig"'));
    if (!(await previewText()).includes('[o2e0g0b4.')) return 'the kept table is not applied';
    const seen = [await values(), await text('#undo')];
    for (const button of ['#undo', '#reset', '#undo', '#redo']) {
      await page.click(button);
      await idle();
      seen.push(await values());
    }
    const wanted = ['@12 q6|@7 r', 'Undo (voice 7)', '@12 q6|', '|', '@12 q6|', '|'];
    await page.click('#undo');
    await idle();
    return JSON.stringify(seen) === JSON.stringify(wanted) ? null : JSON.stringify(seen);
  });

  await checks.check('the voice table file saved from the editor reads back to the same table', async () => {
    await page.check('#show-all');
    const rows = await page.$$eval('#voice-rows [role="row"]', (trs) => trs.length);
    if (rows !== 128) return `${rows} rows with every voice shown`;
    await page.fill(`${voiceRow(20)} input[type=text]`, '@20,x\ty');
    await page.fill(`${voiceRow(20)} input[name="volume-20"]`, '12');
    await page.fill(`${voiceRow(21)} input[type=text]`, '@21 ピアノ');
    await idle();
    await openDownloads();
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-vct')]);
    await closeDownloads();
    const saved = readFileSync(await download.path());
    await page.uncheck('#show-all');
    const savedText = latin1(saved);
    if (!savedText.includes('20\t@20 x y\tV9+++\t/* #19 */\r\n')) return JSON.stringify(savedText);
    // Typed text is stored in code page 932.
    if (!savedText.includes('21\t@21 \x83\x73\x83\x41\x83\x6d\t/* #20 */\r\n')) return JSON.stringify(savedText);
    // Read back by tonvert: the shown song with this table is the page's.
    const shown = await previewText();
    const native = latin1(nativeDemo(saved).files[await shownSong()].bytes);
    return native === shown ? null : 'the shown song differs from the native output with the saved table';
  });

  await checks.check('a chosen voice table file: one step that fills the table, its lines checked in tonvert-dump\'s words', async () => {
    await pick([file('broken.vct', brokenTable)]);
    if ((await text('#undo')) !== 'Undo (filled from broken.vct)') return `undo: ${await text('#undo')}`;
    const rows = [];
    for (const n of [1, 2, 4, 6]) rows.push(await page.inputValue(`${voiceRow(n)} input[type=text]`));
    if (JSON.stringify(rows) !== JSON.stringify(['', '@2 O-1', 'O+1', '@3'])) return `rows 1, 2, 4, 6: ${JSON.stringify(rows)}`;
    if (!(await page.$eval('#check-view', (d) => d.open))) return 'the check is not open';
    const summaryLine = await text('#check-summary');
    if (summaryLine !== 'How the converter reads broken.vct: 9 lines, 5 skipped, 4 with hints') return summaryLine;
    const listing = tonvertDumpListing(brokenTable);
    const summary = listing.split('\n')[0];
    const perLine = await page.$$eval('#check-lines li pre', (pres) => pres.map((p) => `${p.textContent}\n`));
    if (perLine.join('') !== listing.slice(summary.length + 1)) return `listing:\n${perLine.join('')}\nwanted:\n${listing}`;
    const skipped = await page.$$eval('#check-lines li', (items) => items.map((li) => (li.className === 'skipped' ? 1 : 0)).join(''));
    if (skipped !== '111001100') return `skipped lines: ${skipped}`;
    const notes = (await plain()).map((n) => n.text);
    if (!notes.some((n) => n.startsWith('The converter passes over 5 of the 9 lines of broken.vct.'))) return `messages: ${JSON.stringify(notes)}`;
    const shown = await previewText();
    const native = latin1(nativeDemo(brokenTable).files[await shownSong()].bytes);
    return native === shown ? null : 'the shown song differs from tonvert with the same file';
  });
  await audit('a voice table file checked');

  await checks.check('Remove: the focus stays on the file chooser', async () => {
    await openMessages(page);
    await page.click('button[aria-label="Remove broken.vct"]');
    await idle();
    const focused = await page.evaluate(() => document.activeElement?.id);
    return focused === 'file-input' ? null : `focus on ${focused}`;
  });

  // Bad inputs, each picked after every file was removed: [what, files,
  // a plain sentence, a line of the converter's messages (or null)].
  const badInputs = [
    ['a file named as a music file that is not one', [file('notes.msc', demoBytes('vce')), file('notes.vce', demoBytes('vce'))],
      'notes.msc is not an OSTREL music file', 'Illegual OSTREL music file header!'],
    ['a music file without its voice bank', [file('solo.msc', demoBytes('msc'))],
      'The voice bank is missing. The converter needs the voice bank (solo.vce) that belongs to solo.msc', "cannot open 'solo.vce' for <rb>"],
    ['a picture chosen alone', [file('picture.png', Buffer.from('\x89PNG\r\n\x1a\n....', 'latin1'))],
      'picture.png is not used: its name does not end in .msc, .vce or .vct', null],
    ['a music file cut after 1000 bytes', [file('cut.msc', demoBytes('msc').subarray(0, 1000)), file('cut.vce', demoBytes('vce'))],
      'The music file ends early: its header counts 4 songs, but the file ends before song 3, so songs 3 and 4 are missing.', '*** missing song record in song#3'],
    ['two music files in one pick', [file('a.msc', demoBytes('msc')), file('b.msc', demoBytes('msc')), file('a.vce', demoBytes('vce'))],
      'More than one music file was chosen at once: a.msc is used, b.msc is not.', null],
    ['songs with music warnings', [file('warn.msc', warningMusicFile()), file('warn.vce', demoBytes('vce'))],
      '1 song has warnings: 1 × notes written as a natural against the key signature ("fix natural": song 1 part 1); '
        + '1 × loop starts left out, no loop end closing them ("skip \'[\'": song 1 part 1).', '*** fix natural in [Warn] part#1'],
  ];
  for (const [what, files, sentence, line] of badInputs) {
    await checks.check(`plain words for ${what}`, async () => {
      await removeChosenFiles(page, idle);
      await pick(files);
      const notes = await plain();
      if (!notes.some((n) => n.text.startsWith(sentence))) return `messages: ${JSON.stringify(notes)}`;
      const all = `${notes.map((n) => n.text).join('\n')}\n${await text('#console')}\n${await text('#status')}`;
      if (all.includes('picture.vce') || all.includes('picture.msc')) return `a picture named as another file: ${all}`;
      if (line !== null && !(await text('#console')).split('\n').includes(line)) return `console: ${await text('#console')}`;
      return null;
    });
    await audit(`plain words for ${what}`);
  }

  await checks.check('a song\'s warnings in its panel: what they mean, in which part, with the converter\'s line; in its row, how many', async () => {
    // The song shown first is converted before the others: its row says
    // its warnings all the same.
    const row = await texts('#song-list [role="option"] .notes');
    if (JSON.stringify(row) !== '["1 part, ⚠ 2 warnings"]') return `the song's row: ${JSON.stringify(row)}`;
    const items = await texts('#song-warnings li');
    const wanted = ['Part 1: a note carries a flat on a letter that the key signature sharpens', "Part 1: a loop start has no loop end"];
    if (items.length !== 2 || wanted.some((w, i) => !items[i].startsWith(w))) return JSON.stringify(items);
    return items[0].endsWith('*** fix natural in [Warn] part#1 Go to part 1, bar 1') && items[1].endsWith("*** skip '[' in [Warn] part#1 Go to part 1, bar 1")
      ? null : JSON.stringify(items);
  });

  await checks.check('two picks in quick succession: the page shows the second collection, whole', async () => {
    await removeChosenFiles(page, idle);
    await page.setInputFiles('#file-input', [demo('msc'), demo('vce')]);
    await page.setInputFiles('#file-input', [file('warn.msc', warningMusicFile()), file('warn.vce', demoBytes('vce'))]);
    await idle();
    const seen = [(await songTitles()).join('|'), await text('#status'), (await previewText()).split('\r\n')[0],
      (await texts('#voice-rows [role="rowheader"]')).join(',')];
    // The song selects no voice: no row but those of the demo would show.
    const wanted = ['Warn', 'Converted: 1 song.', '#title "Warn"', ''];
    return JSON.stringify(seen) === JSON.stringify(wanted) ? null : JSON.stringify(seen);
  });

  await checks.check('one name per song: the zip entries and the single downloads of tests/title_names.tsv, and the page lists the renamed', async () => {
    const rows = readFileSync(join(root, 'tests/title_names.tsv'), 'utf8').split('\n')
      .filter((line) => line && !line.startsWith('#'))
      .map((line) => {
        const [hex, , pageName, what] = line.split('\t');
        return { title: Buffer.from(hex.split(' ').map((h) => parseInt(h, 16))), pageName, what };
      });
    const msc = Buffer.alloc(16 + 32 * rows.length, 0);
    msc.set([0x4d, 0x53, 0x43, 0, 0, 0, rows.length & 0xff, rows.length >> 8]);
    rows.forEach((row, i) => {
      msc.set([32, 0], 16 + 32 * i);
      msc.set(row.title, 16 + 32 * i + 8);
    });
    await removeChosenFiles(page, idle);
    await pick([file('titles.msc', msc), file('titles.vce', demoBytes('vce'))]);
    const number = (i) => String(i + 1).padStart(2, '0');
    const zip = await downloadZip();
    const names = Object.keys(unzipSync(new Uint8Array(readFileSync(await zip.path())))).filter((name) => name !== 'titles.vct');
    const wanted = rows.map((row, i) => `titles/${number(i)} ${row.pageName}.mml`);
    if (JSON.stringify(names) !== JSON.stringify(wanted)) return `zip ${JSON.stringify(names)}, wanted ${JSON.stringify(wanted)}`;
    const problems = [];
    for (const i of rows.keys()) {
      if (!rows[i].pageName.includes('_') && i !== 0) continue;  // the first song, and each whose name has a _
      await page.click(`#song-option-${i}`);
      await idle();
      const [single] = await Promise.all([page.waitForEvent('download'), page.click('#download-song')]);
      if (`titles/${single.suggestedFilename()}` !== wanted[i]) problems.push(`${rows[i].what}: ${single.suggestedFilename()}`);
    }
    const renamed = (await plain()).find((n) => n.text.includes('saved under a name that differs from the title'));
    if (!renamed) problems.push(`no message lists the renamed songs: ${JSON.stringify(await plain())}`);
    return problems.join('\n') || null;
  });

  await checks.check('the converter survives a bad input and a failure of its own, and converts the next good one', async () => {
    await removeChosenFiles(page, idle);
    // The magic, a song count of 32767 and noise: record sizes, part counts
    // and events at random.
    let seed = 12345;
    const noise = Buffer.alloc(50000, 0).map(() => {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      return seed >> 16;
    });
    noise.set([0x4d, 0x53, 0x43, 0, 0, 0, 0xff, 0x7f], 0);
    await pick([file('noise.msc', noise), file('noise.vce', demoBytes('vce'))]);
    const noiseStatus = await text('#status');
    await removeChosenFiles(page, idle);
    await pick([demo('msc'), demo('vce')]);
    const titles = await songTitles();
    if (JSON.stringify(titles) !== JSON.stringify(demoTitles)) return `after the noise: ${JSON.stringify(titles)} (${noiseStatus})`;
    if (noiseStatus.startsWith('Nothing to show')) return `the noise stopped the converter: ${noiseStatus}`;
    // A failure inside the worker (here a message it does not know, handed
    // to it directly): the page says so, and the next pick converts again.
    await page.workers()[0].evaluate(() => self.onmessage({ data: { type: 'no such message' } }));
    await page.waitForFunction(() => document.querySelector('#status').textContent.startsWith('Nothing to show'));
    const failure = await text('#status');
    await pick([demo('msc'), demo('vce')]);
    const again = await songTitles();
    if (!failure.includes('the converter failed on these files (unknown message no such message)')) return `failure: ${failure}`;
    return JSON.stringify(again) === JSON.stringify(demoTitles) ? null : `after the failure: ${JSON.stringify(again)}`;
  });

  await checks.check('the zip of the ticked songs, and of the songs the search finds: those files, the native tonvert\'s bytes', async () => {
    await removeChosenFiles(page, idle);
    await pick([demo('msc'), demo('vce')]);
    const zipOf = async (choice) => {
      await openDownloads();
      await page.check(`#zip-songs input[value="${choice}"]`);
      const label = await text('#download-zip');
      const entries = unzipSync(new Uint8Array(readFileSync(await (await downloadZip()).path())));
      return { label, entries };
    };
    await page.click('#song-option-0 .tick');
    await page.click('#song-option-2 .tick');
    const ticked = await zipOf('ticked');
    await page.fill('#song-search', 'waltz');
    const found = await zipOf('matching');
    await page.fill('#song-search', '');
    await openDownloads();
    await page.check('#zip-songs input[value="all"]');
    await closeDownloads();
    const problems = [];
    for (const [what, zip, indices, label] of [['ticked', ticked, [0, 2], 'Download the zip of 2 songs'], ['found', found, [1], 'Download the zip of 1 song']]) {
      const native = nativeDemo(zip.entries['demo.vct']);
      const wanted = (list) => list.map((i) => `demo/${latin1(native.files[i].name)}`).concat('demo.vct').join('|');
      if (Object.keys(zip.entries).join('|') !== wanted(indices)) problems.push(`${what}: ${Object.keys(zip.entries)}`);
      if (zip.label !== label) problems.push(`${what}: the button says ${zip.label}`);
      for (const i of indices) {
        const diff = byteDifference(latin1(native.files[i].name), zip.entries[`demo/${latin1(native.files[i].name)}`], native.files[i].bytes);
        if (diff) problems.push(diff);
      }
    }
    return problems.join('\n') || null;
  });
  await openDownloads();
  await audit('the downloads open, the ticked songs chosen');
  await closeDownloads();

  await checks.check('"Repeats sound as written": the zip with its MIDI files and the shown song are tonvert --faithful\'s, the switch is kept across a reload, and off gives tonvert\'s bytes again', async () => {
    const zipWithMidi = async () => {
      await openDownloads();
      await page.check('#zip-midi');
      const entries = unzipSync(new Uint8Array(readFileSync(await (await downloadZip()).path())));
      await openDownloads();
      await page.uncheck('#zip-midi');
      await closeDownloads();
      return entries;
    };
    // Every entry against the native run's files, MML and MIDI, by name.
    const byName = (native) => new Map(native.files.map((f) => [`demo/${latin1(f.name)}`, f.bytes]));
    const against = (entries, native) => {
      const files = byName(native);
      const names = Object.keys(entries).filter((name) => name !== 'demo.vct');
      if (JSON.stringify([...names].sort()) !== JSON.stringify([...files.keys()].sort())) return `files ${JSON.stringify(names)}, native ${JSON.stringify([...files.keys()])}`;
      return names.map((name) => byteDifference(name, entries[name], files.get(name))).find(Boolean) ?? null;
    };
    await openDownloads();
    await page.check('#faithful');
    await closeDownloads();
    await idle();
    const on = await zipWithMidi();
    const run = (options) => runNative(tonvert, { msc: demoBytes('msc'), vce: demoBytes('vce'), vct: on['demo.vct'], name: 'demo', midi: true, options });
    const [faithful, plainRun] = [run(['--faithful']), run([])];
    // The demo's second song plays its repeats otherwise with --faithful:
    // what the check compares differs.
    const second = [...byName(faithful).keys()].find((name) => name.startsWith('demo/02 ') && name.endsWith('.mml'));
    if (!byteDifference(second, byName(faithful).get(second), byName(plainRun).get(second))) return 'the demo shows no difference of --faithful';
    const problem = against(on, faithful);
    if (problem) return `on: ${problem}`;
    await page.click('#song-option-1');
    await idle();
    const unix = (text) => text.replaceAll('\r', '');
    if (unix(await previewText()) !== unix(latin1(byName(faithful).get(second)))) return 'the shown song is not the --faithful MML';
    await page.waitForTimeout(600);  // the storage takes edits after a short pause
    await loadPage();
    await pick([demo('msc'), demo('vce')]);
    if (!(await page.isChecked('#faithful'))) return 'the switch is not kept across a reload';
    await openDownloads();
    await page.uncheck('#faithful');
    await closeDownloads();
    await idle();
    const off = await zipWithMidi();
    return against(off, plainRun) ? `off: ${against(off, plainRun)}` : null;
  });

  await checks.check('from disk (file://), one sentence says that the page must be served, with the command for its folder', async () => {
    const disk = await context.newPage();
    try {
      await disk.goto(pathToFileURL(resolve(buildDir, 'site/index.html')).href);
      await disk.waitForSelector('#served:not([hidden])', { timeout: 10000 });
      const said = await disk.textContent('#served');
      const command = `python3 -m http.server --bind 127.0.0.1 --directory "${resolve(buildDir, 'site')}" 8000`;
      return said.startsWith('This page works only when served, not opened from disk') && said.includes(command) ? null : said;
    } finally {
      await disk.close();
    }
  });

  await checks.check('only a voice bank chosen: a sentence asks for the music file, and no progress bar shows', async () => {
    await removeChosenFiles(page, idle);
    await pick([file('only.vce', demoBytes('vce'))]);
    await page.waitForTimeout(300);
    const notes = await plain();
    if (await page.isVisible('#progress-box')) return 'a progress bar shows';
    return notes.length === 1 && notes[0].text.startsWith('Choose the music file (.msc) of the collection') ? null : JSON.stringify(notes);
  });

  await checks.check('a music file of noise after its header: damaged after its last good song, those kept; no control byte in a title or label, nothing wider than its pane', async () => {
    await removeChosenFiles(page, idle);
    // Song 1 and 2 sound; song 3 has control bytes in its title and no
    // note; then a record whose part count is negative, and noise.
    const good = songsFile([
      { title: 'One', events: [0x83, 0x24, 0x83, 0x25] },
      { title: 'Two', events: [0x83, 0x26] },
      { title: 'Bell\x07Tab\x09Esc\x1b', events: [0x05, 0x78] },
    ]);
    let seed = 99;
    const noise = Buffer.alloc(4000, 0).map(() => {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      return seed >> 16;
    });
    noise.set([0x40, 0x00, 0x00, 0x99], 0);  // a record of 64 bytes, part count -26368
    const music = Buffer.concat([good, noise]);
    music.writeUInt16LE(40, 6);
    await pick([file('noise.msc', music), file('noise.vce', demoBytes('vce'))]);
    const problems = [];
    const notes = (await plain()).map((n) => n.text);
    if (!notes.some((n) => n.startsWith('This music file is damaged after song 3: song 4 is not what a song is (its record gives -26368 parts)'))) {
      problems.push(`messages: ${JSON.stringify(notes)}`);
    }
    const titles = await songTitles();
    if (JSON.stringify(titles.slice(0, 3)) !== JSON.stringify(['One', 'Two', 'Bell\\x07Tab\\x09Esc\\x1B'])) problems.push(`titles: ${JSON.stringify(titles)}`);
    if (!(await texts('#song-list [role="option"] .notes'))[3]?.startsWith('damaged')) problems.push('song 4 is not marked damaged');
    await page.click('#song-option-2');
    await page.waitForFunction(() => document.querySelector('#preview').dataset.song === '2');
    const labels = await page.$$eval('#song-heading, #song-facts, #song-list .title, button, #status', (nodes) => nodes.map((n) => n.textContent));
    const raw = labels.filter((label) => /[\x00-\x1f\x7f]/.test(label));
    if (raw.length) problems.push(`control bytes in ${JSON.stringify(raw)}`);
    const wide = await page.evaluate(() => ['#song-pane', '#songs-pane', '.top'].filter((s) => {
      const e = document.querySelector(s);
      return e.scrollWidth > e.clientWidth + 1;
    }).concat(document.documentElement.scrollWidth > innerWidth ? ['the page'] : []));
    if (wide.length) problems.push(`wider than their box: ${wide}`);
    // Song 3 has no note: no sound, and no WAV file.
    let downloads = 0;
    const counted = () => { downloads += 1; };
    page.on('download', counted);
    await page.click('#player .tv-play');
    const played = await text('#song-downloads .tv-status');
    const state = await page.evaluate(() => window.tonvertPlayer.player.state);
    await page.click('#song-downloads button:has-text("Download WAV")');
    await page.waitForTimeout(300);
    page.off('download', counted);
    const wav = await text('#song-downloads .tv-status');
    if (played !== 'No sound: the song has no notes.' || state !== 'stopped') problems.push(`Play: ${played} (${state})`);
    if (downloads !== 0 || !wav.startsWith('No sound: the song has no notes.')) problems.push(`WAV: ${wav}, ${downloads} downloads`);
    return problems.join('\n') || null;
  });
  await openMessages(page);
  await audit('a damaged music file, the messages open');

  await checks.check('an empty voice bank is said once, and its voices\' rows say nothing of it', async () => {
    await removeChosenFiles(page, idle);
    await pick([file('demo.msc', demoBytes('msc')), file('empty.vce', Buffer.alloc(0))]);
    const notes = (await plain()).map((n) => n.text).filter((n) => n.includes('empty.vce'));
    const names = await texts('#voice-rows .name');
    if (notes.length !== 1 || !notes[0].startsWith('The voice bank empty.vce holds no voices')) return `messages: ${JSON.stringify(notes)}`;
    return names.length > 0 && names.every((name) => !name.includes('bank')) ? null : `names: ${JSON.stringify(names)}`;
  });

  await checks.check('offsets the converter does not read as written are marked in the check, each with the value it uses', async () => {
    await removeChosenFiles(page, idle);
    const odd = Buffer.from('1,@1,O+9999999,Vfoo\r\n2,@2,O-x\r\n3,@3,V9+++,O--\r\n4,@4,O12\r\n', 'latin1');
    await pick([file('demo.msc', demoBytes('msc')), file('demo.vce', demoBytes('vce')), file('odd.vct', odd)]);
    const marks = await page.$$eval('#check-lines li', (items) => items.map((li) => [li.className,
      ...Array.from(li.querySelectorAll('.unread'), (u) => u.textContent.replace(/ is not a whole number.*it uses /, ' → '))]));
    const wanted = [['invalid', 'Invalid: O+9999999 → octave +9.', 'Invalid: Vfoo → volume 0.'], ['invalid', 'Invalid: O-x → octave −1.'],
      [''], ['invalid', 'Invalid: O12 → octave +2.']];
    if (JSON.stringify(marks) !== JSON.stringify(wanted)) return JSON.stringify(marks);
    if (!(await text('#check-summary')).endsWith(', 3 with offsets not read as written')) return await text('#check-summary');
    const notes = (await plain()).map((n) => n.text);
    return notes.some((n) => n.startsWith('3 lines of odd.vct give an octave or volume offset that the converter does not read as it is written'))
      ? null : JSON.stringify(notes);
  });
  await audit('a voice table file with offsets marked');

  await checks.check('files dropped anywhere on the page open, with a sign over the page while they are dragged', async () => {
    await removeChosenFiles(page, idle);
    const sign = await page.evaluate(async ([msc, vce]) => {
      const files = new DataTransfer();
      files.items.add(new File([new Uint8Array(msc)], 'dropped.msc'));
      files.items.add(new File([new Uint8Array(vce)], 'dropped.vce'));
      const target = document.querySelector('#welcome h2');
      const send = (type) => target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: files }));
      send('dragenter');
      send('dragover');
      const shown = !document.querySelector('#drop-overlay').hidden;
      send('drop');
      return { shown, after: !document.querySelector('#drop-overlay').hidden };
    }, [Array.from(demoBytes('msc')), Array.from(demoBytes('vce'))]);
    await idle();
    const titles = await songTitles();
    if (!sign.shown || sign.after) return `the sign: ${JSON.stringify(sign)}`;
    return JSON.stringify(titles) === JSON.stringify(demoTitles) && (await text('#chosen-names')) === 'dropped.msc · dropped.vce'
      ? null : `after the drop: ${JSON.stringify(titles)}, ${await text('#chosen-names')}`;
  });

  await checks.check('undo: arrow presses in an offset field are one step; Ctrl+Z outside a field undoes it, and records nothing', async () => {
    const octave = `${voiceRow(6)} input[name="octave-6"]`;
    await page.focus(octave);
    for (let i = 0; i < 3; ++i) await page.keyboard.press('ArrowUp');
    await page.focus('#song-search');
    await idle();
    const seen = [await page.inputValue(octave), await text('#undo')];
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Control+z');
    await idle();
    seen.push(await page.inputValue(octave), await page.isEnabled('#redo'));
    await page.keyboard.press('Control+Shift+z');
    await idle();
    seen.push(await page.inputValue(octave));
    await page.click('#undo');
    await idle();
    const wanted = ['3', 'Undo (voice 6)', '0', true, '3'];
    return JSON.stringify(seen) === JSON.stringify(wanted) ? null : JSON.stringify(seen);
  });

  await checks.check('"Forget this collection\'s edits": the table goes back to the file, and a reload brings nothing back', async () => {
    await page.fill(`${voiceRow(6)} input[type=text]`, '@66');
    await page.evaluate(() => document.activeElement.blur());
    await idle();
    await page.waitForTimeout(600);
    if (!(await page.isVisible('#forget-edits'))) return 'no button to forget the edits';
    page.once('dialog', (dialog) => dialog.accept());
    await page.click('#forget-edits');
    await idle();
    const after = [await page.inputValue(`${voiceRow(6)} input[type=text]`), await text('#forget-status'), await page.isEnabled('#undo')];
    await loadPage();
    await pick([file('dropped.msc', demoBytes('msc')), file('dropped.vce', demoBytes('vce'))]);
    const back = (await plain()).some((n) => n.text.startsWith('Your earlier changes'));
    const wanted = ['', 'This browser keeps no edits of this collection now.', false];
    if (JSON.stringify(after) !== JSON.stringify(wanted)) return JSON.stringify(after);
    return back ? 'the edits came back after the reload' : null;
  });

  await checks.check('at phone width: tabs for the panes, the skip link opens the voice table, nothing runs off the side', async () => {
    await page.setViewportSize({ width: 375, height: 800 });
    try {
      await page.waitForSelector('#pane-tabs [role="tab"]');
      const tabs = await page.$$eval('#pane-tabs [role="tab"]', (buttons) => buttons.map((b) => `${b.textContent}:${b.getAttribute('aria-selected')}`));
      if (JSON.stringify(tabs) !== '["Songs:true","Song:false","Voice table:false"]') return `tabs: ${JSON.stringify(tabs)}`;
      await page.focus('#tab-songs');
      await page.keyboard.press('ArrowRight');
      if (!(await page.isVisible('#preview')) || (await page.isVisible('#song-list'))) return 'the arrow keys did not open the song tab';
      await page.click('#tab-songs');
      await page.click('#song-option-1');
      await page.waitForFunction(() => document.querySelector('#preview').dataset.song === '1');
      if (!(await page.isVisible('#preview')) || (await page.getAttribute('#tab-song', 'aria-selected')) !== 'true') return 'a tap on a song did not open it';
      await audit('phone width, the song tab');
      await page.focus('#skip-voices');
      await page.keyboard.press('Enter');
      if (!(await page.isVisible(`${voiceRow(6)} input[type=text]`))) return 'the skip link did not open the voice table';
      await audit('phone width, the voice table tab');
      const width = await page.evaluate(() => document.documentElement.scrollWidth);
      return width <= 375 ? null : `the page is ${width} px wide`;
    } finally {
      await page.setViewportSize({ width: 1280, height: 860 });
    }
  });

  await checks.check(`axe-core: no violations in the ${audits} states above`, () => axeFindings.join('\n') || null);

  await checks.check('no request left the page, and no error was logged', async () => {
    const outside = requests.filter((url) => !url.startsWith(server.url) && !/^(data|blob):/.test(url));
    return [...outside.map((url) => `request: ${url}`), ...problems].join('\n') || null;
  });
} finally {
  await context.close();
  await server.close();
  rmSync(profile, { recursive: true, force: true });
}
checks.finish();
