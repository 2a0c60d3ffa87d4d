/*
 * Finds the encoding an XML declaration names and maps that name to one of the character sets the
 * check knows. DeclaredEncoding cuts the name out of the start of the text, and CharsetNamed
 * compares it with lists of aliases through SameName. Nothing is kept between calls, and the text
 * itself is not decoded.
 */
#include "schema/xml_declaration.h"

#include <array>
#include <cstddef>

namespace verifax::schema {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal once letter case and the separators '-' and '_' are ignored.
bool SameName(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  for (;;) {
    while (i < a.size() && (a[i] == '-' || a[i] == '_')) ++i;
    while (j < b.size() && (b[j] == '-' || b[j] == '_')) ++j;
    // Separators were skipped on both sides first, so names match only if both end together:
    // "UTF8-" equals "utf-8", while "UTF-16" and "UTF-16LE" differ.
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (Lower(a[i]) != Lower(b[j])) return false;
    ++i;
    ++j;
  }
}

}  // namespace

std::string_view DeclaredEncoding(std::string_view text) {
  // The blank after the first five characters keeps out other instructions, such as
  // xml-stylesheet.
  if (text.substr(0, 5) != "<?xml" || text.size() < 6 || !IsBlank(text[5])) return {};
  const std::size_t end = text.find("?>");
  // Without "?>" the rest of the text is searched, so a declaration cut off after its encoding
  // still gives it.
  const std::string_view decl = text.substr(0, end == std::string_view::npos ? text.size() : end);
  std::size_t pos = 5;
  while (pos < decl.size()) {
    while (pos < decl.size() && IsBlank(decl[pos])) ++pos;
    const std::size_t name_start = pos;
    while (pos < decl.size() && !IsBlank(decl[pos]) && decl[pos] != '=') ++pos;
    const std::string_view name = decl.substr(name_start, pos - name_start);
    while (pos < decl.size() && IsBlank(decl[pos])) ++pos;
    if (name.empty() || pos >= decl.size() || decl[pos] != '=') return {};
    ++pos;
    while (pos < decl.size() && IsBlank(decl[pos])) ++pos;
    if (pos >= decl.size() || (decl[pos] != '"' && decl[pos] != '\'')) return {};
    // The value ends at the same kind of quote that opened it, so the other kind may stand inside.
    const char quote = decl[pos++];
    const std::size_t value_end = decl.find(quote, pos);
    if (value_end == std::string_view::npos) return {};
    // The result is a view into text and must not outlive it.
    if (name == "encoding") return decl.substr(pos, value_end - pos);
    pos = value_end + 1;
  }
  return {};
}

DeclaredCharset CharsetNamed(std::string_view encoding) {
  if (encoding.empty()) return DeclaredCharset::kNone;
  constexpr std::array<std::string_view, 2> kUtf8 = {"UTF-8", "UTF8"};
  constexpr std::array<std::string_view, 4> kUtf16 = {"UTF-16", "UTF-16LE", "UTF-16BE", "UCS-2"};
  constexpr std::array<std::string_view, 4> kWindows1252 = {"windows-1252", "cp1252", "x-cp1252",
                                                            "ms-ansi"};
  constexpr std::array<std::string_view, 7> kLatin1 = {
      "ISO-8859-1", "ISO8859-1", "latin1", "l1", "ISO_8859-1:1987", "IBM819", "CP819"};
  constexpr std::array<std::string_view, 4> kAscii = {"US-ASCII", "ASCII", "ANSI_X3.4-1968",
                                                      "ISO646-US"};
  for (std::string_view n : kUtf8) {
    if (SameName(encoding, n)) return DeclaredCharset::kUtf8;
  }
  for (std::string_view n : kUtf16) {
    if (SameName(encoding, n)) return DeclaredCharset::kUtf16;
  }
  for (std::string_view n : kWindows1252) {
    if (SameName(encoding, n)) return DeclaredCharset::kWindows1252;
  }
  for (std::string_view n : kLatin1) {
    if (SameName(encoding, n)) return DeclaredCharset::kLatin1;
  }
  for (std::string_view n : kAscii) {
    if (SameName(encoding, n)) return DeclaredCharset::kAscii;
  }
  // A name outside the lists, unlike an empty one, which gives kNone.
  return DeclaredCharset::kOther;
}

}  // namespace verifax::schema
