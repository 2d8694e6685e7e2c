// The progress bar: "Converting 1200 of 3000 songs", shown while songs
// convert and only then (no bar without work). While songs convert it
// changes at most four times a second: each change costs the page a frame.
import { setText } from './set_text.js';

const intervalMs = 250;

export class ProgressView {
  #store;
  #parts;
  #shownAt = null;   // when the bar last changed while converting
  #timer = null;

  // parts: the elements {box, bar, label}.
  constructor({ store, ...parts }) {
    this.#store = store;
    this.#parts = parts;
    store.on('progress', () => this.#show());
    store.on('collection', () => this.#showBox());
  }

  #show() {
    const { done, total } = this.#store.progress;
    if (done < total && this.#shownAt !== null) {
      if (this.#timer === null) {
        const wait = Math.max(0, intervalMs - (performance.now() - this.#shownAt));
        this.#timer = setTimeout(() => {
          this.#timer = null;
          this.#draw();
        }, wait);
      }
      return;
    }
    clearTimeout(this.#timer);
    this.#timer = null;
    this.#draw();
  }

  #showBox() {
    const { info, progress } = this.#store;
    this.#parts.box.hidden = !info || Boolean(info.stopReason) || progress.total === 0 || progress.done >= progress.total;
  }

  #draw() {
    const { done, total } = this.#store.progress;
    this.#shownAt = done < total ? performance.now() : null;
    this.#showBox();
    const { box, bar, label } = this.#parts;
    const converting = total > 0 && done < total;
    box.classList.toggle('done', !converting);
    bar.value = total > 0 ? done / total : 0;
    setText(label, converting ? `Converting ${done} of ${total} songs` : `${total} of ${total} songs converted`);
    bar.setAttribute('aria-valuetext', `${done} of ${total} songs`);
  }
}
