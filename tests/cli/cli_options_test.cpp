/*
 * Pins down how the command line is read, in two ways. Accepted lines go straight to
 * ParseArguments and the resulting options are compared; refused lines, and the help and version
 * requests, go through RunCli over string streams, where the exit code and the text on stdout and
 * stderr are compared. The refused lines form one table, and a single parameterized test adds the
 * program prefix and the closing hint to each message.
 */
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_app.h"

namespace verifax {
namespace {

using Args = std::vector<std::string>;

// The same option set is reached through a cluster ("-yn" sets both yes and dry_run), a value
// joined by "=" and a value in the next argument. The file name sits among the options, so its
// position must not matter.
TEST(CliOptionsTest, CombinedShortOptionsAndBothValueForms) {
  ParseResult r =
      ParseArguments({"-yn", "--city=Lisboa", "--postal-code", "1000-001", "f.xml", "--nif", "-5",
                      "--tax-code=23=nor", "--tax-code", " 6 =ISE", "--no-input"});
  // Stops here on a refused line, since the options are worth comparing only after a successful
  // parse; the text says why it was refused.
  ASSERT_EQ(r.status, ParseStatus::kRun) << r.text;
  const CliOptions& o = r.options;
  EXPECT_TRUE(o.yes);
  EXPECT_TRUE(o.dry_run);
  EXPECT_TRUE(o.no_input);
  EXPECT_EQ(o.city, "Lisboa");
  EXPECT_EQ(o.postal_code, "1000-001");
  EXPECT_EQ(o.nif, "-5");  // the next argument is the value, whatever it looks like
  // In "--tax-code=23=nor" the first "=" ends the option name and the second splits rate from
  // code. The code is stored in upper case, but the rate keeps its blanks, " 6 ", and the pairs
  // keep the order of the command line.
  EXPECT_EQ(o.tax_codes, (std::vector<TaxCodeOption>{{"23", "NOR"}, {" 6 ", "ISE"}}));
  EXPECT_EQ(o.file, "f.xml");
}

// After "--" nothing is an option any more, so "-y" becomes the file name and yes stays false.
TEST(CliOptionsTest, DefaultsAndDoubleDash) {
  ParseResult r = ParseArguments({"--", "-y"});
  ASSERT_EQ(r.status, ParseStatus::kRun) << r.text;
  EXPECT_FALSE(r.options.yes);
  EXPECT_FALSE(r.options.dry_run);
  EXPECT_FALSE(r.options.no_input);
  EXPECT_FALSE(r.options.city || r.options.postal_code || r.options.nif);
  EXPECT_TRUE(r.options.tax_codes.empty());
  EXPECT_EQ(r.options.file, "-y");
}

// The value is "a=b=Out". Splitting at its last "=" gives the rate "a=b" and the code "OUT";
// splitting at the first would leave "b=Out", which is no code.
TEST(CliOptionsTest, TaxCodeSplitsAtTheLastEqualsSign) {
  ParseResult r = ParseArguments({"--tax-code=a=b=Out", "f"});
  ASSERT_EQ(r.status, ParseStatus::kRun) << r.text;
  EXPECT_EQ(r.options.tax_codes, (std::vector<TaxCodeOption>{{"a=b", "OUT"}}));
}

// A rate written with its percent sign is the rate: the sign is dropped, not compared.
TEST(CliOptionsTest, TaxCodeTakesThePercentSignAtTheEnd) {
  // Blanks before the sign stay in the rate, so "23 %" gives "23 ", while blanks after it go with
  // it: " 6 % " gives " 6 ", not two blanks at the end. A lone "%" is accepted and leaves an empty
  // rate.
  const struct {
    const char* option;
    const char* percent;
  } cases[] = {{"23%=NOR", "23"},     {"23 %=NOR", "23 "},       {" 6 % =ISE", " 6 "},
               {"13,5%=int", "13,5"}, {"isento%=ISE", "isento"}, {"%=OUT", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    ParseResult r = ParseArguments({"--tax-code", c.option, "f"});
    ASSERT_EQ(r.status, ParseStatus::kRun) << r.text;
    // Must be an ASSERT: with an empty list the index on the next line would be undefined
    // behaviour.
    ASSERT_EQ(r.options.tax_codes.size(), 1u);
    EXPECT_EQ(r.options.tax_codes[0].percent, c.percent);
  }
}

// The message leaves out the "verifax-cli: " prefix and the help hint, which the test adds to each
// case.
struct UsageCase {
  Args args;
  std::string message;  // the first line on stderr
};

class CliUsageErrorTest : public ::testing::TestWithParam<UsageCase> {};

// Both streams are compared in full, so an error must leave stdout empty and put nothing on stderr
// beyond the message and the hint.
TEST_P(CliUsageErrorTest, ExitsWith64AndAHint) {
  std::istringstream in;
  std::ostringstream out, err;
  EXPECT_EQ(RunCli(GetParam().args, in, out, err, false, NumberFormat{}), 64);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "verifax-cli: " + GetParam().message +
                           "\nUse 'verifax-cli --help' para ver as opções.\n");
}

// Starts with the quote that closes the refused value, so a case writes "'23" and lets the hint
// finish it. The postal code hint has no such quote, and its cases close the value themselves.
const std::string kTaxCodeHint = "' (esperado TAXA=CÓDIGO, com CÓDIGO ISE, RED, INT, NOR ou OUT)";
const std::string kPercentSignHint = "' (o sinal % só pode vir no fim da TAXA, como em 23%=NOR)";
const std::string kPostalCodeHint =
    " (esperado 0000-000: quatro algarismos, um hífen e três algarismos)";
// The refused value is not repeated in this message; a value such as "Lis\nboa" would break the
// error line in two.
const std::string kControlHint = "tem uma quebra de linha ou outro carácter de controlo";

// Some neighbouring cases differ for a reason. "-yx" blames only -x, because -y is known, and
// "--ye" is not taken as short for --yes. A dry run does not stand in for --yes under --no-input.
// An empty --report counts as a missing value, while an empty --postal-code is an invalid one.
// Blanks are kept in a rate but refused before a code, as in "23= NOR". "1000-001\n" is reported
// for its control character, not for its format.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsageErrorTest,
    ::testing::Values(
        UsageCase{{}, "falta o FICHEIRO"}, UsageCase{{"-y"}, "falta o FICHEIRO"},
        UsageCase{{"a.xml", "--nif=1", "b.xml"},
                  "--nif responde pelos dados de uma só empresa: não se usa com mais de um "
                  "FICHEIRO nem com uma PASTA"},
        UsageCase{{"--city=Porto", "a.xml", "b.xml", "--postal-code=1000-001"},
                  "--city e --postal-code respondem pelos dados de uma só empresa: não se usam "
                  "com mais de um FICHEIRO nem com uma PASTA"},
        UsageCase{{"a.xml", "--report="}, "a opção --report requer um valor"},
        UsageCase{{"--no-input", "f"},
                  "--no-input não deixa perguntar nada: a confirmação tem de vir de --yes"},
        UsageCase{{"-n", "f", "--no-input", "--tax-code=23=NOR"},
                  "--no-input não deixa perguntar nada: a confirmação tem de vir de --yes"},
        UsageCase{{"--bogus", "f"}, "opção desconhecida: --bogus"},
        UsageCase{{"-yx", "f"}, "opção desconhecida: -x"},
        UsageCase{{"--ye", "f"}, "opção desconhecida: --ye"},
        UsageCase{{"f", "--city"}, "a opção --city requer um valor"},
        UsageCase{{"--yes=1", "f"}, "a opção --yes não aceita valor"},
        UsageCase{{"--tax-code", "23", "f"}, "valor inválido para --tax-code: '23" + kTaxCodeHint},
        UsageCase{{"--tax-code=23=XYZ", "f"},
                  "valor inválido para --tax-code: '23=XYZ" + kTaxCodeHint},
        UsageCase{{"--tax-code=23= NOR", "f"},
                  "valor inválido para --tax-code: '23= NOR" + kTaxCodeHint},
        UsageCase{{"--tax-code=23=", "f"}, "valor inválido para --tax-code: '23=" + kTaxCodeHint},
        // A percent sign anywhere but at the end of the rate could never match.
        UsageCase{{"--tax-code=2%3=NOR", "f"},
                  "valor inválido para --tax-code: '2%3=NOR" + kPercentSignHint},
        UsageCase{{"--tax-code", "23%%=NOR", "f"},
                  "valor inválido para --tax-code: '23%%=NOR" + kPercentSignHint},
        UsageCase{{"--tax-code", "%23=NOR", "f"},
                  "valor inválido para --tax-code: '%23=NOR" + kPercentSignHint},
        // An answer is never cut nor padded, and holds no line break nor control character.
        UsageCase{{"--postal-code=2750642", "f"},
                  "valor inválido para --postal-code: '2750642'" + kPostalCodeHint},
        UsageCase{{"--postal-code", "2750 642", "f"},
                  "valor inválido para --postal-code: '2750 642'" + kPostalCodeHint},
        UsageCase{{"--postal-code=1000-01", "f"},
                  "valor inválido para --postal-code: '1000-01'" + kPostalCodeHint},
        UsageCase{{"--postal-code=12345-6789", "f"},
                  "valor inválido para --postal-code: '12345-6789'" + kPostalCodeHint},
        UsageCase{{"--postal-code=", "f"}, "valor inválido para --postal-code: ''" + kPostalCodeHint},
        UsageCase{{"--city", "Lis\nboa", "f"}, "valor inválido para --city: " + kControlHint},
        UsageCase{{"--city=Lisboa\r\n", "f"}, "valor inválido para --city: " + kControlHint},
        UsageCase{{"--city=\tLisboa", "f"}, "valor inválido para --city: " + kControlHint},
        UsageCase{{"--postal-code=1000-001\n", "f"},
                  "valor inválido para --postal-code: " + kControlHint},
        UsageCase{{"--nif=999999990\t", "f"}, "valor inválido para --nif: " + kControlHint},
        UsageCase{{"--tax-code=23\n=NOR", "f"}, "valor inválido para --tax-code: " + kControlHint}));

// Characters that are special in XML pass through the parser unescaped.
TEST(CliOptionsTest, AnswersThatAreTakenAsGiven) {
  ParseResult r = ParseArguments({"--city=Sá & Filhos <Lda>", "--postal-code= 2750-642 ",
                                  "--nif=999999990", "f"});
  ASSERT_EQ(r.status, ParseStatus::kRun) << r.text;
  EXPECT_EQ(r.options.city, "Sá & Filhos <Lda>");
  EXPECT_EQ(r.options.postal_code, " 2750-642 ");  // the blanks around it are trimmed later
}

// Help wins over an unknown option that follows it, and --version over two file names that precede
// it.
TEST(CliOptionsTest, HelpAndVersionExitZeroOnStdout) {
  struct Case {
    Args args;
    std::string expected_start;
  } cases[] = {
      {{"--help"}, "Utilização: verifax-cli [opções] FICHEIRO\n"},
      {{"--help", "--bogus"}, "Utilização: verifax-cli"},
      {{"x", "y", "--version"}, "verifax-cli "},
  };
  for (const Case& c : cases) {
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(RunCli(c.args, in, out, err, false, NumberFormat{}), 0);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test; the rest of the help text can change freely.
    EXPECT_EQ(out.str().rfind(c.expected_start, 0), 0u) << out.str();
    EXPECT_EQ(err.str(), "");
  }
  std::istringstream in;
  std::ostringstream out, err;
  RunCli({"--version"}, in, out, err, false, NumberFormat{});
  // The pattern must cover the whole output: "verifax-cli 1.2\n" passes, while a suffix after the
  // digits or a second line fails.
  EXPECT_TRUE(std::regex_match(out.str(), std::regex("verifax-cli [0-9]+(\\.[0-9]+)*\n")))
      << out.str();
}

}  // namespace
}  // namespace verifax
