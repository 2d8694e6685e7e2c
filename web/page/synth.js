// The sound of the parts, made with WebAudio alone: no samples, nothing
// loaded. The same synth plays in the page (AudioContext) and renders WAV
// files (OfflineAudioContext).
//
// - FM parts: a two-operator FM voice, a sine modulating a sine. The voice
//   number sets the ratio of the modulator to the carrier (one of eight) and
//   the modulation index and its decay (one of four), so that voices sound
//   apart; before a part's first voice change it is voice 0's sound.
// - PSG parts: a square wave.
// - NOISE parts: white noise (one buffer per context, the same every time)
//   whose pitch sets both its playback rate and a band-pass filter, with a
//   short decay.
// A note sounds from its start for its sounding length (the gate), at a
// level from its velocity, and fades in a few milliseconds after. Each part
// has its own bus with a stereo position; all parts meet in a compressor
// that keeps dense songs from clipping.

const fmRatios = [1, 2, 3, 0.5, 4, 1.5, 5, 7];
const fmIndexes = [1.2, 2.4, 0.6, 4];
const fmDecays = [0.6, 0.25, 1.5, 0.4];  // seconds for the index to fall to a third

const attack = 0.004;
const release = 0.03;

export function frequencyOf(pitch) {
  return 440 * 2 ** ((pitch - 69) / 12);
}

// The FM voice of voice number n (-1 before the first voice change).
export function fmVoice(voice) {
  const n = Math.max(0, voice);
  const shape = Math.floor(n / 8) % 4;
  return { ratio: fmRatios[n % 8], index: fmIndexes[shape], decay: fmDecays[shape] };
}

// A note's level, 0 to 1, from its velocity.
function levelOf(velocity) {
  const v = Math.min(127, Math.max(0, velocity)) / 127;
  return v * v;
}

// A noise buffer of one second, the same samples in every context.
function noiseBuffer(context) {
  const length = context.sampleRate;
  const buffer = context.createBuffer(1, length, context.sampleRate);
  const samples = buffer.getChannelData(0);
  let seed = 0x9e3779b9;
  for (let i = 0; i < length; ++i) {
    seed ^= seed << 13;
    seed ^= seed >>> 17;
    seed ^= seed << 5;
    samples[i] = ((seed >>> 0) / 0xffffffff) * 2 - 1;
  }
  return buffer;
}

function stopAt(node, when) {
  try {
    node.stop(when);
  } catch {
    // already stopped
  }
}

// Ends a gain's envelope at `when` with a short fade.
function fadeOut(gain, when, from) {
  const param = gain.gain;
  if (param.cancelAndHoldAtTime) param.cancelAndHoldAtTime(when);
  else {
    param.cancelScheduledValues(when);
    param.setValueAtTime(from, when);
  }
  param.setTargetAtTime(0, when, release / 3);
}

export class Synth {
  #context;
  #master;
  #buses = [];
  #noise = null;

  // output: where the mix goes (the context's destination by default).
  constructor(context, output = context.destination) {
    this.#context = context;
    const compressor = context.createDynamicsCompressor();
    compressor.threshold.value = -14;
    compressor.knee.value = 8;
    compressor.ratio.value = 12;
    compressor.attack.value = 0.002;
    compressor.release.value = 0.2;
    this.#master = context.createGain();
    this.#master.gain.value = 0.8;
    this.#master.connect(compressor);
    compressor.connect(output);
  }

  get context() {
    return this.#context;
  }

  // The master volume, 0 to 1 (1: the synth's own level).
  setVolume(volume) {
    this.#master.gain.setTargetAtTime(0.8 * Math.min(1, Math.max(0, volume)), this.#context.currentTime, 0.02);
  }

