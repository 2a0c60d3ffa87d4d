// Answers given as options: which --tax-code names a document's percentage, and what is
// said on stderr when a question does not take an answer.

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "cli/cli_prompts.h"
#include "cli_test_util.h"

namespace verifax {
namespace {

// One percentage as written in an option, one as found in a document, and whether they count as
// the same.
struct PercentCase {
  const char* option;
  const char* percentage;
  bool same;
};

class SamePercentageTest : public ::testing::TestWithParam<PercentCase> {};

TEST_P(SamePercentageTest, ComparesNumbersByValueAndTextAsText) {
  const PercentCase& c = GetParam();
  EXPECT_EQ(SamePercentage(c.option, c.percentage), c.same);
  // The comparison must not depend on which side is the option. Each pair is therefore tried both
  // ways, and the table lists it once.
  EXPECT_EQ(SamePercentage(c.percentage, c.option), c.same);  // either way round
}

// A number needs digits on both sides of its decimal mark, and at most one mark. So "13." is
// compared as text and equals just another "13.", and "1.000,5" is no number. Values are not
// rounded: 13 and 13.01 differ.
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

// The reason is the bare text, without the number or the name of the option. The notes on stderr
// put it in brackets after the quoted value.
struct NifCase {
  const char* nif;
  const char* reason;
};

class NifRejectionReasonTest : public ::testing::TestWithParam<NifCase> {};

TEST_P(NifRejectionReasonTest, NamesWhatIsWrong) {
  EXPECT_EQ(NifRejectionReason(GetParam().nif), GetParam().reason);
}

// For 123456780 the weights 9 to 2 give 9+16+21+24+25+24+21+16 = 156. 156 mod 11 is 2, so the
// check digit should be 11 - 2 = 9, not 0. 323456789 fails that check too, yet its first digit is
// what gets named: that rule comes first. Blanks around the number are ignored, but a "PT" in
// front is not.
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

// The lines that stderr gets for the questions left unanswered since the last call.
std::vector<std::string> Notes(CliPrompts& prompts) {
  std::vector<std::string> notes;
  // TakeUnanswered hands over the notes and empties the list, so a second call returns nothing
  // until another question goes unanswered. The program's name is added here, as it is not part of
  // the text.
  for (const UnansweredQuestion& question : prompts.TakeUnanswered())
    notes.push_back("verifax-cli: " + question.text);
  return notes;
}

// A company question answered by options: whether it is taken, and the notes for stderr.
struct RejectionCase {
  // Becomes part of the test's name in GoogleTest, so it must be unique in the table and hold just
  // letters and digits.
  const char* name;
  TCompany question;
  // No value means that the option was not given, which is different from a blank one. A missing
  // city gets a "falta" note, while "  " gets "valor recusado".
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
  // Empty, so nothing can be answered from the input: the answers come from the options or from
  // the question itself.
  std::istringstream in;
  std::ostringstream err;
  CliPrompts prompts(options, in, err, false);
  TCompany answer;
  EXPECT_EQ(prompts.EditCompanyInfo(c.question, answer), c.ok);
  EXPECT_EQ(Notes(prompts), c.notes);
  EXPECT_TRUE(prompts.TakeUnanswered().empty());  // taken once
  EXPECT_EQ(err.str(), "");                       // the caller prints them
}

// The fields are city, postal code and tax number, then whether the address and the tax number are
// asked for. The values of what is asked are faulty, except where the dialog would complete them.
const TCompany kNifAsked{"Lisboa", "1000-001", "123", false, true};
// "1000" can be completed to 1000-000, but "1000-01" in the next constant can't. The cases below
// turn on this difference.
const TCompany kAddressAsked{"", "1000", "999999990", true, false};
const TCompany kBothAsked{" ", "1000-01", "5", true, true};

// Notes come in the order postal code, city, tax number. In EveryFieldOnItsOwnLine the city
// "Porto" is taken silently, the postal code has no option and falls back to the file's faulty
// "1000-01", so it is "falta", and the given tax number "1" is "valor recusado". CityOnly and
// NoAnswersAddressSplit share a question: "1000" passes once some option answers it, but is
// reported when none does.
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
                      {"verifax-cli: valor recusado para --city: 'Lis\\tboa' (tem uma quebra de "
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
        // Options for fields not asked are not applied: the file's value is what is
        // missing.
        RejectionCase{"NothingApplied",
                      kNifAsked,
                      {},
                      "Porto",
                      {},
                      false,
                      {"verifax-cli: falta --nif: o número de contribuinte do ficheiro, '123', "
                       "não é válido (não tem 9 dígitos)"}},
        // Without any answer, each field that the file has wrong, even one that the
        // dialog would show right ("1000" as 1000-000).
        RejectionCase{"NoAnswers",
                      kBothAsked,
                      {},
                      {},
                      {},
                      false,
                      {"verifax-cli: falta --postal-code: o código postal do ficheiro, "
                       "'1000-01', não tem a forma 0000-000",
                       "verifax-cli: falta --city: a cidade do ficheiro, ' ', está em branco",
                       "verifax-cli: falta --nif: o número de contribuinte do ficheiro, '5', "
                       "não é válido (não tem 9 dígitos)"}},
        RejectionCase{"NoAnswersAddressSplit",
                      kAddressAsked,
                      {},
                      {},
                      {},
                      false,
                      {"verifax-cli: falta --postal-code: o código postal do ficheiro, '1000', "
                       "não tem a forma 0000-000",
                       "verifax-cli: falta --city: a cidade do ficheiro, '', está em branco"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TaxCodeNoteTest, SaysWhichRateNoTaxCodeAnswered) {
  CliOptions options;
  // Pairs of percentage and code. "13,0" has to answer a rate of "13.00", so the pairs are matched
  // by value and not by spelling.
  options.tax_codes = {{"23", "NOR"}, {"13,0", "INT"}};
  std::istringstream in;
  std::ostringstream err;
  CliPrompts prompts(options, in, err, false);
  TTax answer;
  // The fields are code, description and percentage. The code "x" gives way to the one from the
  // matching option.
  EXPECT_TRUE(prompts.EditTaxInfo(TTax{"x", "Intermédia", "13.00"}, answer));
  EXPECT_EQ(answer.code, "INT");
  EXPECT_TRUE(prompts.TakeUnanswered().empty());
  // No pair covers 6, so the question stays open. The note quotes the file's value as it stands,
  // leading blank included, but trims it in the suggested option, so that it can be typed as
  // shown.
  EXPECT_FALSE(prompts.EditTaxInfo(TTax{"x", "Reduzida", " 6.00"}, answer));
  EXPECT_EQ(Notes(prompts),
            std::vector<std::string>{"verifax-cli: nenhuma --tax-code é para a taxa ' 6.00' "
                                     "(Reduzida): indique --tax-code 6.00=CÓDIGO"});
  // Without any --tax-code, the code the file has is named too.
  CliOptions none;
  // A second object with no options at all. The wording changes from "no option fits this rate" to
  // "the option is missing".
  CliPrompts quiet(none, in, err, false);
  EXPECT_FALSE(quiet.EditTaxInfo(TTax{"XYZ", "Taxa Normal", "23.00"}, answer));
  EXPECT_EQ(Notes(quiet), std::vector<std::string>{
                              "verifax-cli: falta --tax-code: o código 'XYZ' da taxa '23.00' "
                              "(Taxa Normal) não é aceite: indique --tax-code 23.00=CÓDIGO"});
}

// The tax code of cli_questions.xml (23) answered as a newcomer writes it, end to end.
TEST(TaxCodeNoteTest, PercentageWrittenAnotherWayAnswersTheQuestion) {
  // The forms vary the decimal mark, the sign, the percent sign and the case of the code.
  // SamePercentage keeps "13%" and "13" apart, so the percent sign has to be dealt with outside
  // it.
  for (const char* option : {"--tax-code=23,00=NOR", "--tax-code=+23.0=nor", "--tax-code=23%=NOR",
                             "--tax-code=23,00 %=nor"}) {
    SCOPED_TRACE(option);
    // A new folder and copy for each form, so no pass can start from a file that the one before
    // has repaired.
    testing::ScratchDir dir;
    std::string file = dir.CopyFixture("cli_questions.xml", "q.xml").string();
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(RunCli({"-yn", "--nif=999999990", option, file}, in, out, err, false, NumberFormat{}),
              1);
    // The tax code comes second because the tax number given with --nif is logged as the first
    // repair. "nor" must come out in capitals.
    EXPECT_NE(out.str().find("2> Taxa \"Taxa Normal (23)\" (código): \"N\" -> \"NOR\"\n"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(err.str(), "");
  }
}

struct OneLineCase {
  // A std::string and not a char pointer, because one value holds a null character, which would
  // end a C string early.
  std::string value;
  std::string shown;
};

class OneLineTest : public ::testing::TestWithParam<OneLineCase> {};

TEST_P(OneLineTest, ControlCharactersEscapedLongValuesCut) {
  // The result is meant for one line of a message, so what could break or garble that line is
  // turned into visible text before the length matters to a reader.
  EXPECT_EQ(OneLine(GetParam().value), GetParam().shown);
}

const std::string k60(60, 'a');

// The limit counts characters of the input, not of the output: 59 letters and a line break are 60,
// so they are shown whole although "\n" written out makes 61. With 59 letters, "ç" and "ã" the cut
// falls after "ç", the sixtieth, and no character is split. A byte that is not UTF-8 becomes
// U+FFFD. The length 8 passed with the control characters keeps the final null.
INSTANTIATE_TEST_SUITE_P(
    Cases, OneLineTest,
    ::testing::Values(OneLineCase{"Lisboa", "Lisboa"}, OneLineCase{"", ""},
                      OneLineCase{"\r\n      ", "\\r\\n      "},
                      OneLineCase{"a\tb\nc", "a\\tb\\nc"},
                      OneLineCase{std::string("\x01\x1B[31m\x7F\0", 8), "\\x01\\x1B[31m\\x7F\\x00"},
                      OneLineCase{"P\xC2\x85voa", "P\\u0085voa"},  // U+0085, a C1 control
                      OneLineCase{"Póvoa de Varzim", "Póvoa de Varzim"},
                      OneLineCase{"\xFF", "\xEF\xBF\xBD"},
                      // Sixty characters are shown whole; more are cut after sixty.
                      OneLineCase{k60, k60}, OneLineCase{k60 + "b", k60 + "…"},
                      OneLineCase{k60 + "\r\n", k60 + "…"},
                      // Characters, not bytes.
                      OneLineCase{std::string(59, 'a') + "çã", std::string(59, 'a') + "ç…"},
                      OneLineCase{std::string(59, 'a') + "\n", std::string(59, 'a') + "\\n"}));

// The values of the file quoted on stderr stay on one line each, however they are made.
TEST(CliNotesTest, FileValuesAreQuotedOnOneLine) {
  const std::string questions = testing::ReadBytes(testing::Fixture("cli_questions.xml"));
  // Follows the notes on stderr when a question stays unanswered and the run is given up.
  const std::string cancelled =
      "Não foi atualizada qualquer informação!\nO ficheiro SAFT continua inválido.\n";
  // 58 digits, two tabs and an "X" are 61 characters, so the quoted value is cut after the second
  // tab. It starts with 0, yet the reason given is the number of digits: that is checked before
  // the first digit.
  const std::string long_nif = "0234567890123456789012345678901234567890123456789012345678\t\tX";
  // The city and tax number are written into the file, the options answer everything but the one
  // field under test, and "err" is the single note expected for it.
  struct Case {
    const char* name;
    std::string city, nif;
    std::vector<std::string> options;
    std::string err;
  } cases[] = {
      {"a blank city over two lines",
       "\r\n      ",
       "999999990",
       {"--postal-code=1000-001"},
       "verifax-cli: falta --city: a cidade do ficheiro, '\\r\\n      ', está em branco\n"},
      {"a long tax number and a blank city",
       "",
       long_nif,
       {"--city=Porto", "--postal-code=1000-001"},
       "verifax-cli: falta --nif: o número de contribuinte do ficheiro, '" +
           long_nif.substr(0, 58) + "\\t\\t…', não é válido (não tem 9 dígitos)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir dir;
    // Only the first match is replaced, so other addresses in the file with the same city keep it.
    std::string text =
        std::regex_replace(questions, std::regex("<City>Lisboa</City>"),
                           "<City>" + c.city + "</City>", std::regex_constants::format_first_only);
    // Replaces the tax number wherever it stands in the file, unlike the city above.
    text = std::regex_replace(text, std::regex("123456780"), c.nif);
    const std::string file = (dir.path() / "q.xml").string();
    testing::WriteBytes(file, text);
    std::vector<std::string> args = {"-yn", "--tax-code=23=NOR", file};
    // These options come after the file name, so the program must accept them in any position.
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::istringstream in;
    std::ostringstream out, err;
    // 2 is the result of a run given up for want of an answer; the run above that made its repairs
    // returns 1.
    EXPECT_EQ(RunCli(args, in, out, err, false, NumberFormat{}), 2);
    // The whole of stderr is compared, so a raw line break in a quoted value or a second note
    // would show.
    EXPECT_EQ(err.str(), c.err + cancelled);
  }
}

}  // namespace
}  // namespace verifax
