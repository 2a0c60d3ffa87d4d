// The exact decimals that the control totals add up: xs:decimal's lexical forms after
// whitespace collapse, sums without loss at any size, comparison by value.

#include "schema/decimal.h"

#include <gtest/gtest.h>

#include <string>

namespace verifax::schema {
namespace {

// Parses a literal that the tests take for granted. A bad one is recorded as a failure but doesn't
// stop the test: the helper then returns a zero, so later lines still run.
Decimal D(std::string_view text) {
  std::optional<Decimal> d = Decimal::Parse(text);
  EXPECT_TRUE(d.has_value()) << "not a decimal: '" << text << "'";
  return d.value_or(Decimal());
}

// The printed form is held apart from the input because printing normalizes: "+1.5" comes back as
// "1.5" and "007.50" as "7.50".
struct LexicalCase {
  const char* text;
  const char* printed;  // nullptr: not an xs:decimal
};

class DecimalLexical : public ::testing::TestWithParam<LexicalCase> {};

// A null `printed` asks for a refusal. The dereference in that branch is reached only when the
// expectation has failed, that is, when there is a value to show. The other branch asserts first,
// since an empty optional must not be dereferenced.
TEST_P(DecimalLexical, ParsesWhatXsdAcceptsAndPrintsItBack) {
  const LexicalCase& c = GetParam();
  std::optional<Decimal> d = Decimal::Parse(c.text);
  if (c.printed == nullptr) {
    EXPECT_FALSE(d.has_value()) << d->ToString();
  } else {
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->ToString(), c.printed);
  }
}

// Fraction digits are kept as written, so "10.00" does not shrink to "10". Extra leading zeros go,
// a missing integer digit is supplied (".5" prints "0.5") and zero loses its minus sign. The
// no-break space is split from the "1" because a hex escape takes every hex digit that follows:
// "\xA01" would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Forms, DecimalLexical,
    ::testing::Values(
        LexicalCase{"0", "0"}, LexicalCase{"10.00", "10.00"}, LexicalCase{"1234.5678", "1234.5678"},
        LexicalCase{"+1.5", "1.5"}, LexicalCase{"-1.5", "-1.5"}, LexicalCase{"-0", "0"},
        LexicalCase{"-0.00", "0.00"}, LexicalCase{".5", "0.5"}, LexicalCase{"5.", "5"},
        LexicalCase{"007.50", "7.50"}, LexicalCase{"0.0001", "0.0001"},
        LexicalCase{" 4.6788", "4.6788"}, LexicalCase{"\t\r\n 12.5 \n", "12.5"},
        LexicalCase{"123456789012345678901234567890.123456789012345678901",
                    "123456789012345678901234567890.123456789012345678901"},
        LexicalCase{"1000000000", "1000000000"}, LexicalCase{"0.000000001", "0.000000001"},
        // Not decimals: empty, blank, sign or point alone, exponent, comma,
        // blanks inside, a second point or sign, other spaces than XML's.
        LexicalCase{"", nullptr}, LexicalCase{"   ", nullptr}, LexicalCase{"+", nullptr},
        LexicalCase{".", nullptr}, LexicalCase{"-.", nullptr}, LexicalCase{"1e3", nullptr},
        LexicalCase{"12,50", nullptr}, LexicalCase{"1 000.00", nullptr},
        LexicalCase{"1.2.3", nullptr}, LexicalCase{"+-1", nullptr},
        LexicalCase{"\xC2\xA0"
                    "1",
                    nullptr},
        LexicalCase{"INF", nullptr}, LexicalCase{"0x10", nullptr}));

// An integer takes the same blanks, plus sign and leading zeros as a decimal, but the point itself
// is refused, even where the value is whole, as in "24.0".
TEST(Decimal, IntegersRefuseAPoint) {
  EXPECT_EQ(Decimal::ParseInteger(" 24 ")->ToString(), "24");
  EXPECT_EQ(Decimal::ParseInteger("+0007")->ToString(), "7");
  EXPECT_FALSE(Decimal::ParseInteger("24.0").has_value());
  EXPECT_FALSE(Decimal::ParseInteger("24.").has_value());
  EXPECT_FALSE(Decimal::ParseInteger("").has_value());
}

// The two-argument form reports by its bool and writes only on success, so a caller may go on
// using the earlier value after a bad text.
TEST(Decimal, ParseIntoKeepsTheOldValueOnAFailure) {
  Decimal d = D("3.25");
  EXPECT_FALSE(Decimal::Parse("abc", d));
  EXPECT_EQ(d.ToString(), "3.25");
  EXPECT_TRUE(Decimal::Parse("7", d));
  EXPECT_EQ(d.ToString(), "7");
}

// Equality ignores trailing zeros, though ToString keeps them. Scales have to be aligned before
// digits are compared: 1.05 against 1.1 is 105 against 110, while the bare digits 105 and 11 would
// give the wrong order. Between negatives the larger magnitude is the smaller value.
TEST(Decimal, ComparesValuesWhateverTheScale) {
  EXPECT_EQ(D("10"), D("10.00"));
  EXPECT_EQ(D("0"), D("-0.000"));
  EXPECT_EQ(D("14918.709"), D("14918.7090"));
  EXPECT_LT(D("1.05"), D("1.1"));
  EXPECT_LT(D("-2"), D("-1.999"));
  EXPECT_LT(D("-0.01"), D("0"));
  EXPECT_GT(D("1000000000.000000001"), D("1000000000"));
  EXPECT_LT(D("999999999.999999999"), D("1000000000"));
  EXPECT_NE(D("3295.92"), D("3295.922006"));
}