  // One bus per part, in part order: its level and its place in the stereo
  // field, spread from left to right.
  setParts(parts) {
    for (const bus of this.#buses) bus.gain.disconnect();
    this.#buses = parts.map((part, i) => {
      const gain = this.#context.createGain();
      gain.gain.value = 0.9 / Math.sqrt(Math.max(1, parts.length));
      const pan = this.#context.createStereoPanner();
      pan.pan.value = parts.length < 2 ? 0 : -0.6 + (1.2 * i) / (parts.length - 1);
      gain.connect(pan);
      pan.connect(this.#master);
      return { gain, type: part.type };
    });
  }

  // Plays a note of part `part` from context time `start` to `end` (its
  // sounding length). Returns {end, cut(when)}: cut silences it from
  // `when` on, also before it has begun.
  play(part, { pitch, velocity, voice }, start, end) {
    const bus = this.#buses[part];
    if (!bus) return null;
    const context = this.#context;
    const level = levelOf(velocity);
    const frequency = frequencyOf(pitch);
    const length = Math.max(0.005, end - start);
    const amp = context.createGain();
    amp.gain.value = 0;
    amp.connect(bus.gain);
    const sources = [];
    let peak;

    if (bus.type === 'NOISE') {
      this.#noise ??= noiseBuffer(context);
      const source = context.createBufferSource();
      source.buffer = this.#noise;
      source.loop = true;
      source.playbackRate.value = Math.min(4, Math.max(0.05, 2 ** ((pitch - 72) / 12)));
      const filter = context.createBiquadFilter();
      filter.type = 'bandpass';
      filter.frequency.value = Math.min(context.sampleRate * 0.45, Math.max(60, frequency * 4));
      filter.Q.value = 0.9;
      source.connect(filter);
      filter.connect(amp);
      peak = 0.9 * level;
      amp.gain.setValueAtTime(0, start);
      amp.gain.linearRampToValueAtTime(peak, start + 0.002);
      amp.gain.setTargetAtTime(peak * 0.15, start + 0.002, 0.06);
      sources.push(source);
      source.start(start, (pitch * 0.0137) % 1);
    } else if (bus.type === 'PSG') {
      const square = context.createOscillator();
      square.type = 'square';
      square.frequency.value = frequency;
      square.connect(amp);
      peak = 0.22 * level;
      amp.gain.setValueAtTime(0, start);
      amp.gain.linearRampToValueAtTime(peak, start + attack);
      sources.push(square);
      square.start(start);
    } else {
      const { ratio, index, decay } = fmVoice(voice);
      const carrier = context.createOscillator();
      carrier.frequency.value = frequency;
      const modulator = context.createOscillator();
      modulator.frequency.value = frequency * ratio;
      const depth = context.createGain();
      // The index is the deviation over the modulator's frequency.
      const deviation = index * frequency * ratio;
      depth.gain.setValueAtTime(deviation, start);
      depth.gain.setTargetAtTime(deviation / 3, start, decay);
      modulator.connect(depth);
      depth.connect(carrier.frequency);
      carrier.connect(amp);
      peak = 0.5 * level;
      amp.gain.setValueAtTime(0, start);
      amp.gain.linearRampToValueAtTime(peak, start + attack);
      amp.gain.setTargetAtTime(peak * 0.6, start + attack, 0.3);
      sources.push(carrier, modulator);
      carrier.start(start);
      modulator.start(start);
    }

    const noteEnd = start + length;
    fadeOut(amp, noteEnd, peak);
    for (const source of sources) stopAt(source, noteEnd + release * 4);
    sources[0].onended = () => amp.disconnect();
    let stoppedAt = noteEnd;
    return {
      end: noteEnd + release * 4,
      cut(when) {
        if (when >= stoppedAt) return;
        stoppedAt = when;
        if (when <= start) {
          for (const source of sources) stopAt(source, start);
          amp.gain.cancelScheduledValues(0);
          amp.gain.value = 0;
          return;
        }
        fadeOut(amp, when, peak);
        for (const source of sources) stopAt(source, when + release * 4);
      },
    };
  }

  // Disconnects the buses; notes still scheduled fall silent.
  dispose() {
    for (const bus of this.#buses) bus.gain.disconnect();
    this.#buses = [];
  }
}
