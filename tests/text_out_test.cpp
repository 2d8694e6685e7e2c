// TextOut's pieces written through a cursor: a note's text fills the room
// that begin_write made, across the flush that making it may take, keeps
// what it ends at, and in a debug build an end beyond the room, or another
// write inside a piece, fails an assertion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formats/byte_sink.hpp"
#include "formats/text_out.hpp"

namespace tonvert {
namespace {

TEST(TextOut, APieceFillsTheRoomBegunAcrossAFlush) {
  StringSink sink;
  TextOut out(sink);
  const std::string filler(TextOut::capacity - 5, 'x');
  out.put(filler);
  char* at = out.begin_write(24);  // 5 bytes left: the buffer goes to the sink first
  EXPECT_EQ(sink.text, filler);
  std::memcpy(at, "e-0g", 4);
  at += 4;
  std::memcpy(at, "4..\0\0\0\0\0", 8);  // eight stored, three kept
  at += 3;
  at = TextOut::number_at(at, -2147483647 - 1);
  *at++ = '&';
  out.end_write(at);
  out.put('|');
  out.flush();
  EXPECT_EQ(sink.text, filler + "e-0g4..-2147483648&|");
  EXPECT_EQ(out.size(), sink.text.size());
}

#ifndef NDEBUG
TEST(TextOutDeathTest, AnEndBeyondTheRoomOrAWriteInsideAPieceFails) {
  EXPECT_DEATH(
      {
        StringSink sink;
        TextOut out(sink);
        char* at = out.begin_write(2);
        out.end_write(at + 3);
      },
      "beyond the room");
  EXPECT_DEATH(
      {
        StringSink sink;
        TextOut out(sink);
        out.begin_write(8);
        out.put('a');
      },
      "inside a piece");
  EXPECT_DEATH(
      {
        StringSink sink;
        TextOut out(sink);
        char c = 0;
        out.end_write(&c);
      },
      "beyond the room");
}
#endif

}  // namespace
}  // namespace tonvert
