// The text of a text file on its way to a sink, through a buffer of fixed
// size: every "\n" is stored as CR LF, and numbers are written with
// std::to_chars. Writes check the room left once and then store straight
// into the buffer; a full buffer goes to the sink, so a file of any length
// takes no more memory than the buffer. A writer that makes many small
// pieces (a note's text) asks for room once and stores through a cursor.
#pragma once

#include <cassert>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "formats/byte_sink.hpp"

namespace tonvert {

class TextOut {
 public:
  static constexpr std::size_t capacity = 64 * 1024;

  explicit TextOut(ByteSink& sink)
      : sink_(sink), begin_(new char[capacity]), end_(begin_.get()), limit_(begin_.get() + capacity) {}
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;

  // A fixed text that holds no "\n".
  void put(std::string_view text) {
    if (text.size() > capacity) {
      put_long(text);
      return;
    }
    room(text.size());
    std::memcpy(end_, text.data(), text.size());
    end_ += text.size();
  }
  void put(char c) {
    room(1);
    *end_++ = c;
  }
  void line_end() {
    room(2);
    end_[0] = '\r';
    end_[1] = '\n';
    end_ += 2;
  }

  // Text from the input files (titles, names, voice texts), any bytes.
  void put_text(std::string_view text);

  void number(long value) {
    room(max_digits);
    end_ = std::to_chars(end_, end_ + max_digits, value).ptr;
  }

  // Room for a piece of text of at most `count` bytes (up to 64), which the
  // writer stores through the cursor it gets and ends with end_write at the
  // piece's end. Inside the room it may store more than it keeps (a whole
  // eight-byte text of which it keeps three), and nothing is checked per
  // byte; in a debug build an end beyond the room fails an assertion.
  char* begin_write(std::size_t count) {
    assert(count <= 64);
    room(count);
#ifndef NDEBUG
    reserved_ = end_ + count;
#endif
    return end_;
  }
  void end_write(char* end) {
    assert(reserved_ != nullptr && end >= end_ && end <= reserved_ && "beyond the room begun");
    end_ = end;
#ifndef NDEBUG
    reserved_ = nullptr;
#endif
  }
  // A number at the cursor of a piece: at most 11 bytes for an int.
  static char* number_at(char* at, int value) { return std::to_chars(at, at + max_int_digits, value).ptr; }
  static constexpr std::size_t max_int_digits = 11;

  // Hands the buffered text to the sink. Returns whether every write so far
  // reached it; after a failure nothing more is sent. Out of line, so that
  // the writers' fast paths stay small.
  bool flush();
  // The bytes written so far, sent or buffered.
  std::size_t size() const { return sent_ + buffered(); }

 private:
  static constexpr std::size_t max_digits = 20;

  std::size_t buffered() const { return static_cast<std::size_t>(end_ - begin_.get()); }
  void room(std::size_t count) {
    assert(reserved_ == nullptr && "a write inside a piece begun");
    if (static_cast<std::size_t>(limit_ - end_) < count) flush();
  }
  void put_long(std::string_view text);

  ByteSink& sink_;
  std::unique_ptr<char[]> begin_;
  char* end_;
  char* limit_;
  std::size_t sent_ = 0;
  bool ok_ = true;
#ifndef NDEBUG
  // The end of the room that begin_write made, until its end_write.
  char* reserved_ = nullptr;
#endif
};

inline void TextOut::put_text(std::string_view text) {
  while (!text.empty()) {
    const void* found = std::memchr(text.data(), '\n', text.size());
    if (found == nullptr) {
      put(text);
      return;
    }
    const auto n = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    put(text.substr(0, n));
    line_end();
    text.remove_prefix(n + 1);
  }
}

}  // namespace tonvert
