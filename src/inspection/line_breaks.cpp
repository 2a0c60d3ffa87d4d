// Line breaks: how far normalising them makes a text grow, and the normalisation itself.

#include "inspection/line_breaks.h"

#include <bit>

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

#ifdef VERIFAX_AVX2
const bool kHaveAvx2 = __builtin_cpu_supports("avx2");

// LineBreakGrowth's block loop, 64 bytes at a time with AVX2. Returns the growth of the
// blocks it took and leaves `i` after them; `pending_cr` carries a CR in a block's last
// byte to the next.
__attribute__((target("avx2,popcnt"))) std::int64_t LineBreakBlocksAvx2(const char* text,
                                                                        std::int64_t length,
                                                                        std::int64_t& i,
                                                                        std::uint64_t& pending_cr) {
  const __m256i k_lf = _mm256_set1_epi8('\n');
  const __m256i k_cr = _mm256_set1_epi8('\r');
  std::int64_t growth = 0;
  for (; i + 64 <= length; i += 64) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + 32));
    std::uint64_t m_lf =
        std::uint64_t(std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, k_lf)))) |
        std::uint64_t(std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, k_lf)))) << 32;
    std::uint64_t m_cr =
        std::uint64_t(std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, k_cr)))) |
        std::uint64_t(std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, k_cr)))) << 32;
    std::uint64_t lone_lf = m_lf & ~((m_cr << 1) | pending_cr);
    std::uint64_t lone_cr = m_cr & ~(m_lf >> 1) & 0x7FFFFFFFFFFFFFFFull;
    if (pending_cr && !(m_lf & 1)) ++growth;
    if (lone_lf | lone_cr) growth += std::popcount(lone_lf) + std::popcount(lone_cr);
    pending_cr = m_cr >> 63;
  }
  return growth;
}
#endif

}  // namespace

std::int64_t LineBreakGrowth(const char* text, std::int64_t length) {
  // Every LF without a CR before it and every CR without an LF after it gains a byte.
  std::int64_t growth = 0;
  std::int64_t i = 0;
  auto bits = [](std::uint32_t m) { return std::int64_t(std::popcount(m)); };
#ifdef VERIFAX_SSE2
  const __m128i k_lf = _mm_set1_epi8('\n');
  const __m128i k_cr = _mm_set1_epi8('\r');
  std::uint32_t pending_cr = 0;  // a CR in the last byte of the previous block
#ifdef VERIFAX_AVX2
  if (kHaveAvx2) {
    std::uint64_t pending = 0;
    growth += LineBreakBlocksAvx2(text, length, i, pending);
    pending_cr = static_cast<std::uint32_t>(pending);
  }
#endif
  for (; i + 32 <= length; i += 32) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 16));
    std::uint32_t m_lf = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, k_lf))) |
                         static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, k_lf)))
                             << 16;
    std::uint32_t m_cr = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, k_cr))) |
                         static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, k_cr)))
                             << 16;
    std::uint32_t lone_lf = m_lf & ~((m_cr << 1) | pending_cr);
    std::uint32_t lone_cr = m_cr & ~(m_lf >> 1) & 0x7FFFFFFFu;
    if (pending_cr && !(m_lf & 1)) ++growth;
    // Rare in a file that is already CR LF throughout, so counting bits costs nothing.
    if (lone_lf | lone_cr) growth += bits(lone_lf) + bits(lone_cr);
    pending_cr = m_cr >> 31;
  }
  if (pending_cr && !(i < length && text[i] == '\n')) ++growth;
#endif
  for (; i < length; ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++growth;
    if (text[i] == '\r' && (i + 1 == length || text[i + 1] != '\n')) ++growth;
  }
  if (length > 0 && text[length - 1] != '\n' && text[length - 1] != '\r') growth += 2;
  return growth;
}

void NormalizeInPlace(char* text, std::int64_t length, std::int64_t growth) {
  if (growth == 0) return;
  std::int64_t src = length;
  std::int64_t dst = length + growth;
  if (length > 0 && text[length - 1] != '\n' && text[length - 1] != '\r') {
    text[--dst] = '\n';
    text[--dst] = '\r';
  }
  while (src > 0 && dst > src) {
    char c = text[--src];
    if (c == '\n') {
      text[--dst] = '\n';
      if (src > 0 && text[src - 1] == '\r') --src;
      text[--dst] = '\r';
    } else if (c == '\r') {
      text[--dst] = '\n';
      text[--dst] = '\r';
    } else {
      text[--dst] = c;
    }
  }
}

std::string NormalizeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  if (!text.empty() && text.back() != '\r' && text.back() != '\n') out += "\r\n";
  return out;
}

}  // namespace verifax
