// Line breaks: how a text reads with each of them made CR LF, found in its bytes as read.

#include "inspection/line_breaks.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VERIFAX_SSE2 1
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VERIFAX_AVX2 1
#endif

namespace verifax {

namespace {

constexpr std::int64_t kStep = 64;  // bytes looked at together

// The LF and CR bytes among the 64 at `p`, as bits (bit k for byte k).
inline void BreakBits(const char* p, std::uint64_t& lf, std::uint64_t& cr) {
#ifdef VERIFAX_SSE2
  const __m128i k_lf = _mm_set1_epi8('\n');
  const __m128i k_cr = _mm_set1_epi8('\r');
  lf = 0;
  cr = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    lf |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, k_lf)))) << (16 * k);
    cr |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, k_cr)))) << (16 * k);
  }
#else
  lf = 0;
  cr = 0;
  for (int k = 0; k < 64; ++k) {
    lf |= std::uint64_t(p[k] == '\n') << k;
    cr |= std::uint64_t(p[k] == '\r') << k;
  }
#endif
}

// The breaks among the bytes [at, at + 64) of `s` (n bytes; those past its end are none).
struct Bits {
  std::uint64_t lf;
  std::uint64_t cr;
  std::uint64_t lone;     // LF without CR before, CR without LF after
  std::uint64_t lone_cr;  // CR without LF after
};

inline Bits BitsAt(const char* s, std::int64_t n, std::int64_t at) {
  Bits b;
  char after = 0;
  if (at + kStep <= n) {
    BreakBits(s + at, b.lf, b.cr);
    if (at + kStep < n) after = s[at + kStep];
  } else {
    char tail[kStep] = {};
    std::memcpy(tail, s + at, static_cast<std::size_t>(n - at));
    BreakBits(tail, b.lf, b.cr);
  }
  const char before = at > 0 ? s[at - 1] : 0;
  const std::uint64_t cr_before = (b.cr << 1) | std::uint64_t(before == '\r');
  const std::uint64_t lf_after = (b.lf >> 1) | (std::uint64_t(after == '\n') << 63);
  b.lone_cr = b.cr & ~lf_after;
  b.lone = (b.lf & ~cr_before) | b.lone_cr;
  return b;
}

// Bits of the first `count` bytes of a step (all of them from 64 on).
inline std::uint64_t FirstBits(std::int64_t count) {
  return count >= kStep ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1;
}

// Set bits, counted without branches (not every processor counts them in one
// instruction, and a library call per step costs more than this).
inline std::int64_t Ones(std::uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<std::int64_t>((x * 0x0101010101010101ull) >> 56);
}

#ifdef VERIFAX_AVX2
const bool kHaveAvx2 = __builtin_cpu_supports("avx2");

// The sum of the 32 byte lanes.
__attribute__((target("avx2"))) inline std::int64_t SumOfLanes(__m256i lanes) {
  const __m256i parts = _mm256_sad_epu8(lanes, _mm256_setzero_si256());  // four sums of eight
  return _mm256_extract_epi64(parts, 0) + _mm256_extract_epi64(parts, 1) +
         _mm256_extract_epi64(parts, 2) + _mm256_extract_epi64(parts, 3);
}

