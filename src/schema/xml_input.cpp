#include "schema/xml_input.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "inspection/text_codec.h"
#include "schema/rules.h"
#include "schema/simple_types.h"

namespace verifax::schema {

namespace {

constexpr std::int64_t kPiece = 64 * 1024;  // small enough to stay in the caches

// Windows-1252 to UTF-8 in one pass into a buffer sized for the worst case (kept between
// pieces, so never cleared): most of a SAF-T file is ASCII, taken 32 bytes at a time.
// Returns the length written.
std::size_t DecodeCp1252(std::string& out, std::string_view bytes) {
  static const auto table = [] {
    std::array<std::array<char, 4>, 256> t{};
    for (int b = 0; b < 256; ++b) {
      std::string one;
      const char c = static_cast<char>(b);
      AppendCp1252AsUtf8(one, std::string_view(&c, 1));
      t[b][0] = static_cast<char>(one.size());
      for (std::size_t i = 0; i < one.size(); ++i) t[b][i + 1] = one[i];
    }
    return t;
  }();
  if (out.size() < bytes.size() * 3) out.resize(bytes.size() * 3);
  char* dst = out.data();
  const char* in = bytes.data();
  const char* end = in + bytes.size();
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  while (in < end) {
    if (end - in >= 32) {
      std::uint64_t w[4];
      std::memcpy(w, in, 32);
      if (((w[0] | w[1] | w[2] | w[3]) & kHigh) == 0) {
        std::memcpy(dst, in, 32);
        dst += 32;
        in += 32;
        continue;
      }
    }
    const auto& e = table[static_cast<unsigned char>(*in++)];
    std::memcpy(dst, e.data() + 1, 3);
    dst += e[0];
  }
  return static_cast<std::size_t>(dst - out.data());
}

// ISO-8859-1: every byte is the code point of the same number.
void AppendLatin1AsUtf8(std::string& out, std::string_view bytes) {
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

}  // namespace

XmlInput::XmlInput(const Document& document) : document_(document) {
  declared_copy_ = document.Slice(0, std::min<std::int64_t>(document.size(), 512));
  declared_ = DeclaredEncoding(declared_copy_);
  charset_ = CharsetNamed(declared_);
  if (document.byte_order_mark()) {
    // A file with a byte-order mark: its characters are the text, whatever it declares.
    single_byte_ = false;
    pass_through_ = true;
  } else {
    single_byte_ = true;
    pass_through_ = charset_ == DeclaredCharset::kNone || charset_ == DeclaredCharset::kUtf8 ||
                    charset_ == DeclaredCharset::kAscii;
  }
}

void XmlInput::Scan(std::int64_t at, std::string_view bytes) {
  if (!all_utf8_) return;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (continuation_ > 0) {
      if ((c & 0xC0) != 0x80) {
        all_utf8_ = false;
        return;
      }
      --continuation_;
      continue;
    }
    if (c < 0x80) continue;
    if (first_high_ < 0) first_high_ = at + static_cast<std::int64_t>(i);
    if (c >= 0xC2 && c <= 0xDF) {
      continuation_ = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      continuation_ = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      continuation_ = 3;
    } else {
      all_utf8_ = false;
      return;
    }
  }
}

std::string_view XmlInput::Next() {
  if (pos_ >= document_.size()) return {};
  // Always the same pieces for the same text, however it is held (one mapped file, or
  // many pieces after repairs): the parser's errors on a broken text can depend on where
  // its input was cut, and the check of a text in memory must find what the check of the
  // file written from it finds.
  const std::int64_t want = std::min<std::int64_t>(kPiece, document_.size() - pos_);
  std::string_view raw = document_.ContiguousFrom(pos_);
  if (static_cast<std::int64_t>(raw.size()) >= want) {
    raw = raw.substr(0, static_cast<std::size_t>(want));
  } else {
    gathered_.clear();
    for (std::int64_t p = pos_; static_cast<std::int64_t>(gathered_.size()) < want;) {
      const std::string_view run = document_.ContiguousFrom(p);
      const std::size_t n = std::min<std::size_t>(
          run.size(), static_cast<std::size_t>(want) - gathered_.size());
      gathered_.append(run.data(), n);
      p += static_cast<std::int64_t>(n);
    }
    raw = gathered_;
  }
  const std::int64_t at = pos_;
  if (!single_byte_) {
    pos_ += static_cast<std::int64_t>(raw.size());
    return raw;
  }
  // Without a mark the text is held in the file's own bytes (Windows-1252 or UTF-8, as
  // read), which is what is written: read them as the declaration says, as the authority
  // does.
  const std::string_view bytes = raw;
  if (charset_ == DeclaredCharset::kWindows1252 || charset_ == DeclaredCharset::kLatin1) {
    Scan(at, bytes);
  }
  pos_ += static_cast<std::int64_t>(raw.size());
  if (pass_through_) return bytes;
  if (charset_ == DeclaredCharset::kLatin1) {
    buffer_.clear();
    AppendLatin1AsUtf8(buffer_, bytes);
    return buffer_;
  }
  const std::size_t length = DecodeCp1252(buffer_, bytes);  // may move the buffer
  return std::string_view(buffer_.data(), length);
}

std::optional<Finding> XmlInput::EncodingWarning() {
  // A parse that stopped early (a well-formedness error) leaves the rest unread: whether
  // the bytes are UTF-8 is a matter of all of them, however the text was cut in pieces.
  if (single_byte_ &&
      (charset_ == DeclaredCharset::kWindows1252 || charset_ == DeclaredCharset::kLatin1)) {
    for (std::int64_t p = pos_; p < document_.size() && all_utf8_;) {
      const std::string_view piece = document_.ContiguousFrom(p);
      Scan(p, piece);
      p += static_cast<std::int64_t>(piece.size());
    }
  }

  Finding f;
  f.severity = Severity::kWarning;
  f.rule = std::string(rule::kEncoding);
  f.line = 1;
  f.column = 1;
  const std::string declared = Printable(declared_);
  if (!single_byte_) {
    const bool utf16 = document_.source_encoding() == SourceEncoding::kUtf16LE ||
                       document_.source_encoding() == SourceEncoding::kUtf16BE;
    const DeclaredCharset mark = utf16 ? DeclaredCharset::kUtf16 : DeclaredCharset::kUtf8;
    if (charset_ == DeclaredCharset::kNone || charset_ == mark) return std::nullopt;
    f.message = std::string("o ficheiro começa pela marca de ") + (utf16 ? "UTF-16" : "UTF-8") +
                " (BOM) mas declara encoding=\"" + declared +
                "\": a verificação segue a marca; corrija a declaração";
    return f;
  }
  if (charset_ == DeclaredCharset::kOther || charset_ == DeclaredCharset::kUtf16) {
    f.message = "a codificação declarada (" + declared +
                ") não é conhecida da verificação: o texto foi lido como Windows-1252";
    return f;
  }
  if ((charset_ == DeclaredCharset::kWindows1252 || charset_ == DeclaredCharset::kLatin1) &&
      first_high_ >= 0 && all_utf8_ && continuation_ == 0) {
    // Where the first such character stands, counted once now.
    std::int64_t line = 1;
    std::int64_t line_start = 0;
    for (std::int64_t p = 0; p < first_high_;) {
      const std::string_view piece = document_.ContiguousFrom(p);
      const std::int64_t n =
          std::min<std::int64_t>(static_cast<std::int64_t>(piece.size()), first_high_ - p);
      for (std::int64_t i = 0; i < n; ++i) {
        if (piece[i] == '\n') {
          ++line;
          line_start = p + i + 1;
        }
      }
      p += n;
    }
    f.line = line;
    f.column = first_high_ - line_start + 1;
    const unsigned char lead = static_cast<unsigned char>(document_.at(first_high_));
    const std::int64_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    const std::string sequence = document_.Slice(first_high_, first_high_ + length);
    std::string misread;
    AppendCp1252AsUtf8(misread, sequence);
    f.message = "o ficheiro declara encoding=\"" + declared +
                "\" mas o texto está escrito em UTF-8: a AT lê '" + misread + "' onde está '" +
                sequence +
                "'; declare encoding=\"UTF-8\" ou exporte o ficheiro de novo em Windows-1252";
    return f;
  }
  return std::nullopt;
}

}  // namespace verifax::schema
