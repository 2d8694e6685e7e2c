// The player check's page: the converter and the player panel, driven by
// web/tests/player_check.js through window.playerCheck.
import { mountPlayer } from './player_panel.js';
import { loadTonvert } from './tonvert.js';

const converter = loadTonvert();
const bytes = (array) => (array == null ? null : Uint8Array.from(array));
let panel = null;

// A song of the given files as the converter makes it in this page: its
// timeline rows and MIDI file.
async function song({ msc, vce, vct = null }, number) {
  const t = await converter;
  const files = { msc: bytes(msc), vce: bytes(vce), vct: bytes(vct), song: number };
  return { timeline: t.songTimelineData(files), midiBytes: t.songMidi(files) };
}

window.playerCheck = {
  get panel() { return panel; },

  // Shows song `number` of the files (arrays of bytes) in the panel.
  async show(files, number, fileBase) {
    const { timeline, midiBytes } = await song(files, number);
    if (panel) panel.setSong({ timeline, midiBytes, fileBase });
    else panel = mountPlayer(document.getElementById('player'), { timeline, midiBytes, fileBase });
    return timeline.length;
  },

  // The same song made again from changed files (a voice edit).
  async update(files, number) {
    const { timeline, midiBytes } = await song(files, number);
    panel.updateSong({ timeline, midiBytes });
  },

  // Shows a timeline given as its rows.
  showRows(rows, fileBase) {
    const timeline = Int32Array.from(rows);
    if (panel) panel.setSong({ timeline, fileBase });
    else panel = mountPlayer(document.getElementById('player'), { timeline, fileBase });
  },

  async midi(files, number) {
    return Array.from((await song(files, number)).midiBytes ?? []);
  },
};

await converter;
document.body.dataset.ready = 'true';
