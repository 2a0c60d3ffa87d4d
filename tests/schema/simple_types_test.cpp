// Simple values against the schema's simple types: blank handling, lexical forms,
// facets, leap days, patterns and enumerations.

#include "schema/simple_types.h"

#include <gtest/gtest.h>

#include <string>

#include "schema/schema_model.h"

namespace verifax::schema {
namespace {

// Runs element texts through ValueChecker and compares the fault it reports, in Portuguese, with
// tables of cases. TypeNamed turns a case's type name into the index Check takes, and one checker
// then judges the text twice, so that a remembered answer is held against the first one. A case
// without a fault must give an empty message; another only has to contain the given piece. Two
// plain tests at the end call QuoteValue and CompareDecimals directly.
struct ValueCase {
  std::string type;   // the simple type, as the tables name it
  std::string value;  // the element's text
  std::string fault;  // "" : valid; else a piece of the message
};

// googletest finds this by argument-dependent lookup, so it must stay in ValueCase's namespace;
// without it a failing case would be shown as raw bytes.
void PrintTo(const ValueCase& c, std::ostream* os) {
  *os << c.type << " '" << c.value << "'";
}

// The index comes from the tables but is used on the model's list, so both must keep the same
// order. For an unknown name the test is already marked failed, and 0 only lets the caller go on.
int TypeNamed(std::string_view name) {
  const auto& types = tables::SafTPt().simple_types;
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (types[i].name == name) return static_cast<int>(i);
  }
  ADD_FAILURE() << "no simple type " << name;
  return 0;
}

// The instantiated cases run under names such as Decimals/ValueTest, while the plain TESTs at the
// end run as ValueTest without this fixture; a filter of ValueTest.* picks only those.
class ValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueTest, IsJudgedAsTheSchemaSays) {
  ValueChecker checker(Model::SafTPt().simple_types());
  std::string_view normalized;
  const std::string fault = checker.Check(TypeNamed(GetParam().type), GetParam().value, normalized);
  // The empty fault needs its own branch: find with an empty string succeeds at position 0 of any
  // message, so the other branch would accept every fault.
  if (GetParam().fault.empty()) {
    EXPECT_EQ(fault, "");
  } else {
    EXPECT_NE(fault.find(GetParam().fault), std::string::npos) << fault;
  }
  // Asking again (now from the checker's memory of recent values) gives the same answer.
  EXPECT_EQ(checker.Check(TypeNamed(GetParam().type), GetParam().value, normalized), fault);
}

// The lower bound is tested by value, so -0.00 passes as zero and -0.01 does not. Blanks around
// the number are dropped, blanks inside it are an error: ' 4.6788' is valid, '1 000' is not.
// Digits may be absent on one side of the point, as in 1. and .5, but not on both.
INSTANTIATE_TEST_SUITE_P(
    Decimals, ValueTest,
    ::testing::Values(
        ValueCase{"SAFmonetaryType", "0", ""}, ValueCase{"SAFmonetaryType", "0.00", ""},
        ValueCase{"SAFmonetaryType", "-0.00", ""}, ValueCase{"SAFmonetaryType", " 4.6788", ""},
        ValueCase{"SAFmonetaryType", "\t4.6788\r\n", ""}, ValueCase{"SAFmonetaryType", "1.", ""},
        ValueCase{"SAFmonetaryType", ".5", ""}, ValueCase{"SAFmonetaryType", "+1.50", ""},
        ValueCase{"SAFmonetaryType", "000123.4500", ""},
        ValueCase{"SAFmonetaryType", "-0.01", "'-0.01' é negativo; deve ser 0 ou mais"},
        ValueCase{"SAFmonetaryType", "1,5", "o separador decimal é o ponto"},
        ValueCase{"SAFmonetaryType", "1e5", "'1e5' não é um número válido"},
        ValueCase{"SAFmonetaryType", "1.2.3", "não é um número válido"},
        ValueCase{"SAFmonetaryType", ".", "não é um número válido"},
        ValueCase{"SAFmonetaryType", "- 1", "não é um número válido"},
        ValueCase{"SAFmonetaryType", "1 000", "não é um número válido"},
        ValueCase{"SAFmonetaryType", "", "está vazio; deve ser um número"},
        ValueCase{"SAFmonetaryType", "  ", "está vazio; deve ser um número"}));

