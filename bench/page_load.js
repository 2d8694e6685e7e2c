// The page's load of the bench collection in headless Chromium, for sites
// built from different trees, in alternating rounds: from the pick to the
// first song painted and to every song converted (when the page turns
// idle, as the page's own clock has it), and the CPU time the
// renderer's threads spent meanwhile (from a trace: the page's thread, the
// workers, V8's and Blink's helper threads), which a busy machine changes
// less than the wall-clock times. Then the renderer's memory after the load
// (after garbage collection), and the most it was resident. Medians.
//
//   node bench/page_load.js [--rounds=5] [--songs=3000] <site dir>...
//
// after tools/web-check has built build-web/ and its bench collection
// (WEB_BUILD_DIR to change it), for example
//   node bench/page_load.js build-web/site /tmp/main/build-web/site
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { collectGarbage, launch, rendererMemory } from '../web/tests/chromium.js';
import { serve } from '../web/tests/static_server.js';

const options = Object.fromEntries(process.argv.slice(2).filter((a) => a.startsWith('--')).map((a) => a.slice(2).split('=')));
const sites = process.argv.slice(2).filter((a) => !a.startsWith('--')).map((p) => resolve(p));
const rounds = Number(options.rounds ?? 5);
const songs = Number(options.songs ?? 3000);
const build = resolve(process.env.WEB_BUILD_DIR ?? 'build-web');
const base = join(build, 'bench', String(songs), 'bench');

// CPU milliseconds of the renderer's threads from the trace's events.
function cpuOf(events) {
  const names = new Map();
  for (const e of events) if (e.ph === 'M' && e.name === 'thread_name') names.set(`${e.pid}:${e.tid}`, e.args.name);
  const cpu = { page: 0, workers: 0, helpers: 0 };
  for (const e of events) {
    if (e.ph !== 'X' || !e.tdur) continue;
    const thread = names.get(`${e.pid}:${e.tid}`) ?? '';
    if (thread === 'CrRendererMain' && e.name === 'RunTask') cpu.page += e.tdur;
    else if (thread.startsWith('DedicatedWorker') && e.name === 'RunTask') cpu.workers += e.tdur;
    else if (thread.startsWith('ThreadPool') && e.name === 'ThreadPool_RunTask') cpu.helpers += e.tdur;
  }
  return Object.fromEntries(Object.entries(cpu).map(([k, v]) => [k, v / 1000]));
}

async function load(site) {
  const server = await serve(site);
  const profile = mkdtempSync(join(tmpdir(), 'tonvert-page-load-'));
  const context = await launch(profile);
  try {
    const page = context.pages()[0] ?? await context.newPage();
    const cdp = await context.newCDPSession(page);
    await page.goto(server.url);
    await page.waitForSelector('body[data-ready="true"]', { timeout: 60000 });
    await page.waitForTimeout(500);
    const events = [];
    cdp.on('Tracing.dataCollected', ({ value }) => events.push(...value));
    const traced = new Promise((done) => cdp.once('Tracing.tracingComplete', done));
    await cdp.send('Tracing.start', { traceConfig: { includedCategories: ['toplevel', 'disabled-by-default-devtools.timeline'] }, transferMode: 'ReportEvents' });
    // When the page turns idle, read in the page: waiting for the selector
    // polls it, up to half a second late.
    await page.evaluate(() => {
      window.idleAt = null;
      new MutationObserver(() => {
        if (document.body.dataset.work === 'idle') window.idleAt = Date.now();
      }).observe(document.body, { attributes: true, attributeFilter: ['data-work'] });
    });
    const started = Date.now();
    await page.setInputFiles('#file-input', [`${base}.msc`, `${base}.vce`, `${base}.vct`]);
    await page.waitForSelector('body[data-work="idle"]', { timeout: 300000 });
    const converted = (await page.evaluate(() => window.idleAt)) - started;
    await cdp.send('Tracing.end');
    await traced;
    const first = await page.evaluate(() => performance.getEntriesByName('tonvert:pick-to-first-song')[0]?.duration ?? NaN);
    await collectGarbage(page);
    const [memory] = rendererMemory(profile);
    return { first, converted, ...cpuOf(events), rss: memory.rss / 1e6, peak: memory.peak / 1e6 };
  } finally {
    await context.close();
    await server.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

const results = sites.map(() => []);
for (let round = 0; round < rounds; ++round) {
  for (let s = 0; s < sites.length; ++s) {
    const load1 = (await import('node:os')).loadavg()[0];
    const result = await load(sites[s]);
    results[s].push(result);
    console.log(`round ${round + 1} ${sites[s]}: ${Object.entries(result).map(([k, v]) => `${k} ${v.toFixed(0)}`).join(', ')} (load average ${load1.toFixed(1)})`);
  }
}
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
console.log(`medians of ${rounds} rounds, ${songs} songs: ms from the pick (first song painted, every song converted), `
  + 'CPU ms of the renderer\'s threads meanwhile (page, workers, helpers), MB resident after the load and at the peak');
for (let s = 0; s < sites.length; ++s) {
  const m = (key) => median(results[s].map((r) => r[key])).toFixed(0);
  console.log(`${sites[s]}: first ${m('first')}, converted ${m('converted')}, CPU page ${m('page')} workers ${m('workers')} `
    + `helpers ${m('helpers')}, resident ${m('rss')} peak ${m('peak')}`);
}
