/*
 * Compresses a byte span into a raw deflate stream and computes CRC-32 checksums, which pack
 * returns together with the input size. Deflater::deflate finds greedy matches through a hash
 * table that keeps one earlier position per hash, and records each literal or match as a packed
 * symbol while Block counts code frequencies. Every 32768 symbols, and at the end, Block prices
 * the pending symbols as stored, fixed-Huffman and dynamic-Huffman output and writes the cheapest
 * through BitWriter, which packs bits lowest first into the caller's vector. The hash table and a
 * running position base persist in the Deflater across calls, so entries from earlier inputs are
 * recognized as stale rather than cleared.
 */
#include "web/bindings/deflate.hpp"

#include <algorithm>
#include <cstring>

namespace tonvert::web {
namespace {

// Deflate's largest back-reference distance; it also bounds the dist_code table built below.
constexpr std::size_t window = 32768;
// Candidates are checked by comparing four-byte words, so matches of three bytes, which deflate
// allows, are never produced.
constexpr std::size_t min_match = 4;
constexpr std::size_t max_match = 258;
constexpr std::size_t block_symbols = 1 << 15;
// A stored block's LEN field has 16 bits, so longer stored data is split into pieces of this size.
constexpr std::size_t stored_max = 65535;

// Symbols 286 and 287 are left out because they are never sent; 256 ends a block.
constexpr int litlen_symbols = 286;
constexpr int dist_symbols = 30;
constexpr int codelen_symbols = 19;
constexpr int end_of_block = 256;

// The length codes 257 to 285 and the distance codes 0 to 29: the first
// value of each and its extra bits.
constexpr std::array<std::uint16_t, 29> length_base = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> length_extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> dist_base = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                                     33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                                     1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> dist_extra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block's header gives the code length code.
constexpr std::array<std::uint8_t, codelen_symbols> codelen_order = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                     11, 4,  12, 3, 13, 2, 14, 1, 15};

struct Tables {
  std::array<std::uint8_t, max_match + 1> length_code{};  // length → code less 257
  // The first 256 entries are indexed by distance minus one directly, the rest by (distance - 1)
  // >> 7, covering distances up to 32768.
  std::array<std::uint8_t, 512> dist_code{};              // see dist_code_of
  std::array<std::uint32_t, 8 * 256> crc{};               // slicing by eight
};

constexpr Tables make_tables() {
  Tables t;
  for (std::size_t code = 0; code < length_base.size(); ++code) {
    // Each length code covers lengths from its base to one below the next base, e.g. code 8
    // (symbol 265) covers 11 and 12; the last covers only 258.
    const std::size_t last = code + 1 < length_base.size() ? length_base[code + 1] - 1u : max_match;
    for (std::size_t length = length_base[code]; length <= last; ++length) t.length_code[length] = static_cast<std::uint8_t>(code);
  }
  for (std::size_t code = 0; code < dist_base.size(); ++code) {
    const std::size_t first = dist_base[code] - 1u;
    // The last distance-minus-one of this code; for the final code this is 32767, meaning distance
    // 32768.
    const std::size_t last = (code + 1 < dist_base.size() ? dist_base[code + 1] - 1u : window) - 1u;
    // From 256 on, the codes start at multiples of 128 and are looked up by d >> 7.
    for (std::size_t d = first; d <= last; d += d < 256 ? 1 : 128) {
      if (d < 256) t.dist_code[d] = static_cast<std::uint8_t>(code);
      else t.dist_code[256 + (d >> 7)] = static_cast<std::uint8_t>(code);
    }
  }
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    // Bitwise CRC-32 over one byte with the reflected polynomial used by zlib and gzip.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t.crc[n] = c;
  }
  for (std::size_t n = 0; n < 256; ++n) {
    // Entry k of byte n is entry k-1 advanced through one more zero byte, which lets crc32 fold
    // eight input bytes per step.
    for (std::size_t k = 1; k < 8; ++k) t.crc[k * 256 + n] = (t.crc[(k - 1) * 256 + n] >> 8) ^ t.crc[t.crc[(k - 1) * 256 + n] & 0xFF];
  }
  return t;
}