// Results are compared as text, so a case fixes the number of fraction digits as well as the
// value.
struct SumCase {
  const char* a;
  const char* b;
  const char* sum;
  const char* difference;  // a - b
};

class DecimalArithmetic : public ::testing::TestWithParam<SumCase> {};

TEST_P(DecimalArithmetic, AddsAndSubtractsExactly) {
  const SumCase& c = GetParam();
  EXPECT_EQ((D(c.a) + D(c.b)).ToString(), c.sum);
  EXPECT_EQ((D(c.a) - D(c.b)).ToString(), c.difference);
  // The compound form must agree with operator+, down to the printed scale.
  Decimal acc = D(c.a);
  acc += D(c.b);
  EXPECT_EQ(acc.ToString(), c.sum);
}

// A result has as many fraction digits as the longer operand: 10 - 10.00 prints "0.00". The long
// cases force a carry or borrow through the whole number: 999999999.999999999 + 0.000000001 turns
// every nine over and still prints nine fraction zeros. Mixed signs turn a sum into a difference
// and back, as in 5 - (-7.5) = 12.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecimalArithmetic,
    ::testing::Values(SumCase{"1.5", "2.25", "3.75", "-0.75"},
                      SumCase{"0.1", "0.2", "0.3", "-0.1"},  // no binary fractions here
                      SumCase{"999999999", "1", "1000000000", "999999998"},
                      SumCase{"999999999.999999999", "0.000000001", "1000000000.000000000",
                              "999999999.999999998"},
                      SumCase{"10", "10.00", "20.00", "0.00"}, SumCase{"-5", "3", "-2", "-8"},
                      SumCase{"5", "-7.5", "-2.5", "12.5"},
                      SumCase{"-1.25", "-1.25", "-2.50", "0.00"},
                      SumCase{"0", "0.0001", "0.0001", "-0.0001"},
                      SumCase{"123456789012345678901234567890", "0.1",
                              "123456789012345678901234567890.1",
                              "123456789012345678901234567889.9"},
                      SumCase{"1000000000000000000", "-0.000000000000000001",
                              "999999999999999999.999999999999999999",
                              "1000000000000000000.000000000000000001"}));

// Zero has no sign whether it comes from negation or from parsing "-0", so a printed total can't
// read "-0".
TEST(Decimal, NegationAndAbsoluteValue) {
  EXPECT_EQ((-D("2.50")).ToString(), "-2.50");
  EXPECT_EQ((-D("0")).ToString(), "0");
  EXPECT_EQ(D("-2.50").Abs().ToString(), "2.50");
  EXPECT_TRUE(D("-2.50").is_negative());
  EXPECT_FALSE(D("-0").is_negative());
  EXPECT_TRUE(D("-0.00").is_zero());
}

TEST(Decimal, SetZeroStartsAFreshSum) {
  Decimal sum = D("-123.4567");
  sum.SetZero();
  EXPECT_EQ(sum.ToString(), "0");
  EXPECT_FALSE(sum.is_negative());
  sum += D("1.5");
  EXPECT_EQ(sum.ToString(), "1.5");
}

// The argument is a lower bound that pads with zeros. It never rounds or cuts: 12.3456 keeps its
// four digits.
TEST(Decimal, PrintsAMinimumOfFractionDigits) {
  EXPECT_EQ(D("12").ToString(2), "12.00");
  EXPECT_EQ(D("12.5").ToString(2), "12.50");
  EXPECT_EQ(D("12.3456").ToString(2), "12.3456");
  EXPECT_EQ(Decimal().ToString(2), "0.00");
  EXPECT_EQ(D("-0.5").ToString(2), "-0.50");
}

TEST(Decimal, FromUnsignedCoversTheWholeRange) {
  EXPECT_EQ(Decimal::FromUnsigned(0).ToString(), "0");
  EXPECT_EQ(Decimal::FromUnsigned(24).ToString(), "24");
  // The largest 64-bit unsigned value, 2^64 - 1.
  EXPECT_EQ(Decimal::FromUnsigned(18446744073709551615ULL).ToString(), "18446744073709551615");
  EXPECT_EQ(Decimal::FromUnsigned(1000000000), D("1000000000.0"));
}

// A multi-gigabyte file: tens of millions of amounts, each up to the largest a company
// writes. The sum keeps every cent; a double would have lost them long before.
TEST(Decimal, LongSumsStayExact) {
  // Each pass adds 0.01 + 99999999999.99 = 100000000000.00, so two million passes give 2 x 10^17.
  // Neighbouring doubles are 32 apart at that size.
  Decimal sum;
  const Decimal cent = D("0.01");
  const Decimal big = D("99999999999.99");
  for (int i = 0; i < 2'000'000; ++i) {
    sum += cent;
    sum += big;
  }
  EXPECT_EQ(sum.ToString(), "200000000000000000.00");
  // Taking away all but the last cent shows that the cents are really held and not just printed as
  // zeros.
  sum -= D("199999999999999999.99");
  EXPECT_EQ(sum.ToString(), "0.01");
}

}  // namespace
}  // namespace verifax::schema
