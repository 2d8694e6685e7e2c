// The page's side of the converter worker (worker_protocol.js): request()
// sends a request and gives a promise of its answer, which rejects with a
// RequestFailed when the request fails; on() listens to the notifications.
// Requests name the collection and the song they are about, never a
// worker, so that more workers, each with its own session of the same
// collection, can answer them behind this one client.
import { RequestFailed, request } from './worker_protocol.js';

export class WorkerClient {
  #worker;
  #pending = new Map();    // id → {resolve, reject}
  #nextId = 1;
  #listeners = new Map();  // notification → [listener]

  // makeWorker(): the worker, which speaks the protocol.
  constructor(makeWorker) {
    this.#worker = makeWorker();
    this.#worker.onmessage = ({ data }) => this.#received(data);
    // An error the worker did not catch (it could not load, say): what
    // waits for it fails, and the listeners of "stopped" hear it.
    this.#worker.onerror = (event) => {
      event.preventDefault();
      const message = event.message || 'unknown error';
      const waiting = [...this.#pending.values()];
      this.#pending.clear();
      for (const { reject } of waiting) reject(new RequestFailed({ message, fatal: true }));
      this.#emit('stopped', { message });
    };
  }

  // Asks `type` with its fields ({collection, song, ...}); `transfer`: the
  // buffers to hand over rather than copy.
  request(type, fields = {}, transfer = []) {
    const id = this.#nextId++;
    return new Promise((resolve, reject) => {
      this.#pending.set(id, { resolve, reject });
      this.#worker.postMessage(request(id, type, fields), transfer);
    });
  }

  // Calls listener(fields) for each notification of that name ("stopped"
  // too: the worker failed outside any request).
  on(name, listener) {
    this.#listeners.set(name, [...(this.#listeners.get(name) ?? []), listener]);
  }

  #emit(name, fields) {
    for (const listener of this.#listeners.get(name) ?? []) listener(fields);
  }

  #received(data) {
    if (data.notify !== undefined) {
      this.#emit(data.notify, data);
      return;
    }
    const pending = this.#pending.get(data.id);
    if (!pending) return;
    this.#pending.delete(data.id);
    if (data.failure) pending.reject(new RequestFailed(data.failure));
    else pending.resolve(data.result);
  }
}
