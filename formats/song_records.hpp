// The chain of song records of a music file, in file order: the first at
// offset 16, each next one where the one before ends, as many as the
// header's song count says. A record that is missing (its head does not lie
// inside the file) or whose size is below its head ends the chain: it is the
// last entry, with its fault, and no song after it is reached. A record that
// runs past the end of the file is an entry cut there.
//
//   for (const SongEntry& entry : SongRecords(file)) {
//     if (entry.ends_chain()) { ...the fault...; break; }
//     ...entry.record...
//   }
#pragma once

#include <cstddef>
#include <iterator>

#include "formats/music_file.hpp"

namespace tonvert {

struct SongEntry {
  int number = 0;          // from 1
  std::size_t start = 0;   // where the record starts in the file
  RecordFault fault = RecordFault::none;
  SongRecord record{ByteView{}};  // empty when the entry ends the chain
  std::size_t next = 0;    // where the next record would start

  // A missing record or one with a bad size: nothing of it is read, and the
  // chain ends here.
  bool ends_chain() const { return fault == RecordFault::missing || fault == RecordFault::bad_size; }
  // The record runs past the end of the file and is cut there.
  bool cut() const { return fault == RecordFault::cut; }
};

class SongRecords {
 public:
  // file: a music file whose 16-byte header the run has accepted; any other
  // view has no songs.
  explicit SongRecords(ByteView file)
      : file_(file), count_(file.holds(0, file_header_size) ? song_count(file) : 0) {}

  // The header's song count (0 or below: no song).
  int declared() const { return count_; }

  class iterator {
   public:
    using value_type = SongEntry;
    using difference_type = std::ptrdiff_t;

    iterator() = default;
    const SongEntry& operator*() const { return entry_; }
    const SongEntry* operator->() const { return &entry_; }
    iterator& operator++() {
      if (entry_.ends_chain() || entry_.number >= count_) {
        done_ = true;
      } else {
        read(entry_.number + 1, entry_.next);
      }
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t) const { return done_; }

   private:
    friend class SongRecords;
    iterator(ByteView file, int count) : file_(file), count_(count), done_(count < 1) {
      if (!done_) read(1, file_header_size);
    }
    void read(int number, std::size_t start) {
      const RecordAt record = record_at(file_, start, song_head_size);
      entry_ = {number, start, record.fault, SongRecord(record.bytes), record.next};
    }

    ByteView file_;
    int count_ = 0;
    bool done_ = true;
    SongEntry entry_;
  };

  iterator begin() const { return iterator(file_, count_); }
  std::default_sentinel_t end() const { return {}; }

 private:
  ByteView file_;
  int count_;
};

static_assert(std::input_iterator<SongRecords::iterator>);

}  // namespace tonvert
