/*
 * Checks the conversions between a file's bytes and UTF-8 text: Windows-1252 and UTF-16 in both
 * directions, the judging of bytes as UTF-8, the choice of an encoding from a byte-order mark, an
 * XML declaration or a verdict on the bytes, and the writing of characters an encoding cannot
 * hold. Most tests walk a local table of inputs and expected results, and a SCOPED_TRACE names the
 * row that failed. The Append functions add to a string the caller owns, so two wrappers start
 * them on an empty one, while other tests start on a filled one to show its contents survive. The
 * tests share no state and run in any order.
 */
#include "inspection/text_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "inspection/line_breaks.h"

namespace verifax {
namespace {

using namespace std::string_literals;

// Starts from an empty string, so the result is exactly what the append added and can be compared
// whole.
std::string Utf8FromCp1252(std::string_view cp1252) {
  std::string out;
  AppendCp1252AsUtf8(out, cp1252);
  return out;
}

std::string Cp1252FromUtf8(std::string_view utf8) {
  std::string out;
  AppendUtf8AsCp1252(out, utf8);
  return out;
}

// Takes each row through the single-byte functions and the string functions, there and back, so a
// table that is right in one direction only still fails. The UTF-8 side is a plain C string, which
// could not hold byte 0; the round trip of all 256 bytes covers that one.
TEST(TextCodecTest, Cp1252MapsBytesBothWays) {
  struct Case {
    unsigned char byte;
    char32_t ch;
    const char* utf8;
  };
  const Case cases[] = {
      {0x41, U'A', "A"},
      {0x80, 0x20AC, "\xE2\x82\xAC"},  // €
      {0x81, 0x0081, "\xC2\x81"},      // the five unassigned bytes keep their value
      {0x8D, 0x008D, "\xC2\x8D"},
      {0x8F, 0x008F, "\xC2\x8F"},
      {0x90, 0x0090, "\xC2\x90"},
      {0x9D, 0x009D, "\xC2\x9D"},
      {0x8A, 0x0160, "\xC5\xA0"},      // Š
      {0x9F, 0x0178, "\xC5\xB8"},      // Ÿ
      {0x99, 0x2122, "\xE2\x84\xA2"},  // ™
      {0xE3, 0x00E3, "\xC3\xA3"},      // ã
      {0xFF, 0x00FF, "\xC3\xBF"},
  };
  for (const Case& c : cases) {
    // The cast to int makes the stream print a hexadecimal number; an unsigned char would be
    // printed as a character.
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int{c.byte});
    EXPECT_EQ(Cp1252ToUnicode(c.byte), c.ch);
    // No row has byte 0, so a call that returns true without setting the output is caught by the
    // comparison after it.
    unsigned char back = 0;
    ASSERT_TRUE(UnicodeToCp1252(c.ch, back));
    EXPECT_EQ(back, c.byte);
    const std::string one(1, static_cast<char>(c.byte));
    EXPECT_EQ(Utf8FromCp1252(one), c.utf8);
    EXPECT_EQ(Cp1252FromUtf8(c.utf8), one);
    EXPECT_TRUE(FitsCp1252(c.utf8));
  }
}

TEST(TextCodecTest, EveryCp1252ByteRoundTrips) {
  std::string all;
  // The counter is an int because an unsigned char wraps from 255 to 0 and the loop would not end.
  // The string starts with a NUL, so it must be handled by its length, not as a C string.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = Utf8FromCp1252(all);
  EXPECT_TRUE(IsValidUtf8(utf8));
  EXPECT_TRUE(FitsCp1252(utf8));
  EXPECT_EQ(Cp1252FromUtf8(utf8), all);
}

TEST(TextCodecTest, UnencodableCharacterBecomesOneQuestionMarkPerCodePoint) {
  struct Case {
    std::string utf8;
    std::string cp1252;
  };
  // The emoji's four bytes give one "?", so six bytes in become three out. Its literal is split
  // because "b" is a hexadecimal digit and would be read as part of the escape before it. The last
  // row mixes characters that fit with one that does not: the others keep their bytes, 0x80 and
  // 0xE9, yet the text as a whole does not fit.
  const Case cases[] = {
      {"\xC5\x91", "?"},  // ő
      {"a\xF0\x9F\x98\x80"
       "b",
       "a?b"},                  // emoji: one code point
      {"\xC2\x80", "?"},        // U+0080 (0x80 is €)
      {"\xED\xA0\x80", "?"},    // unpaired high surrogate
      {"\xED\xB0\x80x", "?x"},  // unpaired low surrogate
      {"\xE2\x82\xAC\xC5\x91\xC3\xA9", "\x80?\xE9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_FALSE(FitsCp1252(c.utf8));
    EXPECT_EQ(Cp1252FromUtf8(c.utf8), c.cp1252);
  }
}

TEST(TextCodecTest, MalformedInputToCp1252NeverReadsPastTheEnd) {
  const std::string inputs[] = {"\xE2\x82", "\x80", "\xFF", "abc\xF0\x9F"};
  for (const std::string& in : inputs) {
    SCOPED_TRACE(in);
    EXPECT_FALSE(FitsCp1252(in));
    const std::string out = Cp1252FromUtf8(in);
    EXPECT_EQ(out.back(), '?');
    EXPECT_LE(out.size(), in.size());
  }
}

TEST(TextCodecTest, IsValidUtf8) {
  std::string long_ascii(2000, 'x');
  std::string long_ascii_bad = long_ascii;
  // One stray continuation byte deep inside a long ASCII run: a check that passes over such runs
  // in large steps must still notice it.
  long_ascii_bad[1000] = '\x80';
  struct Case {
    std::string bytes;
    bool valid;
  };
  // Several rows stand on either side of a limit: U+D7FF is the last code point before the
  // surrogates, which begin at ED A0 80, and F4 8F BF BF is U+10FFFF while F4 90 80 80 would be
  // U+110000. The "s" suffix keeps the bytes after the NUL; without it the row would test only
  // "abc".
  const Case cases[] = {
      {"", true},
      {"abc\0def"s, true},
      {"\xE2\x82\xAC", true},      // €
      {"\xF0\x9F\x98\x80", true},  // emoji
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"\xED\x9F\xBF", true},      // U+D7FF
      {long_ascii, true},
      {"\xC0\x80", false},          // overlong
      {"\xC1\xBF", false},          // overlong
      {"\xE0\x80\x80", false},      // overlong
      {"\xF0\x80\x80\x80", false},  // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xED\xBF\xBF", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xFF", false},
      {"\xE2\x82", false},  // truncated
      {"abcdefgh\xF0\x9F\x98", false},
      {"\x80", false},  // stray continuation
      {"\xC3\xA3\xA3", false},
      {long_ascii_bad, false},
  };
  for (const Case& c : cases) {
    // Only the first sixteen bytes are shown, which keeps the 2000-byte rows readable; those two
    // look alike here and differ in the expected value.
    SCOPED_TRACE(testing::PrintToString(c.bytes.substr(0, 16)));
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
  }
}

TEST(TextCodecTest, Utf16RoundTripKeepsEveryUnit) {
  // Units: 'A', NUL, 'ã', '€', a pair for U+1F600, a lone high surrogate before 'B', a
  // lone low surrogate, and a lone high surrogate at the very end.
  const char16_t units[] = {u'A', 0, 0xE3, 0x20AC, 0xD83D, 0xDE00, 0xD800, u'B', 0xDC00, 0xDBFF};
  // Unpaired surrogates take three bytes each, as if they were ordinary code points, while the
  // pair becomes one four-byte sequence. The "s" suffix keeps the text after the NUL, and the
  // literal is split before "B" because that is a hexadecimal digit.
  const std::string wtf8 =
      "A\0\xC3\xA3\xE2\x82\xAC\xF0\x9F\x98\x80\xED\xA0\x80"
      "B\xED\xB0\x80\xED\xAF\xBF"s;
  for (bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
    std::string bytes;
    for (char16_t u : units) {
      // U+20AC splits into 0x20 and 0xAC, written as 20 AC in big-endian order and AC 20 in
      // little-endian order.
      const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
      bytes += big_endian ? hi : lo;
      bytes += big_endian ? lo : hi;
    }
    std::string decoded;
    AppendUtf16AsWtf8(decoded, bytes + "\x7F", big_endian);  // odd trailing byte dropped
    EXPECT_EQ(decoded, wtf8);
    // The text already there must stay in front of the new bytes, which shows that the function
    // appends and does not overwrite.
    std::string encoded = "prefix";
    AppendWtf8AsUtf16(encoded, decoded, big_endian);
    EXPECT_EQ(encoded, "prefix" + bytes);
  }
}

TEST(TextCodecTest, Wtf8ToUtf8ReplacesUnpairedSurrogates) {
  struct Case {
    std::string wtf8;
    std::string utf8;
  };
  // The replacement U+FFFD is EF BF BD. In the last row the halves are D83D and DE00, each encoded
  // on its own: 0x10000 + (0x3D << 10) + 0x200 gives U+1F600, so they must be joined before
  // anything is replaced.
  const Case cases[] = {
      {"plain \xC3\xA3 \xF0\x9F\x98\x80", "plain \xC3\xA3 \xF0\x9F\x98\x80"},
      {"a\xED\xA0\x80"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xED\xB0\x80\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // low then high: no pair
      {"\xED\xA0\xBD\xED\xB8\x80", "\xF0\x9F\x98\x80"},          // split pair joined again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.wtf8));
    const std::string utf8 = Wtf8ToUtf8(c.wtf8);
    EXPECT_EQ(utf8, c.utf8);
    EXPECT_TRUE(IsValidUtf8(utf8));
  }
}

TEST(TextCodecTest, DetectEncoding) {
  struct Case {
    std::string bytes;
    SourceEncoding encoding;
    std::size_t bom_size;
  };
  // A mark cut short counts as no mark, and kAnsi with size 0 is the answer then. FF FE followed
  // by two zero bytes could also open UTF-32, but is taken as UTF-16 with a two-byte mark.
  const Case cases[] = {
      {"", SourceEncoding::kAnsi, 0},
      {"\xFF", SourceEncoding::kAnsi, 0},
      {"\xEF\xBB", SourceEncoding::kAnsi, 0},
      {"\xFF\xFE", SourceEncoding::kUtf16LE, 2},
      {"\xFF\xFE\0\0"s, SourceEncoding::kUtf16LE, 2},
      {"\xFE\xFF\0<"s, SourceEncoding::kUtf16BE, 2},
      {"\xEF\xBB\xBF<?xml", SourceEncoding::kUtf8, 3},
      {"<?xml", SourceEncoding::kAnsi, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    // Starts at a value no row expects, so the function must also write the 0 when it finds no
    // mark.
    std::size_t bom_size = 99;
    EXPECT_EQ(DetectEncoding(c.bytes, bom_size), c.encoding);
    EXPECT_EQ(bom_size, c.bom_size);
    EXPECT_EQ(ByteOrderMark(c.encoding), std::string_view(c.bytes).substr(0, c.bom_size));
  }
}

TEST(TextCodecTest, DeclaredEncodingName) {
  struct Case {
    const char* bytes;
    const char* name;
  };
  // The name comes back spelled as in the file, from single or double quotes, with blanks or line
  // breaks allowed around "=". A declaration that is missing, broken or without a name gives the
  // same empty result as an empty name.
  const Case cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a/>", "UTF-8"},
      {"<?xml version='1.0' encoding='windows-1252' standalone='no'?>", "windows-1252"},
      {"<?xml version=\"1.0\"\r\n  encoding = \"cp1252\" ?><a/>", "cp1252"},
      {"<?xml version=\"1.0\" encoding=\"\"?>", ""},
      {"<?xml version=\"1.0\"?><a encoding=\"UTF-8\"/>", ""},  // not in the declaration
      {"<?xml version=\"1.0\" standalone=\"yes\"?>", ""},
      {"<?xml-stylesheet encoding=\"UTF-8\"?>", ""},  // another instruction
      {" <?xml version=\"1.0\" encoding=\"UTF-8\"?>", ""},   // not at the very start
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"", ""},      // never closed
      {"<?xml version=\"1.0\" myencoding=\"UTF-8\"?>", ""},  // not the pseudo-attribute
      {"<?xml version=\"1.0\" encoding=UTF-8?>", ""},        // not quoted
      {"<?xml version=\"1.0\" encoding=\"UTFe\"><a>?>", ""},   // ended by another '>'
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(DeclaredEncodingName(c.bytes), c.name);
  }
}

// The file the program writes, every line break made CR LF, names the encoding the file
// it read named, however far its declaration's line breaks reach: the declaration's end
// is looked for among its first bytes that are no line breaks.
TEST(TextCodecTest, DeclaredEncodingNameHoldsWhenTheLineBreaksBecomeCrLf) {
  // 600 single-byte breaks stay under 1024 bytes but become 1200 as CR LF, so a limit that counted
  // them would find the name before the change and lose it after. 1200 breaks are past that limit
  // from the start.
  for (const std::size_t breaks : {std::size_t(10), std::size_t(600), std::size_t(1200)}) {
    for (const char* kind : {"\n", "\r"}) {
      std::string padded = "<?xml version=\"1.0\"";
      for (std::size_t k = 0; k < breaks; ++k) padded += kind;
      const std::string declared = padded + " encoding=\"windows-1252\"?>\n<a/>\n";
      // Past 1024 other bytes, the declaration is not looked for to its end.
      const std::string far = padded + std::string(1100, ' ') + " encoding=\"UTF-8\"?>\n<a/>";
      for (const std::string& text : {declared, far}) {
        SCOPED_TRACE(testing::PrintToString(text.substr(0, 40)) + " " + std::to_string(breaks));
        EXPECT_EQ(DeclaredEncodingName(NormalizeLineBreaks(text)), DeclaredEncodingName(text));
      }
      // The comparison above would also hold if both calls found nothing, so the expected names
      // are checked outright.
      EXPECT_EQ(DeclaredEncodingName(declared), "windows-1252");
      EXPECT_EQ(DeclaredEncodingName(far), "");
    }
  }
}

TEST(TextCodecTest, ClassifyUtf8) {
  struct Case {
    std::string bytes;
    Utf8Verdict verdict;
  };
  const std::string ascii(100, 'a');
  const Case cases[] = {
      {"", Utf8Verdict::kAscii},
      {ascii, Utf8Verdict::kAscii},
      {ascii + "P\xC3\xB3voa" + ascii, Utf8Verdict::kUtf8},
      {"\xEF\xBF\xBD", Utf8Verdict::kUtf8},                // U+FFFD
      {ascii + "P\xF3voa" + ascii, Utf8Verdict::kInvalid},  // Windows-1252
      {"\xC3\xB3\xC3", Utf8Verdict::kInvalid},              // cut short
      {"\xED\xA0\x80", Utf8Verdict::kInvalid},              // a surrogate
      {"\xC0\xAF", Utf8Verdict::kInvalid},                  // overlong
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(ClassifyUtf8(c.bytes), c.verdict);
    EXPECT_EQ(IsValidUtf8(c.bytes), c.verdict != Utf8Verdict::kInvalid);
  }
  using V = Utf8Verdict;
  // The graver verdict wins, in the order kAscii, kUtf8, kInvalid. Verdicts on parts of a text add
  // up only if no cut falls inside a character, since a sequence cut short is itself kInvalid.
  EXPECT_EQ(CombineVerdicts(V::kAscii, V::kAscii), V::kAscii);
  EXPECT_EQ(CombineVerdicts(V::kAscii, V::kUtf8), V::kUtf8);
  EXPECT_EQ(CombineVerdicts(V::kUtf8, V::kInvalid), V::kInvalid);
  EXPECT_EQ(CombineVerdicts(V::kInvalid, V::kAscii), V::kInvalid);
}

// How a file without a byte-order mark is read: by its declaration, unless its bytes say
// otherwise; then, and for an encoding not known here, values go in as ASCII.
TEST(TextCodecTest, ReadingWithoutMark) {
  struct Case {
    const char* declared;  // nullptr: no declaration at all
    Utf8Verdict verdict;
    SourceEncoding encoding;
    bool ascii_values;
  };
  using V = Utf8Verdict;
  constexpr SourceEncoding kUtf8 = SourceEncoding::kUtf8, kAnsi = SourceEncoding::kAnsi;
  // Names match in either letter case, but "UTF8" without its hyphen is not a known one: the bytes
  // still decide for kUtf8, and values go in as ASCII. The same happens when a known name and the
  // bytes disagree, as with Windows-1252 over UTF-8 bytes; ASCII reads the same under both.
  const Case cases[] = {
      {nullptr, V::kAscii, kUtf8, false},
      {nullptr, V::kUtf8, kUtf8, false},
      {nullptr, V::kInvalid, kAnsi, true},
      {"", V::kUtf8, kUtf8, false},  // a declaration that names none
      {"UTF-8", V::kAscii, kUtf8, false},
      {"utf-8", V::kUtf8, kUtf8, false},
      {"UTF-8", V::kInvalid, kAnsi, true},  // the bytes are not UTF-8
      {"Windows-1252", V::kAscii, kAnsi, false},
      {"WINDOWS-1252", V::kInvalid, kAnsi, false},
      {"Windows-1252", V::kUtf8, kUtf8, true},  // UTF-8 bytes under it
      {"cp1252", V::kInvalid, kAnsi, false},
      {"ISO-8859-1", V::kInvalid, kAnsi, false},
      {"Latin1", V::kInvalid, kAnsi, false},
      {"ISO-8859-15", V::kInvalid, kAnsi, true},  // not known here
      {"US-ASCII", V::kAscii, kAnsi, true},
      {"UTF8", V::kUtf8, kUtf8, true},
  };
  for (const Case& c : cases) {
    // The text built here is pure ASCII in every row, so the kUtf8 and kInvalid rows pass only if
    // the function goes by the verdict it is given.
    const std::string bytes =
        c.declared ? "<?xml version=\"1.0\" encoding=\"" + std::string(c.declared) + "\"?><a/>"
                   : std::string("<a/>");
    SCOPED_TRACE(bytes + " " + testing::PrintToString(int(c.verdict)));
    const UnmarkedReading reading = ReadingWithoutMark(bytes, c.verdict);
    EXPECT_EQ(reading.encoding, c.encoding);
    EXPECT_EQ(reading.ascii_values, c.ascii_values);
  }
}

TEST(TextCodecTest, XmlCharactersWriteWhatTheEncodingCannotHoldAsReferences) {
  struct Case {
    std::string utf8;
    std::string cp1252;
    std::string ascii;
  };
  // References carry the decimal code point: ź is U+017A, hence 378, and the emoji gives one
  // number, not two surrogates. In Windows-1252 only what has no byte is written so, which is why
  // ó stays 0xF3 between two references. Broken input becomes U+FFFD, 65533, in both forms.
  const Case cases[] = {
      {"Lisboa", "Lisboa", "Lisboa"},
      {"Póvoa", "P\xF3voa", "P&#243;voa"},
      {"Łódź", "&#321;\xF3" "d&#378;", "&#321;&#243;d&#378;"},
      {"€ œ", "\x80 \x9C", "&#8364; &#339;"},
      {"😀", "&#128512;", "&#128512;"},
      {"\xED\xA0\x80x", "&#65533;x", "&#65533;x"},  // unpaired surrogate
      {"\xFFx", "&#65533;x", "&#65533;x"},          // malformed byte
      {"a&b", "a&b", "a&b"},                          // markup is not this function's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string cp1252 = "<", ascii = "<";
    AppendUtf8AsXmlCharacters(cp1252, c.utf8, false);
    AppendUtf8AsXmlCharacters(ascii, c.utf8, true);
    EXPECT_EQ(cp1252, "<" + c.cp1252);
    EXPECT_EQ(ascii, "<" + c.ascii);
  }
}

}  // namespace
}  // namespace verifax
