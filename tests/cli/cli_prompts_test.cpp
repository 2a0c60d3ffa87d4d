/*
 * Exercises the questions put to the user and the three sources of an answer: the options, lines
 * typed at a terminal, and the end of input. Some tests run the whole program with RunCli on a
 * scratch copy of a fixture, then compare the exit code, the streams and sometimes the bytes of
 * the file. Others build CliPrompts from options, an input stream, an error stream and an
 * interactive flag, and ask a single question. Prompts go to stderr, so stdout carries only the
 * report of the run. An edit call returns whether the question was answered and fills an output
 * argument, which is checked even when it returns false.
 */
#include "cli/cli_prompts.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_app.h"
#include "cli_test_util.h"

namespace verifax {
namespace {

using testing::ReadBytes;
using testing::ScratchDir;

// Ends without a line break because the user's Enter supplies it on a real terminal. That echo
// never reaches the stream, so the expected texts join the next message directly to the prompt.
const std::string kConfirmationPrompt =
    "O ficheiro SAF-T vai ser inspecionado.\n"
    "Será efetuada uma cópia de segurança do ficheiro original.\n"
    "Tem a certeza que deseja continuar? [s/N] ";
const std::string kAskedAgain =
    "Responda s (sim) ou n (não).\nTem a certeza que deseja continuar? [s/N] ";

// The input holds everything typed, line breaks included, since a missing final break changes what
// is printed.
struct ConfirmCase {
  std::string input;
  bool yes;
  std::string after_prompt;  // what stderr has after the first prompt
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ConfirmCase. It prints the input escaped, which keeps "\ns\n" readable on one line.
void PrintTo(const ConfirmCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.input);
}

class CliConfirmationTest : public ::testing::TestWithParam<ConfirmCase> {};

// The fixture has no errors, so the exit code is 0 for yes and for no alike. Only stdout tells
// them apart: a refusal leaves it empty, without even the opening line.
TEST_P(CliConfirmationTest, ReadsLinesFromStdin) {
  ScratchDir dir;
  std::string file = dir.CopyFixture("cli_clean.xml", "saft.xml").string();
  std::istringstream in(GetParam().input);
  std::ostringstream out, err;
  EXPECT_EQ(RunCli({file}, in, out, err, true, NumberFormat{}), 0);
  EXPECT_EQ(err.str(), kConfirmationPrompt + GetParam().after_prompt);
  if (GetParam().yes) {
    EXPECT_EQ(out.str(), "A inspecionar o ficheiro: \"" + file + "\"\n\n\nFicheiro sem erros!\n");
  } else {
    EXPECT_EQ(out.str(), "");
  }
}

// Case and surrounding blanks do not matter, nor does the CR of a CR LF. In "\ns\n" the empty line
// already decides, and the "s" is not used. "talvez" without a line break is the last line there
// is, so the question is not repeated and the answer is No; with the break it is asked once more
// and then meets the end of input.
INSTANTIATE_TEST_SUITE_P(
    Answers, CliConfirmationTest,
    ::testing::Values(ConfirmCase{"s\n", true, ""}, ConfirmCase{"SIM\n", true, ""},
                      ConfirmCase{" y \r\n", true, ""}, ConfirmCase{"n\n", false, ""},
                      ConfirmCase{"não\n", false, ""}, ConfirmCase{" NAO\n", false, ""},
                      ConfirmCase{"No\n", false, ""},
                      // An empty line is the default, No.
                      ConfirmCase{"\ns\n", false, ""},
                      // Neither yes nor no: asked again.
                      ConfirmCase{"talvez\ns\n", true, kAskedAgain},
                      ConfirmCase{"sim sim\nok\nn\n", false, kAskedAgain + kAskedAgain},
                      // The end of input is No, and ends the prompt's line.
                      ConfirmCase{"", false, "\n"},
                      ConfirmCase{"talvez\n", false, kAskedAgain + "\n"},
                      ConfirmCase{"talvez", false, "\n"},
                      // A last line without its line break still counts.
                      ConfirmCase{"Yes", true, "\n"}));

// A dry run makes no backup, and the confirmation does not promise one.
TEST(CliConfirmationTest, DryRunSaysWhatWillHappen) {
  ScratchDir dir;
  std::string file = dir.CopyFixture("cli_blank_unit.xml", "saft.xml").string();
  std::istringstream in("s\n");
  std::ostringstream out, err;
  // Exit code 1, not 0: this fixture has something to correct, and a dry run reports that although
  // it writes nothing.
  EXPECT_EQ(RunCli({"--dry-run", file}, in, out, err, true, NumberFormat{}), 1);
  EXPECT_EQ(err.str(),
            "O ficheiro SAF-T vai ser inspecionado.\n"
            "Simulação: não será feita cópia de segurança e o ficheiro não será alterado.\n"
            "Tem a certeza que deseja continuar? [s/N] ");
  EXPECT_EQ(err.str().find("Será efetuada"), std::string::npos);
  // Comparing bytes also catches a file rewritten with the same content but another encoding or
  // other line breaks.
  EXPECT_EQ(ReadBytes(file), ReadBytes(testing::Fixture("cli_blank_unit.xml")));
}

// A question on the terminal ends its line too when the input ends without one.
TEST(CliConfirmationTest, QuestionAtTheEndOfInputEndsItsLine) {
  const std::string prompt = "Código (linha vazia cancela): ";
  // "12" has no line break, so one is added before the error message; "12\n" brought its own and
  // gets none. In both, the question is then asked again, meets the end of input and has its line
  // ended.
  const struct {
    const char* input;
    std::string tail;
  } cases[] = {
      {"", prompt + "\n"},
      {"12", prompt + "\nCódigo inválido.\n" + prompt + "\n"},
      {"12\n", prompt + "Código inválido.\n" + prompt + "\n"},
  };
  CliOptions options;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::istringstream in(c.input);
    std::ostringstream err;
    CliPrompts prompts(options, in, err, true);
    TTax answer;
    EXPECT_FALSE(prompts.EditTaxInfo(TTax{"x", "Taxa", "13"}, answer));
    // Only the end is compared, starting at the last line of the list of codes, so the text above
    // it is not fixed here.
    EXPECT_TRUE(err.str().ends_with("  OUT (Outras)\n" + c.tail)) << err.str();
  }
}

TEST(CliConfirmationTest, YesOptionAsksNothing) {
  CliOptions options;
  options.yes = true;
  // This answer would mean No if it were read, so a true result shows that the option decides
  // alone.
  std::istringstream in("n\n");
  std::ostringstream err;
  CliPrompts prompts(options, in, err, true);
  EXPECT_TRUE(prompts.ConfirmInspection());
  EXPECT_EQ(err.str(), "");
}

// A company question, answered from the options or, failing that, from `terminal`.
struct CompanyCase {
  const char* name;
  TCompany question;
  // Options that do not belong to the question must have no effect.
  CliOptions options;
  bool interactive;
  std::string terminal;
  bool ok;
  // Expected also when ok is false: the fields then hold what had been collected up to the
  // refusal.
  TCompany answer;
  // Left false by the cases that finish without a prompt, whether the options settle the matter or
  // there is no terminal.
  bool asks = false;
};

// The two flags choose what is asked: edit_address covers both city and postal code, edit_nif the
// tax number. Fields outside the question must come back unchanged.
TCompany Company(std::string city, std::string postalcode, std::string nif, bool edit_address,
                 bool edit_nif) {
  return TCompany{std::move(city), std::move(postalcode), std::move(nif), edit_address, edit_nif};
}

// The postal code comes before the city, and all three parameters have the same type, so swapped
// arguments would still compile. Passing {} leaves an option as not given, which differs from an
// empty value.
CliOptions Options(std::optional<std::string> postal_code, std::optional<std::string> city,
                   std::optional<std::string> nif) {
  CliOptions options;
  options.postal_code = std::move(postal_code);
  options.city = std::move(city);
  options.nif = std::move(nif);
  return options;
}

TEST(CliPromptsTest, CompanyQuestion) {
  const TCompany nif_only = Company("Lisboa", "1000-001", "123", false, true);
  const TCompany address = Company("", "1000", "999999990", true, false);
  // An invalid --nif is final: a terminal with a good number is at hand, yet nothing is asked. An
  // option for another field does not count as an answer, so with --city the tax number is still
  // asked when there is a terminal. "40001" is refused and leaves "4000-000", the first four
  // digits and a zero suffix. In the last case "1000-01" is refused, "1100-148" is taken, and the
  // blank line leaves the city empty, so the call returns false with the postal code kept.
  const CompanyCase cases[] = {
      {"valid --nif", nif_only, Options({}, {}, "123456789"), false, "", true,
       Company("Lisboa", "1000-001", "123456789", false, true)},
      {"invalid --nif", nif_only, Options({}, {}, "123456780"), true, "999999990\n", false,
       Company("Lisboa", "1000-001", "123456780", false, true)},
      {"--city ignored, no terminal", nif_only, Options({}, "Porto", {}), false, "999999990\n",
       false, Company("Lisboa", "1000-001", "123", false, true)},
      {"--city ignored, terminal cancelled", nif_only, Options({}, "Porto", {}), true, "\n", false,
       Company("Lisboa", "1000-001", "123", false, true), true},
      {"--city ignored, terminal answers", nif_only, Options({}, "Porto", {}), true,
       "12\n999999990\n", true, Company("Lisboa", "1000-001", "999999990", false, true), true},
      // A postal code answer that is not one is refused, never cut or padded into one; the
      // answer is what the dialog collects when it cannot close with Ok.
      {"--postal-code without hyphen", address, Options("40001", " Porto", "1"), false, "", false,
       Company("Porto", "4000-000", "999999990", true, false)},
      {"--postal-code too long", address, Options("12345-6789", {}, {}), false, "", false,
       Company("", "1234-000", "999999990", true, false)},
      {"--postal-code with blanks around", address, Options(" 4000-001 ", "Porto", {}), false, "",
       true, Company("Porto", "4000-001", "999999990", true, false)},
      {"terminal address", address, Options({}, {}, {}), true, "1000-01\n1100-148\n  \n", false,
       Company("", "1100-148", "999999990", true, false), true},
  };
  for (const CompanyCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.terminal);
    std::ostringstream err;
    CliPrompts prompts(c.options, in, err, c.interactive);
    // Starts out empty, so the comparisons below show that the call fills the fields itself, on
    // failure too.
    TCompany answer;
    EXPECT_EQ(prompts.EditCompanyInfo(c.question, answer), c.ok);
    EXPECT_EQ(answer.city, c.answer.city);
    EXPECT_EQ(answer.postalcode, c.answer.postalcode);
    EXPECT_EQ(answer.nif, c.answer.nif);
    EXPECT_EQ(answer.edit_address, c.answer.edit_address);
    EXPECT_EQ(answer.edit_nif, c.answer.edit_nif);
    // Only a question asked on the terminal prints anything.
    EXPECT_EQ(!err.str().empty(), c.asks);
  }
}

