// The converter for the page: the module's glue is made an ES module at build
// time (bindings/tonvert_web.js beside this folder in the site, built from
// web/bindings/), with the WebAssembly inside it. The page's workers share
// one compiled module: the first compiles it, the others instantiate it.
import createTonvertModule, { tonvertWasm } from '../bindings/tonvert_web.js';
import { makeTonvert } from '../lib/tonvert_api.js';

// The module's WebAssembly compiled (a WebAssembly.Module, which a worker
// can hand to another).
export function compileTonvert() {
  const base64 = tonvertWasm.slice(tonvertWasm.indexOf(',') + 1);
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return WebAssembly.compile(bytes);
}

// A converter of its own (its own memory) over the compiled module.
export function loadTonvert(compiled) {
  return makeTonvert((settings) => createTonvertModule({
    ...settings,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
      return {};
    },
  }));
}
