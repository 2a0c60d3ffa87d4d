// The ten real samples: the check's verdicts on the schema's rules are those of the
// authority's schema in PROVENANCE.md (2 valid, 6 invalid, 2 in the old 1.03_01 namespace),
// with the problems at the lines where they are. PROVENANCE counts the reference's grouped
// errors ("(N times)"); here every referring element is one problem. The control totals
// come on top, as the authority adds them up: the PRIMAVERA exports carry an invoice line
// edited after export (FA A/19: 2002.00 where its totals count 2000.00), and demosinf's
// ledger declares 1000.00 less debit than its lines hold, so that file, valid under the
// schema, would still be refused.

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

// A finding expected at an exact place. Rule, line and column must be equal, while message is only
// a fragment that the finding's text has to contain, so a long Portuguese sentence can be pinned
// by its telling part.
struct Spot {
  std::string rule;
  std::int64_t line;
  std::int64_t column;
  std::string message;
};

// What one sample must give. Together, problems and totals account for all the problems of the
// result, and when both are empty the file must be valid. Warnings stand apart and leave a file
// valid, as in the first sample.
struct SampleCase {
  std::string file;
  std::string version;
  // Compared as a whole map: a rule not listed must give no problem at all, and an entry with
  // count 0 would never match, because rules that found nothing are not in the counted map.
  std::map<std::string, int> problems;  // by rule: the schema's rules
  std::map<std::string, int> totals;    // by rule: the control totals
  std::vector<Spot> spots;              // some of the problems, where they are
  std::vector<Spot> warnings;           // every warning
};

// googletest finds this by argument-dependent lookup and prints the file name for a failing case
// instead of the whole struct.
void PrintTo(const SampleCase& c, std::ostream* os) {
  *os << c.file;
}

// Built on first use, so the instantiation below does not depend on the order in which globals are
// initialised. Sums such as 24 + 31 are compared as one count, here 55 keyref problems.
const std::vector<SampleCase>& Samples() {
  static const std::vector<SampleCase> samples = {
      {"rebelo-saft4php-idemo599999999.xml",
       "1.04_01",
       {},
       {},
       {},
       {{"control-total.quantity", 1966, 13,
         "TotalQuantityIssued declarado 3295.92, soma das quantidades 3295.922006 (sem documentos "
         "anulados); difere só por arredondamento"}}},
      {"antonioalmeida-saftapi-primavera-demosinf2016-cp1252.xml",
       "1.04_01",
       {},
       {{"control-total.debit", 1}, {"control-total.credit", 1}},
       {{"control-total.debit", 1594, 3,
         "GeneralLedgerEntries: TotalDebit declarado 86306.52, soma dos débitos 87306.52"},
        {"control-total.credit", 2937, 4,
         "SalesInvoices: TotalCredit declarado 2657973.01, soma das linhas 2657975.01"}},
       {}},
      {"rebelo-saft4php-wrong-schema-no-taxregnumber.xml",
       "1.04_01",
       {{"content", 1}},
       {},
       {{"content", 6, 5, "Header: falta TaxRegistrationNumber antes de TaxAccountingBasis"}},
       {{"control-total.quantity", 1965, 13, "difere só por arredondamento"}}},
      {"rebelo-saft4php-permissivo-no-customers.xml",
       "1.04_01",
       {{"keyref", 24 + 31}},
       {},
       {{"keyref", 170, 17,
         "CustomerID: o cliente 'CA3' da fatura 1T 1/1 não existe em MasterFiles"},
        {"keyref", 204, 21,
         "ProductCode: o produto 'FAT01' da linha 1 da fatura 1T 1/1 não existe em MasterFiles"}},
       {}},
      {"donbonifacio-saftutils-saft-1.03.xml",
       "1.03_01",
       {{"namespace", 1}},
       {},
       {{"namespace", 2, 1, "o ficheiro é da versão 1.03_01 do SAF-T (PT)"}},
       {}},
      {"donbonifacio-saftutils-basicSaft-1.03.xml",
       "1.03_01",
       {{"namespace", 1}},
       {},
       {{"namespace", 2, 1, "a AT só aceita a versão 1.04_01"}},
       {}},
      {"antonioalmeida-saftapi-primavera-saf-t-utf8-declared-cp1252.xml",
       "1.04_01",
       {{"keyref", 13}},
       {},
       {{"keyref", 273, 13,
         "AccountID: a conta '2111122' da linha de crédito 1 do lançamento 2018-10-11 00031 "
         "100001 não existe em GeneralLedgerAccounts"}},
       {{"encoding", 13, 14,
         "declara encoding=\"Windows-1252\" mas o texto está escrito em UTF-8"}}},
      {"antonioalmeida-saftapi-primavera-demo2018-integrado-cp1252.xml",
       "1.04_01",
       {{"content", 1}, {"keyref", 83 + 8}},
       {{"control-total.credit", 1}},
       {{"content", 556, 9, "Lines: falta DebitLine"},
        {"control-total.credit", 1443, 7,
         "SalesInvoices: TotalCredit declarado 25037.27, soma das linhas 25039.27"},
        {"keyref", 2225, 11,
         "ProductCode: o produto 'B0004' da linha 3 da fatura VD A/1 não existe em MasterFiles"}},
       {}},
      {"antonioalmeida-saftapi-primavera-demo2018-utf8-crlf.xml",
       "1.04_01",
       {{"type", 34}, {"content", 1}, {"keyref", 15}},
       {{"control-total.credit", 1}},
       {{"type", 48, 9, "TaxonomyCode: está vazio; deve ser um número inteiro"},
        {"content", 1548, 9, "Lines: falta DebitLine"},
        {"control-total.credit", 2583, 7,
         "SalesInvoices: TotalCredit declarado 26214.74, soma das linhas 26216.74"}},
       {}},
      {"gowithastamp-saftchecker-sample_saft.xml",
       "1.04_01",
       {{"content", 1}},
       {{"control-total.credit", 1}},
       {{"content", 91, 17, "Line: falta TaxPointDate e Description antes de CreditAmount"},
        {"control-total.credit", 68, 13,
         "SalesInvoices: TotalCredit declarado 123.00, soma das linhas 100.00"}},
       {}},
  };
  return samples;
}

