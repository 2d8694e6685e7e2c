// The module's JavaScript interface (embind): plain functions for one
// conversion and the voice table helpers, and the Session class for the
// page's open collection. Bytes cross as Uint8Array both ways; every byte
// array returned is a copy, except Session.inputView, a view to fill at once.
// web/lib/tonvert_api.js wraps this into the documented interface.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dump/voice_table_listing.hpp"
#include "formats/byte_view.hpp"
#include "formats/voice_bank.hpp"
#include "formats/voice_table.hpp"
#include "mml/control_events.hpp"
#include "mml/key_signature.hpp"
#include "mml/timeline.hpp"
#include "mml/warning.hpp"
#include "web/bindings/session.hpp"
#include "web/bindings/song_timeline_data.hpp"
#include "web/bindings/web_conversion.hpp"

namespace {

using emscripten::val;
using tonvert::web::Bytes;
using tonvert::web::Session;

bool given(const val& value) { return !value.isNull() && !value.isUndefined(); }

Bytes bytes_of(const val& array) {
  Bytes bytes(array["length"].as<std::size_t>());
  if (!bytes.empty()) val(emscripten::typed_memory_view(bytes.size(), bytes.data())).call<void>("set", array);
  return bytes;
}

std::optional<Bytes> maybe_bytes(const val& array) {
  return given(array) ? std::optional<Bytes>(bytes_of(array)) : std::nullopt;
}

std::string_view text_of(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A Uint8Array holding a copy of the bytes.
val copy(std::string_view bytes) {
  return val::global("Uint8Array")
      .new_(emscripten::typed_memory_view(bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data())));
}
val copy(const Bytes& bytes) { return copy(text_of(bytes)); }

val run_object(const tonvert::web::WebRun& run) {
  val result = val::object();
  result.set("status", run.status);
  result.set("console", copy(run.console));
  val files = val::array();
  for (const auto& file : run.files) {
    val entry = val::object();
    entry.set("name", copy(file.name));
    entry.set("bytes", copy(file.bytes));
    files.call<void>("push", entry);
  }
  result.set("files", files);
  result.set("vct", run.voice_table_file ? copy(*run.voice_table_file) : val::null());
  return result;
}

val convert(std::string name, val music, val bank, val table, bool faithful) {
  return run_object(tonvert::web::convert_in_memory(name, maybe_bytes(music), maybe_bytes(bank),
                                                    maybe_bytes(table), faithful));
}

val voice_table_entries(const tonvert::VoiceTable& table) {
  val entries = val::array();
  for (const auto& entry : table) {
    val item = val::object();
    item.set("text", entry.text ? copy(*entry.text) : val::null());
    item.set("octave", entry.octave_offset);
    item.set("volume", entry.volume_offset);
    entries.call<void>("push", item);
  }
  return entries;
}

val read_voice_table(val file) {
  const Bytes bytes = bytes_of(file);
  auto table = std::make_unique<tonvert::VoiceTable>();
  tonvert::read_voice_table_file(text_of(bytes), *table);
  return voice_table_entries(*table);
}

val names_of(const tonvert::VoiceBank& bank) {
  val result = val::object();
  result.set("count", bank.voice_count());
  val names = val::array();
  for (int n = 0; n < tonvert::voice_table_size; ++n) {
    names.call<void>("push", bank.has_name(n) ? copy(bank.name(n)) : val::null());
  }
  result.set("names", names);
  return result;
}

val voice_names(val file) {
  const Bytes bytes = bytes_of(file);
  return names_of(tonvert::VoiceBank{tonvert::ByteView(bytes)});
}

val voice_table_lines(val file) {
  const Bytes bytes = bytes_of(file);
  const tonvert::VoiceTableListing listing = tonvert::list_voice_table_file(text_of(bytes));
  val result = val::object();
  result.set("summary", copy(listing.summary));
  val lines = val::array();
  for (const auto& line : listing.lines) {
    val item = val::object();
    item.set("line", copy(line.line));
    item.set("skipped", line.skipped);
    item.set("remarks", line.remarks);
    item.set("listing", copy(line.listing));
    lines.call<void>("push", item);
  }
  result.set("lines", lines);
  return result;
}

// The page reads the files itself, so an input is there whole or not at
// all: it never meets the unreadable kinds.
template <class Names, class Name>
val array_of(const Names& names, Name name) {
  val list = val::array();
  for (const auto& entry : names) list.call<void>("push", std::string(name(entry)));
  return list;
}

// The converter's names for what it reports, which the page's own copies
// must follow: mark kinds and part types by their codes in the timeline
// rows, key names by tonic name index, warning kinds by kind with their
// words, and the octave shift labels of the shifts -128 to 127.
val names() {
  const auto same = [](std::string_view name) { return name; };
  val result = val::object();
  result.set("markKinds", array_of(tonvert::mark_kind_names, same));
  result.set("partTypes", array_of(tonvert::part_type_names, same));
  val keys = val::object();
  for (const bool minor : {false, true}) {
    val list = val::array();
    for (int index = 0; index < 12; ++index) list.call<void>("push", std::string(tonvert::key_name({minor, index})));
    keys.set(minor ? "minor" : "major", list);
  }
  result.set("keyNames", keys);
  val warnings = val::array();
  for (const tonvert::WarningKindName& kind : tonvert::warning_kinds) {
    val item = val::object();
    item.set("name", std::string(kind.name));
    item.set("words", std::string(kind.words));
    warnings.call<void>("push", item);
  }
  result.set("warningKinds", warnings);
  val shifts = val::array();
  for (int shift = -128; shift <= 127; ++shift) shifts.call<void>("push", tonvert::octave_shift_label(shift));
  result.set("octaveShiftLabels", shifts);
  return result;
}

const char* stop_reason_name(tonvert::RunStop reason) {
  using tonvert::RunStop;
  switch (reason) {
    case RunStop::none: return "";
    case RunStop::no_music_file: return "no music file";
    case RunStop::no_voice_bank: return "no voice bank";
    case RunStop::not_music: return "not a music file";
    case RunStop::header_cut: return "header cut";
    case RunStop::unreadable_music_file: return "unreadable music file";
    case RunStop::unreadable_voice_bank: return "unreadable voice bank";
    case RunStop::unreadable_voice_table: return "unreadable voice table file";
  }
  return "";
}

val voices_array(const tonvert::UsedVoices& voices) {
  val list = val::array();
  for (int n = 0; n < tonvert::voice_table_size; ++n) {
    if (voices.test(static_cast<std::size_t>(n))) list.call<void>("push", n);
  }
  return list;
}

// --- Session, as JavaScript sees it

// A song index from JavaScript, checked: a RangeError for one that names no
// song.
std::size_t song_index(const Session& session, double index) {
  if (!(index >= 0 && index < static_cast<double>(session.song_count())) || index != static_cast<std::size_t>(index)) {
    val::global("RangeError").new_(val("no song at index ").call<val>("concat", index)).throw_();
  }
  return static_cast<std::size_t>(index);
}

Session::Input input_of(int which) {
  return which == 0 ? Session::Input::music_file : Session::Input::voice_bank;
}

void session_allocate(Session& session, int which, std::size_t size) { session.input(input_of(which), size); }

void session_filled(Session& session, std::size_t size) { session.filled(size); }

// A view onto an input's buffer, valid until the module next allocates.
val session_input_view(Session& session, int which) {
  Bytes& bytes = session.input(input_of(which));
  return val(emscripten::typed_memory_view(bytes.size(), bytes.data()));
}

val session_info(const Session& session) {
  val info = val::object();
  info.set("baseName", session.base_name());
  info.set("hash", session.content_hash());
  info.set("stopReason", std::string(stop_reason_name(session.stop_reason())));
  info.set("declaredSongs", session.declared_songs());
  info.set("songCount", static_cast<int>(session.song_count()));
  const std::optional<tonvert::Warning>& end = session.chain_end();
  info.set("chainEnd", std::string(!end                                                     ? ""
                                   : end->kind == tonvert::WarningKind::missing_song_record ? "missing"
                                                                                            : "bad size"));
  info.set("chainEndSong", end ? end->song : 0);
  return info;
}

// Opens the inputs; with first > 0 or count >= 0, a range of the songs
// (Session::SongRange).
void session_open(Session& session, bool music_given, bool bank_given, double first, double count) {
  tonvert::web::SongRange range;
  range.first = static_cast<std::size_t>(first);
  if (count >= 0) range.count = static_cast<std::size_t>(count);
  session.open(music_given, bank_given, range);
}

val song_head(const Session& session, std::size_t index) {
  const tonvert::web::SongSlot& slot = session.song(index);
  val song = val::object();
  song.set("number", slot.entry.number);
  song.set("title", copy(slot.entry.record.title()));
  song.set("parts", slot.entry.record.part_count());
  song.set("cut", slot.entry.cut());
  song.set("name", copy(slot.file_name));
  // Where its record lies in the input, for the range of a session that
  // starts with it.
  song.set("start", static_cast<double>(slot.entry.start));
  return song;
}

val session_songs(const Session& session) {
  val songs = val::array();
  for (std::size_t i = 0; i < session.song_count(); ++i) songs.call<void>("push", song_head(session, i));
  return songs;
}

val session_set_voice_table(Session& session, val file) {
  const std::optional<Bytes> bytes = maybe_bytes(file);
  const auto change =
      session.set_voice_table(bytes ? std::optional<std::string_view>(text_of(*bytes)) : std::nullopt);
  val result = val::object();
  val voices = val::array();
  for (const int n : change.voices) voices.call<void>("push", n);
  result.set("voices", voices);
  result.set("madeStale", change.made_stale);
  return result;
}

// The song's messages and voices as render() gives them.
val song_said(const tonvert::web::SongSlot& slot) {
  val song = val::object();
  val warnings = val::array();
  for (const tonvert::Warning& warning : slot.warnings) {
    const tonvert::WarningKindName& kind = tonvert::name_of(warning.kind);
    std::string line;
    tonvert::append_warning(line, warning, slot.entry.record.title());
    val item = val::object();
    item.set("kind", std::string(kind.name));
    item.set("what", copy(kind.words));
    item.set("part", warning.part);
    item.set("line", copy(line));
    warnings.call<void>("push", item);
  }
  song.set("warnings", warnings);
  song.set("voices", voices_array(slot.voices));
  return song;
}

// Renders the song when stale; its messages and voices.
val session_render(Session& session, double at) { return song_said(session.render(song_index(session, at))); }

// The song's MML file (Session::mml), rendered first when stale.
val session_mml(Session& session, double index) { return copy(session.mml(song_index(session, index))); }

// A view of the same in the module's memory, valid until the module next
// allocates or renders.
val session_mml_view(Session& session, double index) {
  const std::string_view mml = session.mml(song_index(session, index));
  return val(emscripten::typed_memory_view(mml.size(), reinterpret_cast<const std::uint8_t*>(mml.data())));
}

// The song's timeline as rows of words (song_timeline_data.hpp), an
// Int32Array, with the voice table as it stands.
val session_timeline_data(Session& session, double index) {
  tonvert::web::SongPositions positions;
  const std::size_t song = song_index(session, index);
  const std::vector<std::int32_t> data = tonvert::web::timeline_data(session.timeline(song, positions), &positions);
  return val::global("Int32Array").new_(emscripten::typed_memory_view(data.size(), data.data()));
}

// The song's MIDI file, as `tonvert --midi` writes it with the same table.
val session_midi(Session& session, double index) {
  return copy(session.midi_file(song_index(session, index)));
}

// The same without a copy: a view of the module's memory, valid until the
// module next allocates or makes a MIDI file.
val session_midi_view(Session& session, double index) {
  const std::string_view midi = session.midi_file(song_index(session, index));
  return val(emscripten::typed_memory_view(midi.size(), reinterpret_cast<const std::uint8_t*>(midi.data())));
}

bool session_stale(const Session& session, double index) { return session.song(song_index(session, index)).stale; }

val session_result(Session& session) {
  session.render_stale();
  return run_object(session.result());
}

// The run's status, console and written voice table file (null when the
// run was given one), every stale song rendered first.
// tail: null, or what later songs held by other sessions add to the run,
// {console, voices}.
val session_summary(Session& session, val tail) {
  session.render_stale();
  tonvert::web::RunTail later;
  if (given(tail)) {
    const Bytes console = bytes_of(tail["console"]);
    later.console.assign(console.begin(), console.end());
    const val voices = tail["voices"];
    for (int i = 0, n = voices["length"].as<int>(); i < n; ++i) later.voices.set(voices[i].as<std::size_t>());
  }
  const tonvert::web::WebRun run = session.result(false, later);
  val result = val::object();
  result.set("status", run.status);
  result.set("console", copy(run.console));
  result.set("vct", run.voice_table_file ? copy(*run.voice_table_file) : val::null());
  return result;
}

// What this session's songs add to the run's console, every stale song
// rendered first.
val session_console_part(Session& session) {
  session.render_stale();
  return copy(session.console_part());
}

val session_used_voices(Session& session) {
  session.render_stale();
  return voices_array(session.used_voices());
}

val session_voice_names(const Session& session) { return names_of(session.voice_bank()); }

int session_renders(const Session& session) { return static_cast<int>(session.renders()); }
int session_set_faithful(Session& session, bool faithful) { return session.set_faithful(faithful); }
int session_stale_count(const Session& session) { return static_cast<int>(session.stale_count()); }
int session_next_stale(const Session& session, double from) {
  return static_cast<int>(session.song_count() == 0 ? 0 : session.next_stale(song_index(session, from)));
}

}  // namespace

