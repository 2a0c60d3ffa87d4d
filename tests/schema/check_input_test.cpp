// What the check reads: the document text in any of its encodings, corrected or not, in
// pieces, with progress and a way to stop; lines and columns those of the text as checked.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "inspection/document.h"
#include "inspection/text_codec.h"
#include "schema/schema_check.h"
#include "schema_cases.h"

namespace verifax::schema::testing {
namespace {

std::string Declaring(std::string text, const std::string& encoding) {
  return Apply(std::move(text), {{"encoding=\"UTF-8\"", "encoding=\"" + encoding + "\""}});
}

std::string ToCp1252(const std::string& utf8) {
  std::string out;
  AppendUtf8AsCp1252(out, utf8);
  return out;
}

// Column of the first `needle` in characters, counted in the UTF-8 text.
std::int64_t ColumnOf(const std::string& text, const std::string& needle) {
  const std::size_t pos = text.find(needle);
  const std::size_t line_start = text.rfind('\n', pos) + 1;
  std::int64_t column = 1;
  for (std::size_t i = line_start; i < pos; ++i) {
    column += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  }
  return column;
}

// The fixture with an empty PostalCode after an accented city on the same line.
std::string WithDefectAfterAccents() {
  return Apply(ValidFixture(), {{"<City>Porto</City>\n        <PostalCode>4000-001</PostalCode>",
                                 "<City>Póvoa de Varzim</City><PostalCode></PostalCode>"}});
}

struct EncodingCase {
  std::string name;
  std::string (*encode)(const std::string& utf8);
};

void PrintTo(const EncodingCase& c, std::ostream* os) {
  *os << c.name;
}

class EncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(EncodingTest, SameFindingsAtTheSameCharacters) {
  const std::string utf8 = WithDefectAfterAccents();
  const CheckResult r = CheckBytes(GetParam().encode(utf8));
  ASSERT_TRUE(r.checked);
  EXPECT_TRUE(r.warnings.empty()) << ::testing::PrintToString(r.warnings);
  ASSERT_EQ(r.problems.size(), 1u) << ::testing::PrintToString(r.problems);
  EXPECT_EQ(r.problems[0].rule, "type");
  EXPECT_EQ(r.problems[0].element, "PostalCode");
  EXPECT_EQ(r.problems[0].path, "/AuditFile/MasterFiles/Customer/BillingAddress/PostalCode");
  EXPECT_EQ(r.problems[0].line, LineOf(utf8, "<PostalCode></PostalCode>"));
  EXPECT_EQ(r.problems[0].column, ColumnOf(utf8, "<PostalCode></PostalCode>"));
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, EncodingTest,
    ::testing::Values(
        EncodingCase{"Utf8", [](const std::string& t) { return t; }},
        EncodingCase{"Utf8WithBom", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }},
        EncodingCase{"Windows1252",
                     [](const std::string& t) { return ToCp1252(Declaring(t, "Windows-1252")); }},
        EncodingCase{"Latin1",
                     [](const std::string& t) { return ToCp1252(Declaring(t, "ISO-8859-1")); }},
        EncodingCase{"Utf16LittleEndian",
                     [](const std::string& t) {
                       std::string out = "\xFF\xFE";
                       AppendWtf8AsUtf16(out, Declaring(t, "UTF-16"), false);
                       return out;
                     }},
        EncodingCase{"Utf16BigEndian",
                     [](const std::string& t) {
                       std::string out = "\xFE\xFF";
                       AppendWtf8AsUtf16(out, Declaring(t, "UTF-16"), true);
                       return out;
                     }},
        EncodingCase{"CrLfLineBreaks",
                     [](const std::string& t) {
                       std::string out;
                       for (char c : t) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
                       return out;
                     }}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return info.param.name; });

TEST(CheckInputTest, WarnsWhereWindows1252DeclaresUtf8Bytes) {
  const std::string text = Declaring(ValidFixture(), "Windows-1252");
  const CheckResult r = CheckBytes(text);
  EXPECT_TRUE(r.valid()) << ::testing::PrintToString(r.problems);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].rule, "encoding");
  EXPECT_EQ(r.warnings[0].severity, Severity::kWarning);
  EXPECT_EQ(r.warnings[0].line, LineOf(text, "Conservatória"));
  EXPECT_EQ(r.warnings[0].column, ColumnOf(text, "ória"));
  EXPECT_NE(r.warnings[0].message.find("a AT lê 'Ã³' onde está 'ó'"), std::string::npos)
      << r.warnings[0].message;
}

