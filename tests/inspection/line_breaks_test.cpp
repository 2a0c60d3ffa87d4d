#include "inspection/line_breaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace verifax {
namespace {

// The reading of a text spelled out byte by byte: where each byte's reading starts, and
// the reading itself (without the final break a document adds).
struct Reading {
  std::vector<std::int64_t> start;  // for each byte, and the size of the text at the back
  std::string text;
};

Reading ReadPlainly(const std::string& s) {
  Reading r;
  for (std::size_t j = 0; j < s.size(); ++j) {
    r.start.push_back(static_cast<std::int64_t>(r.text.size()));
    const bool lone = (s[j] == '\n' && (j == 0 || s[j - 1] != '\r')) ||
                      (s[j] == '\r' && (j + 1 == s.size() || s[j + 1] != '\n'));
    r.text += lone ? std::string("\r\n") : std::string(1, s[j]);
  }
  r.start.push_back(static_cast<std::int64_t>(r.text.size()));
  return r;
}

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

// Texts of every kind of line break, sparse and dense, long enough to cross the map's
// blocks and its 64-byte steps at every phase.
std::vector<std::string> Texts() {
  std::vector<std::string> texts = {"", "\n", "\r", "\r\n", "\n\r", "x", "x\r", "\r\r\n\n"};
  Random next(2024);
  for (int round = 0; round < 24; ++round) {
    const std::size_t size = next(3) == 0 ? next(200) : 4000 + next(6000);
    const std::uint32_t density = 1 + next(round % 3 == 0 ? 4 : 60);
    std::string text;
    while (text.size() < size) {
      if (next(density) == 0) {
        const char* breaks[] = {"\n", "\r", "\r\n", "\n\r"};
        text += breaks[next(4)];
      } else {
        text += static_cast<char>('a' + next(26));
      }
    }
    texts.push_back(text);
  }
  // Blocks of CR LF only between blocks of lone breaks, each way round.
  std::string crlf, lf;
  while (crlf.size() < 9000) crlf += "<Line>CR LF</Line>\r\n";
  while (lf.size() < 9000) lf += "<Line>LF</Line>\n";
  texts.push_back(crlf + lf + crlf);
  texts.push_back(lf + crlf + lf);
  return texts;
}

TEST(LineBreakMapTest, ReadsAsAPlainNormalisationWhateverIsAskedInWhateverOrder) {
  Random next(7);
  for (const std::string& s : Texts()) {
    const Reading plain = ReadPlainly(s);
    const auto n = static_cast<std::int64_t>(s.size());
    LineBreakMap map(s);
    ASSERT_EQ(map.text_size(), static_cast<std::int64_t>(plain.text.size())) << s.size();
    ASSERT_EQ(map.lone_breaks(), map.text_size() - n);
    // Counted in two parts, as a load does on two threads, it is the same map.
    LineBreakMap parts = LineBreakMap::Uncounted(s);
    parts.CountBlocks(parts.blocks() / 2, parts.blocks());
    parts.CountBlocks(0, parts.blocks() / 2);
    parts.Finish();
    ASSERT_EQ(parts.text_size(), map.text_size());
    // Line feeds over whole blocks come from the counts each map keeps.
    for (const std::int64_t from : {std::int64_t(0), std::int64_t(next(n + 1))}) {
      std::int64_t lfs = 0;
      for (std::int64_t k = plain.start[std::size_t(from)]; k < plain.start[std::size_t(n)]; ++k)
        lfs += plain.text[std::size_t(k)] == '\n';
      ASSERT_EQ(map.LineFeedsIn(from, n), lfs) << from;
      ASSERT_EQ(parts.LineFeedsIn(from, n), lfs) << from;
    }
    std::vector<std::int64_t> feeds_before{0};  // for each byte of the reading, and its end
    for (const char c : plain.text) feeds_before.push_back(feeds_before.back() + (c == '\n'));
    const LineBreakMap::Counts counts = map.Counted();
    for (int ask = 0; ask < 400; ++ask) {
      // Near the last question (as sweeps ask) or anywhere.
      const std::int64_t j = next(n + 1);
      ASSERT_EQ(map.TextPos(j), plain.start[std::size_t(j)]) << j;
      ASSERT_EQ(parts.TextPos(j), plain.start[std::size_t(j)]) << j;
      // A copy of the counts, which another thread counts with, gives the same; its answer
      // taken as known, the map goes on from it.
      ASSERT_EQ(counts.LoneBreaksBefore(j), plain.start[std::size_t(j)] - j) << j;
      ASSERT_EQ(counts.FeedsBefore(j), feeds_before[std::size_t(plain.start[std::size_t(j)])]);
      if (next(2) == 0) {
        map.KnowLoneBreaksBefore(j, counts.LoneBreaksBefore(j));
        const LineBreakMap::SourcePos back = map.SourceAt(plain.start[std::size_t(j)]);
        ASSERT_EQ(back.byte, j);
        ASSERT_FALSE(back.second);
      }
      const std::int64_t t = next(static_cast<std::uint32_t>(plain.text.size()) + 1);
      const LineBreakMap::SourcePos at = map.SourceAt(t);
      ASSERT_GE(at.byte, 0);
      ASSERT_LE(at.byte, n);
      ASSERT_EQ(plain.start[std::size_t(at.byte)] + (at.second ? 1 : 0), t) << t;
      if (at.second) {
        ASSERT_TRUE(map.IsLoneBreak(at.byte));
      }
      const std::int64_t to = std::min<std::int64_t>(n, j + next(300));
      ASSERT_EQ(map.LoneBreaksIn(j, to),
                (plain.start[std::size_t(to)] - plain.start[std::size_t(j)]) - (to - j));
      std::int64_t lfs = 0, lone = to;
      for (std::int64_t k = plain.start[std::size_t(j)]; k < plain.start[std::size_t(to)]; ++k)
        lfs += plain.text[std::size_t(k)] == '\n';
      for (std::int64_t k = to - 1; k >= j; --k)
        if (map.IsLoneBreak(k)) lone = k;
      ASSERT_EQ(map.LineFeedsIn(j, to), lfs);
      ASSERT_EQ(map.NextLoneBreak(j, to), lone);
      std::string read;
      map.AppendText(j, to, read);
      ASSERT_EQ(read, plain.text.substr(
                          std::size_t(plain.start[std::size_t(j)]),
                          std::size_t(plain.start[std::size_t(to)] - plain.start[std::size_t(j)])));
    }
  }
}

TEST(LineBreakMapTest, EveryPositionBothWaysInOneSweep) {
  for (const std::string& s : Texts()) {
    const Reading plain = ReadPlainly(s);
    LineBreakMap map(s);
    for (std::size_t t = 0; t <= plain.text.size(); ++t) {
      const LineBreakMap::SourcePos at = map.SourceAt(static_cast<std::int64_t>(t));
      ASSERT_EQ(plain.start[std::size_t(at.byte)] + (at.second ? 1 : 0), std::int64_t(t));
      ASSERT_EQ(map.TextPos(at.byte), plain.start[std::size_t(at.byte)]);
    }
  }
}

TEST(LineBreakMapTest, LineFeedsCountedAsTheyStand) {
  std::vector<std::string> texts = Texts();
  texts.push_back(std::string(20000, '\n'));  // every lane's count as high as it goes
  Random next(5);
  for (const std::string& s : texts) {
    for (int ask = 0; ask < 20; ++ask) {
      const std::size_t from = next(static_cast<std::uint32_t>(s.size()) + 1);
      const std::string_view part = std::string_view(s).substr(from, next(12000));
      ASSERT_EQ(CountLineFeeds(part), std::count(part.begin(), part.end(), '\n')) << from;
    }
  }
}

TEST(LineBreakNormalizerTest, InPiecesAsInOne) {
  Random next(11);
  for (const std::string& s : Texts()) {
    std::string out;
    LineBreakNormalizer normalizer;
    for (std::size_t at = 0; at < s.size();) {
      const std::size_t take = std::min<std::size_t>(s.size() - at, 1 + next(9));
      normalizer.Feed(std::string_view(s).substr(at, take), out);
      at += take;
    }
    normalizer.Finish(out);
    ASSERT_EQ(out, NormalizeLineBreaks(s));
    // The reading of a text that ends with a line break is its normalisation.
    if (!s.empty() && (s.back() == '\r' || s.back() == '\n')) {
      ASSERT_EQ(ReadPlainly(s).text, NormalizeLineBreaks(s));
    }
  }
}

TEST(LineBreaksAsCrLfTest, LoneBreaksOfAValueBecomeCrLf) {
  struct Case {
    const char* raw;
    const char* read;
  } cases[] = {{"", ""},           {"Un", "Un"},           {"\n", "\r\n"},
               {"\r", "\r\n"},     {"\r\n", "\r\n"},       {"\n\r", "\r\n\r\n"},
               {" \n ", " \r\n "}, {"\r\r\n", "\r\n\r\n"}, {"a\nb\rc\r\nd", "a\r\nb\r\nc\r\nd"}};
  for (const Case& c : cases) EXPECT_EQ(LineBreaksAsCrLf(c.raw), c.read) << c.raw;
}

}  // namespace
}  // namespace verifax
