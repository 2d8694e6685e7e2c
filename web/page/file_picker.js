// Choosing the files: the file chooser (several files at once), the drop
// zone around it, and the list of the chosen files, each with its Remove
// button. After a Remove the focus stays on the file chooser.
const kindWords = { msc: 'Music file', vce: 'Voice bank', vct: 'Voice table file' };

export class FilePicker {
  constructor({ store, input, drop, list }) {
    this.store = store;
    this.input = input;
    this.list = list;
    input.addEventListener('change', (event) => {
      store.choose(event.target.files, event.timeStamp);
      event.target.value = '';
    });
    drop.addEventListener('dragover', (event) => {
      event.preventDefault();
      drop.classList.add('over');
    });
    drop.addEventListener('dragleave', () => drop.classList.remove('over'));
    drop.addEventListener('drop', (event) => {
      event.preventDefault();
      drop.classList.remove('over');
      store.choose(event.dataTransfer.files, event.timeStamp);
    });
    store.on(['files', 'collection'], () => this.render());
    this.render();
  }

  render() {
    const { files } = this.store;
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
