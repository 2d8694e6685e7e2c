// Lays out the built page and the Node module from the sources in web/ and
// the emscripten glue:
//   node web/build.js <build dir> <glue>
// writes <build dir>/site/ (the static page) and <build dir>/node/
// (tonvert.mjs and what it imports).
//
// The site keeps the source's relative paths, so that every import of a
// page module resolves in web/ as it does in the site:
//   index.html                        web/index.html
//   page/                             web/page/ (the page and its worker)
//   lib/                              web/lib/
//   bindings/tonvert_web.js           the glue, built from web/bindings/, as an ES module
//                                     that exports its WebAssembly too
//   node_modules/fflate/esm/browser.js  the zip library as npm ci installs it
//                                     from web/package-lock.json (and its LICENSE)
//   node_modules/libdeflate/          the deflate library (WebAssembly) as npm ci
//                                     installs it: index.js, dist/libdeflate.wasm.mjs
//                                     (served as JavaScript) and its LICENSE.txt
import { copyFileSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = dirname(fileURLToPath(import.meta.url));
const [buildDir, gluePath] = process.argv.slice(2);
if (!buildDir || !gluePath) {
  console.error('usage: node web/build.js <build dir> <tonvert_web.js from emscripten>');
  process.exit(2);
}
const glue = readFileSync(gluePath, 'utf8');
const site = resolve(buildDir, 'site');
const node = resolve(buildDir, 'node');

function fresh(directory) {
  rmSync(directory, { recursive: true, force: true });
  mkdirSync(directory, { recursive: true });
}

function copyAll(from, to) {
  mkdirSync(to, { recursive: true });
  for (const name of readdirSync(from)) copyFileSync(join(from, name), join(to, name));
}

// Copies files at the same path below `from` and `to`.
function copyFiles(from, to, paths) {
  for (const path of paths) {
    mkdirSync(dirname(join(to, path)), { recursive: true });
    copyFileSync(join(from, path), join(to, path));
  }
}

fresh(site);
copyFiles(web, site, [
  'index.html', 'node_modules/fflate/esm/browser.js', 'node_modules/fflate/LICENSE',
  'node_modules/libdeflate/index.js', 'node_modules/libdeflate/dist/libdeflate.wasm.mjs',
  'node_modules/libdeflate/LICENSE.txt',
]);
copyAll(join(web, 'page'), join(site, 'page'));
copyAll(join(web, 'lib'), join(site, 'lib'));
// The glue defines createTonvertModule; as an ES module it exports it, and
// the WebAssembly it carries as a data URI (tonvertWasm), so that the page
// compiles it once and its workers share the compiled module.
const wasmURI = /wasmBinaryFile="(data:application\/octet-stream;base64,[A-Za-z0-9+/=]+)"/;
if (!wasmURI.test(glue)) {
  console.error('web/build.js: the glue carries no WebAssembly as a data URI');
  process.exit(1);
}
const siteGlue = glue.replace(wasmURI, 'wasmBinaryFile=tonvertWasm');
mkdirSync(join(site, 'bindings'));
writeFileSync(join(site, 'bindings', 'tonvert_web.js'),
  `export const tonvertWasm = "${wasmURI.exec(glue)[1]}";\n${siteGlue}\nexport default createTonvertModule;\n`);

fresh(node);
copyFileSync(join(web, 'node', 'tonvert.mjs'), join(node, 'tonvert.mjs'));
copyAll(join(web, 'lib'), node);
writeFileSync(join(node, 'tonvert_web.cjs'), glue);
writeFileSync(join(node, 'package.json'), '{ "type": "module" }\n');