constexpr Tables tables = make_tables();

// The distance code of a distance (1 to 32768).
inline unsigned dist_code_of(std::uint32_t distance) {
  const std::uint32_t d = distance - 1;
  // E.g. distance 1000: d is 999, index 256 + 7 = 263, code 19 (base 769, 8 extra bits).
  return tables.dist_code[d < 256 ? d : 256 + (d >> 7)];
}

// memcpy allows unaligned reads without aliasing problems; bytes land in host order.
inline std::uint32_t load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// How many bytes from a and b are the same, up to `limit`, knowing the
// first `known` are.
inline std::size_t match_length(const std::uint8_t* a, const std::uint8_t* b, std::size_t known, std::size_t limit) {
  std::size_t length = known;
  // Whole eight-byte steps only while all eight bytes lie below limit, so no read passes it.
  while (length + 8 <= limit) {
    const std::uint64_t differ = load64(a + length) ^ load64(b + length);
    // On a little-endian host the lowest set bit of the XOR lies in the first differing byte, so
    // its bit index divided by eight counts the further equal bytes.
    if (differ != 0) return length + static_cast<std::size_t>(__builtin_ctzll(differ) >> 3);
    length += 8;
  }
  while (length < limit && a[length] == b[length]) ++length;
  return length;
}

// A Huffman code: each symbol's length and its bits, reversed as deflate
// sends them.
template <std::size_t N>
struct Code {
  // A length of 0 means the symbol has no code.
  std::array<std::uint8_t, N> lengths{};
  std::array<std::uint16_t, N> bits{};
};

// Gives canonical codes, shorter codes numerically first and symbol order within a length, then
// reverses each because BitWriter sends the lowest bit first while deflate sends Huffman codes top
// bit first. For the fixed literal code, 24 seven-bit, 152 eight-bit and 112 nine-bit lengths give
// first codes 0, 48 and 400.
template <std::size_t N>
constexpr void assign_bits(Code<N>& code) {
  std::array<int, 16> count{};
  for (const std::uint8_t length : code.lengths) ++count[length];
  // Unused symbols must not take code space.
  count[0] = 0;
  std::array<int, 16> next{};
  int bits = 0;
  for (int length = 1; length < 16; ++length) {
    bits = (bits + count[static_cast<std::size_t>(length - 1)]) << 1;
    next[static_cast<std::size_t>(length)] = bits;
  }
  for (std::size_t symbol = 0; symbol < N; ++symbol) {
    const int length = code.lengths[symbol];
    if (length == 0) continue;
    int value = next[static_cast<std::size_t>(length)]++;
    int reversed = 0;
    for (int i = 0; i < length; ++i, value >>= 1) reversed = (reversed << 1) | (value & 1);
    code.bits[symbol] = static_cast<std::uint16_t>(reversed);
  }
}

// Over all 288 symbols: the last two, never sent, take part in making the
// codes.
constexpr Code<288> fixed_litlen_code() {
  Code<288> code;
  // Lengths 8, 9, 7, 8 over 0-143, 144-255, 256-279 and 280-287, as deflate defines the fixed
  // code.
  for (std::size_t s = 0; s < 288; ++s) code.lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  assign_bits(code);
  return code;
}

constexpr Code<dist_symbols> fixed_dist_code() {
  Code<dist_symbols> code;
  code.lengths.fill(5);
  assign_bits(code);
  return code;
}

constexpr Code<288> fixed_litlen = fixed_litlen_code();
constexpr Code<dist_symbols> fixed_dist = fixed_dist_code();