// The 30-digit value is valid yet fits no 64-bit integer. Range goes by value, not by length:
// 0999999990 has ten digits but is 999999990, inside 100000000 to 999999999, while 99999999 and
// 1000000000 lie one outside either end. Form is judged apart from value, so 1.0 is refused
// although it is whole.
INSTANTIATE_TEST_SUITE_P(
    Integers, ValueTest,
    ::testing::Values(ValueCase{"xs:nonNegativeInteger", "0", ""},
                      ValueCase{"xs:nonNegativeInteger", "-0", ""},
                      ValueCase{"xs:nonNegativeInteger", "+5", ""},
                      ValueCase{"xs:nonNegativeInteger", "123456789012345678901234567890", ""},
                      ValueCase{"xs:nonNegativeInteger", "-1", "'-1' é negativo"},
                      ValueCase{"xs:nonNegativeInteger", "1.0", "'1.0' não é um número inteiro"},
                      ValueCase{"xs:nonNegativeInteger", "",
                                "está vazio; deve ser um número inteiro"},
                      ValueCase{"SAFPTPortugueseVatNumber", "999999990", ""},
                      ValueCase{"SAFPTPortugueseVatNumber", " 0999999990 ", ""},
                      ValueCase{"SAFPTPortugueseVatNumber", "99999999",
                                "'99999999' está fora do intervalo: deve ser um número inteiro "
                                "de 100000000 a 999999999"},
                      ValueCase{"SAFPTPortugueseVatNumber", "1000000000", "fora do intervalo"},
                      ValueCase{"SAFPTTaxonomyCode", "999", ""},
                      ValueCase{"SAFPTTaxonomyCode", "0", "fora do intervalo"},
                      ValueCase{"SAFPTTaxonomyCode", "1000", "fora do intervalo"},
                      ValueCase{"SAFPTTaxonomyCode", "", "está vazio"}));

// 2000 divides by 400 and has a 29 February, 1900 does not. A year may have more than four digits,
// but then no leading zero: 12024 is valid, 02024 is not. Hour 24 stands only for midnight
// exactly, and a zone offset ends at 14:00. 10000-01-01 is well formed and fails SAFPTDateSpan
// only for lying past 9999-12-31.
INSTANTIATE_TEST_SUITE_P(
    Dates, ValueTest,
    ::testing::Values(
        ValueCase{"SAFdateType", "2024-02-29", ""}, ValueCase{"SAFdateType", "2000-02-29", ""},
        ValueCase{"SAFdateType", "2023-02-29", "'2023-02-29' não é uma data válida"},
        ValueCase{"SAFdateType", "1900-02-29", "não é uma data válida"},
        ValueCase{"SAFdateType", "2024-04-31", "não é uma data válida"},
        ValueCase{"SAFdateType", "2024-13-01", "não é uma data válida"},
        ValueCase{"SAFdateType", "2024-00-10", "não é uma data válida"},
        ValueCase{"SAFdateType", "2024-1-01", "não é uma data válida"},
        ValueCase{"SAFdateType", "24-01-01", "não é uma data válida"},
        ValueCase{"SAFdateType", "02024-01-01", "não é uma data válida"},
        ValueCase{"SAFdateType", "12024-01-01", ""}, ValueCase{"SAFdateType", "-0044-03-15", ""},
        ValueCase{"SAFdateType", " 2024-01-01\n", ""}, ValueCase{"SAFdateType", "2024-01-01Z", ""},
        ValueCase{"SAFdateType", "2024-01-01+14:00", ""},
        ValueCase{"SAFdateType", "2024-01-01+14:30", "não é uma data válida"},
        ValueCase{"SAFdateType", "2024-01-01 ", ""},
        ValueCase{"SAFdateType", "2024-01-01T00:00:00", "não é uma data válida"},
        ValueCase{"SAFdateTimeType", "2024-03-01T10:00:00", ""},
        ValueCase{"SAFdateTimeType", "2024-02-29T23:59:59.999", ""},
        ValueCase{"SAFdateTimeType", "2024-03-01T24:00:00", ""},
        ValueCase{"SAFdateTimeType", "2024-03-01T24:00:01", "não é uma data e hora"},
        ValueCase{"SAFdateTimeType", "2024-03-01T10:00:60", "não é uma data e hora"},
        ValueCase{"SAFdateTimeType", "2024-03-01T10:00", "não é uma data e hora"},
        ValueCase{"SAFdateTimeType", "2024-03-01 10:00:00", "não é uma data e hora"},
        ValueCase{"SAFdateTimeType", "2024-03-01T10:00:00.", "não é uma data e hora"},
        ValueCase{"SAFdateTimeType", "2024-03-01T10:00:00-03:00", ""},
        ValueCase{"SAFPTDateSpan", "2000-01-01", ""}, ValueCase{"SAFPTDateSpan", "9999-12-31", ""},
        ValueCase{"SAFPTDateSpan", "1999-12-31",
                  "está fora do intervalo: deve ser de 2000-01-01 a 9999-12-31"},
        ValueCase{"SAFPTDateSpan", "10000-01-01", "fora do intervalo"}));

