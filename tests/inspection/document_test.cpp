#include "inspection/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "inspection/tag_scan.h"
#include "support/scratch_dir.h"

namespace verifax {
namespace {

using namespace std::string_literals;

struct DecodeCase {
  const char* name;
  std::string bytes;
  SourceEncoding encoding;
  std::string text;  // UTF-8
  bool ascii_values = false;
};

class DecodingTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodingTest, DecodesAndNormalisesLineBreaks) {
  const DecodeCase& c = GetParam();
  Document doc = Document::FromBytes(c.bytes);
  EXPECT_EQ(doc.source_encoding(), c.encoding);
  EXPECT_EQ(doc.Text(0, doc.size()), c.text);
  EXPECT_EQ(doc.ascii_values(), c.ascii_values);
}

const std::string kDeclaredUtf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
const std::string kDeclaredCp1252 = "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>";

// Without a byte-order mark, a file is UTF-8 unless its declaration says otherwise (or
// its bytes cannot be UTF-8).
INSTANTIATE_TEST_SUITE_P(
    Table, DecodingTest,
    ::testing::Values(
        DecodeCase{"Empty", "", SourceEncoding::kUtf8, ""},
        DecodeCase{"LfOnlyGetsCrLfAndFinalBreak", "a\nb", SourceEncoding::kUtf8, "a\r\nb\r\n"},
        DecodeCase{"LoneCr", "a\rb\r\n", SourceEncoding::kUtf8, "a\r\nb\r\n"},
        DecodeCase{"LfThenCrEndsTwoLines", "a\n\rb", SourceEncoding::kUtf8, "a\r\n\r\nb\r\n"},
        DecodeCase{"OnlyALineBreak", "\n", SourceEncoding::kUtf8, "\r\n"},
        DecodeCase{"Windows1252Accent", "A\xE7ores", SourceEncoding::kAnsi, "Açores\r\n", true},
        DecodeCase{"UnassignedByteRoundTrips", "\x81\x8D", SourceEncoding::kAnsi,
                   "\xC2\x81\xC2\x8D\r\n", true},
        DecodeCase{"NulIsKept", "a\0b"s, SourceEncoding::kUtf8, "a\0b\r\n"s},
        DecodeCase{"Utf8WithoutDeclaration", "P\xC3\xB3voa", SourceEncoding::kUtf8, "Póvoa\r\n"},
        DecodeCase{"Utf8ByDeclaration", kDeclaredUtf8 + "\nP\xC3\xB3voa", SourceEncoding::kUtf8,
                   kDeclaredUtf8 + "\r\nPóvoa\r\n"},
        DecodeCase{"Windows1252ByDeclaration", kDeclaredCp1252 + "P\xF3voa", SourceEncoding::kAnsi,
                   kDeclaredCp1252 + "Póvoa\r\n"},
        DecodeCase{"Windows1252DeclaredAsciiOnly", kDeclaredCp1252 + "Porto", SourceEncoding::kAnsi,
                   kDeclaredCp1252 + "Porto\r\n"},
        DecodeCase{"DeclaredUtf8ButWindows1252Bytes", kDeclaredUtf8 + "P\xF3voa",
                   SourceEncoding::kAnsi, kDeclaredUtf8 + "Póvoa\r\n", true},
        DecodeCase{"DeclaredWindows1252ButUtf8Bytes", kDeclaredCp1252 + "P\xC3\xB3voa",
                   SourceEncoding::kUtf8, kDeclaredCp1252 + "Póvoa\r\n", true},
        DecodeCase{"Utf8BomIsSkipped", "\xEF\xBB\xBF<a>\xC3\xA9", SourceEncoding::kUtf8,
                   "<a>é\r\n"},
        DecodeCase{"Utf8InvalidGivesEmptyText", "\xEF\xBB\xBF<a>\xC3\x28</a>",
                   SourceEncoding::kUtf8, ""},
        DecodeCase{"Utf8OverlongGivesEmptyText", "\xEF\xBB\xBF\xC0\xAF", SourceEncoding::kUtf8, ""},
        DecodeCase{"OnlyABom", "\xEF\xBB\xBF", SourceEncoding::kUtf8, ""},
        DecodeCase{"Utf16LE", "\xFF\xFE<\0\xE9\0\n\0"s, SourceEncoding::kUtf16LE, "<é\r\n"},
        DecodeCase{"Utf16BE", "\xFE\xFF\0<\0\xE9"s, SourceEncoding::kUtf16BE, "<é\r\n"},
        DecodeCase{"Utf16OddByteDropped",
                   "\xFF\xFE"
                   "a\0b"s,
                   SourceEncoding::kUtf16LE, "a\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RoundTripCase {
  const char* name;
  std::string bytes;
  std::string written;
};

class WriteBackTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(WriteBackTest, WritesInTheEncodingItWasReadWith) {
  Document doc = Document::FromBytes(GetParam().bytes);
  EXPECT_EQ(doc.Serialize(), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WriteBackTest,
    ::testing::Values(
        RoundTripCase{"Windows1252Unchanged", "A\xE7ores\x80\x81\r\n", "A\xE7ores\x80\x81\r\n"},
        RoundTripCase{"LfBecomesCrLf", "a\nb", "a\r\nb\r\n"},
        RoundTripCase{"Utf8KeepsItsBom", "\xEF\xBB\xBF\xC3\xA9\r\n", "\xEF\xBB\xBF\xC3\xA9\r\n"},
        RoundTripCase{"Utf8WithoutBomGetsNone", "\xC3\xA9\r\n", "\xC3\xA9\r\n"},
        RoundTripCase{"MismatchedUnchanged", kDeclaredCp1252 + "\xC3\xA9\n",
                      kDeclaredCp1252 + "\xC3\xA9\r\n"},
        RoundTripCase{"Utf16LoneSurrogateSurvives", "\xFF\xFE\x00\xD8x\0\r\0\n\0"s,
                      "\xFF\xFE\x00\xD8x\0\r\0\n\0"s},
        RoundTripCase{"Utf16BEPair", "\xFE\xFF\xD8\x3D\xDE\x00\0\r\0\n"s,
                      "\xFE\xFF\xD8\x3D\xDE\x00\0\r\0\n"s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DocumentTest, TagsMatchInAnyLetterCaseAndOnlyWhole) {
  Document doc = Document::FromBytes("<customer><CustomerID><Customer ><CUSTOMER>");
  EXPECT_TRUE(doc.IsTagAt(0, "<CUSTOMER>"));
  EXPECT_FALSE(doc.IsTagAt(10, "<CUSTOMER>"));
  EXPECT_EQ(doc.FindTag(1, doc.size(), "<CUSTOMER>"), 33);
  // A tag reaching past the end never matches.
  EXPECT_EQ(doc.FindTag(0, doc.size(), "<CUSTOMER>X"), -1);
}

TEST(DocumentTest, FindsTagsAcrossTheRepairGap) {
  Document doc = Document::FromBytes("<ab><cd>");
  doc.Replace(2, 0, "");  // the gap now splits "<ab>"
  doc.Replace(5, 1, "C");
  EXPECT_EQ(doc.FindTag(0, doc.size(), "<AB>"), 0);
  EXPECT_EQ(doc.FindTag(1, doc.size(), "<CD>"), 4);
  EXPECT_EQ(doc.Slice(0, doc.size()), "<ab><Cd>\r\n");
}

TEST(DocumentTest, AnchorsFollowRepairsBeforeThem) {
  Document doc = Document::FromBytes("0123456789");
  Document::Anchor before(doc, 2);
  Document::Anchor at_end_of_range(doc, 5);
  Document::Anchor after(doc, 8);
  doc.Replace(3, 2, "abcde");  // replaces "34"
  EXPECT_EQ(before.pos(), 2);
  EXPECT_EQ(at_end_of_range.pos(), 8);
  EXPECT_EQ(after.pos(), 11);
  EXPECT_EQ(doc.Slice(0, doc.size()), "012abcde56789\r\n");
}

TEST(DocumentTest, ManyRepairsGrowTheGap) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "<U></U>";
  Document doc = Document::FromBytes(text);
  std::int64_t pos = 0;
  for (int i = 0; i < 5000; ++i) {
    pos = doc.FindTag(pos, doc.size(), "</U>");
    doc.Replace(pos, 0, std::string(40, 'x'));
    pos += 44;
  }
  EXPECT_EQ(doc.size(), 5000 * 47 + 2);
  EXPECT_EQ(doc.Slice(0, 47), "<U>" + std::string(40, 'x') + "</U>");
  EXPECT_EQ(doc.Slice(doc.size() - 49, doc.size()), "<U>" + std::string(40, 'x') + "</U>\r\n");
}

TEST(TagValueTest, ReturnsTheFirstPairUntrimmedInTheDocumentsCase) {
  Document doc = Document::FromBytes("<x><City> Lisboa </City><CITY>Porto</CITY><c></C></x>");
  WorkingBlock block = WorkingBlock::Of(0, doc.size());
  EXPECT_EQ(TagValue(doc, block, "CITY"), " Lisboa ");
  EXPECT_EQ(TagValue(doc, block, "C"), "");
  EXPECT_EQ(TagValue(doc, block, "COUNTRY"), std::nullopt);
}

TEST(TagValueTest, UnusablePairs) {
  for (const char* text : {"<Country/>", "</Country><Country>", "<Country>PT", "PT</Country>",
                           "<Country >PT</Country>", "<ns:Country>PT</ns:Country>"}) {
    Document doc = Document::FromBytes(text);
    EXPECT_EQ(TagValue(doc, WorkingBlock::Of(0, doc.size()), "COUNTRY"), std::nullopt) << text;
  }
}

TEST(ReplaceTagValueTest, WorkedExampleInsertsBetweenAdjacentTags) {
  // A customer block that starts at offset 1000 with "<CITY>" at block position 180
  // (1-based), directly followed by "</CITY>".
  std::string text =
      std::string(1000, 'x') + "<Customer>" + std::string(169, 'y') + "<City></City></Customer>";
  Document doc = Document::FromBytes(text);
  std::int64_t before = doc.size();
  WorkingBlock block = WorkingBlock::Of(1000, doc.size() - 2);
  ASSERT_EQ(FindTagPair(doc, block, "CITY").open, 1000 + 179);
  ReplaceTagValue("CITY", block, doc, "Desconhecido");
  EXPECT_EQ(doc.size(), before + 12);
  EXPECT_EQ(doc.Slice(1185, 1197), "Desconhecido");
  EXPECT_EQ(block.end, before - 2 + 12);
  EXPECT_EQ(TagValue(doc, block, "CITY"), "Desconhecido");
}

TEST(ReplaceTagValueTest, MissingTagsChangeNothing) {
  Document doc = Document::FromBytes("<a><City>x</a>");
  WorkingBlock block = WorkingBlock::Materialized(doc, 0, doc.size());
  ReplaceTagValue("CITY", block, doc, "y");
  ReplaceTagValue("COUNTRY", block, doc, "y");
  EXPECT_EQ(doc.Slice(0, doc.size()), "<a><City>x</a>\r\n");
  EXPECT_EQ(*block.text, "<A><CITY>X</A>\r\n");
}

TEST(ReplaceTagValueTest, MaterialisedBlockKeepsTheValueAsGiven) {
  Document doc = Document::FromBytes("<h><City></City><PostalCode>1</PostalCode></h>");
  WorkingBlock block = WorkingBlock::Materialized(doc, 0, doc.size());
  ReplaceTagValue("CITY", block, doc, "<postalcode>");
  // The block holds the value as typed, so the search still finds the real tag.
  ReplaceTagValue("POSTALCODE", block, doc, "2");
  EXPECT_EQ(doc.Slice(0, doc.size()),
            "<h><City><postalcode></City><PostalCode>2</PostalCode></h>\r\n");
}

// A value goes into the file in the file's own encoding; what that cannot hold, and
// anything but ASCII where the bytes contradict the declaration, as character references.
TEST(ReplaceTagValueTest, ValuesAreWrittenAsTheFileIsRead) {
  struct Case {
    const char* name;
    std::string before, after;  // around the City element, in the file's bytes
    std::string written;        // the value "Póvoa Łódź 😀" as the file holds it
  };
  const std::string kUnknown = "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>";
  const Case cases[] = {
      {"Utf8Declared", kDeclaredUtf8 + "<h>\xC3\xA7", "\xC3\xA3</h>",
       "P\xC3\xB3voa \xC5\x81\xC3\xB3" "d\xC5\xBA \xF0\x9F\x98\x80"},
      {"Undeclared", "<h>", "</h>",
       "P\xC3\xB3voa \xC5\x81\xC3\xB3" "d\xC5\xBA \xF0\x9F\x98\x80"},
      {"Utf8WithMark", "\xEF\xBB\xBF<h>", "</h>",
       "P\xC3\xB3voa \xC5\x81\xC3\xB3" "d\xC5\xBA \xF0\x9F\x98\x80"},
      {"Windows1252", kDeclaredCp1252 + "<h>\xE7", "\xE3</h>",
       "P\xF3voa &#321;\xF3" "d&#378; &#128512;"},
      {"Windows1252AsciiOnly", kDeclaredCp1252 + "<h>", "</h>",
       "P\xF3voa &#321;\xF3" "d&#378; &#128512;"},
      {"DeclaredUtf8ButWindows1252Bytes", kDeclaredUtf8 + "<h>\xE7", "</h>",
       "P&#243;voa &#321;&#243;d&#378; &#128512;"},
      {"DeclaredWindows1252ButUtf8Bytes", kDeclaredCp1252 + "<h>\xC3\xA7", "</h>",
       "P&#243;voa &#321;&#243;d&#378; &#128512;"},
      {"UnknownEncoding", kUnknown + "<h>\xE7", "</h>", "P&#243;voa &#321;&#243;d&#378; &#128512;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc =
        Document::FromBytes(c.before + "<City>x</City>" + c.after + "<PostalCode>1</PostalCode>");
    WorkingBlock block = WorkingBlock::Materialized(doc, 0, doc.size());
    ReplaceTagValue("CITY", block, doc, "Póvoa Łódź 😀");
    ReplaceTagValue("POSTALCODE", block, doc, "2");
    EXPECT_EQ(doc.Serialize(),
              c.before + "<City>" + c.written + "</City>" + c.after + "<PostalCode>2</PostalCode>\r\n");
  }
  // An unpaired surrogate (a text from a UTF-16 file) has no form in UTF-8 nor in XML.
  const std::pair<std::string, std::string> surrogate_cases[] = {
      {kDeclaredUtf8 + "\xC3\xA9", "a\xEF\xBF\xBDz"},
      {"\xC3\xA9", "a\xEF\xBF\xBDz"},
      {kDeclaredCp1252 + "\xE9", "a&#65533;z"},
      {kDeclaredCp1252 + "\xC3\xA9", "a&#65533;z"},
  };
  for (const auto& [before, value] : surrogate_cases) {
    SCOPED_TRACE(before);
    Document doc = Document::FromBytes(before + "<City></City>");
    WorkingBlock block = WorkingBlock::Of(0, doc.size());
    ReplaceTagValue("CITY", block, doc, "a\xED\xA0\x80z");
    EXPECT_EQ(doc.Serialize(), before + "<City>" + value + "</City>\r\n");
  }
  // UTF-16 holds every character.
  std::string utf16 = "\xFF\xFE";
  AppendWtf8AsUtf16(utf16, "<City></City>", false);
  Document doc = Document::FromBytes(utf16);
  WorkingBlock block = WorkingBlock::Of(0, doc.size());
  ReplaceTagValue("CITY", block, doc, "Łódź");
  std::string expected = "\xFF\xFE";
  AppendWtf8AsUtf16(expected, "<City>Łódź</City>\r\n", false);
  EXPECT_EQ(doc.Serialize(), expected);
}

}  // namespace
}  // namespace verifax

namespace verifax {
namespace {

// FindTag against a plain search of the text, over documents cut into many pieces by
// repairs, so that every piece boundary and the fast 16-byte path are crossed.
TEST(DocumentTest, FindTagAgreesWithAPlainSearchAcrossPieces) {
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  const char* alphabet[] = {"<Line>", "<LINE>", "<li", "</Line>", "<", "x", "lINE>", "\xE9", "ne"};
  for (int round = 0; round < 200; ++round) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += alphabet[next() % 9];
    Document doc = Document::FromBytes(text);
    std::string plain = doc.Slice(0, doc.size());
    for (int edit = 0; edit < 8; ++edit) {
      std::int64_t pos = next() % (doc.size() + 1);
      std::int64_t count = next() % 3;
      if (pos + count > doc.size()) count = 0;
      std::string value = alphabet[next() % 9];
      doc.Replace(pos, count, value);
      plain.replace(static_cast<std::size_t>(pos), static_cast<std::size_t>(count), value);
    }
    ASSERT_EQ(doc.Slice(0, doc.size()), plain);
    std::string upper = plain;
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    for (std::int64_t from = 0; from <= doc.size(); from += 7) {
      for (std::int64_t end : {doc.size(), from + 20}) {
        auto expected = upper.find("<LINE>", static_cast<std::size_t>(from));
        std::int64_t want = expected == std::string::npos || std::int64_t(expected) + 6 > end
                                ? -1
                                : std::int64_t(expected);
        ASSERT_EQ(doc.FindTag(from, end, "<LINE>"), want) << round << " " << from << " " << end;
      }
    }
  }
}

}  // namespace
}  // namespace verifax

namespace verifax {
namespace {

TEST(DocumentTest, LineBreaksAgreeWithAPlainNormalisationAtEveryPosition) {
  std::uint32_t seed = 99;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  const char pool[] = {'\r', '\n', 'x', 'x', 'x', '<'};
  for (int round = 0; round < 300; ++round) {
    std::string text(next() % 200, 'x');
    for (char& c : text) c = pool[next() % 6];
    Document doc = Document::FromBytes(text);
    ASSERT_EQ(doc.Slice(0, doc.size()), NormalizeLineBreaks(text)) << round;
  }
}

// A file read from disk is looked at in stretches of 64 KiB, on two threads, the line
// breaks and the characters each stretch by stretch; it must be taken exactly as the same
// bytes handed over in memory, whatever lies across the stretches' ends.
TEST(DocumentTest, FileLoadsAsTheSameBytesInMemory) {
  testing::ScratchDir scratch("verifax-load");
  const auto path = (scratch.path() / "saft.xml").string();
  std::uint32_t seed = 7;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  std::string accents;
  for (int k = 0; k < 100; ++k) accents += "\xC3\xA9";
  const std::string pool[] = {"\r", "\n", "\r\n", "x", "<a>", "\xC3\xA9", "\xC3", "\xA9", "\xE7",
                              accents};
  constexpr std::size_t kStretch = 64 << 10;
  for (int round = 0; round < 200; ++round) {
    std::string bytes = next() % 2 ? "\xEF\xBB\xBF" : "";
    // With or without a declaration, which takes part in how a file without a mark is read.
    const char* const declarations[] = {"", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n",
                                        "<?xml version=\"1.0\" encoding=\"cp1252\"?>\r\n"};
    bytes += declarations[next() % 3];
    // Sound text over a few stretches (or a short one), with one odd part somewhere, often
    // about the end of a stretch.
    std::string text;
    const std::size_t length = next() % 4 ? 3 * kStretch + next() % kStretch : next() % 200;
    while (text.size() < length) text += next() % 4 ? "<a>x\r\n" : "\xC3\xA9\r\n";
    std::size_t at = next() % (text.size() + 1);
    if (next() % 2 && text.size() > kStretch) {
      const std::size_t end = kStretch * (1 + next() % (text.size() / kStretch));
      at = std::min(text.size(), end - 4 + next() % 8 - bytes.size());
    }
    text.insert(at, pool[next() % std::size(pool)]);
    if (next() % 4 == 0) text.pop_back();
    bytes += text;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    // Looked at on this thread alone, or on two with a search for tags.
    Document loaded = next() % 2 ? Document::Load(path) : Document::Load(path, {{"<A>"}});
    Document given = Document::FromBytes(bytes);
    ASSERT_EQ(loaded.source_encoding(), given.source_encoding()) << round;
    ASSERT_EQ(loaded.ascii_values(), given.ascii_values()) << round;
    ASSERT_EQ(loaded.byte_order_mark(), given.byte_order_mark()) << round;
    ASSERT_EQ(loaded.Slice(0, loaded.size()), given.Slice(0, given.size())) << round;
    ASSERT_EQ(loaded.Serialize(), given.Serialize()) << round;
  }
}

}  // namespace
}  // namespace verifax

namespace verifax {
namespace {

// The line of `value` in the text as written: 1 + the line breaks before its first byte.
std::int64_t WrittenLineOf(const Document& doc, std::string_view value) {
  std::string text;
  AppendCp1252AsUtf8(text, doc.Serialize());  // every line break is CR LF once written
  std::size_t at = text.find(value);
  EXPECT_NE(at, std::string::npos) << value;
  return 1 + std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n');
}

// Marks follow the repairs after them to the lines their values have once written.
TEST(DocumentMarksTest, FollowLaterRepairsToTheirLines) {
  const std::string source = "\xE9\r\n<a>1</a>\r\n<b>2</b>\r\n<c>3</c>\r\n<d>4</d>\r\n";
  struct Step {
    const char* tag;    // whose value is replaced
    std::string value;  // UTF-8
  };
  // In document order, out of order, over an earlier repair, with line breaks, and with a
  // character Windows-1252 cannot hold (written as a reference).
  const Step steps[] = {{"<C>", "ccc"},  {"<A>", "x\r\ny"},
                        {"<D>", "d\nd"}, {"<B>", "\xC5\x81\xC3\xB3"},
                        {"<C>", "C"},    {"<A>", "\rA"}};
  Document doc = Document::FromBytes(source);
  std::vector<std::size_t> marks;
  for (const Step& step : steps) {
    WorkingBlock block = WorkingBlock::Of(0, doc.size());
    std::string name = std::string(step.tag).substr(1, 1);
    std::int64_t at = ReplaceTagValue(name, block, doc, step.value);
    ASSERT_GE(at, 0);
    marks.push_back(doc.Mark(at));
  }
  EXPECT_EQ(marks, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  const std::vector<std::int64_t> lines = doc.MarkLines();
  ASSERT_EQ(lines.size(), 6u);
  // c, replaced twice: both marks stand at its last value.
  EXPECT_EQ(lines[0], WrittenLineOf(doc, "<c>C</c>"));
  EXPECT_EQ(lines[4], lines[0]);
  EXPECT_EQ(lines[1], WrittenLineOf(doc, "<a>"));
  EXPECT_EQ(lines[5], lines[1]);
  EXPECT_EQ(lines[2], WrittenLineOf(doc, "<d>d"));
  EXPECT_EQ(lines[3], 4);  // after "é", "<a>", "A"
  EXPECT_EQ(lines[0], 5);
  EXPECT_EQ(lines[2], 6);
}

TEST(DocumentMarksTest, CountLineFeedsAcrossPieces) {
  std::string source;
  for (int k = 0; k < 200; ++k) source += "<u>" + std::string(k % 3 ? "x" : "") + "</u>\r\n";
  Document doc = Document::FromBytes(source);
  std::vector<std::int64_t> expected;
  // Every blank value becomes "Un", walking forward as the invoice pass does.
  for (std::int64_t pos = 0; (pos = doc.FindTag(pos, doc.size(), "<U></U>")) >= 0;) {
    doc.Replace(pos + 3, 0, "Un");
    doc.Mark(pos + 3);
    expected.push_back(std::int64_t(expected.size()) * 3 + 1);
    pos += 3;
  }
  EXPECT_EQ(doc.MarkLines(), expected);
  EXPECT_EQ(Document().MarkLines(), std::vector<std::int64_t>());
}

}  // namespace
}  // namespace verifax
