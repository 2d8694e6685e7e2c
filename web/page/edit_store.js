// Where the page keeps the voice table edits of each collection: the
// browser's own IndexedDB storage for this page's origin, one record per
// music file, keyed by the hash of its content. Nothing is sent anywhere.
// Saving waits for a short pause in the edits; a failing storage (a private
// window may refuse it) leaves the page working without it.
const databaseName = 'tonvert-page';
const storeName = 'voice-tables';
const pauseMs = 300;

function request(req) {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

export class EditStore {
  #database = null;
  #pending = new Map();  // key → record, waiting for the pause
  #timer = null;
  failure = null;        // why the storage cannot be used, once it failed

  async #db() {
    if (this.#database) return this.#database;
    if (typeof indexedDB === 'undefined') throw new Error('this browser has no IndexedDB');
    const open = indexedDB.open(databaseName, 1);
    open.onupgradeneeded = () => open.result.createObjectStore(storeName);
    this.#database = await request(open);
    return this.#database;
  }

  // The record kept for a key, or null.
  async get(key) {
    if (this.#pending.has(key)) return this.#pending.get(key);
    try {
      const db = await this.#db();
      return (await request(db.transaction(storeName).objectStore(storeName).get(key))) ?? null;
    } catch (error) {
      this.failure = String(error?.message ?? error);
      return null;
    }
  }

  // Keeps a record after a short pause; a later record for the key replaces
  // it.
  put(key, record) {
    this.#pending.set(key, record);
    clearTimeout(this.#timer);
    this.#timer = setTimeout(() => this.flush(), pauseMs);
  }

  async delete(key) {
    this.#pending.delete(key);
    try {
      const db = await this.#db();
      await request(db.transaction(storeName, 'readwrite').objectStore(storeName).delete(key));
    } catch (error) {
      this.failure = String(error?.message ?? error);
    }
  }

  // Writes what waits now. Resolves when it is stored.
  async flush() {
    clearTimeout(this.#timer);
    if (this.#pending.size === 0) return;
    const records = [...this.#pending];
    this.#pending.clear();
    try {
      const db = await this.#db();
      const transaction = db.transaction(storeName, 'readwrite');
      const store = transaction.objectStore(storeName);
      for (const [key, record] of records) store.put(record, key);
      await new Promise((resolve, reject) => {
        transaction.oncomplete = resolve;
        transaction.onerror = () => reject(transaction.error);
        transaction.onabort = () => reject(transaction.error);
      });
      this.failure = null;
    } catch (error) {
      this.failure = String(error?.message ?? error);
    }
  }
}