// The code lengths of a Huffman code for these frequencies, none longer
// than max_bits. At least two symbols must have a frequency, so that the
// code is complete (what an inflater asks of it).
template <std::size_t N>
void make_lengths(const std::array<std::uint32_t, N>& freq, int max_bits, Code<N>& code) {
  struct Item {
    std::uint32_t freq;
    std::uint16_t symbol;
  };
  // Only symbols with a nonzero frequency become leaves.
  std::array<Item, N> items{};
  int used = 0;
  for (std::size_t s = 0; s < N; ++s) {
    if (freq[s] != 0) items[static_cast<std::size_t>(used++)] = {freq[s], static_cast<std::uint16_t>(s)};
  }
  code.lengths.fill(0);
  // Ties broken by symbol keep the resulting lengths deterministic.
  std::sort(items.begin(), items.begin() + used,
            [](const Item& a, const Item& b) { return a.freq != b.freq ? a.freq < b.freq : a.symbol < b.symbol; });

  // The depths of an optimal code, computed in place over the frequencies
  // in ascending order (Moffat and Katajainen): first the parents of the
  // internal nodes, then their depths, then the leaves' depths.
  std::array<std::uint32_t, N> a{};
  for (int i = 0; i < used; ++i) a[static_cast<std::size_t>(i)] = items[static_cast<std::size_t>(i)].freq;
  const auto at = [&a](int i) -> std::uint32_t& { return a[static_cast<std::size_t>(i)]; };
  // Slot 0 becomes the first internal node, the sum of the two smallest leaves; root is the oldest
  // unmerged internal node and leaf the next unused leaf.
  at(0) += at(1);
  int root = 0;
  int leaf = 2;
  for (int next = 1; next < used - 1; ++next) {
    // Each step picks the smaller of the next leaf and the oldest internal node, twice; a merged
    // internal node's slot then holds its parent's index.
    if (leaf >= used || at(root) < at(leaf)) {
      at(next) = at(root);
      at(root++) = static_cast<std::uint32_t>(next);
    } else {
      at(next) = at(leaf++);
    }
    if (leaf >= used || (root < next && at(root) < at(leaf))) {
      at(next) += at(root);
      at(root++) = static_cast<std::uint32_t>(next);
    } else {
      at(next) += at(leaf++);
    }
  }
  // Slot used-2 is the root at depth 0; parents have higher indices, so walking down turns each
  // parent index into a depth.
  at(used - 2) = 0;
  for (int next = used - 3; next >= 0; --next) at(next) = at(static_cast<int>(at(next))) + 1;
  // Level by level, slots not filled by internal nodes are leaves, written from the end, so the
  // most frequent symbols get the smallest depths.
  int available = 1;
  int taken = 0;
  std::uint32_t depth = 0;
  root = used - 2;
  int next = used - 1;
  while (available > 0) {
    while (root >= 0 && at(root) == depth) {
      ++taken;
      --root;
    }
    while (available > taken) {
      at(next--) = depth;
      --available;
    }
    available = 2 * taken;
    ++depth;
    taken = 0;
  }

  // How many codes of each length, those deeper than max_bits moved up to
  // it, then codes moved down until the lengths fit (Kraft's sum is one).
  std::array<int, N + 1> count{};
  // E.g. with max_bits 3, depths 1, 2, 3, 4, 4 are capped to 1, 2, 3, 3, 3, a sum of 4 + 2 + 1 + 1
  // + 1 = 9 against 8.
  for (int i = 0; i < used; ++i) ++count[std::min<std::size_t>(at(i), static_cast<std::size_t>(max_bits))];
  std::uint32_t total = 0;
  for (int length = max_bits; length >= 1; --length) {
    total += static_cast<std::uint32_t>(count[static_cast<std::size_t>(length)]) << (max_bits - length);
  }
  // Each pass removes one leaf at max_bits and moves a leaf of the deepest shorter length one
  // level down beside it, lowering the sum by exactly one while keeping the leaf count; the
  // example above becomes one 1-bit and four 3-bit codes.
  while (total != (1u << max_bits)) {
    --count[static_cast<std::size_t>(max_bits)];
    for (int length = max_bits - 1; length > 0; --length) {
      if (count[static_cast<std::size_t>(length)] != 0) {
        --count[static_cast<std::size_t>(length)];
        count[static_cast<std::size_t>(length + 1)] += 2;
        break;
      }
    }
    --total;
  }
  // The shortest codes to the most frequent symbols.
  int j = used;
  for (int length = 1; length <= max_bits; ++length) {
    for (int k = count[static_cast<std::size_t>(length)]; k > 0; --k) {
      code.lengths[items[static_cast<std::size_t>(--j)].symbol] = static_cast<std::uint8_t>(length);
    }
  }
  assign_bits(code);
}

