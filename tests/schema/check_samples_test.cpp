// The ten real samples: the check's verdicts are those of the authority's schema in
// PROVENANCE.md (2 valid, 6 invalid, 2 in the old 1.03_01 namespace), with the problems at
// the lines where they are. PROVENANCE counts the reference's grouped errors ("(N times)");
// here every referring element is one problem.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "inspection/document.h"
#include "schema/schema_check.h"
#include "schema_test_util.h"

namespace verifax::schema::testing {
namespace {

struct Spot {
  std::string rule;
  std::int64_t line;
  std::int64_t column;
  std::string message;
};

struct SampleCase {
  std::string file;
  std::string version;
  std::map<std::string, int> problems;  // by rule
  std::vector<Spot> spots;              // some of the problems, where they are
  std::vector<Spot> warnings;           // every warning
};

void PrintTo(const SampleCase& c, std::ostream* os) {
  *os << c.file;
}

const std::vector<SampleCase>& Samples() {
  static const std::vector<SampleCase> samples = {
      {"rebelo-saft4php-idemo599999999.xml", "1.04_01", {}, {}, {}},
      {"antonioalmeida-saftapi-primavera-demosinf2016-cp1252.xml", "1.04_01", {}, {}, {}},
      {"rebelo-saft4php-wrong-schema-no-taxregnumber.xml",
       "1.04_01",
       {{"content", 1}},
       {{"content", 6, 5, "Header: falta TaxRegistrationNumber antes de TaxAccountingBasis"}},
       {}},
      {"rebelo-saft4php-permissivo-no-customers.xml",
       "1.04_01",
       {{"keyref", 24 + 31}},
       {{"keyref", 170, 17,
         "CustomerID: o cliente 'CA3' da fatura 1T 1/1 não existe em MasterFiles"},
        {"keyref", 204, 21,
         "ProductCode: o produto 'FAT01' da linha 1 da fatura 1T 1/1 não existe em MasterFiles"}},
       {}},
      {"donbonifacio-saftutils-saft-1.03.xml",
       "1.03_01",
       {{"namespace", 1}},
       {{"namespace", 2, 1, "o ficheiro é da versão 1.03_01 do SAF-T (PT)"}},
       {}},
      {"donbonifacio-saftutils-basicSaft-1.03.xml",
       "1.03_01",
       {{"namespace", 1}},
       {{"namespace", 2, 1, "a AT só aceita a versão 1.04_01"}},
       {}},
      {"antonioalmeida-saftapi-primavera-saf-t-utf8-declared-cp1252.xml",
       "1.04_01",
       {{"keyref", 13}},
       {{"keyref", 273, 13,
         "AccountID: a conta '2111122' da linha de crédito 1 do lançamento 2018-10-11 00031 "
         "100001 não existe em GeneralLedgerAccounts"}},
       {{"encoding", 13, 14,
         "declara encoding=\"Windows-1252\" mas o texto está escrito em UTF-8"}}},
      {"antonioalmeida-saftapi-primavera-demo2018-integrado-cp1252.xml",
       "1.04_01",
       {{"content", 1}, {"keyref", 83 + 8}},
       {{"content", 556, 9, "Lines: falta DebitLine"},
        {"keyref", 2225, 11,
         "ProductCode: o produto 'B0004' da linha 3 da fatura VD A/1 não existe em MasterFiles"}},
       {}},
      {"antonioalmeida-saftapi-primavera-demo2018-utf8-crlf.xml",
       "1.04_01",
       {{"type", 34}, {"content", 1}, {"keyref", 15}},
       {{"type", 48, 9, "TaxonomyCode: está vazio; deve ser um número inteiro"},
        {"content", 1548, 9, "Lines: falta DebitLine"}},
       {}},
      {"gowithastamp-saftchecker-sample_saft.xml",
       "1.04_01",
       {{"content", 1}},
       {{"content", 91, 17, "Line: falta TaxPointDate e Description antes de CreditAmount"}},
       {}},
  };
  return samples;
}

class CheckSampleTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P(CheckSampleTest, AgreesWithTheAuthoritysSchema) {
  const SampleCase& c = GetParam();
  const std::filesystem::path path = std::filesystem::path(VERIFAX_SAMPLES) / c.file;
  if (!std::filesystem::exists(path)) {
    GTEST_SKIP() << path << " is absent: the samples come from ../shared/saft-samples";
  }
  const CheckResult result = CheckDocument(Document::Load(path.string()));
  ASSERT_TRUE(result.checked);
  EXPECT_EQ(result.version, c.version);
  EXPECT_EQ(result.valid(), c.problems.empty());

  std::map<std::string, int> by_rule;
  for (const Finding& f : result.problems) ++by_rule[f.rule];
  EXPECT_EQ(by_rule, c.problems) << ::testing::PrintToString(result.problems);
  EXPECT_EQ(result.problem_count, static_cast<std::int64_t>(result.problems.size()));

  for (const Spot& s : c.spots) {
    bool found = false;
    for (const Finding& f : result.problems) {
      found = found || (f.rule == s.rule && f.line == s.line && f.column == s.column &&
                        f.message.find(s.message) != std::string::npos);
    }
    EXPECT_TRUE(found) << "no " << s.rule << " problem at " << s.line << ":" << s.column
                       << " saying " << s.message;
  }
  ASSERT_EQ(result.warnings.size(), c.warnings.size()) << ::testing::PrintToString(result.warnings);
  for (std::size_t i = 0; i < c.warnings.size(); ++i) {
    EXPECT_EQ(result.warnings[i].rule, c.warnings[i].rule);
    EXPECT_EQ(result.warnings[i].line, c.warnings[i].line);
    EXPECT_EQ(result.warnings[i].column, c.warnings[i].column);
    EXPECT_NE(result.warnings[i].message.find(c.warnings[i].message), std::string::npos)
        << result.warnings[i].message;
  }
  // Problems come in the order of the text.
  for (std::size_t i = 1; i < result.problems.size(); ++i) {
    EXPECT_LE(result.problems[i - 1].line, result.problems[i].line);
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, CheckSampleTest, ::testing::ValuesIn(Samples()),
                         [](const ::testing::TestParamInfo<SampleCase>& info) {
                           std::string name;
                           for (char ch : info.param.file) {
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           }
                           return name;
                         });

}  // namespace
}  // namespace verifax::schema::testing
