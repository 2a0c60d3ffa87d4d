// The vectorised search for one tag in a stretch of text.

#include "inspection/tag_search.h"

#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VERIFAX_SSE2 1
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VERIFAX_AVX2 1
#endif

#include "inspection/text_util.h"

namespace verifax {

namespace {

#ifdef VERIFAX_AVX2
// Asked of the processor once, at start-up. FindCandidateAvx2 is compiled for AVX2 even when the
// rest of the file is not, so calling it while this is false would run instructions the processor
// does not have.
const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif

// The first position in [0, limit] of `data` where `tag` may start: '<', the tag's next
// two characters and its last one (letters in either case), read at i, i + 1, i + 2 and
// i + size - 1, which must all lie in `data`. Those three rule out nearly every other tag
// ("<InvoiceNo>" for "<INVOICE>", "<TaxType>" for "<TAXTABLEENTRY>"). The caller
// confirms the whole tag.
struct CandidateTest {
  // Each fold is 0x20 for a letter and 0 for any other character. A byte matches when byte | fold
  // == want: for 'I' the wanted value is 0x69, which both 'I' (0x49) and 'i' (0x69) give.
  unsigned char first, fold1, want1, fold2, want2, foldl, wantl;
  std::int64_t last_index;

  // Reads tag[1] and tag[2] without a check, so the tag must have at least three characters, with
  // its letters in upper case.
  explicit CandidateTest(std::string_view tag) {
    auto is_letter = [](unsigned char c) { return c >= 'A' && c <= 'Z'; };
    last_index = static_cast<std::int64_t>(tag.size()) - 1;
    first = static_cast<unsigned char>(tag[0]);
    unsigned char c1 = static_cast<unsigned char>(tag[1]);
    unsigned char c2 = static_cast<unsigned char>(tag[2]);
    unsigned char cl = static_cast<unsigned char>(tag[static_cast<std::size_t>(last_index)]);
    // Folding only letters keeps the test exact. If '>' (0x3E) were folded too, the control byte
    // 0x1E would pass for it.
    fold1 = is_letter(c1) ? 0x20 : 0;
    fold2 = is_letter(c2) ? 0x20 : 0;
    foldl = is_letter(cl) ? 0x20 : 0;
    want1 = c1 | fold1;
    want2 = c2 | fold2;
    wantl = cl | foldl;
  }
};

#ifdef VERIFAX_AVX2
// The same test as below, 32 positions at a time, on processors that have AVX2.
__attribute__((target("avx2"))) std::int64_t FindCandidateAvx2(const char* data, std::int64_t limit,
                                                               const CandidateTest& t,
                                                               std::int64_t& i) {
  const __m256i lt = _mm256_set1_epi8(static_cast<char>(t.first));
  const __m256i f1 = _mm256_set1_epi8(static_cast<char>(t.fold1));
  const __m256i fl = _mm256_set1_epi8(static_cast<char>(t.foldl));
  const __m256i w1 = _mm256_set1_epi8(static_cast<char>(t.want1));
  const __m256i wl = _mm256_set1_epi8(static_cast<char>(t.wantl));
  const __m256i f2 = _mm256_set1_epi8(static_cast<char>(t.fold2));
  const __m256i w2 = _mm256_set1_epi8(static_cast<char>(t.want2));
  // All 32 starting positions must be within `limit`, which also keeps the load at `last_index`
  // inside the data. With limit 40 one round covers 0 to 31, and i stays at 32 for the caller to
  // go on from.
  for (; i + 31 <= limit; i += 32) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 1));
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 2));
    __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + t.last_index));
    __m256i hit = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpeq_epi8(a, lt), _mm256_cmpeq_epi8(_mm256_or_si256(d, f2), w2)),
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(b, f1), w1),
                         _mm256_cmpeq_epi8(_mm256_or_si256(c, fl), wl)));
    // Bit k of the mask stands for position i + k, so the lowest set bit is the earliest
    // candidate. The zero test must come first, because __builtin_ctz is undefined for 0.
    unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hit));
    if (mask != 0) return i + __builtin_ctz(mask);
  }
  // Here -1 means only that the full blocks held no candidate. The positions from `i` up to
  // `limit` are still untested.
  return -1;
}