// Gives two symbols a frequency when fewer have one, so that the code made
// from them is complete.
template <std::size_t N>
void at_least_two(std::array<std::uint32_t, N>& freq) {
  // Fills from symbol 0 upward; a block without matches gets distance codes 0 and 1 one count
  // each, and the literal/length code needs at most one extra since end-of-block always counts.
  int used = 0;
  for (const std::uint32_t f : freq) used += f != 0;
  for (std::size_t s = 0; used < 2; ++s) {
    if (freq[s] == 0) {
      freq[s] = 1;
      ++used;
    }
  }
}

// Appends bits to the caller's vector from its current end, lowest bit first, spilling 32 bits at
// a time into space that reserve must already have made; finish pads and trims to what was
// written. The spill copies in host order, which is stream order on a little-endian host.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  // Room for `bytes` more bytes.
  void reserve(std::size_t bytes) {
    // The eight spare bytes leave room for bits still held in the buffer.
    if (out_.size() < at_ + bytes + 8) out_.resize(at_ + bytes + 8);
  }
  // Up to 32 bits, the first in the lowest bit.
  void put(std::uint32_t value, int count) {
    // value must fit in count bits or its high bits would corrupt later fields; after a spill
    // fewer than 32 bits remain, so the 64-bit buffer never overflows.
    buffer_ |= static_cast<std::uint64_t>(value) << filled_;
    filled_ += count;
    if (filled_ >= 32) {
      const auto low = static_cast<std::uint32_t>(buffer_);
      std::memcpy(out_.data() + at_, &low, sizeof low);
      at_ += 4;
      buffer_ >>= 32;
      filled_ -= 32;
    }
  }
  // To the next byte boundary.
  void align() {
    while (filled_ > 0) {
      out_[at_++] = static_cast<std::uint8_t>(buffer_);
      buffer_ >>= 8;
      // The final partial byte is padded with zero bits.
      filled_ = filled_ > 8 ? filled_ - 8 : 0;
    }
    buffer_ = 0;
  }
  // Meant only when nothing is buffered, as after align in write_stored.
  void bytes(const std::uint8_t* data, std::size_t size) {
    std::memcpy(out_.data() + at_, data, size);
    at_ += size;
  }
  void finish() {
    align();
    out_.resize(at_);
  }

 private:
  std::vector<std::uint8_t>& out_;
  // Initialized after out_ by declaration order, so writing starts after what the vector already
  // held.
  std::size_t at_ = out_.size();
  std::uint64_t buffer_ = 0;
  int filled_ = 0;
};

// One block of symbols, written as it costs least.
class Block {
 public:
  // A symbol is a byte below 256 or distance << 9 | length for a match; with length at least 4 and
  // distance at least 1 a match is at least 516, so the two never collide. The counts drive both
  // pricing and the dynamic codes in write.
  void count(std::uint32_t symbol) {
    if (symbol < 256) {
      ++litlen_[symbol];
    } else {
      ++litlen_[257 + tables.length_code[symbol & 511]];
      ++dist_[dist_code_of(symbol >> 9)];
    }
  }