EMSCRIPTEN_BINDINGS(tonvert) {
  emscripten::function("convert", &convert);
  emscripten::function("readVoiceTable", &read_voice_table);
  emscripten::function("voiceNames", &voice_names);
  emscripten::function("voiceTableLines", &voice_table_lines);
  emscripten::function("names", &names);
  emscripten::class_<Session>("Session")
      .constructor<std::string>()
      .function("allocate", &session_allocate)
      .function("inputView", &session_input_view)
      .function("filled", &session_filled)
      .function("open", &session_open)
      .function("keepMml", &Session::keep_mml)
      .function("setFaithful", &session_set_faithful)
      .function("info", &session_info)
      .function("songs", &session_songs)
      .function("setVoiceTable", &session_set_voice_table)
      .function("staleCount", &session_stale_count)
      .function("nextStale", &session_next_stale)
      .function("isStale", &session_stale)
      .function("render", &session_render)
      .function("mml", &session_mml)
      .function("mmlView", &session_mml_view)
      .function("timelineData", &session_timeline_data)
      .function("midi", &session_midi)
      .function("midiView", &session_midi_view)
      .function("result", &session_result)
      .function("summary", &session_summary)
      .function("consolePart", &session_console_part)
      .function("usedVoices", &session_used_voices)
      .function("voiceNames", &session_voice_names)
      .function("renders", &session_renders);
}