// What CountBlocks counts, for the bytes from `at` on, 32 at a time while the byte after
// them is in the text and they end by `stop`: adds the lone breaks and the line feeds to
// `lone` and `feeds`; returns where it stopped. It counts the LFs, the CRs and the CR LF
// pairs, lane by lane in vector registers (each compare adds one to its lane's count),
// and works out the rest from them: a CR is lone but for the pairs, an LF likewise, and
// the text reads a line feed for every LF and every lone CR. At most 255 rounds before
// the lanes are summed, so that no count passes a byte.
// Where only the line feeds are wanted (`kLone` false), `lone` is left alone, and the byte
// before `at` is not read (another line of memory, which may not be at hand).
template <bool kLone>
__attribute__((target("avx2"))) std::int64_t CountStepsAvx2(const char* s, std::int64_t n,
                                                            std::int64_t at, std::int64_t stop,
                                                            std::int64_t& lone,
                                                            std::int64_t& feeds) {
  const std::int64_t start = at;
  const __m256i k_lf = _mm256_set1_epi8('\n');
  const __m256i k_cr = _mm256_set1_epi8('\r');
  const __m256i zero = _mm256_setzero_si256();
  std::int64_t lfs = 0, crs = 0, pairs = 0;  // pairs: CR LF, with the CR among the bytes
  while (at + 32 <= stop && at + 32 < n) {
    __m256i lf_lanes = zero, cr_lanes = zero, pair_lanes = zero;
    for (int round = 0; round < 255 && at + 32 <= stop && at + 32 < n; ++round, at += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + at));
      const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + at + 1));
      const __m256i lf = _mm256_cmpeq_epi8(v, k_lf);
      const __m256i cr = _mm256_cmpeq_epi8(v, k_cr);
      lf_lanes = _mm256_sub_epi8(lf_lanes, lf);
      cr_lanes = _mm256_sub_epi8(cr_lanes, cr);
      pair_lanes = _mm256_sub_epi8(pair_lanes, _mm256_and_si256(cr, _mm256_cmpeq_epi8(next, k_lf)));
    }
    lfs += SumOfLanes(lf_lanes);
    crs += SumOfLanes(cr_lanes);
    pairs += SumOfLanes(pair_lanes);
  }
  if (at == start) return at;
  const std::int64_t lone_crs = crs - pairs;
  feeds += lfs + lone_crs;
  if constexpr (kLone) {
    // The pairs whose LF is among the bytes: those whose CR is, but for a CR at the end
    // whose LF comes after, and with a pair whose CR stands just before.
    std::int64_t pairs_by_lf = pairs;
    if (s[at - 1] == '\r' && s[at] == '\n') --pairs_by_lf;
    if (start > 0 && s[start - 1] == '\r' && s[start] == '\n') ++pairs_by_lf;
    lone += (lfs - pairs_by_lf) + lone_crs;
  }
  return at;
}

// What CountBlocks counts, for the parts of kPart bytes from `at` (a block's start) on
// while they end by `stop` and before the source's last byte: before each part, the lone
// breaks and line feeds counted so far go to `part_lone` and `part_feeds` (one for each
// part, from the block's first); adds them to `lone` and `feeds` and returns where it
// stopped. As CountStepsAvx2 counts, with the LFs and CRs in one count (no byte is both)
// and the lanes summed once a part.
__attribute__((target("avx2"))) std::int64_t CountPartsAvx2(
    const char* s, std::int64_t n, std::int64_t at, std::int64_t stop, std::uint16_t* part_lone,
    std::uint16_t* part_feeds, std::int64_t& lone, std::int64_t& feeds) {
  constexpr std::int64_t kPart = LineBreakMap::kPart;
  const __m256i k_lf = _mm256_set1_epi8('\n');
  const __m256i k_cr = _mm256_set1_epi8('\r');
  for (std::size_t k = 0; at + kPart <= stop && at + kPart < n; at += kPart, ++k) {
    part_lone[k] = static_cast<std::uint16_t>(lone);
    part_feeds[k] = static_cast<std::uint16_t>(feeds);
    __m256i breaks = _mm256_setzero_si256(), pairs = _mm256_setzero_si256();
    for (std::int64_t i = at; i < at + kPart; i += 32) {  // 16 rounds: no lane passes a byte
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
      const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 1));
      const __m256i cr = _mm256_cmpeq_epi8(v, k_cr);
      breaks = _mm256_sub_epi8(breaks, _mm256_or_si256(_mm256_cmpeq_epi8(v, k_lf), cr));
      pairs = _mm256_sub_epi8(pairs, _mm256_and_si256(cr, _mm256_cmpeq_epi8(next, k_lf)));
    }
    const std::int64_t lfs_and_crs = SumOfLanes(breaks), by_cr = SumOfLanes(pairs);
    // The pairs whose LF is in the part: those whose CR is, but for one at its end whose LF
    // comes after, and with one whose CR stands just before it.
    std::int64_t by_lf = by_cr;
    if (s[at + kPart - 1] == '\r' && s[at + kPart] == '\n') --by_lf;
    if (at > 0 && s[at - 1] == '\r' && s[at] == '\n') ++by_lf;
    lone += lfs_and_crs - by_cr - by_lf;  // LFs without a CR, CRs without an LF
    feeds += lfs_and_crs - by_cr;         // every LF, and the CRs without one
  }
  return at;
}