// A postal code typed at the prompt that is not four digits, a hyphen and three digits is
// explained and asked again, never cut or padded; so is a city with a control character.
TEST(CliPromptsTest, TerminalAnswersAreTakenWholeOrAskedAgain) {
  const std::string kPostalCodeAgain =
      "Código postal inválido: escreva quatro algarismos, um hífen e três algarismos "
      "(0000-000).\n";
  const std::string kCityAgain =
      "Cidade inválida: não pode ter quebras de linha, tabulações nem outros caracteres de "
      "controlo.\n";
  // Each row tests one field, and asked_again says whether the explanation for that field must
  // appear.
  struct Case {
    std::string typed;  // the first answer to the question, then a good one
    bool postal_code;   // else the city
    std::string taken;
    bool asked_again;
  };
  // Seven digits without the hyphen are refused although the intended code is plain. Full-width
  // digits are not ASCII digits and are refused as well. A CR is dropped at the end of a line but
  // refused inside a city.
  const Case cases[] = {
      {"2750642", true, "2750-642", true},
      {"2750 642", true, "2750-642", true},
      {"1000 001", true, "2750-642", true},
      {"27500-642", true, "2750-642", true},
      {"2750-6420", true, "2750-642", true},
      {"2750-64", true, "2750-642", true},
      {"2750", true, "2750-642", true},
      {"abcd-efg", true, "2750-642", true},
      {"２７５０-６４２", true, "2750-642", true},  // full-width digits
      {" 1000-001 \r", true, "1000-001", false},  // blanks and a CR LF's CR around it
      {"Lis\tboa", false, "Lisboa", true},
      {"Lis\rboa", false, "Lisboa", true},
      {"Póvoa & Filhos <Lda>", false, "Póvoa & Filhos <Lda>", false},
  };
  const TCompany address = Company("", "1000", "999999990", true, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.typed));
    // The postal code is asked before the city, so a row about the city first supplies a good
    // postal code. When the typed postal code is accepted at once, the spare "2750-642" is read as
    // the city and "Lisboa" stays unread.
    const std::string terminal = c.postal_code ? c.typed + "\n2750-642\nLisboa\n"
                                               : "1000-001\n" + c.typed + "\nLisboa\n";
    std::istringstream in(terminal);
    std::ostringstream err;
    const CliOptions none;
    CliPrompts prompts(none, in, err, true);
    TCompany answer;
    EXPECT_TRUE(prompts.EditCompanyInfo(address, answer));
    // Compares only the field under test, because the other may hold a spare line of the script.
    EXPECT_EQ(c.postal_code ? answer.postalcode : answer.city, c.taken);
    const std::string again = c.postal_code ? kPostalCodeAgain : kCityAgain;
    EXPECT_EQ(err.str().find(again) != std::string::npos, c.asked_again) << err.str();
  }
}

