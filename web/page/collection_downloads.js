// The downloads of the open collection, owned by the collection store:
// the MML files and the voice table file as one zip (every song's, or the
// songs chosen; with their MIDI files on request), the voice table file
// alone and the shown song's MML file.
// `active` holds the kinds in progress ('zip', 'vct', 'song'); `status` is
// what the status line under the downloads says.

export class CollectionDownloads {
  active = new Set();
  status = '';
  #store;
  #ask;
  #currentRun;
  #save;
  #changed;

  // store: the collection store; ask(type, fields): a request to the worker;
  // currentRun(): the run of the table as it stands, once complete;
  // save(fileName, data, type): saves a file; changed(): tells the views.
  constructor(store, { ask, currentRun, save, changed }) {
    this.#store = store;
    this.#ask = ask;
    this.#currentRun = currentRun;
    this.#save = save;
    this.#changed = changed;
  }

  say(text) {
    this.status = text;
    this.#changed();
  }

  // A download asked for while songs convert waits for them, and says so.
  progressed() {
    if (this.active.size === 0 || !this.#store.converting) return;
    const { done, total } = this.#store.progress;
    this.say(`The download waits for the songs still converting: ${done} of ${total} done…`);
  }

  async #downloading(kind, work) {
    this.active.add(kind);
    this.progressed();
    this.#changed();
    try {
      await work();
    } catch (error) {
      this.say(`The download failed: ${error.message}`);
    } finally {
      this.active.delete(kind);
      this.#changed();
    }
  }

  #tableToSave() {
    const { table, counts, names } = this.#store;
    return table.savedFile(counts.map((count) => count > 0), names?.names ?? []);
  }

  // The MML files and the voice table file (and with midi the MIDI files)
  // as <name>.zip: of every song, or of the songs given (their indices, in
  // order).
  zip(midi, songs = null) {
    return this.#downloading('zip', async () => {
      const store = this.#store;
      if (songs !== null && songs.length === 0) {
        this.say('No song is chosen for the zip: tick songs in the list, or choose all songs.');
        return;
      }
      if (!store.converting) this.say('Making the zip…');
      let blob = null;
      while (!blob) {
        try {
          // The voice table file of the table version the zip is made for;
          // an edit meanwhile has the zip asked for again.
          blob = await this.#ask('zip', {
            collection: store.collection, version: store.version, vct: this.#tableToSave(), midi, songs,
          });
        } catch (error) {
          if (!error.retry) throw error;
        }
      }
      this.#save(`${store.baseName}.zip`, blob, 'application/zip');
      const count = songs?.length ?? store.songs.length;
      this.say(`${store.baseName}.zip is ready: ${count} MML files${midi ? `, ${count} MIDI files` : ''} `
        + 'and the voice table file.');
    });
  }

  // The voice table file; on a first run the one the converter writes, once
  // every song is done.
  table() {
    return this.#downloading('vct', async () => {
      let table = this.#tableToSave();
      if (table === null) {
        this.say('Waiting for the conversion to finish…');
        table = (await this.#currentRun()).vct;
      }
      this.#save(`${this.#store.baseName}.vct`, table, 'text/plain');
      this.say(`${this.#store.baseName}.vct is ready.`);
    });
  }

  // The shown song's MML file.
  song() {
    return this.#downloading('song', async () => {
      const { collection, selected, songs } = this.#store;
      const bytes = await this.#ask('file', { collection, song: selected });
      this.#save(`${songs[selected].saved.name}.mml`, bytes, 'text/plain');
    });
  }
}
