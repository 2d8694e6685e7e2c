// How fast a zip entry's deflating goes in Chromium workers, the way the
// page does it: two workers at once (one per core of a two-core machine),
// each deflating half of the files of a directory, by each way the page
// could: libdeflate (WebAssembly, level 1), fflate (level 1, mem 4) and
// the browser's CompressionStream('gzip'). Prints, per way and round, the
// slower worker's time and the MB/s of the whole, and the deflated size.
//
//   node bench/deflate_speed.js <directory> [.mid|.mml] [rounds]
// (web/node_modules from web/package-lock.json: cd web && npm ci)
import { mkdtempSync, readdirSync, rmSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { launch } from '../web/tests/chromium.js';
import { serve } from '../web/tests/static_server.js';

const [directory, extension = '.mid', rounds = '3'] = process.argv.slice(2);
if (!directory) {
  console.error('usage: node bench/deflate_speed.js <directory> [.mid|.mml] [rounds]');
  process.exit(2);
}
const web = resolve(dirname(fileURLToPath(import.meta.url)), '..', 'web');
const names = readdirSync(directory).filter((name) => name.endsWith(extension)).sort();
const total = names.reduce((sum, name) => sum + statSync(join(directory, name)).size, 0);
console.log(`${names.length} files, ${(total / 1e6).toFixed(1)} MB`);

const worker = `
import { gzip } from './node_modules/libdeflate/index.js';
import { deflateSync } from './node_modules/fflate/esm/browser.js';
const ways = {
  libdeflate: async (bytes) => gzip(bytes, 1).length - 18,
  fflate: async (bytes) => deflateSync(bytes, { level: 1, mem: 4 }).length,
  stream: async (bytes) => {
    const stream = new CompressionStream('gzip');
    const writer = stream.writable.getWriter();
    writer.write(bytes).catch(() => {});
    writer.close().catch(() => {});
    return (await new Response(stream.readable).arrayBuffer()).byteLength - 18;
  },
};
let files = [];
onmessage = async ({ data: { way, names } }) => {
  if (names) {
    files = await Promise.all(names.map(async (name) => new Uint8Array(await (await fetch('files/' + encodeURIComponent(name))).arrayBuffer())));
    postMessage({});
    return;
  }
  const start = performance.now();
  let size = 0;
  for (const file of files) size += await ways[way](file);
  postMessage({ ms: performance.now() - start, size });
};`;

// The worker and a blank page, served beside the page's packages.
const root = mkdtempSync(join(tmpdir(), 'tonvert-deflate-bench-site-'));
symlinkSync(join(web, 'node_modules'), join(root, 'node_modules'));
symlinkSync(resolve(directory), join(root, 'files'));
writeFileSync(join(root, 'bench_worker.js'), worker);
writeFileSync(join(root, 'index.html'), '<!doctype html><title>deflate bench</title>');
const server = await serve(root);
const profile = mkdtempSync(join(tmpdir(), 'tonvert-deflate-bench-'));
const context = await launch(profile);
try {
  const page = await context.newPage();
  await page.goto(`${server.url}index.html`);
  const half = Math.ceil(names.length / 2);
  await page.evaluate((parts) => {
    globalThis.benchWorkers = [0, 1].map(() => new Worker(new URL('./bench_worker.js', location.href), { type: 'module' }));
    return Promise.all(globalThis.benchWorkers.map((w, i) => new Promise((done, fail) => {
      w.onmessage = done;
      w.onerror = (event) => fail(new Error(`the bench worker failed: ${event.message}`));
      w.postMessage({ names: parts[i] });
    })));
  }, [names.slice(0, half), names.slice(half)]);
  for (let round = 1; round <= Number(rounds); ++round) {
    for (const way of ['libdeflate', 'fflate', 'stream']) {
      const results = await page.evaluate((way) => Promise.all(globalThis.benchWorkers.map((w, i) => new Promise((done) => {
        w.onmessage = ({ data }) => done(data);
        w.postMessage({ way });
      }))), way);
      const ms = Math.max(...results.map((r) => r.ms));
      const size = results.reduce((sum, r) => sum + r.size, 0);
      console.log(`round ${round} ${way.padEnd(10)} ${ms.toFixed(0).padStart(6)} ms  ${(total / 1e3 / ms).toFixed(0).padStart(4)} MB/s  ${(100 * size / total).toFixed(1)} %`);
    }
  }
} finally {
  await context.close();
  await server.close();
  rmSync(profile, { recursive: true, force: true });
  rmSync(root, { recursive: true, force: true });
}
