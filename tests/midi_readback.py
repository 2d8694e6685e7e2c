#!/usr/bin/env python3
"""The MIDI files of `tonvert --midi`, read by parsers that no one here wrote.

Every MIDI file of the demo collection and of a generated collection is read
by mido; its notes (start, pitch, velocity, end) and tempo changes must equal
what `tonvert-dump --timeline` lists for the same song. timidity renders each
demo song to a WAV file, which must not be silent.

usage: midi_readback.py <tonvert> <tonvert-dump> <make_collection> <source dir>

Exits 77 (skipped) with a note when mido or timidity is missing, unless
TONVERT_REQUIRE_ALL=1 asks for every check, as CI does; then it fails.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import wave
from array import array

SKIPPED = 77


def skip(reason):
    if os.environ.get("TONVERT_REQUIRE_ALL") == "1":
        print(f"FAIL: {reason} (TONVERT_REQUIRE_ALL=1)")
        sys.exit(1)
    print(f"skipped: {reason}")
    sys.exit(SKIPPED)


try:
    import mido
except ImportError:
    skip("python3-mido is not installed")
timidity = shutil.which("timidity")
if timidity is None:
    skip("timidity is not installed")

tonvert, dump, make_collection, source = sys.argv[1:5]
failures = []


def fail(message):
    failures.append(message)
    print("FAIL", message)


def timeline_of(music):
    """Per song number: title, notes by part letter, tempo changes."""
    listing = subprocess.run([dump, "--timeline", music], check=True, capture_output=True).stdout
    songs = {}
    song = None
    for raw in listing.split(b"\n"):
        if not raw:
            continue
        if raw.startswith(b"# song "):
            number = int(raw.split()[2])
            song = songs.setdefault(number, {"notes": {}, "tempos": [], "cut": raw.endswith(b", cut")})
            continue
        fields = raw.decode("latin-1").split(" ")
        part, tick, note = fields[1], int(fields[3]), fields[4]
        if note == "*":
            if part == "-" and fields[5] == "tempo":
                song["tempos"].append((tick, 60_000_000 // int(fields[6])))
            continue
        length, sounding, velocity = int(fields[5]), int(fields[6]), int(fields[7])
        pitch = pitch_of(note)
        if 0 <= pitch <= 127 and velocity > 0 and sounding > 0:
            song["notes"].setdefault(part, []).append((tick, pitch, velocity, tick + sounding))
    return songs


NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def pitch_of(name):
    match = re.fullmatch(r"([A-G]#?)(-?\d+)", name)
    return NAMES.index(match.group(1)) + 12 * (int(match.group(2)) + 1)


def midi_notes(path):
    """Tempo changes of track 1, and per track name's letter the notes."""
    midi = mido.MidiFile(path)
    if midi.type != 1 or midi.ticks_per_beat != 48:
        fail(f"{path}: format {midi.type}, division {midi.ticks_per_beat}")
    tempos = []
    parts = {}
    for index, track in enumerate(midi.tracks):
        tick = 0
        sounding = {}
        notes = []
        name = ""
        for message in track:
            tick += message.time
            if message.type == "track_name":
                name = message.name
            elif message.type == "set_tempo" and index == 0:
                tempos.append((tick, message.tempo))
            elif message.type == "note_on" and message.velocity > 0:
                notes.append([tick, message.note, message.velocity, None])
                sounding.setdefault(message.note, []).append(notes[-1])
            elif message.type == "note_off" or (message.type == "note_on" and message.velocity == 0):
                started = sounding.get(message.note)
                if not started:
                    fail(f"{path}: note off without a note on at {tick}")
                    continue
                started.pop(0)[3] = tick
        if track[-1].type != "end_of_track":
            fail(f"{path}: track {index} does not end with End of Track")
        if any(n[3] is None for n in notes):
            fail(f"{path}: a note on without its note off in track {index}")
        if index > 0:
            parts[name.split(" ")[0] if name else "?"] = [tuple(n) for n in notes]
    return tempos, parts


def check_collection(directory, base):
    subprocess.run([tonvert, "--midi", base + ".msc"], cwd=directory, check=True, capture_output=True)
    timeline = timeline_of(os.path.join(directory, base + ".msc"))
    out = os.path.join(directory, base)
    files = sorted(f for f in os.listdir(out) if f.endswith(".mid"))
    if len(files) != len(timeline):
        fail(f"{base}: {len(files)} MIDI files for {len(timeline)} songs")
    checked = 0
    for name in files:
        number = int(name.split(" ")[0])
        song = timeline[number]
        tempos, parts = midi_notes(os.path.join(out, name))
        if tempos != song["tempos"]:
            fail(f"{name}: tempo changes {tempos[:3]}... differ from the timeline's {song['tempos'][:3]}...")
        for letter, notes in song["notes"].items():
            if parts.get(letter) != notes:
                heard = parts.get(letter, [])
                first = next((i for i, (a, b) in enumerate(zip(heard, notes)) if a != b), min(len(heard), len(notes)))
                fail(f"{name} part {letter}: note {first} of {len(notes)} differs "
                     f"(MIDI {heard[first:first + 1]}, timeline {notes[first:first + 1]})")
        checked += 1
    return checked


def not_silent(wav_path):
    with wave.open(wav_path, "rb") as wav:
        frames = wav.readframes(wav.getnframes())
        if wav.getsampwidth() != 2:
            return False
    samples = array("h", frames)
    return len(samples) > 0 and max(abs(s) for s in samples[:: max(1, len(samples) // 200000)]) > 1000


with tempfile.TemporaryDirectory(prefix="tonvert-midi-") as work:
    for extension in ("msc", "vce"):
        shutil.copy(os.path.join(source, "examples", "demo." + extension), work)
    demo_songs = check_collection(work, "demo")
    subprocess.run([make_collection, os.path.join(work, "generated"), "60"], check=True, capture_output=True)
    generated_songs = check_collection(work, "generated")

    rendered = 0
    for name in sorted(os.listdir(os.path.join(work, "demo"))):
        if not name.endswith(".mid"):
            continue
        wav = os.path.join(work, name[:-4] + ".wav")
        subprocess.run([timidity, "-Ow", "-o", wav, os.path.join(work, "demo", name)],
                       check=True, capture_output=True)
        if not_silent(wav):
            rendered += 1
        else:
            fail(f"{name}: timidity renders silence")

print(f"{demo_songs} demo and {generated_songs} generated MIDI files read by mido as the timeline lists them; "
      f"{rendered} rendered by timidity with sound")
sys.exit(1 if failures else 0)
