// The control totals: what each section declares against what its documents add up to,
// driven through libxml2's SAX parser over small documents and the real sample files.

#include "schema/control_totals.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "schema/sax_feed.h"

namespace verifax::schema {
namespace {

using testing::CheckTotals;

// A finding in one line, for comparisons that show every difference at once.
std::string Show(const Finding& f) {
  // Path and element are left out of this text, so tests that care about them look at the Finding
  // itself. A severity other than kProblem is shown as a warning.
  return std::string(f.severity == Severity::kProblem ? "problem" : "warning") + " " + f.rule +
         " " + std::to_string(f.line) + ":" + std::to_string(f.column) + " " + f.message;
}

// Keeps the order of the findings, so comparing the result with a list also checks the order in
// which they were reported.
std::vector<std::string> ShowAll(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const Finding& f : findings) out.push_back(Show(f));
  return out;
}

// --- Small documents ---------------------------------------------------------------------
// One element a line where the tests name lines: the declaration is line 1, AuditFile 2.

std::string Doc(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<AuditFile xmlns=\"urn:OECD:StandardAuditFile-Tax:PT_1.04_01\">\n" +
         body + "</AuditFile>\n";
}

// The value goes in as given, without formatting or escaping. Tests rely on this to write blanks,
// malformed figures and even markup inside an amount.
std::string Credit(const std::string& v) {
  return "<CreditAmount>" + v + "</CreditAmount>";
}
std::string Debit(const std::string& v) {
  return "<DebitAmount>" + v + "</DebitAmount>";
}
std::string Qty(const std::string& v) {
  return "<Quantity>" + v + "</Quantity>";
}

// A document line with the amounts that must not count: unit price, tax, settlement.
std::string Line(const std::string& amounts) {
  // The extra amounts are bait: if UnitPrice were added, a line with a credit of 100.00 would
  // count as 1099.99 and the expected sums would fail.
  return "<Line><LineNumber>1</LineNumber><UnitPrice>999.99</UnitPrice>" + amounts +
         "<Tax><TaxPercentage>23</TaxPercentage><TaxAmount>5.00</TaxAmount></Tax>"
         "<SettlementAmount>3.00</SettlementAmount></Line>";
}

// A document of a section, with totals and a withholding that must not count either.
std::string Document(const std::string& element, const std::string& status_element,
                     const std::string& status, const std::string& lines) {
  // The whole document stays on one line and ends with a line break, so each document adds exactly
  // one line to the file, provided that its lines argument has no breaks. The number X 1/1 repeats
  // in each document, so the expected counts hold only if elements are counted, not distinct
  // numbers.
  return "<" + element + "><DocumentNumber>X 1/1</DocumentNumber><DocumentStatus><" +
         status_element + ">" + status + "</" + status_element +
         "><Reason>r</Reason></DocumentStatus>" + lines +
         "<DocumentTotals><TaxPayable>1.11</TaxPayable><NetTotal>2.22</NetTotal>"
         "<GrossTotal>999.99</GrossTotal></DocumentTotals>"
         "<WithholdingTax><WithholdingTaxAmount>7.00</WithholdingTaxAmount></WithholdingTax></" +
         element + ">\n";
}
// The four wrappers from here differ only in the document element and in the name of its status
// element, which changes from section to section.
std::string Invoice(const std::string& status, const std::string& lines) {
  return Document("Invoice", "InvoiceStatus", status, lines);
}
std::string Movement(const std::string& status, const std::string& lines) {
  return Document("StockMovement", "MovementStatus", status, lines);
}
std::string Work(const std::string& status, const std::string& lines) {
  return Document("WorkDocument", "WorkStatus", status, lines);
}
std::string Receipt(const std::string& status, const std::string& lines) {
  return Document("Payment", "PaymentStatus", status, lines);
}

// Declared totals on lines 5, 6 and 7.
std::string Section(const std::string& name, const std::string& entries, const std::string& debit,
                    const std::string& credit, const std::string& documents) {
  return "<SourceDocuments>\n<" + name + ">\n<NumberOfEntries>" + entries +
         "</NumberOfEntries>\n<TotalDebit>" + debit + "</TotalDebit>\n<TotalCredit>" + credit +
         "</TotalCredit>\n" + documents + "</" + name + ">\n</SourceDocuments>\n";
}
std::string Sales(const std::string& entries, const std::string& debit, const std::string& credit,
                  const std::string& documents) {
  return Doc(Section("SalesInvoices", entries, debit, credit, documents));
}

// Declared totals on lines 5 and 6.
std::string Movements(const std::string& lines, const std::string& quantity,
                      const std::string& documents) {
  // Same layout as Section, but with a count of lines and a quantity in place of entries, debit
  // and credit. The amounts that some movements carry have no declared total here to be compared
  // with.
  return Doc("<SourceDocuments>\n<MovementOfGoods>\n<NumberOfMovementLines>" + lines +
             "</NumberOfMovementLines>\n<TotalQuantityIssued>" + quantity +
             "</TotalQuantityIssued>\n" + documents + "</MovementOfGoods>\n</SourceDocuments>\n");
}

std::string LedgerLine(const std::string& kind, const std::string& amount_element,
                       const std::string& v) {
  // The kind of line and the name of its amount are separate arguments, because the ledger marks
  // the side twice: a DebitLine holds a DebitAmount, a CreditLine a CreditAmount.
  return "<" + kind +
         "><RecordID>1</RecordID><AccountID>11</AccountID>"
         "<SystemEntryDate>2024-01-01T00:00:00</SystemEntryDate><Description>d</Description><" +
         amount_element + ">" + v + "</" + amount_element + "></" + kind + ">";
}
std::string DebitLine(const std::string& v) {
  return LedgerLine("DebitLine", "DebitAmount", v);
}
std::string CreditLine(const std::string& v) {
  return LedgerLine("CreditLine", "CreditAmount", v);
}
std::string Transaction(const std::string& lines) {
  // Takes any mix of debit and credit lines in any order. An empty string gives a transaction
  // without lines, which still has to be counted as an entry.
  return "<Transaction><TransactionID>2024-01-01 D 1</TransactionID><Lines>" + lines +
         "</Lines></Transaction>";
}
// With an empty string this is a journal without transactions, which must add nothing to the
// entries.
std::string Journal(const std::string& transactions) {
  return "<Journal><JournalID>D</JournalID><Description>d</Description>" + transactions +
         "</Journal>\n";
}
// Declared totals on lines 4, 5 and 6.
std::string Ledger(const std::string& entries, const std::string& debit, const std::string& credit,
                   const std::string& journals) {
  // The ledger stands directly under AuditFile, with no SourceDocuments around it, so its figures
  // come one line earlier than those of Section.
  return Doc("<GeneralLedgerEntries>\n<NumberOfEntries>" + entries +
             "</NumberOfEntries>\n<TotalDebit>" + debit + "</TotalDebit>\n<TotalCredit>" + credit +
             "</TotalCredit>\n" + journals + "</GeneralLedgerEntries>\n");
}

// One document and the complete list of findings it must give, in order. An empty list means that
// the check must stay silent.
struct TotalsCase {
  // Becomes part of the test's name, so it must be unique within its group and made of letters,
  // digits and underscores only.
  const char* name;
  std::string xml;
  std::vector<std::string> expected;
};

// Prints the short name instead of the whole XML text when a case fails.
void PrintTo(const TotalsCase& c, std::ostream* os) {
  *os << c.name;
}

class ControlTotalsRules : public ::testing::TestWithParam<TotalsCase> {};

// One body serves all the cases: the rule under test lives in the case's data, so a new rule needs
// a new entry and no new code.
TEST_P(ControlTotalsRules, FindWhatTheDocumentsDoNotAddUpTo) {
  EXPECT_EQ(ShowAll(CheckTotals(GetParam().xml)), GetParam().expected);
}

// Ends the messages on SalesInvoices amounts, where documents with status A and those with status
// F both stay out of the sums.
const std::string kSalesNote = " (sem documentos anulados ou faturados)";
// Ends the messages for movements, working documents and payments, where only status A is left
// out. Ledger messages carry no such note, since transactions have no status.
const std::string kNote = " (sem documentos anulados)";

// Status decides what is added, not what is counted. With N 100.00 and A 40.00, two entries and a
// credit of 100.00 are right, while 140.00 is a problem. F behaves like A in this section, whereas
// N, R and S are added. An unknown or missing status, or " A" with its blank, leaves the amounts
// undecided: they are no longer compared, but the number of documents still is.
std::vector<TotalsCase> SalesInvoicesCases() {
  // Figures compare by value, so " 10 " equals 4.00 + 6.000. A malformed declared figure is not
  // compared, and a malformed amount silences only its own side: credit "10 .00" stops the credit
  // comparison while debit 9.00 against 5.00 is still reported. Rounding is judged at the declared
  // decimals: 1.004 + 1.004 = 2.008 rounds to 2.01, so 2.01 is a warning and 2.00 a problem. A
  // figure with more decimals than the sum, 10.001 against 10.00, gets no such leniency.
  return {
      {"AllNormalAddUp",
       Sales("2", "0.00", "150.00",
             Invoice("N", Line(Qty("2") + Credit("100.00"))) + Invoice("N", Line(Credit("50.00")))),
       {}},
      {"CancelledCountedButNotAdded",
       Sales("2", "0.00", "100.00",
             Invoice("N", Line(Credit("100.00"))) + Invoice("A", Line(Credit("40.00")))),
       {}},
      {"CancelledAddedIsAProblem",
       Sales("2", "0.00", "140.00",
             Invoice("N", Line(Credit("100.00"))) + Invoice("A", Line(Credit("40.00")))),
       {"problem control-total.credit 7:1 SalesInvoices: TotalCredit declarado 140.00, soma "
        "das linhas 100.00" +
        kSalesNote}},
      {"InvoicedCountedButNotAdded",
       Sales("2", "0.00", "100.00",
             Invoice("N", Line(Credit("100.00"))) + Invoice("F", Line(Credit("30.00")))),
       {}},
      {"InvoicedAddedIsAProblem",
       Sales("2", "0.00", "130.00",
             Invoice("N", Line(Credit("100.00"))) + Invoice("F", Line(Credit("30.00")))),
       {"problem control-total.credit 7:1 SalesInvoices: TotalCredit declarado 130.00, soma "
        "das linhas 100.00" +
        kSalesNote}},
      {"SummarySelfBillingAndNormalAdded",
       Sales("3", "0.00", "60.00",
             Invoice("N", Line(Credit("10"))) + Invoice("R", Line(Credit("20"))) +
                 Invoice("S", Line(Credit("30")))),
       {}},
      {"DebitLinesAddUpToTotalDebit",
       Sales("3", "25.50", "100.00",
             Invoice("N", Line(Credit("100.00"))) + Invoice("N", Line(Debit("25.50"))) +
                 Invoice("A", Line(Debit("4.50")))),
       {}},
      {"EqualFiguresWrittenDifferently",
       Sales("\n  +2\n", "0", " 10 ",
             Invoice("N", Line(Credit("4.00")) + Line(Credit(" 6.000 "))) +
                 Invoice("A", Line(Credit("1")))),
       {}},
      {"EntriesCountEveryDocument",
       Sales("3", "0.00", "10.00", Invoice("N", Line(Credit("10.00")))),
       {"problem control-total.entries 5:1 SalesInvoices: NumberOfEntries declarado 3, o "
        "ficheiro tem 1 documento (Invoice)"}},
      {"EntriesLeavingOutCancelledIsAProblem",
       Sales("1", "0.00", "10.00",
             Invoice("N", Line(Credit("10.00"))) + Invoice("A", Line(Credit("5.00")))),
       {"problem control-total.entries 5:1 SalesInvoices: NumberOfEntries declarado 1, o "
        "ficheiro tem 2 documentos (Invoice)"}},
      {"EveryWrongFigureInOrder",
       Sales("5", "1.00", "2.00", Invoice("N", Line(Credit("10.00")))),
       {"problem control-total.entries 5:1 SalesInvoices: NumberOfEntries declarado 5, o "
        "ficheiro tem 1 documento (Invoice)",
        "problem control-total.debit 6:1 SalesInvoices: TotalDebit declarado 1.00, soma das "
        "linhas 0.00" +
            kSalesNote,
        "problem control-total.credit 7:1 SalesInvoices: TotalCredit declarado 2.00, soma das "
        "linhas 10.00" +
            kSalesNote}},
      {"GrossTotalIsNotWhatIsSummed",
       Sales("1", "0.00", "999.99", Invoice("N", Line(Credit("100.00")))),
       {"problem control-total.credit 7:1 SalesInvoices: TotalCredit declarado 999.99, soma "
        "das linhas 100.00" +
        kSalesNote}},
      {"MalformedDeclaredFiguresAreLeftToTheTypeRules",
       Sales("2.0", "0,00", "1 000.00", Invoice("N", Line(Credit("10.00")))),
       {}},
      {"NegativeDeclaredFigureIsStillCompared",
       Sales("1", "0.00", "-10.00", Invoice("N", Line(Credit("10.00")))),
       {"problem control-total.credit 7:1 SalesInvoices: TotalCredit declarado -10.00, soma "
        "das linhas 10.00" +
        kSalesNote}},
      {"MalformedAmountStopsOnlyItsOwnSum",
       Sales("2", "9.00", "99.00",
             Invoice("N", Line(Credit("10 .00"))) + Invoice("N", Line(Debit("5.00")))),
       {"problem control-total.debit 6:1 SalesInvoices: TotalDebit declarado 9.00, soma das "
        "linhas 5.00" +
        kSalesNote}},
      {"MalformedAmountOfACancelledDocumentIsNotInTheSum",
       Sales("2", "0.00", "99.00",
             Invoice("N", Line(Credit("10.00"))) + Invoice("A", Line(Credit("x")))),
       {"problem control-total.credit 7:1 SalesInvoices: TotalCredit declarado 99.00, soma "
        "das linhas 10.00" +
        kSalesNote}},
      {"UnknownStatusStopsTheAmountsNotTheCount",
       Sales("3", "0.00", "99.00",
             Invoice("N", Line(Credit("10.00"))) + Invoice("X", Line(Credit("5.00")))),
       {"problem control-total.entries 5:1 SalesInvoices: NumberOfEntries declarado 3, o "
        "ficheiro tem 2 documentos (Invoice)"}},
      {"StatusWithBlanksIsNotAStatus",
       Sales("2", "0.00", "99.00",
             Invoice("N", Line(Credit("10.00"))) + Invoice(" A", Line(Credit("5.00")))),
       {}},
      {"MissingStatusStopsTheAmounts",
       Sales("1", "0.00", "99.00", "<Invoice>" + Line(Credit("10.00")) + "</Invoice>\n"),
       {}},
      {"EmptySectionAddsUpToZero", Sales("0", "0.00", "0", ""), {}},
      {"EmptySectionWithTotals",
       Sales("0", "0.00", "12.00", ""),
       {"problem control-total.credit 7:1 SalesInvoices: TotalCredit declarado 12.00, soma "
        "das linhas 0.00" +
        kSalesNote}},
      {"TotalsAfterTheDocumentsAreStillCompared",
       Doc("<SourceDocuments>\n<SalesInvoices>\n" + Invoice("N", Line(Credit("10.00"))) +
           "<NumberOfEntries>1</NumberOfEntries>\n<TotalDebit>0.00</TotalDebit>\n"
           "<TotalCredit>11.00</TotalCredit>\n</SalesInvoices>\n</SourceDocuments>\n"),
       {"problem control-total.credit 8:1 SalesInvoices: TotalCredit declarado 11.00, soma "
        "das linhas 10.00" +
        kSalesNote}},
      {"RepeatedDeclaredElementUsesTheFirst",
       Doc("<SourceDocuments>\n<SalesInvoices>\n<NumberOfEntries>1</NumberOfEntries>\n"
           "<TotalDebit>0.00</TotalDebit>\n<TotalCredit>10.00</TotalCredit>\n"
           "<TotalCredit>12.00</TotalCredit>\n" +
           Invoice("N", Line(Credit("10.00"))) + "</SalesInvoices>\n</SourceDocuments>\n"),
       {}},
      {"TotalRoundedFromLongerAmountsIsAWarning",
       Sales("1", "0.00", "2.01", Invoice("N", Line(Credit("1.004")) + Line(Credit("1.004")))),
       {"warning control-total.credit 7:1 SalesInvoices: TotalCredit declarado 2.01, soma das "
        "linhas 2.008" +
        kSalesNote + "; difere só por arredondamento"}},
      {"TotalNotARoundingOfTheSumIsAProblem",
       Sales("1", "0.00", "2.00", Invoice("N", Line(Credit("1.004")) + Line(Credit("1.004")))),
       {"problem control-total.credit 7:1 SalesInvoices: TotalCredit declarado 2.00, soma das "
        "linhas 2.008" +
        kSalesNote}},
      {"TotalWithMoreDigitsThanTheSumIsAProblem",
       Sales("1", "0.00", "10.001", Invoice("N", Line(Credit("10.00")))),
       {"problem control-total.credit 7:1 SalesInvoices: TotalCredit declarado 10.001, soma "
        "das linhas 10.00" +
        kSalesNote}},
  };
}

// The remaining sections share the comparison but not the rules: F is added here, unlike in
// SalesInvoices, and the ledger adds all its lines. The three texts below are reused with
// different declared figures, so that each wrong figure matches one plausible misreading.
std::vector<TotalsCase> OtherSectionCases() {
  // Seven lines in five movements. Leaving out A, the quantity is 150 + 2000 + 4 + 0.5 + 0.5 =
  // 2155.0. Adding the cancelled 10 + 5 gives 2170, and dropping the 4 of F gives 2151, the two
  // wrong totals tried below. The line count does include the cancelled movement: without it, it
  // would be 5.
  const std::string movements =
      Movement("N", Line(Qty("150") + Credit("10")) + Line(Qty("2000") + Credit("20"))) +
      Movement("A", Line(Qty("10")) + Line(Qty("5"))) + Movement("F", Line(Qty("4"))) +
      Movement("T", Line(Qty("0.5"))) + Movement("R", Line(Qty("0.5")));
  // Here N and F add up to 130.00 and the cancelled 50.00 stays out. Declaring 100.00, which would
  // be right under the SalesInvoices rule, must be a problem.
  const std::string works = Work("N", Line(Credit("100.00"))) + Work("F", Line(Credit("30.00"))) +
                            Work("A", Line(Credit("50.00")));
  // The valid receipt adds 5000 + 1000 = 6000.00, and with the cancelled one it would be 6900.00.
  // Both receipts count as entries.
  const std::string receipts =
      Receipt("N", Line(Credit("5000")) + Line(Credit("1000"))) + Receipt("A", Line(Credit("900")));
  return {
      {"NoSectionNoFinding", Doc("<Header/>\n<SourceDocuments/>\n"), {}},
      {"SectionsElsewhereAreNotControlTotals",
       Doc("<MasterFiles>\n<SalesInvoices>\n<NumberOfEntries>7</NumberOfEntries>\n"
           "</SalesInvoices>\n</MasterFiles>\n"),
       {}},
      {"MovementLinesCountCancelledQuantitiesDoNot", Movements("7", "2155.00", movements), {}},
      {"MovementQuantityWithTheCancelledIsAProblem",
       Movements("7", "2170", movements),
       {"problem control-total.quantity 6:1 MovementOfGoods: TotalQuantityIssued declarado "
        "2170, soma das quantidades 2155.0" +
        kNote}},
      {"MovementQuantityWithoutTheInvoicedIsAProblem",
       Movements("7", "2151", movements),
       {"problem control-total.quantity 6:1 MovementOfGoods: TotalQuantityIssued declarado "
        "2151, soma das quantidades 2155.0" +
        kNote}},
      {"MovementLinesWithoutTheCancelledIsAProblem",
       Movements("5", "2155", movements),
       {"problem control-total.lines 5:1 MovementOfGoods: NumberOfMovementLines declarado 5, o "
        "ficheiro tem 7 linhas (Line)"}},
      {"MovementQuantityWrittenDifferently",
       Movements("1", "500.00", Movement("N", Line(Qty("500.0")))),
       {}},
      {"MovementQuantityRoundedIsAWarning",
       Movements("2", "3295.92",
                 Movement("N", Line(Qty("1050"))) + Movement("F", Line(Qty("2245.922006")))),
       {"warning control-total.quantity 6:1 MovementOfGoods: TotalQuantityIssued declarado "
        "3295.92, soma das quantidades 3295.922006" +
        kNote + "; difere só por arredondamento"}},
      {"WorkingDocumentsLeaveOutOnlyTheCancelled",
       Doc(Section("WorkingDocuments", "3", "0.00", "130.00", works)),
       {}},
      {"WorkingDocumentsWithoutTheInvoicedIsAProblem",
       Doc(Section("WorkingDocuments", "3", "0.00", "100.00", works)),
       {"problem control-total.credit 7:1 WorkingDocuments: TotalCredit declarado 100.00, soma "
        "das linhas 130.00" +
        kNote}},
      {"PaymentsLeaveOutTheCancelled",
       Doc(Section("Payments", "2", "0.00", "6000.00", receipts)),
       {}},
      {"PaymentsWithTheCancelledIsAProblem",
       Doc(Section("Payments", "1", "0.00", "6900.00", receipts)),
       {"problem control-total.entries 5:1 Payments: NumberOfEntries declarado 1, o ficheiro "
        "tem 2 documentos (Payment)",
        "problem control-total.credit 7:1 Payments: TotalCredit declarado 6900.00, soma das "
        "linhas 6000.00" +
            kNote}},
      {"EverySectionOnItsOwn",
       Doc("<SourceDocuments>\n<SalesInvoices>\n<NumberOfEntries>1</NumberOfEntries>\n"
           "<TotalDebit>0</TotalDebit>\n<TotalCredit>1</TotalCredit>\n" +
           Invoice("N", Line(Credit("1"))) +
           "</SalesInvoices>\n<Payments>\n<NumberOfEntries>1</NumberOfEntries>\n"
           "<TotalDebit>0</TotalDebit>\n<TotalCredit>1</TotalCredit>\n" +
           Receipt("N", Line(Credit("2"))) + "</Payments>\n</SourceDocuments>\n"),
       {"problem control-total.credit 13:1 Payments: TotalCredit declarado 1, soma das linhas "
        "2.00" +
        kNote}},
      {"LedgerAddsEveryLineInEitherOrder",
       Ledger("3", "150.00", "150.00",
              Journal(Transaction(DebitLine("100.00") + CreditLine("100.00")) +
                      Transaction(CreditLine("30") + CreditLine("20") + DebitLine("50"))) +
                  Journal(Transaction(DebitLine("0.00") + CreditLine("0"))) + Journal("")),
       {}},
      {"LedgerDebitDeclaredWrong",
       Ledger("1", "86306.52", "87306.52",
              Journal(Transaction(DebitLine("87306.52") + CreditLine("87306.52")))),
       {"problem control-total.debit 5:1 GeneralLedgerEntries: TotalDebit declarado 86306.52, "
        "soma dos débitos 87306.52"}},
      {"LedgerUnbalancedButDeclaredAsItIs",
       Ledger("1", "10.00", "12.00", Journal(Transaction(DebitLine("10") + CreditLine("12")))),
       {}},
      {"LedgerEntriesCountTransactions",
       Ledger("2", "3", "3",
              Journal(Transaction(DebitLine("1") + CreditLine("1")) +
                      Transaction(DebitLine("2") + CreditLine("2"))) +
                  Journal(Transaction(""))),
       {"problem control-total.entries 4:1 GeneralLedgerEntries: NumberOfEntries declarado 2, "
        "o ficheiro tem 3 lançamentos (Transaction)"}},
  };
}

// Shared by both groups below, which may therefore reuse a name between them but not within one.
std::string CaseName(const ::testing::TestParamInfo<TotalsCase>& info) {
  return info.param.name;
}

// The two groups run the same test under different prefixes, so one section's cases can be picked
// with a filter.
INSTANTIATE_TEST_SUITE_P(SalesInvoices, ControlTotalsRules,
                         ::testing::ValuesIn(SalesInvoicesCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(OtherSections, ControlTotalsRules,
                         ::testing::ValuesIn(OtherSectionCases()), CaseName);

// Checks the fields that Show leaves out, path and element, and a position that is not at the
// start of a line.
TEST(ControlTotals, FindingNamesTheDeclaredElementWhereItStands) {
  std::string xml =
      "<?xml version=\"1.0\"?>\n<AuditFile>\n  <SourceDocuments>\n    <Payments>\n"
      "      <NumberOfEntries>0</NumberOfEntries>\n      <TotalDebit>0.00</TotalDebit>\n"
      "\t\t\t<TotalCredit>5.00</TotalCredit>\n    </Payments>\n  </SourceDocuments>\n"
      "</AuditFile>\n";
  std::vector<Finding> findings = CheckTotals(xml);
  // An assertion, because the next line reads the first finding and must not do so on an empty
  // list.
  ASSERT_EQ(findings.size(), 1u);
  const Finding& f = findings[0];
  EXPECT_EQ(f.severity, Severity::kProblem);
  EXPECT_EQ(f.line, 7);
  // Each tab counts as one column, so the element's opening bracket is in column 4.
  EXPECT_EQ(f.column, 4);
  EXPECT_EQ(f.path, "/AuditFile/SourceDocuments/Payments/TotalCredit");
  EXPECT_EQ(f.element, "TotalCredit");
  EXPECT_EQ(f.rule, "control-total.credit");
  EXPECT_EQ(f.message,
            "Payments: TotalCredit declarado 5.00, soma das linhas 0.00 (sem documentos anulados)");
}

TEST(ControlTotals, LedgerPathIsUnderTheRoot) {
  // Entries and debit agree with an empty ledger, so the credit of 1.00 is the only finding. Its
  // path must lack the SourceDocuments step that the other sections have.
  std::vector<Finding> findings = CheckTotals(Ledger("0", "0.00", "1.00", ""));
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].path, "/AuditFile/GeneralLedgerEntries/TotalCredit");
}

TEST(ControlTotals, TextInPiecesEntitiesAndCommentsMakeOneValue) {
  // libxml2 hands "1", "2" and the entity's "0" separately; XSD sees "120.00".
  std::string xml = Sales("1", "0.00", "1<!-- c -->2&#x30;<![CDATA[.00]]>",
                          Invoice("N", Line(Credit("12&#48;.0"))));
  // The empty vector is written out with its type because a bare pair of braces gives the macro
  // nothing to deduce a type from.
  EXPECT_EQ(ShowAll(CheckTotals(xml)), std::vector<std::string>{});
}

TEST(ControlTotals, ARootOtherThanAuditFileHasNoTotals) {
  // Nine declared entries and no invoice would be a problem under AuditFile, so an empty result
  // shows that the root's name matters.
  std::string xml =
      "<Other><SourceDocuments><SalesInvoices><NumberOfEntries>9</NumberOfEntries>"
      "</SalesInvoices></SourceDocuments></Other>";
  EXPECT_TRUE(CheckTotals(xml).empty());
}

// Feeds the events by hand, since a parser would close the elements of a well-formed file and this
// state would not arise. It is what remains when reading stops halfway.
TEST(ControlTotals, FinishComparesASectionStillOpen) {
  // Receives what totals reports, so it is declared first and outlives it.
  std::vector<Finding> findings;
  ControlTotals totals(findings);
  // Start takes the name, then the line and column that a finding will carry.
  totals.Start("AuditFile", 1, 1);
  totals.Start("SourceDocuments", 2, 1);
  totals.Start("Payments", 3, 1);
  totals.Start("NumberOfEntries", 4, 1);
  totals.Text("2");
  totals.End("NumberOfEntries");
  // Payments, SourceDocuments and AuditFile are still open here. TotalDebit and TotalCredit were
  // never declared, and an undeclared figure gives no finding, so only the entries are reported: 2
  // against 0.
  totals.Finish();
  EXPECT_EQ(ShowAll(findings),
            std::vector<std::string>{"problem control-total.entries 4:1 Payments: NumberOfEntries "
                                     "declarado 2, o ficheiro tem 0 documentos (Payment)"});
}

// A file of millions of documents, fed straight in: the counts and the cents stay exact.
TEST(ControlTotals, MillionsOfDocumentsAddUpExactly) {
  // Two passes over the same documents: the first declares the exact sum, the second one cent
  // more. The first fails if the sum drifts, the second if a difference of one cent in a million
  // is lost.
  for (const char* declared : {"1000000.00", "1000000.01"}) {
    std::vector<Finding> findings;
    // A fresh object for each pass, so counts and sums start from zero.
    ControlTotals totals(findings);
    // Sends a leaf element as its three events. The position is a dummy 1:1, good enough for
    // elements that must not be reported.
    auto element = [&](std::string_view name, std::string_view text) {
      totals.Start(name, 1, 1);
      totals.Text(text);
      totals.End(name);
    };
    totals.Start("AuditFile", 1, 1);
    totals.Start("SourceDocuments", 2, 1);
    totals.Start("SalesInvoices", 3, 1);
    element("NumberOfEntries", "1000000");
    element("TotalDebit", "0.00");
    // Written out instead of using the helper, because this is the element the second pass reports
    // and its position, 6:1, is checked.
    totals.Start("TotalCredit", 6, 1);
    totals.Text(declared);
    totals.End("TotalCredit");
    // The count must equal the 1000000 declared above. The events go straight in, so no text of
    // that size has to be built or parsed.
    for (int i = 0; i < 1'000'000; ++i) {
      totals.Start("Invoice", 7, 1);
      // The status comes before the line, nested in DocumentStatus as in the small documents.
      // Without it the amounts would not be compared and the second pass would find nothing.
      totals.Start("DocumentStatus", 7, 1);
      element("InvoiceStatus", "N");
      totals.End("DocumentStatus");
      totals.Start("Line", 7, 1);
      // Half a million times 0.99 is 495000.00 and half a million times 1.01 is 505000.00,
      // together exactly 1000000.00. Neither amount has an exact binary fraction, so a sum kept in
      // floating point could drift.
      element("CreditAmount", i % 2 == 0 ? "0.99" : "1.01");
      totals.End("Line");
      totals.End("Invoice");
    }
    totals.End("SalesInvoices");
    totals.End("SourceDocuments");
    totals.End("AuditFile");
    // The section is already closed by now, so Finish must not report it again: the second pass
    // expects exactly one finding.
    totals.Finish();
    // The view makes this a comparison of text. With plain pointers it would compare addresses.
    if (std::string_view(declared) == "1000000.00") {
      // The message is evaluated only when the expectation fails, and then there is at least one
      // finding, so taking the first is valid.
      EXPECT_TRUE(findings.empty()) << ShowAll(findings)[0];
    } else {
      EXPECT_EQ(ShowAll(findings),
                std::vector<std::string>{
                    "problem control-total.credit 6:1 SalesInvoices: TotalCredit declarado "
                    "1000000.01, soma das linhas 1000000.00" +
                    kSalesNote});
    }
  }
}

// --- The sample files ----------------------------------------------------------------------
// What their declared totals and their documents say, worked out independently of this
// code (a short Python script over ElementTree and the decimal module): the two files built on the
// authority's demonstration file add up (their quantity only to the declared decimals), the
// PRIMAVERA exports share one invoice line changed by hand (2002.00 where the document's NetTotal
// counts 2000.00), one of them also a ledger debit total 1000.00 short, and the web validator's
// fixture declares the GrossTotal as TotalCredit.

struct SampleCase {
  // A sample file and the complete list of findings on its totals, warnings included. Schema
  // problems do not appear here, because CheckTotals looks at the totals alone.
  const char* file;
  std::vector<std::string> expected;
};

void PrintTo(const SampleCase& c, std::ostream* os) {
  *os << c.file;
}

class ControlTotalsSamples : public ::testing::TestWithParam<SampleCase> {};

// Runs the totals over a whole sample without the schema check, so even files that fail the schema
// have their figures compared.
TEST_P(ControlTotalsSamples, AgreeWithTheFiguresWorkedOutByHand) {
  const SampleCase& c = GetParam();
  std::filesystem::path path = std::filesystem::path(VERIFAX_SAMPLES) / c.file;
  // Missing samples skip the test instead of failing it, so the small documents above can be run
  // without them.
  if (!std::filesystem::exists(path)) {
    GTEST_SKIP() << "sample files not found at " << VERIFAX_SAMPLES;
  }
  std::string xml = testing::ReadSampleAsUtf8(path.string());
  // Three of the samples below expect no findings, and a file read as empty text could pass for
  // one of them. The assertion rules that out.
  ASSERT_FALSE(xml.empty());
  EXPECT_EQ(ShowAll(CheckTotals(xml)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ControlTotalsSamples,
    ::testing::Values(
        SampleCase{"rebelo-saft4php-idemo599999999.xml",
                   {"warning control-total.quantity 1966:13 MovementOfGoods: TotalQuantityIssued "
                    "declarado 3295.92, soma das quantidades 3295.922006 (sem documentos "
                    "anulados); difere só por arredondamento"}},
        SampleCase{"rebelo-saft4php-wrong-schema-no-taxregnumber.xml",
                   {"warning control-total.quantity 1965:13 MovementOfGoods: TotalQuantityIssued "
                    "declarado 3295.92, soma das quantidades 3295.922006 (sem documentos "
                    "anulados); difere só por arredondamento"}},
        SampleCase{"rebelo-saft4php-permissivo-no-customers.xml", {}},
        SampleCase{"antonioalmeida-saftapi-primavera-demo2018-integrado-cp1252.xml",
                   {"problem control-total.credit 1443:7 SalesInvoices: TotalCredit declarado "
                    "25037.27, soma das linhas 25039.27 (sem documentos anulados ou faturados)"}},
        SampleCase{"antonioalmeida-saftapi-primavera-demo2018-utf8-crlf.xml",
                   {"problem control-total.credit 2583:7 SalesInvoices: TotalCredit declarado "
                    "26214.74, soma das linhas 26216.74 (sem documentos anulados ou faturados)"}},
        SampleCase{"antonioalmeida-saftapi-primavera-demosinf2016-cp1252.xml",
                   {"problem control-total.debit 1594:3 GeneralLedgerEntries: TotalDebit "
                    "declarado 86306.52, soma dos débitos 87306.52",
                    "problem control-total.credit 2937:4 SalesInvoices: TotalCredit declarado "
                    "2657973.01, soma das linhas 2657975.01 (sem documentos anulados ou "
                    "faturados)"}},
        SampleCase{"antonioalmeida-saftapi-primavera-saf-t-utf8-declared-cp1252.xml", {}},
        SampleCase{"gowithastamp-saftchecker-sample_saft.xml",
                   {"problem control-total.credit 68:13 SalesInvoices: TotalCredit declarado "
                    "123.00, soma das linhas 100.00 (sem documentos anulados ou faturados)"}},
        // The old 1.03_01 namespace: the check stops at the namespace, but the figures are
        // the same kind and say the same.
        SampleCase{"donbonifacio-saftutils-saft-1.03.xml", {}},
        SampleCase{"donbonifacio-saftutils-basicSaft-1.03.xml",
                   {"problem control-total.entries 62:7 SalesInvoices: NumberOfEntries declarado "
                    "11, o ficheiro tem 1 documento (Invoice)",
                    "problem control-total.credit 64:7 SalesInvoices: TotalCredit declarado "
                    "1492.00, soma das linhas 144.0000 (sem documentos anulados ou faturados)",
                    "problem control-total.entries 111:7 Payments: NumberOfEntries declarado 12, "
                    "o ficheiro tem 1 documento (Payment)",
                    "problem control-total.credit 113:7 Payments: TotalCredit declarado 1249.17, "
                    "soma das linhas 837.40 (sem documentos anulados)"}}),
    [](const ::testing::TestParamInfo<SampleCase>& info) {
      std::string name;
      // The temporary string is the loop's range itself, so it lives until the loop ends.
      for (char c : std::string(info.param.file)) {
        // Drops hyphens, dots and underscores, because a test name may not hold the first two.
        // Files that differ only in these would get the same name, which googletest rejects.
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
      }
      return name;
    });

}  // namespace
}  // namespace verifax::schema
