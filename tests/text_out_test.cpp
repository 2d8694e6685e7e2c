// TextOut's reserved room: the unchecked writes of a note's text fill the
// room that reserve made, across the flush that making it may take, and in
// a debug build a write beyond it fails an assertion.
#include <gtest/gtest.h>

#include <string>

#include "formats/byte_sink.hpp"
#include "formats/text_out.hpp"

namespace tonvert {
namespace {

TEST(TextOut, UncheckedWritesFillTheRoomReservedAcrossAFlush) {
  StringSink sink;
  TextOut out(sink);
  const std::string filler(TextOut::capacity - 5, 'x');
  out.put(filler);
  out.reserve(17);  // 5 bytes left: the buffer goes to the sink first
  EXPECT_EQ(sink.text, filler);
  out.push('e');
  out.push_unless_zero('-');
  out.push('0');
  out.push('g');
  out.push_unless_zero(0);
  const char length[8] = {'4', '.', '.', 0, 0, 0, 0, 0};
  out.push_first(length, 3);
  out.put('%');  // a checked write takes its share of the room too
  out.push('&');
  out.flush();
  EXPECT_EQ(sink.text, filler + "e-0g4..%&");
  EXPECT_EQ(out.size(), sink.text.size());
}

#ifndef NDEBUG
TEST(TextOutDeathTest, AnUncheckedWriteBeyondTheReservedRoomFails) {
  EXPECT_DEATH(
      {
        StringSink sink;
        TextOut out(sink);
        out.reserve(2);
        out.push('a');
        out.put('b');
        out.push('c');
      },
      "reserved");
  EXPECT_DEATH(
      {
        StringSink sink;
        TextOut out(sink);
        out.reserve(8);
        out.push('a');
        const char eight[8] = {};
        out.push_first(eight, 1);
      },
      "reserved");
  EXPECT_DEATH(
      {
        StringSink sink;
        TextOut out(sink);
        out.push('a');
      },
      "reserved");
}
#endif

}  // namespace
}  // namespace tonvert
