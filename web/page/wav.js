// A song rendered to a WAV file by the player's own synth, off line
// (OfflineAudioContext): 44.1 kHz, 16-bit, stereo, as long as the song. The
// notes are scheduled a second at a time while the rendering waits, so that
// a long song never holds all its notes' sound nodes at once, and each
// second reports its progress.
import { TempoMap, isPlayable } from '../lib/timeline.js';
import { Synth } from './synth.js';

const chunk = 1;  // seconds scheduled per step

// The longest song made into a WAV file: 20 minutes are 212 MB of WAV
// file, and the rendering holds twice that while it runs.
export const wavMaxSeconds = 20 * 60;

// Renders `timeline` to an AudioBuffer. onProgress(fraction) is called as
// the rendering goes, from 0 to 1.
export async function renderSong(timeline, { sampleRate = 44100, onProgress = () => {} } = {}) {
  const tempoMap = new TempoMap(timeline.tempos);
  const duration = tempoMap.seconds(timeline.end);
  if (duration > wavMaxSeconds) {
    throw new RangeError(`the song lasts ${Math.round(duration / 60)} minutes; WAV files are made for songs of up to ${wavMaxSeconds / 60} minutes`);
  }
  const frames = Math.max(1, Math.round(duration * sampleRate));
  const context = new OfflineAudioContext({ numberOfChannels: 2, length: frames, sampleRate });
  const synth = new Synth(context);
  synth.setParts(timeline.parts);
  const notes = [];
  timeline.parts.forEach((part, p) => {
    for (const note of part.notes) {
      if (isPlayable(note)) {
        notes.push({ part: p, note, start: tempoMap.seconds(note.start),
          end: tempoMap.seconds(note.start + Math.max(1, note.sounding)) });
      }
    }
  });
  notes.sort((a, b) => a.start - b.start);
  let next = 0;
  const scheduleUntil = (until) => {
    while (next < notes.length && notes[next].start < until) {
      const { part, note, start, end } = notes[next++];
      synth.play(part, note, start, Math.min(end, duration));
    }
  };
  const length = frames / sampleRate;
  scheduleUntil(2 * chunk);
  for (let at = chunk; at < length; at += chunk) {
    const until = at + 2 * chunk;
    context.suspend(at).then(() => {
      scheduleUntil(until);
      onProgress(Math.min(1, at / length));
      context.resume();
    });
  }
  const buffer = await context.startRendering();
  onProgress(1);
  return buffer;
}

// The WAV file of an AudioBuffer: 16-bit PCM, its channels interleaved.
export function encodeWav(buffer) {
  const channels = buffer.numberOfChannels;
  const frames = buffer.length;
  const dataSize = frames * channels * 2;
  const bytes = new Uint8Array(44 + dataSize);
  const view = new DataView(bytes.buffer);
  const text = (at, value) => { for (let i = 0; i < value.length; ++i) bytes[at + i] = value.charCodeAt(i); };
  text(0, 'RIFF');
  view.setUint32(4, 36 + dataSize, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);  // PCM
  view.setUint16(22, channels, true);
  view.setUint32(24, buffer.sampleRate, true);
  view.setUint32(28, buffer.sampleRate * channels * 2, true);
  view.setUint16(32, channels * 2, true);
  view.setUint16(34, 16, true);
  text(36, 'data');
  view.setUint32(40, dataSize, true);
  const data = [];
  for (let c = 0; c < channels; ++c) data.push(buffer.getChannelData(c));
  let at = 44;
  for (let i = 0; i < frames; ++i) {
    for (let c = 0; c < channels; ++c) {
      const v = Math.max(-1, Math.min(1, data[c][i]));
      view.setInt16(at, v < 0 ? Math.round(v * 0x8000) : Math.round(v * 0x7fff), true);
      at += 2;
    }
  }
  return bytes;
}

// renderSong, then encodeWav.
export async function renderWav(timeline, options = {}) {
  return encodeWav(await renderSong(timeline, options));
}