class CheckSampleTest : public ::testing::TestWithParam<SampleCase> {};

// Loads one sample, checks it, and compares verdict, counts by rule, chosen places and warnings
// with the table.
TEST_P(CheckSampleTest, AgreesWithTheAuthoritysSchema) {
  const SampleCase& c = GetParam();
  const std::filesystem::path path = std::filesystem::path(VERIFAX_SAMPLES) / c.file;
  // Without the sample folder the test is skipped, not failed, so a passing run proves something
  // about the samples only if none was skipped.
  if (!std::filesystem::exists(path)) {
    GTEST_SKIP() << path << " is absent: the samples come from ../shared/saft-samples";
  }
  const CheckResult result = CheckDocument(Document::Load(path.string()));
  ASSERT_TRUE(result.checked);
  EXPECT_EQ(result.version, c.version);
  // Control totals weigh on the verdict like schema problems: the demosinf2016 sample has no
  // schema problem but two wrong totals, and must come out as not valid.
  EXPECT_EQ(result.valid(), c.problems.empty() && c.totals.empty());

  std::map<std::string, int> by_rule, totals_by_rule;
  for (const Finding& f : result.problems) {
    // rfind from position 0 is a prefix test, and the conditional yields the chosen map itself, so
    // the increment lands in it: "control-total.credit" is counted in totals_by_rule, "content" in
    // by_rule.
    ++(f.rule.rfind("control-total", 0) == 0 ? totals_by_rule : by_rule)[f.rule];
  }
  EXPECT_EQ(by_rule, c.problems) << ::testing::PrintToString(result.problems);
  EXPECT_EQ(totals_by_rule, c.totals) << ::testing::PrintToString(result.problems);
  // problem_count is kept apart from the list, so this holds only while the list contains each
  // counted problem.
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
  // An assertion, because the loop below indexes both lists with the same i and would read past
  // the shorter one. Unlike spots, warnings must match in number and order.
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
    // Equal lines are allowed, since one line can hold several problems. Columns within a line are
    // not compared.
    EXPECT_LE(result.problems[i - 1].line, result.problems[i].line);
  }
}

// The last argument names each case after its file. googletest accepts only letters, digits and
// underscores there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(Samples, CheckSampleTest, ::testing::ValuesIn(Samples()),
                         [](const ::testing::TestParamInfo<SampleCase>& info) {
                           std::string name;
                           for (char ch : info.param.file) {
                             // The cast matters because isalnum is undefined for negative values,
                             // which a plain char may hold. "donbonifacio-saftutils-saft-1.03.xml"
                             // becomes "donbonifaciosaftutilssaft103xml".
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           }
                           return name;
                         });

}  // namespace
}  // namespace verifax::schema::testing