// Whether the bytes are UTF-8 is a matter of all of them, also when the parse stops at a
// well-formedness error before the byte that says they are not, and however the text in
// memory is cut in pieces.
TEST(CheckInputTest, WeighsEveryByteForTheEncodingWarningAfterAnEarlyError) {
  const std::string text = Declaring(
      Apply(ValidFixture(), {{"<AuditFileVersion>", "<AuditFileVersion a>"},
                             {"<AccountDescription>Vendas", "<AccountDescription>Vendas \xE7"}}),
      "Windows-1252");
  Document doc = Document::FromBytes(text);
  const std::int64_t city = doc.FindTag(0, doc.size(), "<CITY>") + 6;
  doc.Replace(city, 6, "Lisboa");  // the same value, in a piece of its own
  for (const CheckResult& r : {CheckBytes(text), CheckDocument(doc)}) {
    ASSERT_EQ(r.problems.size(), 1u) << ::testing::PrintToString(r.problems);
    EXPECT_EQ(r.problems[0].rule, "well-formed");
    EXPECT_TRUE(r.warnings.empty()) << ::testing::PrintToString(r.warnings);
  }
}

// A text that is not UTF-8 where it says it is: the parser's answer may depend on where
// its input is cut. A text held in many pieces (a file with LF line breaks, each CR a
// piece of its own; repairs) is read as the bytes written from it, in one piece, are.
TEST(CheckInputTest, ABrokenTextIsReadAlikeHoweverItIsHeld) {
  const std::string text =  // LF line breaks; a lead byte without its tail
      Apply(ValidFixture(), {{"<Customer>", "<Custome\xF2>"}});
  const Document loaded = Document::FromBytes(text);
  const std::string written = loaded.Slice(0, loaded.size());  // with CR LF line breaks
  const CheckResult whole = CheckBytes(written);
  ASSERT_FALSE(whole.problems.empty());
  const std::size_t bad = written.find('\xF2');
  ASSERT_NE(bad, std::string::npos);
  for (std::size_t cut : {bad - 1, bad, bad + 1}) {
    Document doc = Document::FromBytes(text);
    // The same byte, in a piece of its own.
    doc.Replace(static_cast<std::int64_t>(cut), 1, written.substr(cut, 1));
    const CheckResult held = CheckDocument(doc);
    EXPECT_EQ(::testing::PrintToString(held.problems), ::testing::PrintToString(whole.problems))
        << "cut at " << static_cast<long>(cut - bad) << " from the broken byte";
    EXPECT_EQ(::testing::PrintToString(held.warnings), ::testing::PrintToString(whole.warnings));
  }
}

TEST(CheckInputTest, Utf8DeclaredButWrittenOtherwiseIsAProblem) {
  const std::string text = ToCp1252(ValidFixture());  // still declares UTF-8
  const CheckResult r = CheckBytes(text);
  ASSERT_EQ(r.problems.size(), 1u) << ::testing::PrintToString(r.problems);
  EXPECT_EQ(r.problems[0].rule, "encoding");
  EXPECT_EQ(r.problems[0].line, LineOf(ValidFixture(), "Conservatória"));
  EXPECT_NE(r.problems[0].message.find("não é UTF-8 válido"), std::string::npos);
}

TEST(CheckInputTest, AnEncodingItDoesNotKnowIsReadAsWindows1252) {
  const CheckResult r = CheckBytes(ToCp1252(Declaring(ValidFixture(), "ISO-8859-15")));
  EXPECT_TRUE(r.valid()) << ::testing::PrintToString(r.problems);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_NE(r.warnings[0].message.find("(ISO-8859-15) não é conhecida"), std::string::npos);
}

TEST(CheckInputTest, ByteOrderMarkAgainstTheDeclarationIsAWarning) {
  const CheckResult r = CheckBytes("\xEF\xBB\xBF" + Declaring(ValidFixture(), "Windows-1252"));
  EXPECT_TRUE(r.valid()) << ::testing::PrintToString(r.problems);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_NE(r.warnings[0].message.find("marca de UTF-8 (BOM) mas declara"), std::string::npos);
}

TEST(CheckInputTest, EmptyOrNotXml) {
  for (const std::string text : {"", "   \r\n", "SAF-T", "<?xml version=\"1.0\"?>"}) {
    SCOPED_TRACE(text);
    const CheckResult r = CheckBytes(text);
    EXPECT_TRUE(r.checked);
    EXPECT_FALSE(r.valid());
    ASSERT_EQ(r.problems.size(), 1u) << ::testing::PrintToString(r.problems);
    EXPECT_EQ(r.problems[0].rule, "well-formed");
    EXPECT_GE(r.problems[0].line, 1);
    EXPECT_GE(r.problems[0].column, 1);
  }
}

