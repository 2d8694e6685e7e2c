// The converter for the page: the module's glue is made an ES module at build
// time (bindings/tonvert_web.js beside this folder in the site, built from
// web/bindings/), with the WebAssembly inside it.
import createTonvertModule from '../bindings/tonvert_web.js';
import { makeTonvert } from '../lib/tonvert_api.js';

export function loadTonvert() {
  return makeTonvert(createTonvertModule);
}