TEST(CliPromptsTest, TaxQuestion) {
  CliOptions options;
  // Two entries match the rate 23 once trimmed, " 23 " with NOR and "23" with OUT; the first one
  // given must win.
  options.tax_codes = {{"6", "RED"}, {" 23 ", "NOR"}, {"23", "OUT"}, {"isento", "ISE"}};
  // The code is expected even when ok is false: "OUT" is then only a preselection drawn from the
  // description, and "x" is the code of the question, left as it was.
  struct Case {
    TTax question;
    bool interactive;
    std::string terminal;
    bool ok;
    std::string code;
  } cases[] = {
      {{"N", "Taxa Normal", "23"}, false, "", true, "NOR"},   // first match, both trimmed
      {{"x", "Isenção", " Isento"}, false, "", true, "ISE"},  // upper-cased
      {{"x", "Outra", "13"}, false, "int\n", false, "OUT"},   // preselected from "Out"
      {{"x", "Intermédia", "13"}, true, "abc\n int \n", true, "INT"},
      {{"x", "Taxa", "13"}, true, "", false, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question.percentage + " " + c.terminal);
    std::istringstream in(c.terminal);
    std::ostringstream err;
    CliPrompts prompts(options, in, err, c.interactive);
    TTax answer;
    EXPECT_EQ(prompts.EditTaxInfo(c.question, answer), c.ok);
    // Only the code may change. The percentage returns exactly as asked, so " Isento" keeps its
    // leading blank although it was trimmed for the match.
    EXPECT_EQ(answer, (TTax{c.code, c.question.description, c.question.percentage}));
  }
}

