#include "cli/json_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VERIFAX_SSE2 1
#endif

namespace verifax {

namespace {

// Two blanks per level, for levels a report reaches and well beyond.
constexpr std::string_view kBlanks = "                                                            ";

#ifdef VERIFAX_SSE2
// Hands `f` the bytes of `text` from `i` on, 16 at a time with where they start, the last
// few made up to 16 with letters; stops where `f` returns true, and says whether it did.
template <class F>
bool AnySixteen(std::string_view text, std::size_t i, F&& f) {
  for (; i + 16 <= text.size(); i += 16)
    if (f(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i)), i)) return true;
  if (i == text.size()) return false;
  char tail[16];
  std::memset(tail, 'a', sizeof tail);
  std::memcpy(tail, text.data() + i, text.size() - i);
  return f(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tail)), i);
}

// The bytes that a JSON string cannot hold as they stand: control characters, quotes and
// backslashes. (Unsigned: a byte is at most 0x1F where the smaller of it and 0x1F is
// itself.)
inline __m128i ToEscape(__m128i v) {
  return _mm_or_si128(
      _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v),
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
}

// Bytes of 0x80 and above (negative, signed).
inline __m128i NotAscii(__m128i v) {
  return _mm_cmplt_epi8(v, _mm_setzero_si128());
}
#endif

// Whether `text` is ASCII with nothing to escape: no control character, quote or
// backslash.
bool Plain(std::string_view text) {
#ifdef VERIFAX_SSE2
  return !AnySixteen(text, 0, [](__m128i v, std::size_t) {
    return _mm_movemask_epi8(_mm_or_si128(ToEscape(v), NotAscii(v))) != 0;
  });
#else
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
  }
  return true;
#endif
}

// The first byte of `text` from `i` on that a JSON string cannot hold as it stands, or
// its size.
std::size_t NextToEscape(std::string_view text, std::size_t i) {
#ifdef VERIFAX_SSE2
  std::size_t found = text.size();
  AnySixteen(text, i, [&](__m128i v, std::size_t at) {
    const int bits = _mm_movemask_epi8(ToEscape(v));
    if (bits) found = at + std::size_t(std::countr_zero(unsigned(bits)));
    return bits != 0;
  });
  return found;
#else
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == '"' || c == '\\') return i;
  }
  return i;
#endif
}

// How a byte of a text that is ASCII without a CR stands in a JSON string: 0 as it is; the
// letter after a backslash; 'u' for \u00XX; 1 where the text is not such a text.
constexpr std::array<char, 256> kAsciiBytes = [] {
  std::array<char, 256> bytes{};
  for (int c = 0; c < 0x20; ++c) bytes[std::size_t(c)] = 'u';
  for (int c = 0x80; c < 0x100; ++c) bytes[std::size_t(c)] = 1;
  bytes['"'] = '"';
  bytes['\\'] = '\\';
  bytes['\b'] = 'b';
  bytes['\t'] = 't';
  bytes['\n'] = 'n';
  bytes['\f'] = 'f';
  bytes['\r'] = 1;
  return bytes;
}();

bool Ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

void JsonWriter::Indent(int depth) {
  std::size_t n = static_cast<std::size_t>(2 * depth);
  for (; n > kBlanks.size(); n -= kBlanks.size()) out_.append(kBlanks);
  out_.append(kBlanks.substr(0, n));
}

void JsonWriter::NewLine(bool first, int depth) {
  // Put together on the stack and appended at once: this runs for every value.
  char line[2 + 2 * 64];
  std::size_t n = 0;
  if (!first) line[n++] = ',';
  line[n++] = '\n';
  const std::size_t blanks = std::min<std::size_t>(std::size_t(2 * depth), sizeof line - n);
  std::memset(line + n, ' ', blanks);
  out_.append(line, n + blanks);
  if (blanks < std::size_t(2 * depth)) Indent(depth - int(blanks / 2));
}

void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (open_.empty()) return;  // the document's (or the enclosed text's) first value
  Open& array = open_.back();
  NewLine(array.count++ == 0, depth_ + static_cast<int>(open_.size()));
}