  void write(std::span<const std::uint32_t> symbols, std::span<const std::uint8_t> bytes, bool final, BitWriter& out) {
    // End-of-block is sent exactly once per block.
    litlen_[end_of_block] = 1;
    const std::uint64_t stored = stored_bits(bytes.size());
    // Fixed is priced before at_least_two adds counts; the 3 is the block header.
    const std::uint64_t fixed = 3 + symbol_bits(fixed_litlen, fixed_dist);

    at_least_two(litlen_);
    at_least_two(dist_);
    Code<litlen_symbols> litlen;
    Code<dist_symbols> dist;
    make_lengths(litlen_, 15, litlen);
    make_lengths(dist_, 15, dist);
    const Header header = make_header(litlen, dist);
    const std::uint64_t dynamic = 3 + header.bits + symbol_bits(litlen, dist);

    // On a tie stored wins, then fixed.
    if (stored <= fixed && stored <= dynamic) {
      write_stored(bytes, final, out);
    } else if (fixed <= dynamic) {
      out.reserve(fixed / 8 + 1);
      // Bit 0 is BFINAL and bits 1-2 BTYPE: stored 00, fixed 01, dynamic 10, hence 2 or 3 here and
      // 4 or 5 below.
      out.put(final ? 3 : 2, 3);
      write_symbols(symbols, fixed_litlen, fixed_dist, out);
    } else {
      out.reserve(dynamic / 8 + 1);
      out.put(final ? 5 : 4, 3);
      write_header(header, out);
      write_symbols(symbols, litlen, dist, out);
    }
    // Cleared so the next block counts afresh.
    litlen_.fill(0);
    dist_.fill(0);
  }

  static void write_stored(std::span<const std::uint8_t> bytes, bool final, BitWriter& out) {
    // Ten bytes per piece cover the three header bits, padding, LEN and NLEN; do-while writes one
    // piece even for empty bytes.
    out.reserve(bytes.size() + 10 * (bytes.size() / stored_max + 1));
    std::size_t at = 0;
    do {
      const std::size_t size = std::min(bytes.size() - at, stored_max);
      const bool last = at + size == bytes.size();
      out.put(final && last ? 1 : 0, 3);
      out.align();
      // With nothing buffered after align these 32 bits spill at once, before the raw bytes; NLEN
      // is LEN's complement, e.g. 5 gives 0xFFFA.
      out.put(static_cast<std::uint32_t>(size) | static_cast<std::uint32_t>(size ^ 0xFFFF) << 16, 32);
      out.bytes(bytes.data() + at, size);
      at += size;
    } while (at < bytes.size());
  }

 private:
  struct Header {
    int litlen_count = 0;   // HLIT + 257
    int dist_count = 0;     // HDIST + 1
    int codelen_count = 0;  // HCLEN + 4
    Code<codelen_symbols> codelen;
    // The code lengths of both codes, run-length coded: symbol | extra << 8.
    std::array<std::uint16_t, litlen_symbols + dist_symbols> runs{};
    int run_count = 0;
    // Header size in bits, without the three block-header bits.
    std::uint64_t bits = 0;
  };

  // E.g. 70000 bytes: two pieces, 84 + 560000 bits.
  static std::uint64_t stored_bits(std::size_t size) {
    // Each piece: three header bits, up to seven to a byte boundary, LEN and NLEN.
    return (size / stored_max + 1) * (3 + 7 + 32) + 8 * static_cast<std::uint64_t>(size);
  }

  template <class Litlen, class Dist>
  std::uint64_t symbol_bits(const Litlen& litlen, const Dist& dist) const {
    std::uint64_t bits = 0;
    for (std::size_t s = 0; s < litlen_symbols; ++s) {
      // Length symbols carry extra bits; literals and end-of-block do not.
      const std::uint64_t extra = s > 256 ? length_extra[s - 257] : 0;
      bits += litlen_[s] * (litlen.lengths[s] + extra);
    }
    for (std::size_t s = 0; s < dist_symbols; ++s) bits += dist_[s] * static_cast<std::uint64_t>(dist.lengths[s] + dist_extra[s]);
    return bits;
  }

