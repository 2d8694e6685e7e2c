// Choosing between two values without a branch, for the walk's decisions
// that follow the music note by note: as a branch, whether a note's Q value
// is due is mispredicted about as often as the articulation changes. A
// plain `?:` does not do: the compiler makes a branch of one when it likes,
// and it does there. Where a decision is rare, or the processor foresees it
// (a rest, a tie), a branch costs less than the mask, so it stays a branch.
#pragma once

#include <type_traits>

namespace tonvert {

// `if_true` when `condition` holds, else `if_false`, by a mask.
template <class T>
constexpr T choose(bool condition, T if_true, T if_false) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
  using Bits = std::make_unsigned_t<T>;
  const Bits mask = static_cast<Bits>(Bits{0} - static_cast<Bits>(condition));
  return static_cast<T>((static_cast<Bits>(if_true) & mask) | (static_cast<Bits>(if_false) & ~mask));
}

}  // namespace tonvert
