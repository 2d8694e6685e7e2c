// The built site keeps the source's layout: from web/index.html, every file
// the page loads (its scripts, styles and icon, every import of its modules,
// static, dynamic or re-exported, and every URL made from import.meta.url,
// such as the worker's) resolves in web/ as it does in the site, where it
// stands at the same path with the same bytes. The one file the build makes,
// the converter's glue, resolves in the build of web/bindings/. Every module
// of web/page/ and web/lib/ is one the page loads. Modules are parsed by
// acorn, so a syntax error fails here too.
//
//   node web/tests/site_check.js <build dir>
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { parse } from 'acorn';

import { Checks } from './harness.js';

const [buildDir] = process.argv.slice(2).map((p) => resolve(p));
const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const site = resolve(buildDir, 'site');
const checks = new Checks();

// Where a path of web/ is found: the source, or for the glue the build of
// web/bindings/.
function sourceFile(path) {
  if (existsSync(path)) return path;
  const built = join(buildDir, 'cmake', relative(resolve(web, '..'), path));
  return path.startsWith(join(web, 'bindings') + '/') && existsSync(built) ? built : null;
}

// The specifiers a module names: imports, re-exports, import() with a
// literal, and new URL('...', import.meta.url).
function specifiers(source) {
  const found = [];
  const visit = (node) => {
    if (!node || typeof node.type !== 'string') return;
    if (['ImportDeclaration', 'ExportNamedDeclaration', 'ExportAllDeclaration', 'ImportExpression'].includes(node.type)
      && typeof node.source?.value === 'string') {
      found.push(node.source.value);
    }
    if (node.type === 'NewExpression' && node.callee.name === 'URL' && typeof node.arguments[0]?.value === 'string'
      && node.arguments[1]?.object?.type === 'MetaProperty') {
      found.push(node.arguments[0].value);
    }
    for (const value of Object.values(node)) {
      if (Array.isArray(value)) value.forEach(visit);
      else if (value && typeof value === 'object') visit(value);
    }
  };
  visit(parse(source, { ecmaVersion: 'latest', sourceType: 'module' }));
  return found;
}

// Every file the page loads, from index.html on: path → {from, built}, and
// the specifiers that resolve nowhere.
const loaded = new Map([[join(web, 'index.html'), { from: null, built: false }]]);
const unresolved = [];
const html = readFileSync(join(web, 'index.html'), 'utf8');
const queue = [...html.matchAll(/\b(?:src|href)="([^"#:]+)"/g)].map((m) => [m[1], join(web, 'index.html')]);
while (queue.length > 0) {
  const [specifier, from] = queue.shift();
  // A module names files by relative URLs; the page's HTML may leave out
  // the "./".
  if (!/^\.\.?\//.test(specifier) && !from.endsWith('.html')) {
    unresolved.push(`${specifier} (in ${relative(web, from)}): not a relative URL`);
    continue;
  }
  const path = resolve(dirname(from), specifier);
  if (loaded.has(path)) continue;
  const file = sourceFile(path);
  if (!file) {
    unresolved.push(`${specifier} (in ${relative(web, from)})`);
    continue;
  }
  loaded.set(path, { from, built: file !== path });
  if (file === path && path.endsWith('.js')) {
    for (const next of specifiers(readFileSync(path, 'utf8'))) queue.push([next, path]);
  }
}

await checks.check('every file the page loads resolves in web/ (the glue in the build of web/bindings/)', () => {
  const glue = [...loaded].filter(([, { built }]) => built).map(([path]) => relative(web, path));
  if (JSON.stringify(glue) !== '["bindings/tonvert_web.js"]') unresolved.push(`built files: ${JSON.stringify(glue)}`);
  const zip = join(web, 'node_modules/fflate/esm/browser.js');
  if (!loaded.has(zip)) unresolved.push('the zip library is not loaded from node_modules');
  return unresolved.join('\n') || null;
});

await checks.check('the site holds each of them at the same path, the same bytes', () => {
  const problems = [];
  for (const [path, { built }] of loaded) {
    const at = relative(web, path);
    const copy = join(site, at);
    if (!existsSync(copy)) problems.push(`${at}: not in the site`);
    else if (!built && !readFileSync(copy).equals(readFileSync(path))) problems.push(`${at}: differs in the site`);
  }
  const glue = join(site, 'bindings/tonvert_web.js');
  if (existsSync(glue) && !readFileSync(glue, 'utf8').endsWith('\nexport default createTonvertModule;\n')) {
    problems.push('bindings/tonvert_web.js is not an ES module');
  }
  return problems.join('\n') || null;
});

await checks.check('every module of web/page/ and web/lib/ is one the page loads', () => {
  const unused = ['page', 'lib'].flatMap((folder) => readdirSync(join(web, folder))
    .filter((name) => name.endsWith('.js') && !loaded.has(join(web, folder, name)))
    .map((name) => `${folder}/${name}`));
  return unused.length ? `not loaded: ${unused.join(', ')}` : null;
});

checks.finish();
