/*
 * Builds small SAFT documents in memory, often with one fault put in on purpose, runs the
 * inspection passes over them and compares the error, the numbered log lines and the written
 * bytes. Questions the passes ask are answered from a ScriptedPrompts object, which also keeps
 * what was asked, so a test fills in its answers before the run and reads the questions after it.
 * Most tests go through the Inspect helpers, and the tables of rows feed the parameterised tests.
 * The later tests aim at the invoice pass: positions after repairs, plans made on a second thread
 * and text cut into pieces, where the plain run on one thread is what the other ways are held
 * against.
 */
#include "inspection/passes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "inspection/errors.h"
#include "support/run_passes.h"
#include "support/saft_builder.h"
#include "support/scripted_prompts.h"

namespace verifax {
namespace {

using testing::MemoryLog;
using testing::SaftBuilder;
using testing::ScriptedPrompts;

using Outcome = testing::PassesOutcome;

// Runs the passes over the bytes and returns the outcome, whose `error` is empty when the run went
// through. `prompts` is taken by reference so that the caller can look at the questions
// afterwards. Without `remembered` the tax answers go into a list that ends with the call; a test
// that wants a second run to reuse them must pass the same vector to both.
Outcome Inspect(const std::string& bytes, ScriptedPrompts& prompts,
                std::vector<TTax>* remembered = nullptr, NumberFormat format = {}) {
  Document doc = Document::FromBytes(bytes);
  std::vector<TTax> local;
  return testing::RunPasses(doc, prompts, remembered ? *remembered : local, format);
}

// For documents that should ask nothing: no answer is queued and the prompts are gone when the
// call returns. A test that checks the questions needs the other overload.
Outcome Inspect(const SaftBuilder& b) {
  ScriptedPrompts prompts;
  return Inspect(b.Build(), prompts);
}

// Changes the first occurrence only, in its own copy of the text. A `from` that is not there fails
// the test but still returns the text, so an edit that no longer fits the builder's output is
// noticed. Being first matters: "<Country>PT</Country>" alone hits the header's country, which is
// why the row for the customer's country has "</BillingAddress>" in its pattern too.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The ground the other tests stand on: the builder's default document has nothing to repair or
// refuse, so what a test sees after changing one value comes from that change.
TEST(PassesTest, SoundDocumentPassesUntouched) {
  SaftBuilder b;
  Outcome out = Inspect(b);
  EXPECT_EQ(out.error, "");
  EXPECT_TRUE(out.log.empty());
  EXPECT_EQ(out.written, b.Build());
}

// --- Failures -------------------------------------------------------------------

struct FailureCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores
  // and must be unique within its table.
  const char* name;
  // A function rather than a finished string, so the document is built while the test runs. That
  // way a failed EXPECT_NE in Replaced is counted against the row it belongs to.
  std::function<std::string()> document;
  // The whole text of the error, compared for equality and not as a part of it.
  std::string message;
};

// One fixture for two tables, Header and Passes below; both run the same test body.
class FailureTest : public ::testing::TestWithParam<FailureCase> {};

// Checks the message alone. The log is not looked at, so a row says nothing about repairs made
// before the failure.
TEST_P(FailureTest, EndsTheRunWithItsMessage) {
  ScriptedPrompts prompts;
  Outcome out = Inspect(GetParam().document(), prompts);
  EXPECT_EQ(out.error, GetParam().message);
}

// Makes a document function out of a change to the builder. `change` is copied into the result
// because it is called after With has returned, and each call starts from a fresh default builder,
// so rows cannot affect one another.
std::function<std::string()> With(std::function<void(SaftBuilder&)> change) {
  return [change] {
    SaftBuilder b;
    change(b);
    return b.Build();
  };
}

// Like With, but edits the finished text, for faults the builder's fields cannot express, such as
// a missing element. The strings are parameters by value and captured by copy, since the function
// runs when the temporaries made from the literals are long gone.
std::function<std::string()> Edited(std::string from, std::string to) {
  return [from, to] { return Replaced(SaftBuilder().Build(), from, to); };
}

// Puts the code into the common message, so "h0" gives "Ficheiro SAFT inválido! (h0)". Each call
// takes a slot of its own and no slot is used twice, so pointers handed out earlier stay good. The
// price is a limit: the whole process may make at most 64 calls, and tables that grow towards that
// need a larger array.
const char* kInvalid(const char* code) {
  static std::string storage[64];
  static int next = 0;
  storage[next] = std::string("Ficheiro SAFT inválido! (") + code + ")";
  return storage[next++].c_str();
}

// Header text padded so that "</Header>" starts at `offset`.
std::string HeaderClosingAt(std::int64_t offset) {
  SaftBuilder b;
  std::string text = b.Build();
  auto close = text.find("</Header>");
  // The tag already stands at `close`, so the blanks needed are the difference: a tag at 700 that
  // should open at 99999 gets 99299 of them. The subtraction is unsigned, so `offset` must not be
  // smaller than the tag's own position.
  text.insert(close, std::string(static_cast<std::size_t>(offset) - close, ' '));
  return text;
}

// Rows for the header's failures, h0 to h8. Leaving the header without a findable closing tag,
// text that does not decode, a prefix on the tags and a tag too far into the file all end in the
// same h0. An offset of 100000 is the first one refused; ClosingTagAtOffset99999IsWithinTheBound
// holds the other side of that edge.
INSTANTIATE_TEST_SUITE_P(
    Header, FailureTest,
    ::testing::Values(
        FailureCase{"NoClosingTag", Edited("</Header>", "</Headr>"), kInvalid("h0")},
        FailureCase{"EmptyFile", [] { return std::string(); }, kInvalid("h0")},
        FailureCase{"InvalidUtf8", [] { return "\xEF\xBB\xBF<Header>\xFF</Header>"; },
                    kInvalid("h0")},
        FailureCase{"NamespacePrefix",
                    [] {
                      // Two nested edits, since Replaced changes one place at a time. Opening and
                      // closing tag both get the prefix and still match each other, so the row
                      // shows that a prefixed Header does not count as the Header.
                      return Replaced(Replaced(SaftBuilder().Build(), "<Header>", "<ns:Header>"),
                                      "</Header>", "</ns:Header>");
                    },
                    kInvalid("h0")},
        FailureCase{"ClosingTagAtOffset100000", [] { return HeaderClosingAt(100000); },
                    kInvalid("h0")},
        FailureCase{"OpeningTagWithAttribute", Edited("<Header>", "<Header a=\"1\">"),
                    kInvalid("h1")},
        FailureCase{"BlankHeader", [] { return "<Header> \r\n\t</Header>"; }, kInvalid("h2")},
        FailureCase{"NoCertificate", Edited("SoftwareCertificateNumber>3301/AT</Software", "X>"),
                    kInvalid("h3")},
        FailureCase{"WrongCertificateBeforeMissingCity",
                    [] {
                      // Two faults at once, to fix the order of the checks: the answer must be h4
                      // for the certificate and not h5 for the missing city.
                      SaftBuilder b;
                      b.certificate = "1234/AT";
                      return Replaced(b.Build(), "<City>Lisboa</City>", "");
                    },
                    kInvalid("h4")},
        FailureCase{"CertificateWithBlank",
                    With([](SaftBuilder& b) { b.certificate = " 3301/AT"; }), kInvalid("h4")},
        FailureCase{"SelfClosingCity", Edited("<City>Lisboa</City>", "<City/>"), kInvalid("h5")},
        FailureCase{"NoPostalCode", Edited("<PostalCode>1000-001</PostalCode>", ""),
                    kInvalid("h6")},
        FailureCase{"NoCountry", Edited("<Country>PT</Country>", ""), kInvalid("h7")},
        FailureCase{"ForeignCountryWithoutTaxNumber",
                    [] {
                      // A foreign country alone is no failure; it is repaired to PT, as
                      // AsksOnlyForWhatIsWrongAndLogsInOrder shows. The h8 here therefore comes
                      // from the missing tax number.
                      SaftBuilder b;
                      b.country = "ES";
                      return Replaced(b.Build(),
                                      "<TaxRegistrationNumber>999999990</TaxRegistrationNumber>",
                                      "");
                    },
                    kInvalid("h8")}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows for the passes after the header: c for customers, t for the tax table, i and l for invoices
// and their lines. Some faults share a code: a missing name and a missing city both give c1, a
// missing postal code and a missing tax number both c2. Tax types and regions are compared with
// their case, so "iva" gives t1 and "pt" gives t2. An element that is missing fails the run, while
// one that is there but blank is often repaired instead; see the customer table further down.
INSTANTIATE_TEST_SUITE_P(
    Passes, FailureTest,
    ::testing::Values(
        FailureCase{"CustomerWithoutId", With([](SaftBuilder& b) {
                      // An id made of blanks counts as no id. Unlike a blank name or city it is
                      // not replaced, because it ends the run.
                      b.customers = {
                          SaftBuilder::Customer("  ", "A", "B", "1000-001", "123456789", "PT")};
                    }),
                    kInvalid("c0")},
        FailureCase{"CustomerWithoutName", Edited("<CompanyName>Ana</CompanyName>", ""),
                    kInvalid("c1")},
        FailureCase{"CustomerWithoutCity", Edited("<City>Porto</City>", ""), kInvalid("c1")},
        FailureCase{"CustomerWithoutPostalCode", Edited("<PostalCode>4000-001</PostalCode>", ""),
                    kInvalid("c2")},
        FailureCase{"CustomerWithoutTaxId", Edited("<CustomerTaxID>123456789</CustomerTaxID>", ""),
                    kInvalid("c2")},
        FailureCase{"CustomerWithoutCountry",
                    Edited("<Country>PT</Country>\r\n</BillingAddress>", "</BillingAddress>"),
                    kInvalid("c3")},
        FailureCase{"CustomerAtOffset0",
                    [] {
                      // Puts a customer in front of the whole document, so that its opening tag
                      // lies at offset 0. The header stands further on and is still found and
                      // passed, which leaves the customer pass as the one to fail, with a message
                      // of its own instead of a lettered code.
                      return SaftBuilder::Customer("C1", "A", "B", "1000-001", "123456789", "PT") +
                             SaftBuilder().Build();
                    },
                    "Erro ao processar cliente! (0)"},
        FailureCase{"TaxEntryBlankDescription",
                    Edited("<Description>Normal</Description>", "<Description> </Description>"),
                    kInvalid("t0")},
        FailureCase{"TaxTypeLowerCase", Edited("<TaxType>IVA</TaxType>", "<TaxType>iva</TaxType>"),
                    kInvalid("t1")},
        FailureCase{"TaxTypeNS", Edited("<TaxType>IVA</TaxType>", "<TaxType>NS</TaxType>"),
                    kInvalid("t1")},
        FailureCase{"RegionLowerCase", Edited("<TaxCountryRegion>PT<", "<TaxCountryRegion>pt<"),
                    kInvalid("t2")},
        FailureCase{"RegionEmpty", Edited("<TaxCountryRegion>PT<", "<TaxCountryRegion><"),
                    kInvalid("t2")},
        FailureCase{"PortugueseEntryWithoutPercentage",
                    Edited("<TaxPercentage>23</TaxPercentage>", ""), kInvalid("t3")},
        FailureCase{"PortugueseEntryWithoutCode", Edited("<TaxCode>NOR</TaxCode>", ""),
                    kInvalid("t4")},
        FailureCase{"TaxEntryAtOffset0",
                    [] {
                      // The same for the tax table: an entry that is sound in itself fails only
                      // because it opens at the first character. The last row of this table does
                      // it with an invoice.
                      return SaftBuilder::TaxEntry("IVA", "PT", "NOR", "N", "23") +
                             SaftBuilder().Build();
                    },
                    "Erro ao processar taxa de iva! (0)"},
        FailureCase{"BlankInvoiceNumber", Edited("<InvoiceNo>FT A/1<", "<InvoiceNo> <"),
                    kInvalid("i0")},
        FailureCase{"BlankLineNumber", Edited("<LineNumber>1<", "<LineNumber><"), kInvalid("l0")},
        FailureCase{"LineWithoutNumberOrUnit",
                    Edited("<LineNumber>1</LineNumber>\r\n<UnitOfMeasure>UN</UnitOfMeasure>", ""),
                    kInvalid("l0")},
        FailureCase{"SelfClosingUnit",
                    Edited("<UnitOfMeasure>UN</UnitOfMeasure>", "<UnitOfMeasure/>"),
                    kInvalid("i1")},
        FailureCase{"InvoiceAtOffset0",
                    [] { return SaftBuilder::Invoice("F", {}) + SaftBuilder().Build(); },
                    "Erro ao processar documento! (0)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The last offset allowed, one below the row ClosingTagAtOffset100000. The two must change
// together if the bound moves.
TEST(HeaderPassTest, ClosingTagAtOffset99999IsWithinTheBound) {
  ScriptedPrompts prompts;
  EXPECT_EQ(Inspect(HeaderClosingAt(99999), prompts).error, "");
}

TEST(HeaderPassTest, BoundCountsCharactersNotBytes) {
  // 99999 characters before the closing tag, many of them two bytes in UTF-8.
  std::string text = HeaderClosingAt(99999);
  // A place within the blanks that HeaderClosingAt put in, 3000 before the closing tag. The 1000
  // characters replaced from here on are therefore padding and no element is damaged.
  auto pos = text.find("</Header>") - 3000;
  std::string accents;
  for (int i = 0; i < 1000; ++i) accents += "\xC3\xA9";
  // 1000 blanks give way to 1000 letters of two bytes each. The tag still has 99999 characters
  // before it, but 100999 bytes, so a bound that counted bytes would refuse the document.
  text.replace(pos, 1000, accents);
  ScriptedPrompts prompts;
  // The three bytes in front are the UTF-8 byte order mark, which makes the accents read as single
  // letters. The run must pass, so the mark itself must not count as a character either.
  EXPECT_EQ(Inspect("\xEF\xBB\xBF" + text, prompts).error, "");
  // Now 100000 characters stand before the tag, the first count that is refused.
  text.insert(pos, "\xC3\xA9");  // one character more
  EXPECT_EQ(Inspect("\xEF\xBB\xBF" + text, prompts).error, kInvalid("h0"));
}

// --- Questions and answers ------------------------------------------------------

TEST(HeaderPassTest, AsksOnlyForWhatIsWrongAndLogsInOrder) {
  // Four faults in one header. The country is set to PT without asking, and the other three go
  // into one question together, so a single queued answer must do for all of them.
  SaftBuilder b;
  b.country = "ES";
  b.city = "";
  b.postal_code = "1000";
  b.nif = "123";
  ScriptedPrompts prompts;
  prompts.company_answers.push_back(TCompany{"Lisboa", "1000-001", "999999990", false, false});
  Outcome out = Inspect(b.Build(), prompts);
  ASSERT_EQ(out.error, "");
  ASSERT_EQ(prompts.company_questions.size(), 1u);
  const TCompany& q = prompts.company_questions[0];
  EXPECT_EQ(q.city, "");
  EXPECT_EQ(q.postalcode, "1000");
  EXPECT_EQ(q.nif, "123");
  // Both flags are set because both groups are wrong: one opens city and postal code, the other
  // the NIF. The rows of AnswerCase show each of them alone.
  EXPECT_TRUE(q.edit_address);
  EXPECT_TRUE(q.edit_nif);
  EXPECT_EQ(out.log, (std::vector<std::string>{
                         "1> Empresa (país): \"ES\" -> \"PT\"",
                         "2> Empresa (Cidade): \"\" -> \"Lisboa\"",
                         "3> Empresa (Cód. Postal): \"1000\" -> \"1000-001\"",
                         "4> Empresa (NIF): \"123\" -> \"999999990\"",
                     }));
  // The same builder with the four values put right gives the expected file. Comparing whole
  // documents also proves that no byte outside those values was touched.
  b.country = "PT";
  b.city = "Lisboa";
  b.postal_code = "1000-001";
  b.nif = "999999990";
  EXPECT_EQ(out.written, b.Build());
}

struct AnswerCase {
  const char* name;
  std::string city, postal, nif;  // document values
  // What the user answers; without a value the question was cancelled.
  std::optional<TCompany> answer;
  // Which parts the question is expected to offer for editing. City and postal code go together,
  // so either of them being wrong opens both.
  bool edit_address, edit_nif;
  std::string error;
  std::vector<std::string> log;
};

class CompanyAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

// Each row must lead to exactly one question. This is asserted before the flags are read, as the
// index into the questions would otherwise be out of range.
TEST_P(CompanyAnswerTest, Answers) {
  const AnswerCase& c = GetParam();
  SaftBuilder b;
  b.city = c.city;
  b.postal_code = c.postal;
  b.nif = c.nif;
  ScriptedPrompts prompts;
  prompts.company_answers.push_back(c.answer);
  Outcome out = Inspect(b.Build(), prompts);
  ASSERT_EQ(prompts.company_questions.size(), 1u);
  EXPECT_EQ(prompts.company_questions[0].edit_address, c.edit_address);
  EXPECT_EQ(prompts.company_questions[0].edit_nif, c.edit_nif);
  EXPECT_EQ(out.error, c.error);
  EXPECT_EQ(out.log, c.log);
}

// City and postal code are written as a pair, so a value answered unchanged still gets its log
// line, such as "1000-001" -> "1000-001". A part that was not asked for is ignored in the answer:
// the NIF "x" in the second row does no harm. The address is checked and logged before the NIF,
// which is why the last row fails and yet has two log lines. Its 123456780 differs only in the
// last digit from the 123456789 accepted in the first row.
INSTANTIATE_TEST_SUITE_P(
    Table, CompanyAnswerTest,
    ::testing::Values(
        AnswerCase{"OnlyNif",
                   "Lisboa",
                   "1000-001",
                   "999999999",
                   TCompany{"Lisboa", "1000-001", "123456789"},
                   false,
                   true,
                   "",
                   {"1> Empresa (NIF): \"999999999\" -> \"123456789\""}},
        AnswerCase{"OnlyAddressBothLinesAlthoughOnlyCityWasBlank",
                   " ",
                   "1000-001",
                   "999999990",
                   TCompany{"Porto", "1000-001", "x"},
                   true,
                   false,
                   "",
                   {"1> Empresa (Cidade): \" \" -> \"Porto\"",
                    "2> Empresa (Cód. Postal): \"1000-001\" -> \"1000-001\""}},
        AnswerCase{"PostalCodeWithBlanksIsAsked",
                   "Lisboa",
                   " 1000-001",
                   "999999990",
                   TCompany{"Lisboa", "1000-001", ""},
                   true,
                   false,
                   "",
                   {"1> Empresa (Cidade): \"Lisboa\" -> \"Lisboa\"",
                    "2> Empresa (Cód. Postal): \" 1000-001\" -> \"1000-001\""}},
        AnswerCase{"Cancelled",
                   "",
                   "1000-001",
                   "999999990",
                   std::nullopt,
                   true,
                   false,
                   "Não foi atualizada qualquer informação!\r\nO ficheiro SAFT continua inválido.",
                   {}},
        AnswerCase{"BlankCityAnswer",
                   "",
                   "1000-001",
                   "999999990",
                   TCompany{" ", "1000-001", ""},
                   true,
                   false,
                   "Informações introduzidas estão incorrectas! (Cód. Postal / Cidade)",
                   {}},
        AnswerCase{"BadPostalCodeAnswer",
                   "",
                   "1000-001",
                   "999999990",
                   TCompany{"Lisboa", "1000-01", ""},
                   true,
                   false,
                   "Informações introduzidas estão incorrectas! (Cód. Postal / Cidade)",
                   {}},
        AnswerCase{"CityAnswerWithALineBreak",
                   "",
                   "1000-001",
                   "999999990",
                   TCompany{"Lis\nboa", "1000-001", ""},
                   true,
                   false,
                   "Informações introduzidas estão incorrectas! (Cód. Postal / Cidade)",
                   {}},
        AnswerCase{"CityAnswerWithATab",
                   "",
                   "1000-001",
                   "999999990",
                   TCompany{"Lisboa\t", "1000-001", ""},
                   true,
                   false,
                   "Informações introduzidas estão incorrectas! (Cód. Postal / Cidade)",
                   {}},
        AnswerCase{"NifAnswerWithALineBreak",  // PT and nine digits pass the number's test
                   "Lisboa",
                   "1000-001",
                   "1",
                   TCompany{"Lisboa", "1000-001", "PT999999990\n"},
                   false,
                   true,
                   "Informações introduzidas estão incorrectas! (NIF)",
                   {}},
        AnswerCase{"BadNifAnswerAfterAddressRepairs",
                   "",
                   "1000-001",
                   "1",
                   TCompany{"Lisboa", "1000-001", "123456780"},
                   true,
                   true,
                   "Informações introduzidas estão incorrectas! (NIF)",
                   {"1> Empresa (Cidade): \"\" -> \"Lisboa\"",
                    "2> Empresa (Cód. Postal): \"1000-001\" -> \"1000-001\""}}),
    [](const auto& info) { return std::string(info.param.name); });

// The answers go into the file as text: "&", "<" and ">" escaped, every character in the
// file's encoding or, where that cannot hold it, as a character reference. The question
// shows the file's values as they read, so a value answered unchanged is written back as
// it stood.
TEST(HeaderPassTest, AnswersAreWrittenAsXmlText) {
  // The strings come in two encodings. Those marked as the file's bytes go into the document or
  // are compared with it unchanged; the question and the answer are UTF-8, as the prompts see
  // them.
  struct Case {
    const char* name;
    std::string declaration;
    std::string file_city;  // in the file's bytes
    std::string question_city;
    std::string answer_city;
    std::string written_city;  // in the file's bytes
  };
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string cp1252 = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>";
  // In the last but one row Ł and ź are not in Windows-1252 and become &#321; and &#378;, while ó
  // is, and becomes the byte F3. In the row with references, &#225; comes back as the plain byte
  // E1, because the encoding can hold it, but "&" is escaped again. The literals are split before
  // "d" because "d" is a hexadecimal digit and would be read as part of the \x escape.
  const Case cases[] = {
      {"Markup", cp1252, "Lisboa", "Lisboa", "Sá & Filhos <Lda>", "S\xE1 &amp; Filhos &lt;Lda&gt;"},
      {"MarkupUtf8", utf8, "Lisboa", "Lisboa", "Sá & Filhos <Lda>",
       "S\xC3\xA1 &amp; Filhos &lt;Lda&gt;"},
      {"UnchangedWithReferences", cp1252, "S&#225; &amp; Filhos", "Sá & Filhos", "Sá & Filhos",
       "S\xE1 &amp; Filhos"},
      {"Utf8FileGetsUtf8", utf8, "P\xC3\xB3voa", "Póvoa", "Póvoa de Varzim",
       "P\xC3\xB3voa de Varzim"},
      {"Windows1252FileGetsWindows1252", cp1252, "P\xF3voa", "Póvoa", "Póvoa de Varzim",
       "P\xF3voa de Varzim"},
      {"WhatWindows1252CannotHold", cp1252, "x", "x", "Łódź", "&#321;\xF3" "d&#378;"},
      {"UndeclaredFileGetsUtf8", "", "x", "x", "Łódź", "\xC5\x81\xC3\xB3" "d\xC5\xBA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaftBuilder b;
    b.declaration = c.declaration;
    b.city = c.file_city;
    // Too short to be a postal code, so the question is asked whether or not the city is in order.
    // Without it most rows would ask nothing and write nothing.
    b.postal_code = "1000";  // asks for the address
    ScriptedPrompts prompts;
    prompts.company_answers.push_back(TCompany{c.answer_city, "1000-001", ""});
    Outcome out = Inspect(b.Build(), prompts);
    EXPECT_EQ(out.error, "");
    ASSERT_EQ(prompts.company_questions.size(), 1u);
    EXPECT_EQ(prompts.company_questions[0].city, c.question_city);
    // The expected file differs from the input in these two values only, so a stray change of
    // encoding anywhere else would show as well.
    b.city = c.written_city;
    b.postal_code = "1000-001";
    EXPECT_EQ(out.written, b.Build());
  }
}

// The pane shows a value of the file as the file's encoding reads it.
TEST(HeaderPassTest, OldValuesReadInTheFilesEncoding) {
  struct Case {
    std::string declaration;
    std::string city;  // in the file's bytes
  };
  // Every row must read as "Póvoa". A file without a declaration is read as UTF-8, and the name of
  // the encoding may be in either case and either kind of quotes. In the last two rows the bytes
  // settle it: C3 B3 is a well-formed UTF-8 sequence, whereas F3 followed by "v" cannot be UTF-8
  // and is taken as Windows-1252 in spite of the declaration.
  const Case cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "P\xC3\xB3voa"},
      {"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>", "P\xC3\xB3voa"},
      {"", "P\xC3\xB3voa"},
      {"<?xml version=\"1.0\" encoding=\"Windows-1252\"?>", "P\xF3voa"},
      {"<?xml version='1.0' encoding='ISO-8859-1'?>", "P\xF3voa"},
      // The bytes contradict the declaration: they decide.
      {"<?xml version=\"1.0\" encoding=\"Windows-1252\"?>", "P\xC3\xB3voa"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "P\xF3voa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declaration + " " + c.city);
    SaftBuilder b;
    b.declaration = c.declaration;
    b.city = c.city;
    b.postal_code = "1000";
    ScriptedPrompts prompts;
    prompts.company_answers.push_back(TCompany{"Póvoa", "1000-001", ""});
    Outcome out = Inspect(b.Build(), prompts);
    ASSERT_EQ(prompts.company_questions.size(), 1u);
    EXPECT_EQ(prompts.company_questions[0].city, "Póvoa");
    ASSERT_FALSE(out.log.empty());
    EXPECT_EQ(out.log[0], "1> Empresa (Cidade): \"Póvoa\" -> \"Póvoa\"");
  }
}

// --- Customer repairs -----------------------------------------------------------

struct CustomerCase {
  const char* name;
  // The values as they stand in the document. The customer's id is the same in all rows, as the
  // expected log lines name it.
  std::string customer_name, city, postal, tax_id, country;
  std::vector<std::string> log;
};

class CustomerRepairTest : public ::testing::TestWithParam<CustomerCase> {};

// Customer repairs need no answers, so the overload without prompts will do. The rows expect a
// blank or unfit value to be replaced and the run to go on without an error.
TEST_P(CustomerRepairTest, RepairsAndLogs) {
  const CustomerCase& c = GetParam();
  SaftBuilder b;
  b.customers = {
      SaftBuilder::Customer("C0042", c.customer_name, c.city, c.postal, c.tax_id, c.country)};
  Outcome out = Inspect(b);
  EXPECT_EQ(out.error, "");
  EXPECT_EQ(out.log, c.log);
}

// Blank names and cities and unfit postal codes become "Desconhecido", which itself passes as a
// postal code, though only in that spelling. The country is judged together with the tax number.
// ES goes when the number is B12345678 but stays with ESB12345678, which begins with it.
// Lower-case "pt" stays with "pt999" and goes with 123456789. If both are empty, nothing is done.
INSTANTIATE_TEST_SUITE_P(
    Table, CustomerRepairTest,
    ::testing::Values(
        CustomerCase{"Sound", "Ana", "Porto", "1000-001", "123456789", "PT", {}},
        CustomerCase{"BlankNameShowsItsBlanks",
                     "  ",
                     "Porto",
                     "1000-001",
                     "123456789",
                     "PT",
                     {"1> Cliente #C0042 (companyname): \"  \" -> \"Desconhecido\""}},
        CustomerCase{"EmptyCity",
                     "Ana",
                     "",
                     "1000-001",
                     "123456789",
                     "PT",
                     {"1> Cliente #C0042 (cidade): \"\" -> \"Desconhecido\""}},
        CustomerCase{"ForeignPostalCode",
                     "Ana",
                     "Madrid",
                     "28001",
                     "ESB12345678",
                     "ES",
                     {"1> Cliente #C0042 (cód. postal): \"28001\" -> \"Desconhecido\""}},
        CustomerCase{
            "PostalCodeDesconhecidoKept", "Ana", "X", "Desconhecido", "123456789", "PT", {}},
        CustomerCase{"PostalCodeLowerCaseUnknownRepaired",
                     "Ana",
                     "X",
                     "desconhecido",
                     "123456789",
                     "PT",
                     {"1> Cliente #C0042 (cód. postal): \"desconhecido\" -> \"Desconhecido\""}},
        CustomerCase{"PostalCodeWithTrailingBlank",
                     "Ana",
                     "X",
                     "1000-001 ",
                     "123456789",
                     "PT",
                     {"1> Cliente #C0042 (cód. postal): \"1000-001 \" -> \"Desconhecido\""}},
        CustomerCase{"ConsumidorFinalKeepsCountry", "Ana", "X", "1000-001", "999999990", "PT", {}},
        CustomerCase{"InvalidTaxIdLosesListedCountry",
                     "Ana",
                     "X",
                     "1000-001",
                     "B12345678",
                     "ES",
                     {"1> Cliente #C0042 (país): \"ES\" -> \"Desconhecido\""}},
        CustomerCase{"TaxIdPrefixKeepsCountry", "Ana", "X", "1000-001", "ESB12345678", "ES", {}},
        CustomerCase{
            "LowerCaseCountryWithMatchingPrefixKept", "Ana", "X", "1000-001", "pt999", "pt", {}},
        CustomerCase{"LowerCaseCountryRepaired",
                     "Ana",
                     "X",
                     "1000-001",
                     "123456789",
                     "pt",
                     {"1> Cliente #C0042 (país): \"pt\" -> \"Desconhecido\""}},
        CustomerCase{"EmptyCountryAndTaxIdKept", "Ana", "X", "1000-001", "", "", {}},
        CustomerCase{"ThreeRepairsInOrder",
                     " ",
                     "",
                     "1000",
                     "123456789",
                     "PT",
                     {"1> Cliente #C0042 (companyname): \" \" -> \"Desconhecido\"",
                      "2> Cliente #C0042 (cidade): \"\" -> \"Desconhecido\"",
                      "3> Cliente #C0042 (cód. postal): \"1000\" -> \"Desconhecido\""}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Tax table ------------------------------------------------------------------

TEST(TaxTablePassTest, AsksOncePerPercentageAndRemembers) {
  // The first entry leads to a question for 23. The second has the same percentage with blanks
  // around it and takes the remembered answer, though its log line still shows " 23 " as it
  // stands. The third needs a question of its own for 13. The fourth is in order, and the fifth is
  // left alone with its code XYZ because its region is ES. Five entries therefore make two
  // questions and three repairs.
  SaftBuilder b;
  b.tax_entries = {SaftBuilder::TaxEntry("IVA", "PT", "N", "Taxa Normal", "23"),
                   SaftBuilder::TaxEntry("IVA", "PT-AC", "nor", "Outra", " 23 "),
                   SaftBuilder::TaxEntry("IVA", "PT", "", "Intermedia", "13"),
                   SaftBuilder::TaxEntry("IVA", "PT", "NOR", "Normal", "23"),
                   SaftBuilder::TaxEntry("IVA", "ES", "XYZ", "Espanha", "21")};
  ScriptedPrompts prompts;
  prompts.tax_codes = {" NOR ", "INT"};
  std::vector<TTax> remembered;
  Outcome out = Inspect(b.Build(), prompts, &remembered);
  ASSERT_EQ(out.error, "");
  ASSERT_EQ(prompts.tax_questions.size(), 2u);
  EXPECT_EQ(prompts.tax_questions[0], (TTax{"N", "Taxa Normal", "23"}));
  EXPECT_EQ(prompts.tax_questions[1], (TTax{"", "Intermedia", "13"}));
  EXPECT_EQ(out.log, (std::vector<std::string>{
                         "1> Taxa \"Taxa Normal (23)\" (código): \"N\" -> \"NOR\"",
                         "2> Taxa \"Outra ( 23 )\" (código): \"nor\" -> \"NOR\"",
                         "3> Taxa \"Intermedia (13)\" (código): \"\" -> \"INT\"",
                     }));
  // The list keeps the answer as it was given, blanks included, while the file and the log got
  // "NOR". The percentage is what later entries are matched by.
  EXPECT_EQ(remembered,
            (std::vector<TTax>{{" NOR ", "Taxa Normal", "23"}, {"INT", "Intermedia", "13"}}));

  // A later run with the same remembered answers asks nothing.
  ScriptedPrompts later;
  // The same unrepaired document again, with no answers queued. The three repairs are made again
  // from the list; only the questions fall away.
  Outcome again = Inspect(b.Build(), later, &remembered);
  EXPECT_TRUE(later.tax_questions.empty());
  EXPECT_EQ(again.log.size(), 3u);
}

TEST(TaxTablePassTest, CancelOrUnacceptedAnswerFails) {
  SaftBuilder b;
  b.tax_entries = {SaftBuilder::TaxEntry("IVA", "PT", "N", "Normal", "23")};
  // A cancelled question and a code that is not accepted end alike. The list must stay empty in
  // both cases, or a later run would reuse the refused code without asking.
  for (std::optional<std::string> answer :
       {std::optional<std::string>(), std::optional<std::string>("XYZ")}) {
    ScriptedPrompts prompts;
    prompts.tax_codes = {answer};
    std::vector<TTax> remembered;
    Outcome out = Inspect(b.Build(), prompts, &remembered);
    EXPECT_EQ(out.error,
              "Não foi atualizada qualquer informação!\r\nO ficheiro SAFT continua inválido.");
    EXPECT_TRUE(remembered.empty());
  }
}

struct StampDutyCase {
  const char* name;
  // The percentage is the measure and the code is what gets repaired. The separator is what
  // numbers are read with, whatever the file itself uses.
  std::string percentage, code, decimal_separator;
  std::vector<std::string> log;
};

class StampDutyTest : public ::testing::TestWithParam<StampDutyCase> {};

TEST_P(StampDutyTest, CodeFollowsPercentage) {
  const StampDutyCase& c = GetParam();
  SaftBuilder b;
  // The second entry's type has blanks around it and its code is bad. It is expected to pass
  // without error, repair or question, so whatever the log holds comes from the stamp duty entry.
  b.tax_entries = {SaftBuilder::TaxEntry("IS", "PT", c.code, "Selo", c.percentage),
                   SaftBuilder::TaxEntry(" IVA ", "PT", "bad", "Blank type", "23")};
  ScriptedPrompts prompts;
  NumberFormat format;
  format.decimal_separator = c.decimal_separator;
  Outcome out = Inspect(b.Build(), prompts, nullptr, format);
  EXPECT_EQ(out.error, "");
  EXPECT_EQ(out.log, c.log);
  EXPECT_TRUE(prompts.tax_questions.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, StampDutyTest,
    ::testing::Values(
        StampDutyCase{"Equal", "10", "10", ".", {}},
        StampDutyCase{"EqualToTwoDecimals", "10.00", "10.004", ".", {}},
        StampDutyCase{"CodeX", "10", "X", ".", {"1> Taxa #Selo (código): \"X\" -> \"10\""}},
        StampDutyCase{"EmptyCode", "10", "", ".", {"1> Taxa #Selo (código): \"\" -> \"10\""}},
        StampDutyCase{"NotANumberAlwaysRepaired",
                      "abc",
                      "abc",
                      ".",
                      {"1> Taxa #Selo (código): \"abc\" -> \"abc\""}},
        StampDutyCase{"FullStopInCommaLocale",
                      "10.00",
                      "10.00",
                      ",",
                      {"1> Taxa #Selo (código): \"10.00\" -> \"10.00\""}},
        StampDutyCase{"CommaInCommaLocale", "10,00", "10", ",", {}},
        StampDutyCase{"ThousandsSeparatorDoesNotConvert",
                      "1,000.5",
                      "1000.5",
                      ".",
                      {"1> Taxa #Selo (código): \"1000.5\" -> \"1,000.5\""}},
        StampDutyCase{
            "NegativeIsRepaired", "-1", "-1", ".", {"1> Taxa #Selo (código): \"-1\" -> \"-1\""}},
        StampDutyCase{"ExponentAndBlanks", " 1e1 ", "10", ".", {}},
        StampDutyCase{"HalfwayGoesToEven", "0.125", "0.12", ".", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Invoices -------------------------------------------------------------------

TEST(InvoicePassTest, BlankUnitsBecomeUnAndShowTheirBlanks) {
  // The line shows the values decoded: "\xBA" is Windows-1252's "º".
  SaftBuilder b;
  // The blank in front of the invoice number is kept in the log, hence "# FT". Of the five units
  // only the three blank ones may change; " Un " has blanks around it but is not blank, so it
  // stays as it is.
  b.invoices = {SaftBuilder::Invoice(
      " FT A/15", {SaftBuilder::Line("1", "kg"), SaftBuilder::Line("2", ""),
                   SaftBuilder::Line("3", "  "), SaftBuilder::Line("4", " Un "),
                   SaftBuilder::Line("5\xBA", " ")})};
  Outcome out = Inspect(b);
  EXPECT_EQ(out.error, "");
  EXPECT_EQ(out.log, (std::vector<std::string>{
                         "1> Doc. # FT A/15  Linha #2 (UnitOfMeasure): \"\" -> \"Un\"",
                         "2> Doc. # FT A/15  Linha #3 (UnitOfMeasure): \"  \" -> \"Un\"",
                         "3> Doc. # FT A/15  Linha #5\xC2\xBA (UnitOfMeasure): \" \" -> \"Un\"",
                     }));
  // The expected file keeps the single byte BA in the line number. Decoding is for the log alone.
  b.invoices = {SaftBuilder::Invoice(
      " FT A/15", {SaftBuilder::Line("1", "kg"), SaftBuilder::Line("2", "Un"),
                   SaftBuilder::Line("3", "Un"), SaftBuilder::Line("4", " Un "),
                   SaftBuilder::Line("5\xBA", "Un")})};
  EXPECT_EQ(out.written, b.Build());
}

// The repairs are numbered on from the passes before, through 9 to 10, 99 to 100 and 999
// to 1000, whichever way each line is put together.
TEST(InvoicePassTest, RepairsAreNumberedOneAfterAnother) {
  SaftBuilder b;
  // A customer without a city adds a repair before the invoices, so that their numbers do not
  // start at 1 and must be carried over from an earlier pass.
  b.customers = {SaftBuilder::Customer("C1", "Ana", "", "4000-001", "123456789", "PT")};
  b.invoices.clear();
  // 201 invoices of five blank units make 1005 repairs, enough to go past 1000. The invoice with
  // index 150 has a byte outside ASCII in its line numbers, so that lines which need decoding
  // stand among lines that do not.
  for (int invoice = 0; invoice < 201; ++invoice) {
    std::vector<std::string> lines;
    for (int line = 1; line <= 5; ++line)
      lines.push_back(SaftBuilder::Line(std::to_string(line) + (invoice == 150 ? "\xBA" : ""), ""));
    b.invoices.push_back(SaftBuilder::Invoice("FT A/" + std::to_string(invoice + 1), lines));
  }
  Outcome out = Inspect(b);
  EXPECT_EQ(out.error, "");
  ASSERT_GE(out.log.size(), 1005u);
  const std::size_t first = out.log.size() - 1005;  // the customer's repairs come first
  ASSERT_GT(first, 0u);
  for (std::size_t k = 0; k < out.log.size(); ++k)
    ASSERT_EQ(out.log[k].substr(0, out.log[k].find('>')), std::to_string(k + 1)) << out.log[k];
  EXPECT_EQ(out.log[first + 999].substr(std::to_string(first + 1000).size()),
            "> Doc. #FT A/200  Linha #5 (UnitOfMeasure): \"\" -> \"Un\"");
  EXPECT_EQ(out.log[first + 750].substr(std::to_string(first + 751).size()),
            "> Doc. #FT A/151  Linha #1\xC2\xBA (UnitOfMeasure): \"\" -> \"Un\"");
}

TEST(InvoicePassTest, OtherDocumentsLinesAreNotExamined) {
  // A line with a blank unit, but outside any invoice. The unit would be repaired if the pass
  // looked for lines in the whole text instead of within each invoice.
  std::string text = Replaced(
      SaftBuilder().Build(), "</SourceDocuments>",
      "<WorkingDocuments>" + SaftBuilder::Line("1", "") + "</WorkingDocuments></SourceDocuments>");
  ScriptedPrompts prompts;
  EXPECT_TRUE(Inspect(text, prompts).log.empty());
}

// Each pass has something to repair here, so the numbers also show the order of the passes:
// header, customers, tax table, invoices.
TEST(PassesTest, NumbersRunOnAcrossPasses) {
  SaftBuilder b;
  b.country = "pt ";
  b.customers = {SaftBuilder::Customer("A", "", "X", "1000-001", "123456789", "PT"),
                 SaftBuilder::Customer("B", "N", "", "1000-001", "123456789", "PT")};
  b.tax_entries = {SaftBuilder::TaxEntry("IS", "PT", "", "Selo", "10")};
  b.invoices = {SaftBuilder::Invoice("F1", {SaftBuilder::Line("1", "")})};
  Outcome out = Inspect(b);
  EXPECT_EQ(out.log, (std::vector<std::string>{
                         "1> Empresa (país): \"pt \" -> \"PT\"",
                         "2> Cliente #A (companyname): \"\" -> \"Desconhecido\"",
                         "3> Cliente #B (cidade): \"\" -> \"Desconhecido\"",
                         "4> Taxa #Selo (código): \"\" -> \"10\"",
                         "5> Doc. #F1  Linha #1 (UnitOfMeasure): \"\" -> \"Un\"",
                     }));
}

// --- Positions after repairs ----------------------------------------------------

TEST(RepairPositionsTest, ShrinkingRepairDoesNotSkipTheNextElement) {
  // Repairs that shorten the text: "Desconhecido" for 40 digits takes away 28 characters and "Un"
  // for 40 blanks takes away 38. A pass that went on from the end position it knew before the
  // repair would land that far inside the next element and miss its opening tag.
  SaftBuilder b;
  std::string long_postal(40, '9');
  b.customers = {SaftBuilder::Customer("A", "N", "X", long_postal, "123456789", "PT"),
                 SaftBuilder::Customer("B", "N", "", "1000-001", "123456789", "PT")};
  b.invoices = {SaftBuilder::Invoice("F1", {SaftBuilder::Line("1", std::string(40, ' ')),
                                            SaftBuilder::Line("2", "")}),
                SaftBuilder::Invoice("F2", {SaftBuilder::Line("1", "")})};
  Outcome out = Inspect(b);
  EXPECT_EQ(out.log,
            (std::vector<std::string>{
                "1> Cliente #A (cód. postal): \"" + long_postal + "\" -> \"Desconhecido\"",
                "2> Cliente #B (cidade): \"\" -> \"Desconhecido\"",
                "3> Doc. #F1  Linha #1 (UnitOfMeasure): \"" + std::string(40, ' ') + "\" -> \"Un\"",
                "4> Doc. #F1  Linha #2 (UnitOfMeasure): \"\" -> \"Un\"",
                "5> Doc. #F2  Linha #1 (UnitOfMeasure): \"\" -> \"Un\"",
            }));
}

TEST(RepairPositionsTest, GrowingRepairsDoNotCutAnInvoicesLastLines) {
  // The opposite case: each repair adds two characters, 120 over the whole invoice. If the
  // invoice's end were not moved along with them, its last lines would lie beyond it and stay
  // unrepaired, so the last log line is the one that matters.
  std::vector<std::string> lines;
  for (int i = 1; i <= 60; ++i) lines.push_back(SaftBuilder::Line(std::to_string(i), ""));
  SaftBuilder b;
  b.invoices = {SaftBuilder::Invoice("F1", lines)};
  Outcome out = Inspect(b);
  ASSERT_EQ(out.log.size(), 60u);
  EXPECT_EQ(out.log.back(), "60> Doc. #F1  Linha #60 (UnitOfMeasure): \"\" -> \"Un\"");
}

TEST(InvoicePassTest, LineWithoutItsClosingTagTakesTheNextOne) {
  std::string unclosed =
      "<Line>\r\n<LineNumber>1</LineNumber>\r\n<UnitOfMeasure></UnitOfMeasure>\r\n";
  SaftBuilder b;
  b.invoices = {SaftBuilder::Invoice(
      "F1", {unclosed, SaftBuilder::Line("2", ""), SaftBuilder::Line("3", "")})};
  Outcome out = Inspect(b);
  // Line 1 runs to line 2's closing tag; the scan resumes inside it, so line 2 is not
  // examined by itself.
  EXPECT_EQ(out.log, (std::vector<std::string>{
                         "1> Doc. #F1  Linha #1 (UnitOfMeasure): \"\" -> \"Un\"",
                         "2> Doc. #F1  Linha #3 (UnitOfMeasure): \"\" -> \"Un\"",
                     }));
}

// Eight sound invoices, so that what follows lies in the half a second thread plans.
SaftBuilder WithEightSoundInvoices() {
  // The builder's own invoice stays in front, so there are in fact nine before whatever a test
  // adds. All are sound and add nothing to the log.
  SaftBuilder b;
  for (int i = 0; i < 8; ++i)
    b.invoices.push_back(
        SaftBuilder::Invoice("F" + std::to_string(i), {SaftBuilder::Line("1", "kg")}));
  return b;
}

// Runs the passes with the invoice pass's second thread and without; both must give
// `log` and the same written bytes.
void ExpectSameWithAndWithoutSecondThread(const SaftBuilder& b,
                                          const std::vector<std::string>& log) {
  // Each run loads a Document of its own, because the passes repair it in place and the second run
  // would otherwise find nothing to do.
  auto run = [&](WalkAhead walk_ahead) {
    Document doc = Document::FromBytes(b.Build());
    ScriptedPrompts prompts;
    std::vector<TTax> tax_info;
    return testing::RunPasses(doc, prompts, tax_info, {}, walk_ahead);
  };
  // The second thread is forced here, since these documents may be too small to get one otherwise.
  // This run is held against the expected log, and the plain run is then compared with it, so both
  // are covered.
  const Outcome ahead = run(WalkAhead::kAlways);
  EXPECT_EQ(ahead.error, "");
  EXPECT_EQ(ahead.log, log);
  const Outcome plain = run(WalkAhead::kNever);
  EXPECT_EQ(ahead.log, plain.log);
  EXPECT_EQ(ahead.written, plain.written);
}

// A customer inside an invoice is repaired before the invoices are read. The plan of that
// invoice made ahead on the text as loaded no longer holds there, and the pass must read
// the invoice itself.
TEST(InvoicePassTest, PlansMadeAheadGiveWayToEarlierRepairs) {
  SaftBuilder b = WithEightSoundInvoices();
  b.invoices.push_back(
      SaftBuilder::Invoice("G", {SaftBuilder::Line("1", " "),
                                 SaftBuilder::Customer("A", "", "X", "1000-001", "123456789", "PT"),
                                 SaftBuilder::Line("2", "")}));
  ExpectSameWithAndWithoutSecondThread(b,
                                       {
                                           "1> Cliente #A (companyname): \"\" -> \"Desconhecido\"",
                                           "2> Doc. #G  Linha #1 (UnitOfMeasure): \" \" -> \"Un\"",
                                           "3> Doc. #G  Linha #2 (UnitOfMeasure): \"\" -> \"Un\"",
                                       });
}

// A document of several megabytes: the second thread publishes its plans in batches, one
// for each megabyte's region, and invoices cross the regions' edges.
TEST(InvoicePassTest, PlansMadeAheadInBatchesOfRegions) {
  SaftBuilder b;
  std::vector<std::string> log;
  for (int i = 0; i < 20000; ++i) {
    const std::string number = "F" + std::to_string(i);
    // One invoice in five, 4000 in all, so that plans with repairs and plans without are spread
    // over the whole document.
    const bool blank = i % 5 == 3;
    b.invoices.push_back(SaftBuilder::Invoice(
        number, {SaftBuilder::Line("1", "kg"), SaftBuilder::Line("2", blank ? "" : "m"),
                 SaftBuilder::Line("3", "l")}));
    if (blank)
      log.push_back(std::to_string(log.size() + 1) + "> Doc. #" + number +
                    "  Linha #2 (UnitOfMeasure): \"\" -> \"Un\"");
  }
  // Guards the test itself: should the builder's output become shorter, the document might no
  // longer reach over several regions and the test would pass without testing them.
  ASSERT_GT(b.Build().size(), std::size_t(5) << 20);
  ExpectSameWithAndWithoutSecondThread(b, log);
}

// A plan made ahead also says where the next invoice opens. That holds only while the
// text between the two is as loaded: here a line left open takes the blank unit that
// stands between two invoices, and a customer between two others is repaired first.
TEST(InvoicePassTest, PlansTellTheNextInvoiceOnlyOverTextAsLoaded) {
  SaftBuilder b = WithEightSoundInvoices();
  const std::string blanks(40, ' ');  // repairs that shorten the text
  b.invoices.push_back(SaftBuilder::Invoice("A", {"<Line><LineNumber>1</LineNumber>"}) +
                       "<UnitOfMeasure>" + blanks + "</UnitOfMeasure>");
  b.invoices.push_back(SaftBuilder::Invoice("B", {SaftBuilder::Line("2", "")}));
  // This customer stands between C and D and is repaired before the invoice pass, which shortens
  // that gap by 28 characters. D must still be found where it now opens.
  b.invoices.push_back(SaftBuilder::Invoice("C", {SaftBuilder::Line("3", "")}) +
                       SaftBuilder::Customer("K", blanks, "X", "1000-001", "123456789", "PT"));
  b.invoices.push_back(SaftBuilder::Invoice("D", {SaftBuilder::Line("4", "")}));
  ExpectSameWithAndWithoutSecondThread(
      b, {
             "1> Cliente #K (companyname): \"" + blanks + "\" -> \"Desconhecido\"",
             "2> Doc. #A  Linha #1 (UnitOfMeasure): \"" + blanks + "\" -> \"Un\"",
             "3> Doc. #B  Linha #2 (UnitOfMeasure): \"\" -> \"Un\"",
             "4> Doc. #C  Linha #3 (UnitOfMeasure): \"\" -> \"Un\"",
             "5> Doc. #D  Linha #4 (UnitOfMeasure): \"\" -> \"Un\"",
         });
}

TEST(PassesTest, ElementWithoutClosingTagEndsThatPassSilently) {
  SaftBuilder b;
  b.customers = {SaftBuilder::Customer("A", "", "X", "1000-001", "123456789", "PT"),
                 "<Customer><CustomerID>B</CustomerID>",
                 SaftBuilder::Customer("C", "", "X", "1000-001", "123456789", "PT")};
  Outcome out = Inspect(b);
  // B takes C's closing tag, so C is not examined on its own; B's first values are C's.
  EXPECT_EQ(out.log, (std::vector<std::string>{
                         "1> Cliente #A (companyname): \"\" -> \"Desconhecido\"",
                         "2> Cliente #B (companyname): \"\" -> \"Desconhecido\"",
                     }));
  // Without C no closing tag is left for B to take. The pass ends there, keeps A's repair and
  // reports no error.
  b.customers.pop_back();
  out = Inspect(b);
  EXPECT_EQ(out.log.size(), 1u);
  EXPECT_EQ(out.error, "");
}

}  // namespace
}  // namespace verifax

namespace verifax {
namespace {

// Invoices are read in one walk where an invoice lies in one stretch of memory, and by
// separate searches where repairs have cut the text into pieces; on large documents half
// of them are walked ahead on another thread. All must give the same run: the same
// document is inspected whole, split everywhere and split here and there, with and
// without the walk ahead.
TEST(InvoicePassTest, WalkedAndSearchedInvoicesAgree) {
  // A fixed seed, so a failing round can be had again by running the test again. The state is
  // shared by everything below, the random cuts in `run` included, so one more or one fewer call
  // changes all the documents that follow.
  std::uint32_t seed = 2024;
  // The high bits: the low ones of this generator repeat with short periods.
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  // Lines mostly well formed, with a blank unit now and then; any part may go missing
  // and stray parts turn up anywhere.
  const char* numbers[] = {"<LineNumber>1</LineNumber>", "<LINENUMBER>7</linenumber>",
                           "<LineNumber> </LineNumber>"};
  const char* units[] = {"<UnitOfMeasure></UnitOfMeasure>", "<unitofmeasure>\r\n</UNITOFMEASURE>",
                         "<UnitOfMeasure>        </UnitOfMeasure>",
                         "<UnitOfMeasure> kg </UnitOfMeasure>",
                         "<UnitOfMeasure>UN</UnitOfMeasure>"};
  // 14 entries; the count is written out where `stray` picks one, as the 5 is for the units, and
  // must be kept in step with this list.
  const char* strays[] = {"<Line>",
                          "</Line>",
                          "</LineNumber>",
                          "<LineNumber>2</LineNumber>",
                          "<UnitOfMeasure>",
                          "</UnitOfMeasure>",
                          "<InvoiceNo>F9</InvoiceNo>",
                          "<INVOICENO> </invoiceno>",
                          "</InvoiceNo>",
                          "<InvoiceStatus>N</InvoiceStatus>",
                          "</Invoice>",
                          "<Invoice>",
                          "\r\n",
                          "x"};
  for (int round = 0; round < 3000; ++round) {
    // How rare the faults are in this round's document: from many to nearly none.
    const std::uint32_t rare = 6 + next() % 60;
    std::string invoices;
    for (int i = 0, n = 1 + int(next() % 8); i < n; ++i) {
      auto stray = [&] { return std::string(next() % rare == 0 ? strays[next() % 14] : ""); };
      std::string body;
      for (int k = 0, m = int(next() % 6); k < m; ++k) {
        body += stray() + (next() % rare ? "<Line>" : "") + stray();
        // The blank number is picked far less often than the two good ones, because a blank line
        // number ends the run and the rest of the document would then go unread.
        body += (next() % rare ? numbers[next() % rare == 0 ? 2 : next() % 2] : "") + stray();
        body += (next() % rare ? units[next() % 5] : "") + stray();
        body += (next() % rare ? "</Line>\r\n" : "") + stray();
      }
      std::string number =
          next() % rare == 0 ? "" : "<InvoiceNo>F" + std::to_string(i) + "</InvoiceNo>";
      invoices += "<Invoice>" + number + body + "</Invoice>\r\n";
      // Now and then a unit between two invoices, which a line left open can take.
      if (next() % 8 == 0) invoices += units[next() % 2];
    }
    // Puts the random invoices in the place of the builder's only one. Replaced fails the test if
    // that invoice no longer looks as it is written here.
    std::string text =
        Replaced(SaftBuilder().Build(),
                 SaftBuilder::Invoice("FT A/1", {SaftBuilder::Line("1", "UN")}), invoices);

    // Gives the log, the error and the written text of one run. `splits` says how the text is cut
    // first: 0 not at all, a positive number that many times at random, and a negative one at
    // every third position.
    auto run = [&](int splits, WalkAhead walk_ahead) {
      Document doc = Document::FromBytes(text);
      if (splits < 0) {
        // Replacing no characters with nothing leaves the text as it is and only cuts the pieces
        // it is kept in, so all runs still inspect the same document.
        for (std::int64_t pos = doc.size() - 1; pos > 0; pos -= 3) doc.Replace(pos, 0, "");
      }
      for (int s = 0; s < splits; ++s) doc.Replace(std::int64_t(next() % doc.size()), 0, "");
      ScriptedPrompts prompts;
      MemoryLog log;
      std::vector<TTax> tax_info;
      // The invoice pass is called directly and not through RunPasses, so no other pass can repair
      // or refuse the text first, and the cuts reach the pass as they were made.
      InspectionContext ctx{doc, log, prompts, tax_info, NumberFormat{}};
      std::string error;
      // Random faults may well make the run fail. That is no failure of the test: the message goes
      // into the result, and every way of reading must stop with the same one after the same
      // repairs.
      try {
        InspectInvoices(ctx, walk_ahead);
      } catch (const InspectionError& e) {
        error = e.what();
      }
      return std::make_tuple(log.lines, error, doc.Serialize());
    };
    // The document in one piece on one thread is the yardstick. The runs after it change the cuts,
    // the second thread and then both, so the first assertion that fails tells which of them makes
    // the difference.
    const auto whole = run(0, WalkAhead::kNever);
    ASSERT_EQ(whole, run(-1, WalkAhead::kNever)) << text;
    ASSERT_EQ(whole, run(3, WalkAhead::kNever)) << text;
    ASSERT_EQ(whole, run(0, WalkAhead::kAlways)) << text;
    ASSERT_EQ(whole, run(3, WalkAhead::kAlways)) << text;
  }
}

}  // namespace
}  // namespace verifax
