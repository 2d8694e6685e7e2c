// How fast the page can deflate the zip's MIDI files, in headless Chromium
// in a worker as the page's workers do: the module's own deflate (what the
// page uses), the browser's CompressionStream('deflate-raw') one file after
// another and eight at a time, and fflate at level 1 (what the page used
// before). The MIDI files are the bench collection's first songs, made by
// the module first; only the deflating is timed. Medians of the rounds.
//
//   node bench/page_deflate.js [SONGS=500] [ROUNDS=3]
//
// after tools/web-check has built build-web/ and its bench collection
// (WEB_BUILD_DIR to change it).
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { launch } from '../web/tests/chromium.js';
import { serve } from '../web/tests/static_server.js';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const build = resolve(process.env.WEB_BUILD_DIR ?? join(root, 'build-web'));
const songs = Number(process.argv[2] ?? 500);
const rounds = Number(process.argv[3] ?? 3);

// The harness beside the site, so that its worker imports the site's modules.
const harness = join(build, 'deflate-bench');
rmSync(harness, { recursive: true, force: true });
mkdirSync(harness);
writeFileSync(join(harness, 'index.html'), '<!doctype html><meta charset="utf-8"><title>deflate bench</title>\n');
writeFileSync(join(harness, 'worker.js'), `
import { compileTonvert, loadTonvert } from '../site/page/tonvert.js';
import { deflateSync } from '../site/node_modules/fflate/esm/browser.js';

const bytesOf = async (url) => new Uint8Array(await (await fetch(url)).arrayBuffer());
const t = await loadTonvert(await compileTonvert());
const session = t.open({ msc: await bytesOf('../bench/3000/bench.msc'), vce: await bytesOf('../bench/3000/bench.vce'),
  vct: await bytesOf('../bench/3000/bench.vct') });
const files = [];
for (let i = 0; i < Math.min(${songs}, session.songs.length); ++i) files.push(session.midi(i));
session.close();
const input = files.reduce((n, f) => n + f.length, 0);

async function stream(bytes) {
  const compressor = new CompressionStream('deflate-raw');
  const writer = compressor.writable.getWriter();
  writer.write(bytes);
  writer.close();
  return new Uint8Array(await new Response(compressor.readable).arrayBuffer());
}
const ways = {
  'the module (the page)': async () => files.reduce((n, f) => n + t.pack(f).deflated.length, 0),
  'CompressionStream, one at a time': async () => {
    let n = 0;
    for (const f of files) n += (await stream(f)).length;
    return n;
  },
  'CompressionStream, eight at a time': async () => {
    let n = 0;
    for (let i = 0; i < files.length; i += 8) for (const out of await Promise.all(files.slice(i, i + 8).map(stream))) n += out.length;
    return n;
  },
  'fflate, level 1': async () => files.reduce((n, f) => n + deflateSync(f, { level: 1 }).length, 0),
};
const times = {};
const sizes = {};
for (let round = 0; round < ${rounds}; ++round) {
  for (const [name, way] of Object.entries(ways)) {
    const started = performance.now();
    sizes[name] = await way();
    (times[name] ??= []).push(performance.now() - started);
  }
}
postMessage({ files: files.length, input, times, sizes });
`);

const server = await serve(build);
const profile = join(build, 'deflate-bench', 'profile');
const context = await launch(profile);
try {
  const page = context.pages()[0] ?? await context.newPage();
  await page.goto(`${server.url}deflate-bench/index.html`);
  const result = await page.evaluate(() => new Promise((done, fail) => {
    const worker = new Worker('worker.js', { type: 'module' });
    worker.onmessage = ({ data }) => done(data);
    worker.onerror = (event) => fail(new Error(event.message));
  }));
  const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
  console.log(`${result.files} MIDI files of the bench collection, ${(result.input / 1e6).toFixed(1)} MB; medians of ${rounds} rounds`);
  for (const [name, values] of Object.entries(result.times)) {
    const ms = median(values);
    console.log(`${name.padEnd(36)} ${ms.toFixed(0).padStart(6)} ms ${(result.input / 1e3 / ms).toFixed(0).padStart(5)} MB/s `
      + `${(result.sizes[name] / 1e6).toFixed(1).padStart(6)} MB (${((100 * result.sizes[name]) / result.input).toFixed(1)} %)`);
  }
  console.log(`chromium ${context.browser()?.version() ?? ''}`);
} finally {
  await context.close();
  await server.close();
  rmSync(harness, { recursive: true, force: true });
}