// What Read writes for the bytes from `at` on (at > 0), 32 at a time while they end by
// `to` and 32 more bytes follow them in the source; returns where it stopped, with `out`
// past what it wrote. Each stretch between lone breaks is copied as 32 bytes, and the
// break written over what lies past it.
__attribute__((target("avx2"))) std::int64_t ReadStepsAvx2(const char* s, std::int64_t n,
                                                           std::int64_t at, std::int64_t to,
                                                           char*& out) {
  const __m256i k_lf = _mm256_set1_epi8('\n');
  const __m256i k_cr = _mm256_set1_epi8('\r');
  char* o = out;
  for (; at + 32 <= to && at + 64 <= n; at += 32) {
    const char* p = s + at;
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
    const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i lone_lf =
        _mm256_andnot_si256(_mm256_cmpeq_epi8(before, k_cr), _mm256_cmpeq_epi8(v, k_lf));
    const __m256i lone_cr =
        _mm256_andnot_si256(_mm256_cmpeq_epi8(after, k_lf), _mm256_cmpeq_epi8(v, k_cr));
    auto lone = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(lone_lf, lone_cr)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
    if (!lone) {
      o += 32;
      continue;
    }
    std::int64_t done = 0;
    for (;;) {
      const std::int64_t q = std::countr_zero(lone);
      o += q - done;
      std::memcpy(o, "\r\n", 2);
      o += 2;
      done = q + 1;
      lone &= lone - 1;
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + done)));
      if (!lone) break;
    }
    o += 32 - done;
  }
  out = o;
  return at;
}

// The LFs among the bytes from `i` on, 32 at a time while there are that many; `i` is left
// where it stopped. Each compare adds one to its lane's count, summed every 255 rounds
// at most, before a lane can pass a byte.
__attribute__((target("avx2"))) std::int64_t CountLineFeedsAvx2(const char* p, std::int64_t n,
                                                                std::int64_t& i) {
  const __m256i k_lf = _mm256_set1_epi8('\n');
  std::int64_t count = 0;
  while (i + 32 <= n) {
    __m256i lanes = _mm256_setzero_si256();
    for (int round = 0; round < 255 && i + 32 <= n; ++round, i += 32)
      lanes = _mm256_sub_epi8(
          lanes,
          _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), k_lf));
    count += SumOfLanes(lanes);
  }
  return count;
}
#endif

}  // namespace

std::int64_t CountLineFeeds(std::string_view text) {
  const char* p = text.data();
  const auto n = static_cast<std::int64_t>(text.size());
  std::int64_t count = 0, i = 0;
#ifdef VERIFAX_AVX2
  if (kHaveAvx2) count = CountLineFeedsAvx2(p, n, i);
#endif
#ifdef VERIFAX_SSE2
  const __m128i k_lf = _mm_set1_epi8('\n');
  for (; i + kStep <= n; i += kStep) {
    std::uint64_t lf = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k));
      lf |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, k_lf)))) << (16 * k);
    }
    count += Ones(lf);
  }
#endif
  for (; i < n; ++i) count += p[i] == '\n';
  return count;
}

std::string NormalizeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  LineBreakNormalizer normalizer;
  normalizer.Feed(text, out);
  normalizer.Finish(out);
  return out;
}

