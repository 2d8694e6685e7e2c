// Hands every command of the walk to two consumers in turn, so that one walk
// can make the MML text and the timeline of a song together.
#pragma once

#include "mml/commands.hpp"

namespace tonvert {

template <class First, class Second>
class Both {
 public:
  Both(First& first, Second& second) : first_(first), second_(second) {}

  static_assert(!lists_unrendered<First>() && !lists_unrendered<Second>(),
                "events after the end event are listed by one consumer alone");

  // Inlined where the walk calls it, as each consumer's own would be.
  template <class Command>
  [[gnu::always_inline]] void operator()(const Command& command) {
    first_(command);
    second_(command);
  }

 private:
  First& first_;
  Second& second_;
};

}  // namespace tonvert
