// Answers given as options: which --tax-code names a document's percentage, and what is
// said on stderr when a question does not take an answer.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "cli/cli_prompts.h"
#include "cli_test_util.h"

namespace verifax {
namespace {

struct PercentCase {
  const char* option;
  const char* percentage;
  bool same;
};

class SamePercentageTest : public ::testing::TestWithParam<PercentCase> {};

TEST_P(SamePercentageTest, ComparesNumbersByValueAndTextAsText) {
  const PercentCase& c = GetParam();
  EXPECT_EQ(SamePercentage(c.option, c.percentage), c.same);
  EXPECT_EQ(SamePercentage(c.percentage, c.option), c.same);  // either way round
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SamePercentageTest,
    ::testing::Values(
        // Numbers: by value, whatever the decimal mark, zeros and sign.
        PercentCase{"13", "13.00", true}, PercentCase{"13,00", "13.00", true},
        PercentCase{"13,0", "13", true}, PercentCase{"+13", "13.00", true},
        PercentCase{" 13 ", "\t13.0\r\n", true}, PercentCase{"013", "13", true},
        PercentCase{"0", "0.00", true}, PercentCase{"-0", "0", true},
        PercentCase{"6", "6.000000", true}, PercentCase{"13.5", "13,50", true},
        PercentCase{"13", "13.01", false}, PercentCase{"13", "130", false},
        PercentCase{"-13", "13", false}, PercentCase{"1.3", "13", false},
        // Not numbers in that form: trimmed text, ASCII letters upper-cased.
        PercentCase{"13.", "13", false}, PercentCase{".5", "0.5", false},
        PercentCase{"13.", "13.", true}, PercentCase{"1e1", "10", false},
        PercentCase{"1.000,5", "1000.5", false}, PercentCase{"isento", " ISENTO ", true},
        PercentCase{"13%", "13", false}, PercentCase{"", "", true}, PercentCase{"", "0", false}));

struct NifCase {
  const char* nif;
  const char* reason;
};

class NifRejectionReasonTest : public ::testing::TestWithParam<NifCase> {};

TEST_P(NifRejectionReasonTest, NamesWhatIsWrong) {
  EXPECT_EQ(NifRejectionReason(GetParam().nif), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NifRejectionReasonTest,
    ::testing::Values(NifCase{"123456780", "o dígito de controlo não confere"},
                      NifCase{" 123456780 ", "o dígito de controlo não confere"},
                      NifCase{"323456789", "não pode começar por 0, 3, 4 ou 7"},
                      NifCase{"012345678", "não pode começar por 0, 3, 4 ou 7"},
                      NifCase{"12345678", "não tem 9 dígitos"},
                      NifCase{"1234567890", "não tem 9 dígitos"},
                      NifCase{"12345678X", "não tem 9 dígitos"},
                      NifCase{"PT123456789", "não tem 9 dígitos"},
                      NifCase{"", "não tem 9 dígitos"}));

// A company question answered by options: whether it is taken, and the notes for stderr.
struct RejectionCase {
  const char* name;
  TCompany question;
  std::optional<std::string> postal_code, city, nif;
  bool ok;
  std::vector<std::string> notes;
};

class CompanyRejectionTest : public ::testing::TestWithParam<RejectionCase> {};

TEST_P(CompanyRejectionTest, OneNotePerRejectedField) {
  const RejectionCase& c = GetParam();
  CliOptions options;
  options.postal_code = c.postal_code;
  options.city = c.city;
  options.nif = c.nif;
  std::istringstream in;
  std::ostringstream err;
  CliPrompts prompts(options, in, err, false);
  TCompany answer;
  EXPECT_EQ(prompts.EditCompanyInfo(c.question, answer), c.ok);
  EXPECT_EQ(prompts.TakeNotes(), c.notes);
  EXPECT_TRUE(prompts.TakeNotes().empty());  // taken once
  EXPECT_EQ(err.str(), "");                  // the caller prints them
}

const TCompany kNifAsked{"Lisboa", "1000-001", "123", false, true};
const TCompany kAddressAsked{"", "1000", "999999990", true, false};
const TCompany kBothAsked{" ", "1000-01", "5", true, true};

INSTANTIATE_TEST_SUITE_P(
    Cases, CompanyRejectionTest,
    ::testing::Values(
        RejectionCase{"NifTaken", kNifAsked, {}, {}, "999999990", true, {}},
        RejectionCase{"WrongCheckDigit",
                      kNifAsked,
                      {},
                      {},
                      "123456780",
                      false,
                      {"verifax-cli: valor recusado para --nif: '123456780' (o dígito de "
                       "controlo não confere)"}},
        RejectionCase{"BadFirstDigit",
                      kNifAsked,
                      {},
                      {},
                      "712345678",
                      false,
                      {"verifax-cli: valor recusado para --nif: '712345678' (não pode começar "
                       "por 0, 3, 4 ou 7)"}},
        RejectionCase{"MalformedPostalCode",
                      kAddressAsked,
                      "1000-01",
                      "Lisboa",
                      {},
                      false,
                      {"verifax-cli: valor recusado para --postal-code: '1000-01' (não tem a "
                       "forma 0000-000)"}},
        RejectionCase{"BlankCity",
                      kAddressAsked,
                      "1000-001",
                      "  ",
                      {},
                      false,
                      {"verifax-cli: valor recusado para --city: '  ' (está em branco)"}},
        RejectionCase{"PostalCodeWithoutItsHyphen",
                      kAddressAsked,
                      "2750642",
                      "Lisboa",
                      {},
                      false,
                      {"verifax-cli: valor recusado para --postal-code: '2750642' (não tem a "
                       "forma 0000-000)"}},
        RejectionCase{"CityWithAControlCharacter",
                      kAddressAsked,
                      "1000-001",
                      "Lis\tboa",
                      {},
                      false,
                      {"verifax-cli: valor recusado para --city: 'Lis\tboa' (tem uma quebra de "
                       "linha ou outro carácter de controlo)"}},
        // A field asked that no option answers keeps the file's value, and says so.
        RejectionCase{"CityOnly",
                      kAddressAsked,
                      {},
                      "Porto",
                      {},
                      true,  // "1000" is read as 1000-000
                      {}},
        RejectionCase{"EveryFieldOnItsOwnLine",
                      kBothAsked,
                      {},
                      "Porto",
                      "1",
                      false,
                      {"verifax-cli: falta --postal-code: o código postal do ficheiro, "
                       "'1000-01', não tem a forma 0000-000",
                       "verifax-cli: valor recusado para --nif: '1' (não tem 9 dígitos)"}},
        RejectionCase{"FileValuesOnly",
                      kBothAsked,
                      "1000-001",
                      {},
                      {},
                      false,
                      {"verifax-cli: falta --city: a cidade do ficheiro, ' ', está em branco",
                       "verifax-cli: falta --nif: o número de contribuinte do ficheiro, '5', "
                       "não é válido (não tem 9 dígitos)"}},
        // Options for fields not asked are not applied: nothing was rejected.
        RejectionCase{"NothingApplied", kNifAsked, {}, "Porto", {}, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TaxCodeNoteTest, SaysWhichRateNoTaxCodeAnswered) {
  CliOptions options;
  options.tax_codes = {{"23", "NOR"}, {"13,0", "INT"}};
  std::istringstream in;
  std::ostringstream err;
  CliPrompts prompts(options, in, err, false);
  TTax answer;
  EXPECT_TRUE(prompts.EditTaxInfo(TTax{"x", "Intermédia", "13.00"}, answer));
  EXPECT_EQ(answer.code, "INT");
  EXPECT_TRUE(prompts.TakeNotes().empty());
  EXPECT_FALSE(prompts.EditTaxInfo(TTax{"x", "Reduzida", " 6.00"}, answer));
  EXPECT_EQ(prompts.TakeNotes(),
            std::vector<std::string>{"verifax-cli: nenhuma --tax-code é para a taxa ' 6.00' "
                                     "(Reduzida): indique --tax-code 6.00=CÓDIGO"});
  // Without any --tax-code there is nothing to say.
  CliOptions none;
  CliPrompts quiet(none, in, err, false);
  EXPECT_FALSE(quiet.EditTaxInfo(TTax{"x", "Reduzida", "6"}, answer));
  EXPECT_TRUE(quiet.TakeNotes().empty());
}

// The tax code of cli_questions.xml (23) answered as a newcomer writes it, end to end.
TEST(TaxCodeNoteTest, PercentageWrittenAnotherWayAnswersTheQuestion) {
  for (const char* option : {"--tax-code=23,00=NOR", "--tax-code=+23.0=nor"}) {
    SCOPED_TRACE(option);
    testing::ScratchDir dir;
    std::string file = dir.CopyFixture("cli_questions.xml", "q.xml").string();
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(RunCli({"-yn", "--nif=999999990", option, file}, in, out, err, false, NumberFormat{}),
              1);
    EXPECT_NE(out.str().find("2> Taxa \"Taxa Normal (23)\" (código): \"N\" -> \"NOR\"\n"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(err.str(), "");
  }
}

}  // namespace
}  // namespace verifax