void LineBreakNormalizer::Feed(std::string_view text, std::string& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Up to the next CR or LF as it stands.
    std::size_t run = i;
    while (run < text.size() && text[run] != '\r' && text[run] != '\n') ++run;
    if (run > i) {
      out.append(text.data() + i, run - i);
      after_cr_ = false;
      last_ = text[run - 1];
      i = run;
      continue;
    }
    const char c = text[i++];
    if (c == '\r') {
      out += "\r\n";
      after_cr_ = true;
    } else {
      if (!after_cr_) out += "\r\n";
      after_cr_ = false;
    }
    last_ = c;
  }
}

void LineBreakNormalizer::Finish(std::string& out) {
  if (last_ != '\r' && last_ != '\n') out += "\r\n";
  after_cr_ = false;
  last_ = '\n';
}

std::string LineBreaksAsCrLf(std::string_view raw) {
  std::string out;
  out.reserve(raw.size() + 2);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\n' && (i == 0 || raw[i - 1] != '\r')) {
      out += "\r\n";
    } else if (c == '\r' && (i + 1 == raw.size() || raw[i + 1] != '\n')) {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

LineBreakMap::LineBreakMap(std::string_view source) : LineBreakMap(Uncounted(source)) {
  CountBlocks(0, blocks());
  Finish();
}

LineBreakMap LineBreakMap::Uncounted(std::string_view source) {
  LineBreakMap map;
  map.source_ = source;
  const auto n = static_cast<std::int64_t>(source.size());
  map.before_.assign(static_cast<std::size_t>((n + kBlock - 1) / kBlock + 1), 0);
  map.feeds_before_.assign(map.before_.size(), 0);
  map.part_before_.assign(static_cast<std::size_t>((n + kPart - 1) / kPart), 0);
  map.part_feeds_before_.assign(map.part_before_.size(), 0);
  return map;
}

void LineBreakMap::CountBlocks(std::int64_t first, std::int64_t end) {
  // Each block's own counts go where the sums up to the next one will stand, and within
  // it each part's.
  const auto n = static_cast<std::int64_t>(source_.size());
  for (std::int64_t b = first; b < end; ++b) {
    std::int64_t lone = 0, feeds = 0;
    const std::int64_t start = b * kBlock, stop = std::min(n, start + kBlock);
    const auto first_part = static_cast<std::size_t>(b * kPartsInBlock);
    std::int64_t at = start;
#ifdef VERIFAX_AVX2
    if (kHaveAvx2)
      at = CountPartsAvx2(source_.data(), n, at, stop, part_before_.data() + first_part,
                          part_feeds_before_.data() + first_part, lone, feeds);
#endif
    for (auto part = first_part + static_cast<std::size_t>((at - start) / kPart); at < stop;
         ++part) {
      part_before_[part] = static_cast<std::uint16_t>(lone);
      part_feeds_before_[part] = static_cast<std::uint16_t>(feeds);
      for (const std::int64_t part_end = std::min(stop, at + kPart); at < part_end; at += kStep) {
        const Bits bits = BitsAt(source_.data(), n, at);
        const std::uint64_t in = FirstBits(part_end - at);
        if (bits.lf | bits.cr) {
          lone += Ones(bits.lone & in);
          feeds += Ones((bits.lf | bits.lone_cr) & in);
        }
      }
      at = std::min(stop, at);
    }
    before_[static_cast<std::size_t>(b + 1)] = lone;
    feeds_before_[static_cast<std::size_t>(b + 1)] = feeds;
  }
}

void LineBreakMap::Finish() {
  for (std::size_t b = 1; b < before_.size(); ++b) {
    before_[b] += before_[b - 1];
    feeds_before_[b] += feeds_before_[b - 1];
  }
  if (lone_breaks() == 0) {
    // A text that reads as it stands asks nothing of the lone breaks' counts (all of them
    // naught): their room goes, a third of the map's.
    before_ = {};
    part_before_ = {};
  }
  byte_cursor_ = feeds_cursor_ = Cursor{};
  text_cursors_.fill(Cursor{});
  text_cursor_used_.fill(0);
  uses_ = 0;
}

bool LineBreakMap::IsLoneBreak(std::int64_t j) const {
  const auto n = static_cast<std::int64_t>(source_.size());
  const char c = source_[static_cast<std::size_t>(j)];
  if (c == '\n') return j == 0 || source_[static_cast<std::size_t>(j - 1)] != '\r';
  if (c == '\r') return j + 1 == n || source_[static_cast<std::size_t>(j + 1)] != '\n';
  return false;
}

std::int64_t LineBreakMap::LoneBreaksIn(std::int64_t from, std::int64_t to) const {
  const auto n = static_cast<std::int64_t>(source_.size());
  std::int64_t count = 0;
  std::int64_t at = from;
#ifdef VERIFAX_AVX2
  if (kHaveAvx2 && to - from >= 2 * kStep) {
    std::int64_t feeds = 0;
    at = CountStepsAvx2<true>(source_.data(), n, from, to, count, feeds);
  }
#endif
  for (; at < to; at += kStep)
    count += Ones(BitsAt(source_.data(), n, at).lone & FirstBits(to - at));
  return count;
}

std::int64_t LineBreakMap::LineFeedsIn(std::int64_t from, std::int64_t to) const {
  if (to <= from) return 0;
  const std::int64_t before = FeedsBefore(from);  // the second answer stays: the next may
  return FeedsBefore(to) - before;                // start where this one ends
}

void LineBreakMap::Prefetch(std::int64_t j) const {
  if (j <= 0 || j >= static_cast<std::int64_t>(source_.size())) return;
  for (std::int64_t at = j / kPart * kPart; at < j; at += 64)
    __builtin_prefetch(source_.data() + at);
}

std::int64_t LineBreakMap::FeedsBefore(std::int64_t j) const {
  if (j == feeds_cursor_.byte) return feeds_cursor_.breaks;
  const std::int64_t feeds = j == known_feeds_.byte    ? known_feeds_.breaks
                             : j == known_before_.byte ? known_before_.breaks
                                                       : CountFeedsBefore(j);
  feeds_cursor_ = Cursor{j, feeds};
  return feeds;
}

LineBreakMap::Counts LineBreakMap::Counted() const {
  Counts counts;
  counts.source_ = source_;
  counts.blocks_ = feeds_before_.data();
  counts.block_count_ = feeds_before_.size();
  counts.parts_ = part_feeds_before_.data();
  if (lone_breaks() > 0) {
    counts.lone_blocks_ = before_.data();
    counts.lone_parts_ = part_before_.data();
  }
  return counts;
}

std::int64_t LineBreakMap::Counts::FeedsBefore(std::int64_t j) const {
  const auto n = static_cast<std::int64_t>(source_.size());
  if (j >= n) return block_count_ == 0 ? 0 : blocks_[block_count_ - 1];
  // From the start of the part `j` falls in.
  const std::int64_t part = j / kPart;
  std::int64_t feeds = blocks_[static_cast<std::size_t>(part / kPartsInBlock)] +
                       parts_[static_cast<std::size_t>(part)];
  std::int64_t at = part * kPart;
#ifdef VERIFAX_AVX2
  std::int64_t lone = 0;
  if (kHaveAvx2) at = CountStepsAvx2<false>(source_.data(), n, at, j, lone, feeds);
#endif
  for (; at < j; at += kStep) {
    const Bits bits = BitsAt(source_.data(), n, at);
    if (bits.lf | bits.cr) feeds += Ones((bits.lf | bits.lone_cr) & FirstBits(j - at));
  }
  return feeds;
}

std::int64_t LineBreakMap::Counts::LoneBreaksBefore(std::int64_t j) const {
  if (!lone_blocks_) return 0;
  const auto n = static_cast<std::int64_t>(source_.size());
  if (j >= n) return lone_blocks_[block_count_ - 1];
  const std::int64_t part = j / kPart;
  std::int64_t lone = lone_blocks_[static_cast<std::size_t>(part / kPartsInBlock)] +
                      lone_parts_[static_cast<std::size_t>(part)];
  for (std::int64_t at = part * kPart; at < j; at += kStep)
    lone += Ones(BitsAt(source_.data(), n, at).lone & FirstBits(j - at));
  return lone;
}

std::int64_t LineBreakMap::NextLoneBreak(std::int64_t from, std::int64_t to) const {
  const auto n = static_cast<std::int64_t>(source_.size());
  for (std::int64_t at = from; at < to; at += kStep) {
    const std::uint64_t lone = BitsAt(source_.data(), n, at).lone & FirstBits(to - at);
    if (lone) return at + std::countr_zero(lone);
  }
  return to;
}

std::int64_t LineBreakMap::LoneBreaksBefore(std::int64_t j) const {
  if (lone_breaks() == 0) return 0;
  if (j >= static_cast<std::int64_t>(source_.size())) return lone_breaks();
  // From the nearest of the part's start and the cursors, forward or back.
  const std::int64_t part = j / kPart;
  Cursor from{part * kPart, before_[static_cast<std::size_t>(part / kPartsInBlock)] +
                                part_before_[static_cast<std::size_t>(part)]};
  auto nearer = [&](const Cursor& c) {
    const std::int64_t distance = c.byte >= j ? c.byte - j : j - c.byte;
    if (distance < (from.byte >= j ? from.byte - j : j - from.byte)) from = c;
  };
  nearer(byte_cursor_);
  for (const Cursor& c : text_cursors_) nearer(c);
  const std::int64_t count = from.byte <= j ? from.breaks + LoneBreaksIn(from.byte, j)
                                            : from.breaks - LoneBreaksIn(j, from.byte);
  byte_cursor_ = Cursor{j, count};
  return count;
}

std::int64_t LineBreakMap::TextPos(std::int64_t j) const {
  return j + LoneBreaksBefore(j);
}

LineBreakMap::SourcePos LineBreakMap::SourceAt(std::int64_t t) const {
  if (lone_breaks() == 0) return {t, false};
  const auto n = static_cast<std::int64_t>(source_.size());
  // Start from the nearest cursor that lies before `t` within a part's length, else from
  // the nearer of the part that holds `t` and the cursor.
  std::int64_t j = -1;
  std::int64_t breaks = 0;
  int from = -1;  // the text cursor it starts from
  for (int k = 0; k <= kTextCursors; ++k) {
    const Cursor& c = k < kTextCursors ? text_cursors_[std::size_t(k)] : byte_cursor_;
    const std::int64_t at = c.byte + c.breaks;  // in the text
    if (at <= t && (j < 0 || at > j + breaks)) {
      j = c.byte;
      breaks = c.breaks;
      from = k < kTextCursors ? k : -1;
    }
  }
  if (j < 0 || t - (j + breaks) > kPart) {
    const Cursor part = PartAt(t);
    if (j < 0 || part.byte > j) {
      j = part.byte;
      breaks = part.breaks;
      from = -1;
    }
  }
  if (j + breaks == t && j <= n) {
    // Where the reading of byte j starts: known without a look at the bytes (which may lie
    // in memory not at hand).
    KeepTextAnswer(Cursor{j, breaks}, from);
    return {j, false};
  }
  for (;;) {
    if (j >= n) {
      KeepTextAnswer(Cursor{n, breaks}, from);
      return {n, false};
    }
    const std::int64_t length = std::min(kStep, n - j);
    std::uint64_t lone = BitsAt(source_.data(), n, j).lone & FirstBits(length);
    const std::int64_t rel = t - (j + breaks);  // text offset from byte j on
    if (rel >= length + Ones(lone)) {
      breaks += Ones(lone);
      j += length;
      continue;
    }
    std::int64_t passed = 0;  // lone breaks before the answer within this step
    SourcePos found{-1, false};
    for (; lone; lone &= lone - 1, ++passed) {
      const std::int64_t q = std::countr_zero(lone);
      if (rel < q + passed) break;
      if (rel <= q + passed + 1) {
        found = {j + q, rel == q + passed + 1};
        break;
      }
    }
    if (found.byte < 0) found = {j + rel - passed, false};
    KeepTextAnswer(Cursor{found.byte, breaks + passed}, from);
    return found;
  }
}

LineBreakMap::Cursor LineBreakMap::PartAt(std::int64_t t) const {
  std::int64_t lo = 0, hi = blocks() - 1;  // the last block starting at or before `t`
  while (lo < hi) {
    const std::int64_t mid = (lo + hi + 1) / 2;
    if (mid * kBlock + before_[static_cast<std::size_t>(mid)] <= t)
      lo = mid;
    else
      hi = mid - 1;
  }
  const std::int64_t block_breaks = before_[static_cast<std::size_t>(lo)];
  std::int64_t part = lo * kPartsInBlock;  // then its last part starting at or before `t`
  const auto parts = static_cast<std::int64_t>(part_before_.size());
  while (part + 1 < std::min(parts, (lo + 1) * kPartsInBlock) &&
         (part + 1) * kPart + block_breaks + part_before_[static_cast<std::size_t>(part + 1)] <= t)
    ++part;
  return {part * kPart, block_breaks + part_before_[static_cast<std::size_t>(part)]};
}

void LineBreakMap::KeepTextAnswer(Cursor answer, int from) const {
  if (from >= 0) text_cursor_used_[std::size_t(from)] = ++uses_;
  std::size_t least = 0;
  for (std::size_t k = 1; k < text_cursors_.size(); ++k)
    if (text_cursor_used_[k] < text_cursor_used_[least]) least = k;
  text_cursors_[least] = answer;
  text_cursor_used_[least] = ++uses_;
}

char* LineBreakMap::Read(std::int64_t from, std::int64_t to, char* out) const {
  const auto n = static_cast<std::int64_t>(source_.size());
  const char* s = source_.data();
  for (std::int64_t at = from; at < to; at += kStep) {
#ifdef VERIFAX_AVX2
    if (kHaveAvx2 && at > 0) {
      at = ReadStepsAvx2(s, n, at, to, out);
      if (at >= to) break;
    }
#endif
    const std::int64_t length = std::min(kStep, to - at);
    const char* step = s + at;
    std::uint64_t lone = BitsAt(s, n, at).lone & FirstBits(length);
    if (lone && at + 2 * kStep <= n) {
      // Each stretch between lone breaks is copied as a whole step (64 bytes, which the
      // compiler moves in a few registers) and the break written over what lies past it.
      std::int64_t done = 0;
      for (; lone; lone &= lone - 1) {
        const std::int64_t q = std::countr_zero(lone);
        std::memcpy(out, step + done, kStep);
        out += q - done;
        std::memcpy(out, "\r\n", 2);
        out += 2;
        done = q + 1;
      }
      std::memcpy(out, step + done, kStep);
      out += length - done;
      continue;
    }
    std::int64_t done = 0;
    for (; lone; lone &= lone - 1) {
      const std::int64_t q = std::countr_zero(lone);
      std::memcpy(out, step + done, static_cast<std::size_t>(q - done));
      out += q - done;
      *out++ = '\r';
      *out++ = '\n';
      done = q + 1;
    }
    if (length - done == kStep)
      std::memcpy(out, step, kStep);
    else
      std::memcpy(out, step + done, static_cast<std::size_t>(length - done));
    out += length - done;
  }
  return out;
}

void LineBreakMap::AppendText(std::int64_t from, std::int64_t to, std::string& out) const {
  if (to <= from) return;
  const std::size_t start = out.size();
  out.resize(start + 2 * static_cast<std::size_t>(to - from) + kReadSlack);
  char* end = Read(from, to, out.data() + start);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace verifax
