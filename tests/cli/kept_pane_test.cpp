// The pane of a run, kept as the lines it prints: in memory as far as it may go, and in a
// scratch file beyond.

#include "cli/kept_pane.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli_test_util.h"

namespace verifax {
namespace {

using testing::ScratchDir;
namespace fs = std::filesystem;

bool ScratchFileThere(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind(".verifax-pane", 0) == 0) return true;
  return false;
}

TEST(KeptPaneTest, LinesComeOutInOrderWhereverTheyWaited) {
  constexpr std::size_t kBlock = 4096;
  // Texts of every kind: one line of ASCII, several lines, a character beyond ASCII, an
  // unpaired surrogate (WTF-8), nothing, one longer than a block; then enough to fill
  // many blocks.
  std::vector<std::string> texts = {"1> Doc. #FT A/1  Linha #1 (UnitOfMeasure): \"\" -> \"Un\"",
                                    "Ficheiro SAFT: novo ficheiro guardado com sucesso!\r\n     (x)",
                                    "> Empresa (Morada): \"Rua Cândido\" -> \"Rua\"",
                                    "\xED\xA0\x80 só",
                                    "",
                                    std::string(kBlock + 300, 'x') + "\r\n" + "fim"};
  for (int k = 0; k < 3000; ++k) texts.push_back(std::to_string(k) + "> Doc. #FT A/" + std::to_string(k));
  std::string expected;
  for (const std::string& text : texts) AppendLines(expected, text);
  ASSERT_EQ(expected.find("\r"), std::string::npos);

  struct Case {
    const char* name;
    std::size_t in_memory;
    bool spills;
  };
  const Case cases[] = {
      {"all in the scratch file", 0, true},
      {"less than a block in memory", 1000, true},
      {"some blocks, the last one cut short", 5 * kBlock + 123, true},
      {"all in memory", 1 << 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    std::ostringstream out;
    {
      KeptPane pane(c.in_memory, scratch.path(), kBlock);
      for (const std::string& text : texts) pane.Log(text);
      EXPECT_LE(pane.bytes_in_memory(), c.in_memory);
      EXPECT_EQ(pane.bytes_in_memory(), std::min(c.in_memory, expected.size()));
      EXPECT_EQ(pane.spilled(), c.spills);
      pane.WriteTo(out);
      EXPECT_FALSE(ScratchFileThere(scratch.path()));
      // Written out, the pane is empty and takes lines again.
      pane.Log("de novo");
      std::ostringstream again;
      pane.WriteTo(again);
      EXPECT_EQ(again.str(), "de novo\n");
    }
    EXPECT_TRUE(out.str() == expected) << "differs from byte " << [&] {
      const std::string got = out.str();
      std::size_t at = 0;
      while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
      return at;
    }() << " of " << expected.size() << " (got " << out.str().size() << ")";
    EXPECT_FALSE(ScratchFileThere(scratch.path()));
  }
}

TEST(KeptPaneTest, ClearLetsGoOfEveryLine) {
  ScratchDir scratch;
  KeptPane pane(3 * 4096, scratch.path(), 4096);
  for (int k = 0; k < 2000; ++k) pane.Log("antes " + std::to_string(k));
  ASSERT_TRUE(pane.spilled());
  pane.Clear();
  EXPECT_EQ(pane.bytes_in_memory(), 0u);
  EXPECT_FALSE(ScratchFileThere(scratch.path()));
  std::string expected;
  for (int k = 0; k < 2000; ++k) {
    pane.Log("depois " + std::to_string(k));
    expected += "depois " + std::to_string(k) + "\n";
  }
  std::ostringstream out;
  pane.WriteTo(out);
  EXPECT_EQ(out.str(), expected);
}

// Repairs' texts kept as a report keeps them, read once and in order.
class TextsKept : public RepairLines {
 public:
  explicit TextsKept(std::vector<std::string> texts) : texts_(std::move(texts)) {}
  void AppendTo(std::size_t first, std::size_t count, std::string& out, std::size_t full,
                const std::function<void()>& flush) override {
    EXPECT_GE(first, next_) << "read again, or out of order";
    for (std::size_t k = first; k < first + count && k < texts_.size(); ++k) {
      AppendLines(out, texts_[k]);
      if (out.size() >= full) flush();
    }
    next_ = first + count;
  }

 private:
  std::vector<std::string> texts_;
  std::size_t next_ = 0;
};

TEST(KeptPaneTest, RepairLinesKeptElsewhereComeOutWhereTheyWereLogged) {
  constexpr std::size_t kBlock = 4096;
  // A run's texts, each either a repair's line (kept by the report too) or another line:
  // repairs first and last, one after the other, between others, beyond ASCII, several
  // lines in one; and the pane emptied once on the way.
  struct Text {
    bool repair;
    std::string text;
  };
  std::vector<Text> texts = {{true, "1> Cliente #C1 (Country): \"\" -> \"PT\""},
                             {false, "A inspecionar o ficheiro: \"a.xml\""},
                             {false, ""},
                             {true, "2> Empresa (Morada): \"Rua Cândido\" -> \"Rua\""},
                             {true, "3> linha\r\noutra \xED\xA0\x80"}};
  for (int k = 4; k < 1500; ++k) {
    texts.push_back({true, std::to_string(k) + "> Doc. #FT A/" + std::to_string(k)});
    if (k % 97 == 0) texts.push_back({false, "aviso " + std::to_string(k)});
  }
  texts.push_back({false, std::string(kBlock + 10, 'y')});
  texts.push_back({true, "1500> Doc. #FT A/1500  Linha #1 (UnitOfMeasure): \"\" -> \"Un\""});
  const std::size_t cleared_after = 7;  // texts logged before the pane is emptied

  std::vector<std::string> repair_texts;
  std::string expected;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    if (texts[k].repair) repair_texts.push_back(texts[k].text);
    if (k >= cleared_after) AppendLines(expected, texts[k].text);
  }
  for (std::size_t in_memory : {std::size_t(0), std::size_t(1000), std::size_t(1) << 20}) {
    SCOPED_TRACE(in_memory);
    ScratchDir scratch;
    TextsKept kept(repair_texts);
    KeptPane pane(in_memory, scratch.path(), kBlock, &kept);
    for (std::size_t k = 0; k < texts.size(); ++k) {
      if (k == cleared_after) pane.Clear();
      if (texts[k].repair)
        pane.LogRepairLine(texts[k].text);
      else
        pane.Log(texts[k].text);
    }
    // Only the other lines are kept: less than a block's worth beyond the long one.
    EXPECT_EQ(pane.spilled(), in_memory < kBlock);
    EXPECT_LT(pane.bytes_in_memory(), 2 * kBlock);
    std::ostringstream out;
    pane.WriteTo(out);
    EXPECT_EQ(out.str(), expected);
    EXPECT_FALSE(ScratchFileThere(scratch.path()));
  }
}

}  // namespace
}  // namespace verifax
