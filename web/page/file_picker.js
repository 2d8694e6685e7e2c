// Choosing the files: the file chooser (several files at once), files
// dropped anywhere on the page (a sign over the page says where they go
// while they are dragged), and the list of the chosen files, each with its
// Remove button. After a Remove the focus stays on the file chooser.
const kindWords = { msc: 'Music file', vce: 'Voice bank', vct: 'Voice table file' };

export class FilePicker {
  // names: the element that names the chosen files beside the chooser;
  // overlay: the sign shown while files are dragged over the page.
  constructor({ store, input, list, names, overlay }) {
    this.store = store;
    this.input = input;
    this.list = list;
    this.names = names;
    input.addEventListener('change', (event) => {
      store.choose(event.target.files, event.timeStamp);
      event.target.value = '';
    });
    const carriesFiles = (event) => Array.from(event.dataTransfer?.types ?? []).includes('Files');
    let depth = 0;  // dragenter and dragleave come in pairs for each element crossed
    const show = (on) => {
      overlay.hidden = !on;
    };
    window.addEventListener('dragenter', (event) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      depth += 1;
      show(true);
    });
    window.addEventListener('dragover', (event) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = 'copy';
    });
    window.addEventListener('dragleave', () => {
      depth = Math.max(0, depth - 1);
      if (depth === 0) show(false);
    });
    window.addEventListener('drop', (event) => {
      depth = 0;
      show(false);
      if (!carriesFiles(event)) return;
      event.preventDefault();
      store.choose(event.dataTransfer.files, event.timeStamp);
    });
    store.on(['files', 'collection'], () => this.render());
    this.render();
  }

  render() {
    const { files } = this.store;
    const chosen = [files.msc, files.vce, files.vct?.file].filter(Boolean).map((file) => file.name);
    this.names.textContent = chosen.join(' · ');
    this.list.replaceChildren(...['msc', 'vce', 'vct'].map((slot) => {
      const item = document.createElement('li');
      const chosen = slot === 'vct' ? files.vct?.file : files[slot];
      if (!chosen) {
        item.className = 'missing';
        item.textContent = `${kindWords[slot]}: none${slot === 'vct' ? ' (the converter writes one)' : ''}`;
        return item;
      }
      item.append(`${kindWords[slot]}: ${chosen.name} (${chosen.size.toLocaleString('en')} bytes) `);
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.textContent = 'Remove';
      remove.setAttribute('aria-label', `Remove ${chosen.name}`);
      remove.addEventListener('click', () => {
        this.input.focus();
        this.store.removeFile(slot);
      });
      item.append(remove);
      return item;
    }));
  }
}
