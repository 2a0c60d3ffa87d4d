// A document whose file writes its line breaks otherwise than CR LF reads as if it wrote
// them CR LF, through every repair, although its text is never copied to make them so.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "inspection/document.h"
#include "inspection/tag_scan.h"
#include "support/scratch_dir.h"

namespace verifax {
namespace {

using namespace std::string_literals;

class Random {
 public:
  explicit Random(std::uint32_t seed) : seed_(seed) {}
  std::uint32_t operator()(std::uint32_t below) {
    seed_ = seed_ * 1664525u + 1013904223u;
    return (seed_ >> 8) % below;
  }

 private:
  std::uint32_t seed_;
};

std::string Upper(std::string text) {
  for (char& c : text) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
  return text;
}

// Line breaks of every kind among tags, some of which reach over a break; or, `crlf_only`,
// CR LF alone (the loaded text is then read as it lies).
std::string RandomText(Random& next, std::size_t pieces, bool crlf_only = false) {
  const char* pool[] = {"<Line>", "<LINE>", "<li", "ne>", "</Line>", "\n",  "\r",
                        "\r\n",   "\n\r",   "x",   "<",   "\xE9",    "  \n"};
  const char* crlf_pool[] = {"<Line>", "<LINE>", "<li", "ne>", "</Line>", "\r\n", "x", "<", "\xE9"};
  std::string text;
  for (std::size_t i = 0; i < pieces; ++i) text += crlf_only ? crlf_pool[next(9)] : pool[next(13)];
  return text;
}

// The document after random repairs against a plain string that took the same ones: the
// text, each character, the tag search, the stretches in memory, the loaded bytes and
// their positions, the lines of marks, and the write.
TEST(DocumentLineBreaksTest, RepairsAnywhereAgreeWithAPlainText) {
  Random next(31);
  const char* values[] = {"", "Un", "x", "<Line>", "\r", "\n", "\r\n", "a\nb"};
  int counted_as_they_came = 0;  // rounds whose marks kept the lines Mark gave
  // The last hundred rounds have CR LF alone, where most repairs split a piece of the
  // text's own bytes.
  for (int round = 0; round < 400; ++round) {
    const std::string bytes =
        RandomText(next, 10 + next(round % 10 == 0 ? 900 : 60), round >= 300);
    Document doc = Document::FromBytes(bytes);
    std::string plain = NormalizeLineBreaks(bytes);
    ASSERT_EQ(doc.Slice(0, doc.size()), plain) << round;
    // Marks: where values were put in, followed through later repairs. Every third round
    // sweeps forward, as the passes do (the lines are counted as the marks come); every
    // third after it puts values without line breaks in anywhere, and marks in order.
    const bool forward = round % 3 == 1, without_breaks = round % 3 == 2;
    std::vector<std::int64_t> marks, given_lines;
    const int edits = static_cast<int>(next(8));
    bool breaks_put_in = false;
    for (int edit = 0; edit < edits; ++edit) {
      const std::int64_t from = forward && !marks.empty() ? marks.back() : 0;
      const std::int64_t pos = from + next(static_cast<std::uint32_t>(doc.size() - from) + 1);
      std::int64_t count = next(4);
      if (pos + count > doc.size()) count = doc.size() - pos;
      const std::string value = without_breaks ? values[1 + next(3)] : values[next(8)];
      breaks_put_in = breaks_put_in || value.find_first_of("\r\n") != std::string::npos;
      doc.Replace(pos, count, value);
      plain.replace(std::size_t(pos), std::size_t(count), value);
      for (std::int64_t& m : marks) {
        if (m >= pos + count)
          m += std::int64_t(value.size()) - count;
        else if (m > pos)
          m = pos;
      }
      // Values without breaks are marked in order, wherever they went: the repairs before
      // the marks must leave their lines as they were.
      const std::int64_t at = without_breaks && !marks.empty() ? std::max(pos, marks.back()) : pos;
      std::int64_t line = -1;
      doc.Mark(at, &line);
      marks.push_back(at);
      given_lines.push_back(line);
    }
    ASSERT_EQ(doc.size(), std::int64_t(plain.size())) << round;
    ASSERT_EQ(doc.Slice(0, doc.size()), plain) << round;
    std::string stretches;
    for (std::int64_t p = 0; p < doc.size(); ++p) {
      ASSERT_EQ(doc.at(p), plain[std::size_t(p)]) << round << " " << p;
      const std::string_view stretch = doc.ContiguousFrom(p);
      ASSERT_FALSE(stretch.empty());
      ASSERT_EQ(std::string(stretch), plain.substr(std::size_t(p), stretch.size()));
      const Document::LoadedStretch loaded = doc.LoadedFrom(p);
      if (loaded.offset >= 0) {
        ASSERT_EQ(doc.PositionOfLoaded(loaded.offset), p) << round << " " << p;
        ASSERT_EQ(loaded.bytes.data(), doc.LoadedText().data() + loaded.offset);
      }
    }
    for (std::int64_t p = 0; p < doc.size(); p += std::int64_t(doc.ContiguousFrom(p).size()))
      stretches += doc.ContiguousFrom(p);
    ASSERT_EQ(stretches, plain);
    const std::string upper = Upper(plain);
    for (std::int64_t from = 0; from <= doc.size(); from += 3) {
      for (std::int64_t end : {doc.size(), from + 11}) {
        const auto expected = upper.find("<LINE>", std::size_t(from));
        const std::int64_t want = expected == std::string::npos || std::int64_t(expected) + 6 > end
                                      ? -1
                                      : std::int64_t(expected);
        ASSERT_EQ(doc.FindTag(from, end, "<LINE>"), want) << round << " " << from << " " << end;
        ASSERT_EQ(doc.IsTagAt(from, "<LINE>"), upper.compare(std::size_t(from), 6, "<LINE>") == 0);
      }
    }
    // The lines of the text as written: a CR left alone by a repair becomes a line break
    // of its own only where repairs put line breaks in (the write then normalises them).
    const std::vector<std::int64_t> lines = doc.MarkLines();
    ASSERT_EQ(lines.size(), marks.size());
    for (std::size_t k = 0; k < marks.size(); ++k) {
      std::int64_t breaks = 0;
      for (std::int64_t p = 0; p < marks[k]; ++p) {
        const char c = plain[std::size_t(p)];
        const bool lone_cr =
            c == '\r' && (p + 1 == doc.size() || plain[std::size_t(p + 1)] != '\n');
        breaks += c == '\n' || (breaks_put_in && lone_cr);
      }
      ASSERT_EQ(lines[k], breaks + 1) << round << " " << k;
    }
    if (!doc.MarkLinesMoved()) {
      ASSERT_EQ(given_lines, lines) << round;
      counted_as_they_came += !marks.empty();
    }
    ASSERT_EQ(doc.Serialize(), breaks_put_in ? NormalizeLineBreaks(plain) : plain) << round;
  }
  // Many rounds of the last two kinds keep them (a test of the counting, not of the recount).
  EXPECT_GT(counted_as_they_came, 30);
}

// Read from disk in the pieces a load reads (a mapping, or for UTF-16 a megabyte at a
// time, a character cut at the end of one), a file is the same text as its bytes handed
// over whole.
TEST(DocumentLineBreaksTest, FilesLoadAsTheirBytesWhateverTheirBreaksAndEncoding) {
  testing::ScratchDir scratch("verifax-breaks");
  const auto path = (scratch.path() / "saft.xml").string();
  std::string utf16_le = "\xFF\xFE";
  std::string utf16_be = "\xFE\xFF";
  auto unit = [&](char16_t u) {
    utf16_le += char(u & 0xFF);
    utf16_le += char(u >> 8);
    utf16_be += char(u >> 8);
    utf16_be += char(u & 0xFF);
  };
  // Up to the first piece's end, then a pair of surrogates across it, line breaks of every
  // kind, a lone surrogate, and an odd byte at the end.
  const std::size_t piece = 1 << 20;
  while (utf16_le.size() + 2 < piece) unit(utf16_le.size() % 40 < 2 ? u'\n' : u'x');
  for (char16_t u : {u'\xD83D', u'\xDE00', u'\r', u'y', u'\n', u'\r', u'\n', u'\xDC00', u'z'})
    unit(u);
  const std::string cases[] = {
      utf16_le,
      utf16_be,
      utf16_le + "!",
      "\xFF\xFE"s + "<\0a\0\r\0"s,
      "\xEF\xBB\xBF<a>\n<b>\r</b>\r\n\xC3\xA9",
      "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n<a>\xE9\r\r\n\n</a>",
      std::string(3 * piece, '\n'),
  };
  for (const std::string& bytes : cases) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    Document loaded = Document::Load(path, {{"<A>"}});
    Document given = Document::FromBytes(bytes);
    ASSERT_EQ(loaded.source_encoding(), given.source_encoding());
    ASSERT_EQ(loaded.size(), given.size());
    ASSERT_TRUE(loaded.Slice(0, loaded.size()) == given.Slice(0, given.size()));
    ASSERT_TRUE(loaded.Serialize() == given.Serialize());
    ASSERT_EQ(loaded.FindTag(0, loaded.size(), "<A>"), given.FindTag(0, given.size(), "<A>"));
  }
}

// A long text with breaks of every kind, many of them where the write reads the text out
// in blocks on other threads (a CR at the end of a block, its LF at the start of the next):
// written as it reads, every break CR LF, with and without repairs.
TEST(DocumentLineBreaksTest, LongTextsWithEveryKindOfBreakWriteAsCrLf) {
  std::uint32_t seed = 17;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  std::string text;
  const char kinds[] = {'\n', '\r', 'x', '<', 'y'};
  while (text.size() < (std::size_t(5) << 20)) text += kinds[(next() >> 8) % 5];
  for (std::size_t block = 256 << 10; block + 1 < text.size(); block += 256 << 10) {
    text[block - 1] = '\r';
    text[block] = '\n';
  }
  Document doc = Document::FromBytes(text);
  EXPECT_TRUE(doc.Serialize() == NormalizeLineBreaks(text));
  std::string plain = NormalizeLineBreaks(text);
  for (int k = 0; k < 20; ++k) {
    const std::int64_t pos = std::int64_t(next() % std::uint32_t(doc.size() - 10));
    doc.Replace(pos, 3, "Un");
    plain.replace(std::size_t(pos), 3, "Un");
  }
  // (A repair that takes half of a CR LF leaves the other half alone: the text as it is.)
  EXPECT_TRUE(doc.Serialize() == plain);
}

// Values between tags read with their line breaks made CR LF, and a repair of such a value
// replaces all of it.
TEST(DocumentLineBreaksTest, ValuesReadAndAreReplacedWithTheirBreaksAsCrLf) {
  for (const char* brk : {"\n", "\r", "\r\n"}) {
    const std::string b = brk;
    Document doc = Document::FromBytes("<a>" + b + "<u>" + b + " " + b + "</u>" + b + "</a>");
    WorkingBlock block = WorkingBlock::Of(0, doc.size());
    EXPECT_EQ(TagValue(doc, block, "U"), "\r\n \r\n");
    ReplaceTagValue("U", block, doc, "Un");
    EXPECT_EQ(doc.Serialize(), "<a>\r\n<u>Un</u>\r\n</a>\r\n");
  }
}

// More lone breaks than one piece of the document may count: the loaded text lies in two
// pieces, cut just before the lone break that a value holds, and still reads and is
// repaired as one text.
TEST(DocumentLineBreaksTest, MoreLoneBreaksThanOnePieceCounts) {
  const std::string head((1 << 24) - 1, '\n');
  Document doc = Document::FromBytes(head + "<a><u>\n</u></a>\n");
  std::string text;
  for (std::size_t k = 0; k < head.size(); ++k) text += "\r\n";
  const auto at = static_cast<std::int64_t>(text.size());
  ASSERT_EQ(doc.size(), at + std::int64_t(std::strlen("<a><u>\r\n</u></a>\r\n")));
  EXPECT_EQ(doc.Slice(at - 2, doc.size()), "\r\n<a><u>\r\n</u></a>\r\n");
  EXPECT_EQ(doc.FindTag(0, doc.size(), "</U>"), at + 8);
  WorkingBlock block = WorkingBlock::Of(at, doc.size());
  EXPECT_EQ(TagValue(doc, block, "U"), "\r\n");
  ReplaceTagValue("U", block, doc, "Un");
  EXPECT_TRUE(doc.Serialize() == text + "<a><u>Un</u></a>\r\n");
}

}  // namespace
}  // namespace verifax