#endif

// Runs up to three stages over one shared `i`: blocks of 32, blocks of 16, then single positions.
// Each stage starts where the one before stopped, so no position is skipped and the first hit is
// the earliest. A negative `limit` runs none of them.
std::int64_t FindCandidate(const char* data, std::int64_t limit, std::string_view tag) {
  const CandidateTest test(tag);
  const std::int64_t last_index = test.last_index;
  const unsigned char fold1 = test.fold1, want1 = test.want1;
  const unsigned char fold2 = test.fold2, want2 = test.want2;
  const unsigned char foldl = test.foldl, wantl = test.wantl;
  std::int64_t i = 0;
#ifdef VERIFAX_AVX2
  if (kHaveAvx2) {
    std::int64_t hit = FindCandidateAvx2(data, limit, test, i);
    if (hit >= 0) return hit;
  }
#endif
#ifdef VERIFAX_SSE2
  const __m128i lt = _mm_set1_epi8(static_cast<char>(tag[0]));
  const __m128i f1 = _mm_set1_epi8(static_cast<char>(fold1));
  const __m128i fl = _mm_set1_epi8(static_cast<char>(foldl));
  const __m128i w1 = _mm_set1_epi8(static_cast<char>(want1));
  const __m128i wl = _mm_set1_epi8(static_cast<char>(wantl));
  // Same bound as in the wider loop: after i = 32 with limit 40, 47 is past the limit and the last
  // nine positions go to the loop below.
  for (; i + 15 <= limit; i += 16) {  // 16 starting positions at a time
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + last_index));
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 2));
    __m128i hit = _mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi8(a, lt),
                      _mm_cmpeq_epi8(_mm_or_si128(d, _mm_set1_epi8(static_cast<char>(fold2))),
                                     _mm_set1_epi8(static_cast<char>(want2)))),
        _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(b, f1), w1),
                      _mm_cmpeq_epi8(_mm_or_si128(c, fl), wl)));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) {
      int bit = 0;
      while (!((mask >> bit) & 1)) ++bit;
      return i + bit;
    }
  }
#endif
  // The length has + 1 because `limit` is itself a valid start. When the other characters do not
  // match, ++i resumes just after this '<'.
  for (; i <= limit; ++i) {
    const void* hit = std::memchr(data + i, tag[0], static_cast<std::size_t>(limit - i + 1));
    if (!hit) return -1;
    i = static_cast<const char*>(hit) - data;
    if ((static_cast<unsigned char>(data[i + 1]) | fold1) == want1 &&
        (static_cast<unsigned char>(data[i + 2]) | fold2) == want2 &&
        (static_cast<unsigned char>(data[i + last_index]) | foldl) == wantl)
      return i;
  }
  return -1;
}

}  // namespace

// Alternates between the quick candidate test and a full comparison until a candidate holds.
// Offsets from FindCandidate are relative to `from` and are turned back into positions in `data`.
std::int64_t FindTagInText(const char* data, std::int64_t from, std::int64_t last,
                           std::string_view tag) {
  const std::int64_t n = static_cast<std::int64_t>(tag.size());
  while (from <= last) {
    std::int64_t hit = FindCandidate(data + from, last - from, tag);
    if (hit < 0) return -1;
    const char* at_hit = data + from + hit;
    // Characters 0 to 2 were already matched exactly by the candidate test, so the comparison
    // starts at 3. A tag of three characters is accepted at once.
    std::int64_t k = 3;
    while (k < n && AsciiUpperChar(at_hit[k]) == tag[static_cast<std::size_t>(k)]) ++k;
    if (k == n) return from + hit;
    // With from = 100 and a failed candidate at hit = 20, the search resumes at 121. `last - from`
    // shrinks by the same amount, so the reads keep the same end.
    from += hit + 1;
  }
  return -1;
}

}  // namespace verifax