// The text as corrected in memory is what is checked: no file is written first.
TEST(CheckInputTest, ChecksTheCorrectedText) {
  const std::string text = Apply(
      ValidFixture(), {{"<UnitOfMeasure>UN</UnitOfMeasure>", "<UnitOfMeasure></UnitOfMeasure>"}});
  Document doc = Document::FromBytes(text);
  const CheckResult before = CheckDocument(doc);
  ASSERT_EQ(before.problems.size(), 1u);
  EXPECT_EQ(before.problems[0].element, "UnitOfMeasure");
  EXPECT_EQ(before.problems[0].line, LineOf(text, "<UnitOfMeasure>"));

  const std::int64_t value = doc.FindTag(0, doc.size(), "<UNITOFMEASURE>") + 15;
  doc.Replace(value, 0, "Un");
  const CheckResult after = CheckDocument(doc);
  EXPECT_TRUE(after.valid()) << ::testing::PrintToString(after.problems);

  // A line more near the top moves a defect further down one line down.
  const std::int64_t header = doc.FindTag(0, doc.size(), "<HEADER>") + 8;
  doc.Replace(header, 0, "\r\n");
  const std::int64_t price = doc.FindTag(0, doc.size(), "<UNITPRICE>") + 11;
  doc.Replace(price, 6, "x");
  const CheckResult priced = CheckDocument(doc);
  ASSERT_EQ(priced.problems.size(), 1u) << ::testing::PrintToString(priced.problems);
  EXPECT_EQ(priced.problems[0].element, "UnitPrice");
  EXPECT_EQ(priced.problems[0].line, LineOf(text, "<UnitPrice>") + 1);
}

// A Windows-1252 text given a character the code page cannot hold keeps its one byte per
// character and holds that character as a reference: the check reads what would be
// written, the reference included.
TEST(CheckInputTest, ChecksAWindows1252TextGivenACharacterReference) {
  const std::string text = ToCp1252(
      Declaring(Apply(ValidFixture(), {{"<AccountDescription>Vendas</AccountDescription>",
                                        "<AccountDescription>Vendas</AccountDescription><Junk/>"}}),
                "Windows-1252"));
  Document doc = Document::FromBytes(text);
  ASSERT_EQ(doc.storage(), Document::Storage::kSingleByte);
  const std::int64_t name = doc.FindTag(0, doc.size(), "<COMPANYNAME>") + 13;
  const std::string encoded = doc.Encode("Łódź");
  EXPECT_EQ(encoded, "&#321;\xF3" "d&#378;");
  doc.Replace(name, 11, encoded);  // was "Exemplo Lda"
  ASSERT_EQ(doc.storage(), Document::Storage::kSingleByte);
  const CheckResult r = CheckDocument(doc);
  ASSERT_EQ(r.problems.size(), 1u) << ::testing::PrintToString(r.problems);
  EXPECT_EQ(r.problems[0].rule, "content");
  EXPECT_NE(r.problems[0].message.find("Junk não é permitido aqui"), std::string::npos);
  EXPECT_EQ(r.problems[0].line, LineOf(ValidFixture(), "<Account>", 3));
  EXPECT_TRUE(r.warnings.empty()) << ::testing::PrintToString(r.warnings);
}

// A document of many pieces: customers enough for a megabyte and more, with accents.
std::string ManyCustomers(int count, const std::string& last_id) {
  std::string customers;
  for (int i = 0; i < count; ++i) {
    customers += Apply(kCustomer, {{"<CustomerID>C1</CustomerID>",
                                    "<CustomerID>C" + std::to_string(i + 2) + "</CustomerID>"},
                                   {"Cliente Um", "Cliente Nº " + std::to_string(i) + " Ção"}});
  }
  customers += Apply(kCustomer,
                     {{"<CustomerID>C1</CustomerID>", "<CustomerID>" + last_id + "</CustomerID>"}});
  return Apply(ValidFixture(), {{"    <Product>", customers + "    <Product>"}});
}

TEST(CheckInputTest, ReadsALargeTextInPiecesWithProgress) {
  const std::string text = ManyCustomers(3000, "C9999");
  ASSERT_GT(text.size(), 1024u * 1024u);
  for (const std::string& bytes : {text, ToCp1252(Declaring(text, "Windows-1252"))}) {
    std::vector<double> fractions;
    CheckOptions options;
    options.progress = [&](double f) {
      fractions.push_back(f);
      return true;
    };
    const CheckResult r = CheckBytes(bytes, options);
    EXPECT_TRUE(r.valid()) << ::testing::PrintToString(r.problems);
    ASSERT_GE(fractions.size(), 4u);
    for (std::size_t i = 1; i < fractions.size(); ++i) EXPECT_GT(fractions[i], fractions[i - 1]);
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
  }
}