// Blanks count in these types: one space satisfies a length of 1 to 10, and 'FT A/1 ' or ' N'
// fails for its extra blank. Length is in characters, so ten accented letters pass a maximum of 10
// though they take 20 bytes in UTF-8. 1234 fits [0-9]* but not the length, 1234a has the length
// but not the form, and each message names the facet that failed.
INSTANTIATE_TEST_SUITE_P(
    Strings, ValueTest,
    ::testing::Values(
        ValueCase{"SAFPTtextTypeMandatoryMax10Car", "",
                  "está vazio; deve ter de 1 a 10 caracteres"},
        ValueCase{"SAFPTtextTypeMandatoryMax10Car", " ", ""},
        ValueCase{"SAFPTtextTypeMandatoryMax10Car", "a\nb", ""},
        ValueCase{"SAFPTtextTypeMandatoryMax10Car", "0123456789", ""},
        ValueCase{"SAFPTtextTypeMandatoryMax10Car", "çãõéàüíóúâ", ""},
        ValueCase{"SAFPTtextTypeMandatoryMax10Car", "01234567890",
                  "'01234567890' tem 11 caracteres; deve ter de 1 a 10 caracteres"},
        ValueCase{"SAFPTProductDescription", "x", "'x' tem 1 carácter; deve ter de 2 a 200"},
        ValueCase{"EACCode", "12345", ""},
        ValueCase{"EACCode", "1234", "deve ter exatamente 5 caracteres"},
        ValueCase{"EACCode", "1234a", "'1234a' não tem a forma exigida (padrão (([0-9]*)))"},
        ValueCase{"InvoiceNo", "FT A/1", ""},
        ValueCase{"InvoiceNo", "FT A/B", "não tem a forma exigida"},
        ValueCase{"InvoiceNo", "FTA/1", "não tem a forma exigida"},
        ValueCase{"InvoiceNo", "FT A/1 ", "não tem a forma exigida"},
        ValueCase{"CompanyID", "503140600", ""},
        ValueCase{"CompanyID", "Conservatória de Lisboa 1234/56", ""},
        ValueCase{"CompanyID", "5031", "não tem a forma exigida"}, ValueCase{"Country", "PT", ""},
        ValueCase{"Country", "pt", "'pt' não tem a forma exigida (padrão AD|AE|"},
        ValueCase{"Country", "Desconhecido", "não tem a forma exigida"},
        ValueCase{"CustomerCountry", "Desconhecido", ""}, ValueCase{"TaxCode", "NOR", ""},
        ValueCase{"TaxCode", "A.B1", ""}, ValueCase{"TaxCode", "N-R", "não tem a forma exigida"},
        ValueCase{"TaxCode", "", "está vazio; deve ter de 1 a 10 caracteres"},
        ValueCase{"AuditFileVersion", "1.04_01", ""},
        ValueCase{"AuditFileVersion", "1.03_01", "não tem a forma exigida"},
        ValueCase{"AuditFileVersion", "", "está vazio (padrão 1\\.04_01)"},
        ValueCase{"InvoiceStatus", "N", ""},
        ValueCase{"InvoiceStatus", "n",
                  "'n' não é um valor aceite; valores aceites: N, S, A, R, F"},
        ValueCase{"InvoiceStatus", " N", "não é um valor aceite"},
        ValueCase{"CurrencyPT", "", "está vazio; valores aceites: EUR"}));

// A line break or tab comes out as a backslash and a letter, and 60 characters are cut to 40 with
// the ellipsis inside the closing quote.
TEST(ValueTest, QuotedValuesStayOnOneLineAndShort) {
  EXPECT_EQ(QuoteValue("a\nb\tc"), "'a\\nb\\tc'");
  const std::string long_value(60, 'x');
  EXPECT_EQ(QuoteValue(long_value), "'" + std::string(40, 'x') + "…'");
  EXPECT_EQ(QuoteValue("ção"), "'ção'");
}

// Comparing as text would put 10 before 9.99, and comparing magnitudes alone would put -10 above
// -9.99. A sign on zero, leading zeros and trailing zeros make no difference.
TEST(ValueTest, DecimalsCompareByValue) {
  EXPECT_EQ(CompareDecimals("0", "0.00"), 0);
  EXPECT_EQ(CompareDecimals("-0", "+0.0"), 0);
  EXPECT_EQ(CompareDecimals("10", "9.99"), 1);
  EXPECT_EQ(CompareDecimals("-10", "-9.99"), -1);
  EXPECT_EQ(CompareDecimals("000.5", ".50"), 0);
}

}  // namespace
}  // namespace verifax::schema