void JsonWriter::Key(std::string_view key) {
  Open& object = open_.back();
  NewLine(object.count++ == 0, depth_ + static_cast<int>(open_.size()));
  char text[64];
  if (key.size() + 4 <= sizeof text) {
    text[0] = '"';
    std::memcpy(text + 1, key.data(), key.size());
    std::memcpy(text + 1 + key.size(), "\": ", 3);
    out_.append(text, key.size() + 4);
  } else {
    out_ += '"';
    out_.append(key);
    out_.append("\": ");
  }
  after_key_ = true;
}

void JsonWriter::BeginObject() {
  BeforeValue();
  out_ += '{';
  open_.push_back(Open{true, 0});
}

void JsonWriter::EndObject() {
  const bool empty = open_.back().count == 0;
  open_.pop_back();
  if (!empty) {
    out_ += '\n';
    Indent(depth_ + static_cast<int>(open_.size()));
  }
  out_ += '}';
}

void JsonWriter::BeginArray() {
  BeforeValue();
  out_ += '[';
  open_.push_back(Open{false, 0});
}

void JsonWriter::EndArray() {
  const bool empty = open_.back().count == 0;
  open_.pop_back();
  if (!empty) {
    out_ += '\n';
    Indent(depth_ + static_cast<int>(open_.size()));
  }
  out_ += ']';
}

void JsonWriter::RawValue(std::string_view first) {
  BeforeValue();
  out_.append(first);
}

std::size_t JsonWriter::Placeholder() {
  after_key_ = false;
  return out_.size();
}

void JsonWriter::String(std::string_view text) {
  BeforeValue();
  AppendString(out_, text);
}

void JsonWriter::AsciiString(std::string_view text) {
  BeforeValue();
  AppendAscii(out_, text);
}

void JsonWriter::Int(std::int64_t value) {
  BeforeValue();
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out_.append(digits, static_cast<std::size_t>(result.ptr - digits));
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
}

bool JsonWriter::IsPlain(std::string_view text) {
  return Plain(text);
}

void JsonWriter::PlainString(std::string_view text) {
  BeforeValue();
  out_ += '"';
  out_.append(text);
  out_ += '"';
}

void JsonWriter::AppendString(std::string& out, std::string_view text) {
  // Nearly every string is ASCII, and is escaped here as the JSON library escapes it; any
  // other goes through the library itself, so that the text is exactly its own.
  if (Plain(text) || Ascii(text)) {
    AppendAscii(out, text);
    return;
  }
  out += nlohmann::json(std::string(text))
             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool JsonWriter::PutAscii(char*& at, std::string_view text, bool padded) {
  static constexpr char kHex[] = "0123456789abcdef";
  char* p = at;
  *p++ = '"';
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (;;) {
#ifdef VERIFAX_SSE2
    // Sixteen bytes at a time while none of them needs a look of its own; all sixteen are
    // stored, those from the first that does written over. (They fit: the bytes before
    // took at most six each, and sixteen more are still to come, or, padded, sixteen
    // more are to spare.) Padded, the last sixteen go the same way, the end of the text
    // taken for a byte that needs a look.
    while (i + 16 <= n || (padded && i < n)) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
      unsigned looks = unsigned(_mm_movemask_epi8(_mm_or_si128(ToEscape(v), NotAscii(v))));
      if (n - i < 16) looks |= 1u << (n - i);
      const int as_they_are = looks == 0 ? 16 : std::countr_zero(looks);
      p += as_they_are;
      i += std::size_t(as_they_are);
      if (looks != 0) break;
    }
#endif
    if (i == n) break;
    const auto c = static_cast<unsigned char>(text[i++]);
    const char how = kAsciiBytes[c];
    if (how == 0) {
      *p++ = static_cast<char>(c);
      continue;
    }
    if (how == 1) return false;
    *p++ = '\\';
    *p++ = how;
    if (how == 'u') {
      p[0] = '0';
      p[1] = '0';
      p[2] = kHex[c >> 4];
      p[3] = kHex[c & 0xF];
      p += 4;
    }
  }
  *p++ = '"';
  at = p;
  return true;
}

void JsonWriter::AppendAscii(std::string& out, std::string_view text) {
  out += '"';
  std::size_t run = 0;  // start of the bytes copied as they are
  for (std::size_t i = NextToEscape(text, 0); i < text.size(); i = NextToEscape(text, run)) {
    const auto c = static_cast<unsigned char>(text[i]);
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      }
    }
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

}  // namespace verifax