TEST(CheckInputTest, KeysAcrossTheWholeTextAtTheirLines) {
  // The last customer repeats the first one's id.
  const std::string text = ManyCustomers(3000, "C2");
  const CheckResult r = CheckBytes(ToCp1252(Declaring(text, "Windows-1252")));
  ASSERT_EQ(r.problems.size(), 1u) << ::testing::PrintToString(r.problems);
  EXPECT_EQ(r.problems[0].rule, "unique");
  EXPECT_EQ(r.problems[0].line, LineOf(text, "<CustomerID>C2</CustomerID>", 2));
  EXPECT_NE(r.problems[0].message.find("já aparece na linha " +
                                       std::to_string(LineOf(text, "<CustomerID>C2</CustomerID>"))),
            std::string::npos);
}

TEST(CheckInputTest, StopsWhenProgressSaysSo) {
  const std::string text = ManyCustomers(3000, "C9999");
  int calls = 0;
  CheckOptions options;
  options.progress = [&](double) { return ++calls < 2; };
  const CheckResult r = CheckBytes(text, options);
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(r.checked);
  EXPECT_FALSE(r.valid());
  EXPECT_TRUE(r.problems.empty()) << ::testing::PrintToString(r.problems);
}

TEST(CheckInputTest, KeepsAtMostTheFindingsAskedForAndCountsTheRest) {
  const std::string text =
      Apply(ManyCustomers(50, "C9999"),
            {{"<SelfBillingIndicator>0</SelfBillingIndicator>\n    </Customer>",
              "<SelfBillingIndicator>2</SelfBillingIndicator>\n    </Customer>", 0}});
  CheckOptions options;
  options.max_findings = 10;
  const CheckResult r = CheckBytes(text, options);
  EXPECT_EQ(r.problems.size(), 10u);
  EXPECT_EQ(r.problem_count, 52);
  EXPECT_FALSE(r.valid());
}

TEST(CheckInputTest, AHugeValueIsRefusedWithoutKeepingIt) {
  const std::string huge(3 << 20, 'x');
  const std::string text = Apply(ValidFixture(), {{"<ProductVersion>1.0</ProductVersion>",
                                                   "<ProductVersion>1.0</ProductVersion>\n"
                                                   "    <HeaderComment>" +
                                                       huge + "</HeaderComment>"}});
  const CheckResult r = CheckBytes(text);
  ASSERT_EQ(r.problems.size(), 1u) << ::testing::PrintToString(r.problems);
  EXPECT_EQ(r.problems[0].element, "HeaderComment");
  EXPECT_NE(r.problems[0].message.find("é longo demais"), std::string::npos);
}

TEST(CheckInputTest, ReferencesPastTheKeptFindingsAreCounted) {
  // Thirty invoice lines of a product that is not there.
  const std::string& valid = ValidFixture();
  const std::size_t from = valid.find("        <Line>");
  const std::size_t to = valid.find("        <DocumentTotals>");
  const std::string line =
      Apply(valid.substr(from, to - from),
            {{"<ProductCode>P1</ProductCode>", "<ProductCode>P9</ProductCode>"}});
  std::string lines;
  for (int i = 0; i < 30; ++i) lines += line;
  const std::string text = valid.substr(0, from) + lines + valid.substr(to);
  CheckOptions options;
  options.max_findings = 2;
  const CheckResult r = CheckBytes(text, options);
  // The thirty, and the invoices' TotalCredit, which no longer adds up.
  EXPECT_EQ(r.problem_count, 31);
  ASSERT_EQ(r.problems.size(), 2u);
  for (const Finding& f : r.problems) {
    EXPECT_EQ(f.rule, "keyref");
    EXPECT_NE(f.message.find("o produto 'P9' da linha 1 da fatura FT A/1"), std::string::npos);
  }
}

// The compiled schema is shared: checks on two threads at once find what each finds alone.
TEST(CheckInputTest, ChecksOnTwoThreadsAtOnce) {
  PrepareCheck();
  const std::string a = ToCp1252(Declaring(ManyCustomers(1500, "C2"), "Windows-1252"));
  const std::string b =
      Apply(ManyCustomers(1500, "C9999"), {{"<Country>PT</Country>", "<Country>XX</Country>", 0}});
  const CheckResult alone_a = CheckBytes(a);
  const CheckResult alone_b = CheckBytes(b);
  CheckResult together_a;
  CheckResult together_b;
  std::thread other([&] { together_b = CheckBytes(b); });
  together_a = CheckBytes(a);
  other.join();
  EXPECT_EQ(::testing::PrintToString(together_a.problems),
            ::testing::PrintToString(alone_a.problems));
  EXPECT_EQ(::testing::PrintToString(together_b.problems),
            ::testing::PrintToString(alone_b.problems));
  EXPECT_EQ(alone_a.problem_count, 1);
  EXPECT_EQ(alone_b.problem_count, 1503);  // every address's country
}

}  // namespace
}  // namespace verifax::schema::testing