// The options answer the engine's real questions: a document with an invalid company tax
// number and an unaccepted tax code.
TEST(CliPromptsTest, OptionsAnswerTheRunsQuestions) {
  const std::string cancelled =
      "Não foi atualizada qualquer informação!\nO ficheiro SAFT continua inválido.\n";
  // Exit 1 goes with corrections reported by the dry run, exit 2 with a run cancelled because a
  // question had no acceptable answer.
  struct Case {
    std::vector<std::string> options;
    int exit;
    std::string out_tail;  // after the opening lines
    std::string err;
  } cases[] = {
      {{"--nif=999999990", "--tax-code", "23=nor"},
       1,
       "1> Empresa (NIF): \"123456780\" -> \"999999990\"\n"
       "2> Taxa \"Taxa Normal (23)\" (código): \"N\" -> \"NOR\"\n"
       "\n"
       "Simulação: o ficheiro não foi alterado.\n",
       ""},
      // The question left unanswered is named, with the option that answers it.
      {{"--nif=123456789"},
       2,
       "",
       "verifax-cli: falta --tax-code: o código 'N' da taxa '23' (Taxa Normal) não é aceite: "
       "indique --tax-code 23=CÓDIGO\n" +
           cancelled},
      // A rejected answer says why before the cancellation.
      {{"--nif=1", "--tax-code=23=NOR"},
       2,
       "",
       "verifax-cli: valor recusado para --nif: '1' (não tem 9 dígitos)\n" + cancelled},
      {{"--city=Porto", "--tax-code=23=NOR"},
       2,
       "",
       "verifax-cli: falta --nif: o número de contribuinte do ficheiro, '123456780', não é "
       "válido (o dígito de controlo não confere)\n" +
           cancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0]);
    ScratchDir dir;
    std::string file = dir.CopyFixture("cli_questions.xml", "q.xml").string();
    // Confirms in advance and simulates, so the only questions left are those about the company
    // and the tax code. The remaining options follow the file name.
    std::vector<std::string> args = {"-yn", file};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // Holds no input, and RunCli is told false below, so an unanswered question must end in an
    // error instead of a prompt.
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(RunCli(args, in, out, err, false, NumberFormat{}), c.exit);
    // An empty tail stands for an entirely empty stdout: a cancelled run does not print the
    // opening line either.
    EXPECT_EQ(out.str(), c.out_tail.empty()
                             ? ""
                             : "A inspecionar o ficheiro: \"" + file + "\"\n\n" + c.out_tail);
    EXPECT_EQ(err.str(), c.err);
    // Holds for each case, the successful simulation as well as the cancelled runs.
    EXPECT_EQ(ReadBytes(file), ReadBytes(testing::Fixture("cli_questions.xml")));
  }
}

}  // namespace
}  // namespace verifax
