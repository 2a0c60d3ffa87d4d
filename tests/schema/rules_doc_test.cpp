// Every rule id is explained, and docs/checks.md shows the same table.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "schema/rules.h"
#include "schema_cases.h"

namespace verifax::schema {
namespace {

// Checks the table from both sides: each entry is complete and has an id of its own, and each rule
// constant listed here, like each id that the crafted cases expect, has an entry.
TEST(RuleHelpTest, EveryRuleIdIsExplainedOnce) {
  std::set<std::string_view> ids;
  for (const RuleHelp& r : RuleHelpTable()) {
    EXPECT_TRUE(ids.insert(r.id).second) << r.id;
    EXPECT_FALSE(r.meaning.empty()) << r.id;
    EXPECT_FALSE(r.remedy.empty()) << r.id;
    EXPECT_TRUE(r.gives == "problema" || r.gives == "aviso" || r.gives == "problema ou aviso")
        << r.id;
    // Compares addresses, not contents: the lookup must hand back this very entry of the table.
    EXPECT_EQ(FindRuleHelp(r.id), &r);
  }
  for (std::string_view id :
       {rule::kWellFormed, rule::kEncoding, rule::kNamespace, rule::kContent, rule::kType,
        rule::kUnique, rule::kKeyref, rule::kAssert, rule::kAssertScope, rule::kControlTotalEntries,
        rule::kControlTotalLines, rule::kControlTotalQuantity, rule::kControlTotalDebit,
        rule::kControlTotalCredit}) {
    EXPECT_NE(FindRuleHelp(id), nullptr) << id;
  }
  EXPECT_EQ(FindRuleHelp("nonsense"), nullptr);
  // Every id the crafted cases meet is in the table.
  for (const testing::CheckCase& c : testing::CheckCases()) {
    for (const testing::Expect& e : c.expected) EXPECT_NE(FindRuleHelp(e.rule), nullptr) << e.rule;
  }
}

// The page must hold the rows of the table word for word, so a changed text in either place fails
// until the other follows.
TEST(RuleHelpTest, TheDocumentationShowsTheTable) {
  std::ifstream in(VERIFAX_DOCS "/checks.md", std::ios::binary);
  ASSERT_TRUE(in) << VERIFAX_DOCS "/checks.md";
  std::string doc{std::istreambuf_iterator<char>(in), {}};
  int rows = 0;
  // Counts the lines that open with a cell in backquotes, which leaves out a table's heading and
  // rule lines. The equal count catches rows left over for ids that are gone, which the search
  // below would not notice.
  for (std::size_t pos = 0; (pos = doc.find("\n| `", pos)) != std::string::npos; ++pos) ++rows;
  EXPECT_EQ(rows, static_cast<int>(RuleHelpTable().size()));
  doc = std::regex_replace(doc, std::regex("&lt;"), "<");
  doc = std::regex_replace(doc, std::regex("&gt;"), ">");
  // The ampersand comes last. Decoded first, "&amp;lt;" would become "&lt;" and then "<", instead
  // of the literal "&lt;" it stands for.
  doc = std::regex_replace(doc, std::regex("&amp;"), "&");
  for (const RuleHelp& r : RuleHelpTable()) {
    const std::string row = "| `" + std::string(r.id) + "` | " + std::string(r.gives) + " | " +
                            std::string(r.meaning) + " | " + std::string(r.remedy) + " |";
    EXPECT_NE(doc.find(row), std::string::npos) << row;
  }
}

}  // namespace
}  // namespace verifax::schema
