// Runs the native tonvert as a user would: in a fresh directory holding
// <name>.msc, <name>.vce and <name>.vct, each when given, as `tonvert <name>.msc`
// (with `midi`, `tonvert --midi <name>.msc`; `options` go first too); collects the same things the
// WebAssembly converter returns, and with `midi` the MIDI files among the
// files, each after its MML file.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const songNumber = (name) => parseInt(Buffer.from(name).toString('latin1'), 10);
const isMidi = (name) => Buffer.from(name).toString('latin1').endsWith('.mid');
const byNumberAndName = (a, b) => songNumber(a) - songNumber(b) || isMidi(a) - isMidi(b);

export function runNative(tonvert, { msc, vce, vct = null, name, midi = false, options = [] }) {
  const directory = mkdtempSync(join(tmpdir(), 'tonvert-web-native-'));
  try {
    if (msc) writeFileSync(join(directory, `${name}.msc`), msc);
    if (vce) writeFileSync(join(directory, `${name}.vce`), vce);
    if (vct) writeFileSync(join(directory, `${name}.vct`), vct);
    const run = spawnSync(tonvert, [...options, ...(midi ? ['--midi'] : []), `${name}.msc`],
      { cwd: directory, maxBuffer: 1 << 30 });
    if (run.error) throw run.error;
    const output = join(directory, name);
    const files = existsSync(output)
      ? readdirSync(output, { encoding: 'buffer' })
          .sort(byNumberAndName)
          .map((file) => ({
            name: new Uint8Array(file),
            bytes: new Uint8Array(readFileSync(Buffer.concat([Buffer.from(output + '/'), file]))),
          }))
      : [];
    const vctPath = join(directory, `${name}.vct`);
    return {
      status: run.status,
      console: new Uint8Array(run.stdout),
      files,
      vct: !vct && existsSync(vctPath) ? new Uint8Array(readFileSync(vctPath)) : null,
    };
  } finally {
    rmSync(directory, { recursive: true, force: true });
  }
}
