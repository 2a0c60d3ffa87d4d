// The crafted cases: each edit of the valid fixture gives exactly the findings its row
// expects, at the lines where the defects are.

#include <gtest/gtest.h>

#include <algorithm>

#include "schema/schema_check.h"
#include "schema_cases.h"

namespace verifax::schema::testing {
namespace {

class CheckCaseTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckCaseTest, GivesEveryFindingAtItsLine) {
  const CheckCase& c = GetParam();
  const std::string text = CaseText(c);
  const CheckResult result = CheckBytes(text);
  ASSERT_TRUE(result.checked);

  // Rows may list findings in any mix of severities, while the result is compared with problems
  // first. The sort must be stable: warning A, problem B, problem C becomes B, C, A, keeping B
  // before C as the row has them.
  std::vector<Expect> expected = c.expected;
  std::stable_sort(expected.begin(), expected.end(), [](const Expect& a, const Expect& b) {
    return a.severity == Severity::kProblem && b.severity == Severity::kWarning;
  });
  const std::vector<Finding> found = AllFindings(result);
  // Fatal on a mismatch, because the loop uses one index for both vectors.
  ASSERT_EQ(found.size(), expected.size()) << ::testing::PrintToString(found);
  for (std::size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(::testing::PrintToString(found[i]));
    EXPECT_EQ(found[i].severity, expected[i].severity);
    EXPECT_EQ(found[i].rule, expected[i].rule);
    // The line is looked up in the edited text, so rows hold no line numbers; 0 means the needle
    // was not found, which is a mistake in the row itself.
    const std::int64_t line = LineOf(text, expected[i].needle, expected[i].occurrence);
    ASSERT_NE(line, 0) << "the case's text has no " << expected[i].needle;
    EXPECT_EQ(found[i].line, line);
    EXPECT_GT(found[i].column, 0);
    EXPECT_NE(found[i].message.find(expected[i].message), std::string::npos)
        << "expected in the message: " << expected[i].message;
    EXPECT_EQ(found[i].message.find('\n'), std::string::npos);
  }
  // Warnings alone leave a text valid; one expected problem makes it invalid.
  const bool problems = std::any_of(expected.begin(), expected.end(), [](const Expect& e) {
    return e.severity == Severity::kProblem;
  });
  EXPECT_EQ(result.valid(), !problems);
}

// GoogleTest needs each row's name to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CheckCaseTest, ::testing::ValuesIn(CheckCases()),
                         [](const ::testing::TestParamInfo<CheckCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace verifax::schema::testing
