/*
 * Escapes text for use as element content, reads element content back, and checks text for control
 * characters. ContentText makes one pass from left to right: it asks Referenced about each "&" it
 * meets outside a section and tries the section kinds at each such "<". What it has resolved is
 * not scanned again, so "&amp;lt;" reads as "&lt;", not as "<".
 */
#include "inspection/xml_text.h"

#include <cstdint>

#include "inspection/text_codec.h"

namespace verifax {

// Takes plain text, not content that is already escaped: "&amp;" would come out as "&amp;amp;".
// Working byte by byte is fine for UTF-8, whose multi-byte sequences hold no ASCII bytes.
std::string EscapeMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

// The character that a reference body ("#243", "#xF3", "amp") stands for; false when it
// stands for none that XML allows.
bool Referenced(std::string_view name, char32_t& ch) {
  struct Entity {
    std::string_view name;
    char32_t ch;
  };
  static constexpr Entity kEntities[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  for (const Entity& entity : kEntities) {
    if (name == entity.name) {
      ch = entity.ch;
      return true;
    }
  }
  if (name.size() < 2 || name[0] != '#') return false;
  // Only a small "x" marks hexadecimal; "#XF3" is taken as decimal and fails at the "X".
  const bool hex = name[1] == 'x';
  std::string_view digits = name.substr(hex ? 2 : 1);
  // Eight digits at most give FFFFFFFF, so `value` cannot overflow before the range test below.
  if (digits.empty() || digits.size() > 8) return false;
  std::uint32_t value = 0;
  for (char c : digits) {
    std::uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = std::uint32_t(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = std::uint32_t(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = std::uint32_t(c - 'A' + 10);
    } else {
      return false;
    }
    value = value * (hex ? 16 : 10) + digit;
  }
  // XML's characters: tab, line feed, carriage return, and from U+0020 on, without the
  // surrogates, U+FFFE and U+FFFF.
  const bool allowed = value == 0x9 || value == 0xA || value == 0xD ||
                       (value >= 0x20 && value <= 0xD7FF) || (value >= 0xE000 && value <= 0xFFFD) ||
                       (value >= 0x10000 && value <= 0x10FFFF);
  if (!allowed) return false;
  ch = value;
  return true;
}

bool StartsWith(std::string_view text, std::size_t at, std::string_view prefix) {
  return text.substr(at, prefix.size()) == prefix;
}

}  // namespace

std::string ContentText(std::string_view content) {
  std::string out;
  out.reserve(content.size());
  std::size_t i = 0;
  while (i < content.size()) {
    const char c = content[i];
    if (c == '&') {
      // The nearest ";" may belong to a later reference. In "a & b &lt;" the first "&" yields the
      // body " b &lt", which is refused; only that "&" is copied, and "&lt;" is still resolved in
      // its turn.
      const std::size_t semicolon = content.find(';', i + 1);
      char32_t ch;
      if (semicolon != std::string_view::npos &&
          Referenced(content.substr(i + 1, semicolon - i - 1), ch)) {
        AppendCodePointAsUtf8(out, ch);
        i = semicolon + 1;
        continue;
      }
    } else if (c == '<') {
      // A section: its text, or nothing for a comment or an instruction.
      struct Section {
        std::string_view open, close;
        bool keeps_text;
      };
      static constexpr Section kSections[] = {
          {"<![CDATA[", "]]>", true}, {"<!--", "-->", false}, {"<?", "?>", false}};
      bool taken = false;
      for (const Section& section : kSections) {
        if (!StartsWith(content, i, section.open)) continue;
        const std::size_t from = i + section.open.size();
        const std::size_t end = content.find(section.close, from);
        // With no end found, just the "<" is copied and what follows is read as ordinary content,
        // references included.
        if (end == std::string_view::npos) break;
        if (section.keeps_text) out.append(content.substr(from, end - from));
        i = end + section.close.size();
        taken = true;
        break;
      }
      if (taken) continue;
    }
    out += c;
    ++i;
  }
  return out;
}

bool HasControlCharacter(std::string_view text) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and would count
  // as controls.
  for (char c : text)
    if (static_cast<unsigned char>(c) < 32) return true;
  return false;
}

}  // namespace verifax