  static Header make_header(const Code<litlen_symbols>& litlen, const Code<dist_symbols>& dist) {
    Header h;
    h.litlen_count = litlen_symbols;
    while (h.litlen_count > 257 && litlen.lengths[static_cast<std::size_t>(h.litlen_count - 1)] == 0) --h.litlen_count;
    h.dist_count = dist_symbols;
    while (h.dist_count > 1 && dist.lengths[static_cast<std::size_t>(h.dist_count - 1)] == 0) --h.dist_count;
    std::array<std::uint8_t, litlen_symbols + dist_symbols> lengths{};
    const int total = h.litlen_count + h.dist_count;
    std::copy_n(litlen.lengths.begin(), h.litlen_count, lengths.begin());
    std::copy_n(dist.lengths.begin(), h.dist_count, lengths.begin() + h.litlen_count);

    std::array<std::uint32_t, codelen_symbols> freq{};
    const auto run = [&](int symbol, int extra) {
      h.runs[static_cast<std::size_t>(h.run_count++)] = static_cast<std::uint16_t>(symbol | extra << 8);
      ++freq[static_cast<std::size_t>(symbol)];
    };
    // Runs are taken over the joined sequence, so one may cross from literal/length to distance
    // lengths, which deflate permits.
    for (int i = 0; i < total;) {
      const std::uint8_t length = lengths[static_cast<std::size_t>(i)];
      int same = 1;
      while (i + same < total && lengths[static_cast<std::size_t>(i + same)] == length) ++same;
      i += same;
      if (length == 0) {
        // Zero runs use 18 for 11 to 138 and 17 for 3 to 10; e.g. 150 zeros become 18 with 138 and
        // 18 with 12, and 145 become 18 with 138 and 17 with 7.
        while (same >= 11) {
          const int n = std::min(same, 138);
          run(18, n - 11);
          same -= n;
        }
        if (same >= 3) {
          run(17, same - 3);
          same = 0;
        }
      } else {
        // A nonzero length is sent once before 16 can repeat it 3 to 6 times; e.g. eight 5s become
        // 5, 16 repeating 6, and a final 5.
        run(length, 0);
        --same;
        while (same >= 3) {
          const int n = std::min(same, 6);
          run(16, n - 3);
          same -= n;
        }
      }
      // Fewer than three left over are sent one by one.
      for (; same > 0; --same) run(length, 0);
    }
    at_least_two(freq);
    // Code length code lengths go out in 3-bit fields, so at most 7.
    make_lengths(freq, 7, h.codelen);
    h.codelen_count = codelen_symbols;
    // Trimmed in transmission order, down to the minimum of four.
    while (h.codelen_count > 4 &&
           h.codelen.lengths[codelen_order[static_cast<std::size_t>(h.codelen_count - 1)]] == 0) {
      --h.codelen_count;
    }
    // HLIT, HDIST and HCLEN, then 3 bits per code length code length.
    h.bits = 5 + 5 + 4 + 3 * static_cast<std::uint64_t>(h.codelen_count);
    for (int i = 0; i < h.run_count; ++i) {
      const int symbol = h.runs[static_cast<std::size_t>(i)] & 0xFF;
      h.bits += h.codelen.lengths[static_cast<std::size_t>(symbol)] + (symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0);
    }
    return h;
  }

  static void write_header(const Header& h, BitWriter& out) {
    out.put(static_cast<std::uint32_t>(h.litlen_count - 257), 5);
    out.put(static_cast<std::uint32_t>(h.dist_count - 1), 5);
    out.put(static_cast<std::uint32_t>(h.codelen_count - 4), 4);
    for (int i = 0; i < h.codelen_count; ++i) out.put(h.codelen.lengths[codelen_order[static_cast<std::size_t>(i)]], 3);
    for (int i = 0; i < h.run_count; ++i) {
      const int symbol = h.runs[static_cast<std::size_t>(i)] & 0xFF;
      const auto extra = static_cast<std::uint32_t>(h.runs[static_cast<std::size_t>(i)] >> 8);
      out.put(h.codelen.bits[static_cast<std::size_t>(symbol)], h.codelen.lengths[static_cast<std::size_t>(symbol)]);
      // Repeat counts take 2, 3 or 7 extra bits for symbols 16, 17 and 18.
      if (symbol >= 16) out.put(extra, symbol == 16 ? 2 : symbol == 17 ? 3 : 7);
    }
  }

  template <class Litlen, class Dist>
  static void write_symbols(std::span<const std::uint32_t> symbols, const Litlen& litlen, const Dist& dist, BitWriter& out) {
    for (const std::uint32_t symbol : symbols) {
      if (symbol < 256) {
        out.put(litlen.bits[symbol], litlen.lengths[symbol]);
        continue;
      }
      const std::uint32_t length = symbol & 511;
      const std::uint32_t distance = symbol >> 9;
      const unsigned lc = tables.length_code[length];
      // Code and extra bits go out in one put, the extra value above the code; e.g. length 12 is
      // symbol 265 (base 11) with extra 1, 7 + 1 bits under the fixed code.
      out.put(litlen.bits[257 + lc] | (length - length_base[lc]) << litlen.lengths[257 + lc],
              litlen.lengths[257 + lc] + length_extra[lc]);
      const unsigned dc = dist_code_of(distance);
      out.put(dist.bits[dc] | (distance - dist_base[dc]) << dist.lengths[dc], dist.lengths[dc] + dist_extra[dc]);
    }
    out.put(litlen.bits[end_of_block], litlen.lengths[end_of_block]);
  }

  // Frequencies of the pending block, reset by write.
  std::array<std::uint32_t, litlen_symbols> litlen_{};
  std::array<std::uint32_t, dist_symbols> dist_{};
};

}  // namespace

// A zero entry never passes seen >= base while base is at least 1, as the reset below keeps it.
Deflater::Deflater() : last_seen_(std::size_t{1} << hash_bits, 0) { symbols_.reserve(block_symbols); }

void Deflater::deflate(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out) {
  const std::uint8_t* in = input.data();
  const std::size_t size = input.size();
  // Positions are stored as base + pos in 32 bits; before they could wrap, the table is cleared
  // and numbering restarts at 1.
  if (std::uint64_t{base_} + size + 1 >= 0xFFFF0000u) {
    std::fill(last_seen_.begin(), last_seen_.end(), 0);
    base_ = 1;
  }
  const std::uint32_t base = base_;
  // The next call starts past every position of this one, so its seen >= base test rejects this
  // input's entries, even for empty inputs.
  base_ += static_cast<std::uint32_t>(size) + 1;

  BitWriter writer(out);
  Block block;
  std::size_t block_start = 0;
  std::size_t pos = 0;
  symbols_.clear();
  // Each block also gets the input bytes its symbols cover, for the stored form.
  const auto flush = [&](bool final) {
    block.write(symbols_, input.subspan(block_start, pos - block_start), final, writer);
    symbols_.clear();
    block_start = pos;
  };
  const auto literal = [&](std::size_t at) {
    symbols_.push_back(in[at]);
    block.count(in[at]);
  };

  // Positions from which four bytes can be hashed.
  const std::size_t hashed_end = size >= min_match ? size - min_match + 1 : 0;
  std::size_t misses = 0;
  while (pos < hashed_end) {
    // Flushing before adding keeps a block at most block_symbols long.
    if (symbols_.size() >= block_symbols) flush(false);
    const std::uint32_t four = load32(in + pos);
    // Multiplicative hash of four bytes, keeping the top hash_bits bits.
    const std::uint32_t hash = (four * 0x9E3779B1u) >> (32 - hash_bits);
    const std::uint32_t seen = last_seen_[hash];
    // Only the latest position per hash is kept, so each lookup yields one candidate and matching
    // is greedy.
    last_seen_[hash] = base + static_cast<std::uint32_t>(pos);
    // The candidate must come from this call, lie within the window and truly share four bytes,
    // since different words can collide in the hash.
    if (seen >= base && pos - (seen - base) <= window && load32(in + (seen - base)) == four) {
      const std::size_t from = seen - base;
      // The match may not run past max_match or the input's end.
      const std::size_t length = match_length(in + pos, in + from, min_match, std::min(max_match, size - pos));
      // E.g. distance 100 and length 10 give 100 << 9 | 10 = 51210.
      const std::uint32_t symbol = static_cast<std::uint32_t>(pos - from) << 9 | static_cast<std::uint32_t>(length);
      symbols_.push_back(symbol);
      block.count(symbol);
      // The match's last positions, so that what follows it can match them.
      const std::size_t end = pos + length;
      // at starts at pos + 2 or later since length is at least 4, and stays below hashed_end so
      // the four-byte load stays in bounds.
      for (std::size_t at = end - 2; at < end && at < hashed_end; ++at) {
        last_seen_[(load32(in + at) * 0x9E3779B1u) >> (32 - hash_bits)] = base + static_cast<std::uint32_t>(at);
      }
      pos = end;
      misses = 0;
    } else {
      // Past long stretches without a match, look less often.
      const std::size_t step = 1 + (misses++ >> 6);
      for (const std::size_t end = std::min(pos + step, size); pos < end; ++pos) literal(pos);
    }
  }
  // Whatever the loop left, at most the last three bytes or all of a shorter input, cannot start a
  // match.
  for (; pos < size; ++pos) {
    if (symbols_.size() >= block_symbols) flush(false);
    literal(pos);
  }
  // The final block is written even when empty, so the stream always carries its BFINAL bit.
  flush(true);
  writer.finish();
}

// CRC-32 with pre- and post-inversion, so passing an earlier result as crc continues the checksum
// over concatenated data; eight bytes per step through the slicing tables, then the rest byte by
// byte.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  const auto& t = tables.crc;
  std::uint32_t c = ~crc;
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 8; n -= 8, p += 8) {
    // The running CRC is XORed into four bytes read in host order, which matches stream order on a
    // little-endian host.
    const std::uint32_t low = load32(p) ^ c;
    const std::uint32_t high = load32(p + 4);
    c = t[7 * 256 + (low & 0xFF)] ^ t[6 * 256 + ((low >> 8) & 0xFF)] ^ t[5 * 256 + ((low >> 16) & 0xFF)] ^
        t[4 * 256 + (low >> 24)] ^ t[3 * 256 + (high & 0xFF)] ^ t[2 * 256 + ((high >> 8) & 0xFF)] ^
        t[1 * 256 + ((high >> 16) & 0xFF)] ^ t[high >> 24];
  }
  for (; n > 0; --n, ++p) c = t[(c ^ *p) & 0xFF] ^ (c >> 8);
  return ~c;
}

// Deflates a file into a fresh buffer and records its size and the CRC-32 of the uncompressed
// bytes.
PackedFile pack(Deflater& deflater, std::span<const std::uint8_t> file) {
  PackedFile packed;
  // An initial capacity only; BitWriter grows the vector as needed.
  packed.deflated.reserve(file.size() / 2 + 64);
  deflater.deflate(file, packed.deflated);
  packed.size = static_cast<std::uint32_t>(file.size());
  packed.crc = crc32(file);
  return packed;
}

}  // namespace tonvert::web
