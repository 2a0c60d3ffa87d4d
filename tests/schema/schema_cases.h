/*
 * Holds a table of edits to one valid document together with the findings each edit must cause,
 * and builds the text of a case. A row is plain data: CaseText applies its edits to the fixture
 * and then cuts the result short if the row asks for it. Expected findings are placed by searching
 * that final text, not the fixture, so a row's edits and its needles have to be read together. The
 * long snippets are shared because they must match the fixture's text exactly, blanks and line
 * ends included.
 */
#pragma once

// Crafted cases for the schema check: each is a small edit of the valid fixture
// (tests/fixtures/schema/valid.xml) and every finding the check must give for it, each at
// the line of a text that the edited document holds. The same table runs against the XSD
// 1.1 reference (xsd11_reference_test.cpp), except where a case says why it differs.

#include <string>
#include <string_view>
#include <vector>

#include "schema/finding.h"
#include "schema_test_util.h"

namespace verifax::schema::testing {

/// A finding expected at the line of the `occurrence`-th `needle` of the edited text (the
/// last line for an empty needle), whose message holds `message`.
struct Expect {
  // Nearly every row expects a problem. The warning is in CashVatReceiptWithoutTax, where the
  // Payment as a whole breaks the rule and the single line without Tax is pointed out beside it.
  Severity severity;
  // The id as it is printed, not a rule constant. The rule help test looks up each id used here,
  // so a row with a new id also needs an entry in the help table.
  std::string rule;
  // Must be present after the edits: LeapDayInACommonYear looks for "<InvoiceDate>2023", which the
  // fixture doesn't hold. It names the element that the finding is reported at, often the parent:
  // a missing TaxPointDate is expected at "<Line>", since the absent element has no line of its
  // own.
  std::string needle;
  // Counts from 1 over the edited text, so an edit can shift it. In StringKeepsItsBlanks the
  // customer's own id becomes " C1" and no longer matches the needle; occurrences 1, 2 and 3 are
  // then the ledger transaction, the invoice and the receipt. In MissingCustomer the edit changes
  // the third CustomerID, yet the needle "<CustomerID>C9" is the first of its kind.
  int occurrence = 1;
  // A part of the message is enough: DecimalComma gives only the hint about the decimal point.
  // Being the last member, it can be given only if the occurrence is written out too, even when
  // that is 1.
  std::string message;
};

struct CheckCase;
// Lets GoogleTest show a failing case by its name instead of dumping its bytes. It is found
// through the argument's namespace, so it must stay in the same namespace as CheckCase.
void PrintTo(const CheckCase& c, std::ostream* os);

// Rows are filled by position. The last two members have defaults so that most rows can leave them
// off, but a row that sets the last must also give the one before it, as CutShort does. An empty
// list of expected findings is a claim of its own: the edited document must pass without any.
struct CheckCase {
  std::string name;
  // Each edit gives the text to find and its replacement, with a number where a later occurrence
  // is meant: the 2 after "<Period>3</Period>" picks the invoice's Period. An edit must not break
  // anything beyond what the row is about. AnotherRoot therefore changes both the opening and the
  // closing tag, or the text would also be badly formed, and LinesRepeatInAnyOrder raises both
  // ledger totals to 2 x 100.00 = 200.00 so that the control totals stay quiet.
  std::vector<Edit> edits;
  // The order is that of position in the text, not of severity or rule: the finding at "<Payment>"
  // comes before the one at the "<Line>" inside it.
  std::vector<Expect> expected;  // every finding, in the order of the text
  // Why the XSD 1.1 reference is not compared on this case ("" : it is).
  std::string reference_differs = {};
  // The document ends just before this text (a file cut short).
  std::string cut_before = {};
};

// Short names that keep the rows of the table narrow.
inline constexpr Severity P = Severity::kProblem;
inline constexpr Severity W = Severity::kWarning;

// The general ledger transaction's lines in the fixture, as they stand there.
inline const std::string kDebitLine =
    "          <DebitLine>\n"
    "            <RecordID>1</RecordID>\n"
    "            <AccountID>211</AccountID>\n"
    "            <SystemEntryDate>2024-03-01T10:00:00</SystemEntryDate>\n"
    "            <Description>Cliente</Description>\n"
    "            <DebitAmount>100.00</DebitAmount>\n"
    "          </DebitLine>\n";
// Edits search for the debit line followed directly by this one as a single text, so both must
// match the fixture to the last blank and stand next to each other there. Both carry 100.00, so
// repeating or dropping one changes the ledger's totals by a known amount.
inline const std::string kCreditLine =
    "          <CreditLine>\n"
    "            <RecordID>2</RecordID>\n"
    "            <AccountID>71</AccountID>\n"
    "            <SystemEntryDate>2024-03-01T10:00:00</SystemEntryDate>\n"
    "            <Description>Vendas</Description>\n"
    "            <CreditAmount>100.00</CreditAmount>\n"
    "          </CreditLine>\n";
inline const std::string kCustomer =
    "    <Customer>\n"
    "      <CustomerID>C1</CustomerID>\n"
    "      <AccountID>211</AccountID>\n"
    "      <CustomerTaxID>999999990</CustomerTaxID>\n"
    "      <CompanyName>Cliente Um</CompanyName>\n"
    "      <BillingAddress>\n"
    "        <AddressDetail>Rua Um</AddressDetail>\n"
    "        <City>Porto</City>\n"
    "        <PostalCode>4000-001</PostalCode>\n"
    "        <Country>PT</Country>\n"
    "      </BillingAddress>\n"
    "      <SelfBillingIndicator>0</SelfBillingIndicator>\n"
    "    </Customer>\n";
// Starts with the closing tag because it replaces that tag, which puts the exemption right after
// Tax. It has no final line end, as the one after the replaced tag is still there. The same text
// serves two opposite rows: with a rate of 0.00 the exemption is required and the document passes,
// while with the rate left at 23 it is the error.
inline const std::string kExemption =
    "</Tax>\n"
    "          <TaxExemptionReason>Artigo 9.º do CIVA</TaxExemptionReason>\n"
    "          <TaxExemptionCode>M07</TaxExemptionCode>";

// The invoice's own elements: the fixture's second Period, TaxPercentage, ...; its
// CustomerID is the third (after the customer's and the ledger's).
inline const std::vector<CheckCase>& CheckCases() {
  // Built on the first call and shared after that, so references to rows stay valid. Many rows
  // come in pairs that mark the edge of a rule: a GroupingCode of 71 points to an account further
  // on and passes, while 29 points to nothing; a zero rate written "0.00" counts as zero, so it
  // passes with a reason and fails without one. Others check that one mistake gives one finding: a
  // TaxPercentage of "vinte" is reported as a bad number and is not judged again by the rule that
  // links rate and exemption.
  static const std::vector<CheckCase> cases = {
      {"ValidAsWritten", {}, {}},
      {"BlanksCollapseInNumbersAndDates",
       {{"<UnitPrice>100.00</UnitPrice>", "<UnitPrice> 100.00 </UnitPrice>"},
        {"<Quantity>1</Quantity>", "<Quantity>\n  1\n</Quantity>"},
        {"<InvoiceDate>2024-02-29</InvoiceDate>", "<InvoiceDate> 2024-02-29\t</InvoiceDate>"},
        {"<Period>3</Period>", "<Period> 3 </Period>", 2},
        {"<TaxPercentage>23</TaxPercentage>", "<TaxPercentage> 23 </TaxPercentage>", 2}},
       {}},
      {"StringKeepsItsBlanks",
       {{"<CustomerID>C1</CustomerID>", "<CustomerID> C1</CustomerID>"}},
       {{P, "keyref", "<CustomerID>C1</CustomerID>", 1,
         "CustomerID: o cliente 'C1' do lançamento 2024-03-01 V 1 não existe em MasterFiles"},
        {P, "keyref", "<CustomerID>C1</CustomerID>", 2,
         "o cliente 'C1' da fatura FT A/1 não existe em MasterFiles"},
        {P, "keyref", "<CustomerID>C1</CustomerID>", 3,
         "o cliente 'C1' do recibo RG A/1 não existe em MasterFiles"}}},
      {"LinesInEitherOrder", {{kDebitLine + kCreditLine, kCreditLine + kDebitLine}}, {}},
      // (With the ledger's declared totals made what the lines now add up to.)
      {"LinesRepeatInAnyOrder",
       {{kDebitLine + kCreditLine, kCreditLine + kDebitLine + kCreditLine + kDebitLine},
        {"<TotalDebit>100.00</TotalDebit>", "<TotalDebit>200.00</TotalDebit>"},
        {"<TotalCredit>100.00</TotalCredit>", "<TotalCredit>200.00</TotalCredit>"}},
       {}},
      {"LinesWithoutDebitLine",
       {{kDebitLine + kCreditLine, kCreditLine + kCreditLine},
        {"<TotalDebit>100.00</TotalDebit>", "<TotalDebit>0.00</TotalDebit>"},
        {"<TotalCredit>100.00</TotalCredit>", "<TotalCredit>200.00</TotalCredit>"}},
       {{P, "content", "<Lines>", 1, "Lines: falta DebitLine"}}},
      {"ReferenceMayPointForward",
       {{"<GroupingCode>21</GroupingCode>", "<GroupingCode>71</GroupingCode>"}},
       {}},
      {"ReferenceToNothing",
       {{"<GroupingCode>21</GroupingCode>", "<GroupingCode>29</GroupingCode>"}},
       {{P, "keyref", "<GroupingCode>", 1,
         "GroupingCode: a conta agregadora '29' da conta 211 não existe em "
         "GeneralLedgerAccounts"}}},
      {"ElementWithoutTheFieldIsNotChecked",
       {{"<CustomerID>C1</CustomerID>\n        <Lines>", "<Lines>"}},
       {}},
      {"RepeatedKey",
       {{"    <Product>", kCustomer + "    <Product>"}},
       {{P, "unique", "<CustomerID>C1</CustomerID>", 2,
         "CustomerID: o código de cliente 'C1' repete-se (já aparece na linha 60)"}}},
      {"LeapDayInACommonYear",
       {{"<InvoiceDate>2024-02-29</InvoiceDate>", "<InvoiceDate>2023-02-29</InvoiceDate>"}},
       {{P, "type", "<InvoiceDate>2023", 1,
         "InvoiceDate: '2023-02-29' não é uma data válida (AAAA-MM-DD)"}}},
      {"DateTimeWithABlank",
       {{"<SystemEntryDate>2024-03-01T10:00:00</SystemEntryDate>",
         "<SystemEntryDate>2024-03-01 10:00:00</SystemEntryDate>", 3}},
       {{P, "type", "<SystemEntryDate>2024-03-01 10", 1,
         "SystemEntryDate: '2024-03-01 10:00:00' não é uma data e hora válida"}}},
      {"EmptyText",
       {{"<Description>Consultoria</Description>", "<Description/>"}},
       {{P, "type", "<Description/>", 1,
         "Description: está vazio; deve ter de 1 a 200 caracteres"}}},
      {"EmptyNumber",
       {{"<Quantity>1</Quantity>", "<Quantity></Quantity>"}},
       {{P, "type", "<Quantity>", 1, "Quantity: está vazio; deve ser um número"}}},
      {"ZeroEqualsZeroPointZero",
       {{"<TaxPercentage>23</TaxPercentage>", "<TaxPercentage>0.00</TaxPercentage>", 2},
        {"</Tax>", kExemption}},
       {}},
      {"ZeroTaxWithoutReason",
       {{"<TaxPercentage>23</TaxPercentage>", "<TaxPercentage>0.00</TaxPercentage>", 2}},
       {{P, "assert", "<Line>", 1,
         "Line: com imposto a 0 % (TaxPercentage 0.00) tem de ter TaxExemptionReason"}}},
      {"TaxedLineWithReason",
       {{"</Tax>", kExemption}},
       {{P, "assert", "<Line>", 1, "Line: com imposto a 23 % não leva TaxExemptionReason"}}},
      {"ReasonWithoutCode",
       {{"<TaxPercentage>23</TaxPercentage>", "<TaxPercentage>0</TaxPercentage>", 2},
        {"</Tax>",
         "</Tax>\n          <TaxExemptionReason>Artigo 9.º do CIVA</TaxExemptionReason>"}},
       {{P, "assert", "<Line>", 1, "Line: tem TaxExemptionReason sem TaxExemptionCode"}}},
      {"MovementAccountWithoutTaxonomy",
       {{"\n        <TaxonomyCode>12</TaxonomyCode>", ""}},
       {{P, "assert", "<Account>", 2,
         "Account: uma conta de movimento (GroupingCategory GM) tem de ter TaxonomyCode"}}},
      {"AccountWithoutGroupingCode",
       {{"\n        <GroupingCode>21</GroupingCode>", ""}},
       {{P, "assert", "<Account>", 2,
         "Account: uma conta com GroupingCategory GM tem de ter "
         "GroupingCode"}}},
      {"CashVatReceiptWithoutTax",
       {{"<PaymentType>RG</PaymentType>", "<PaymentType>RC</PaymentType>"}},
       {{P, "assert", "<Payment>", 1,
         "Payment: um recibo RC (IVA de caixa) tem de ter Tax, com TaxType, em pelo menos uma "
         "linha"},
        {W, "assert-scope", "<Line>", 2, "Line: linha de um recibo RC (IVA de caixa) sem Tax"}}},
      {"CashVatReceiptWithTax",
       {{"<PaymentType>RG</PaymentType>", "<PaymentType>RC</PaymentType>"},
        {"<CreditAmount>123.00</CreditAmount>",
         "<CreditAmount>123.00</CreditAmount>\n          <Tax>\n"
         "            <TaxType>IVA</TaxType>\n"
         "            <TaxCountryRegion>PT</TaxCountryRegion>\n"
         "            <TaxCode>NOR</TaxCode>\n"
         "            <TaxPercentage>23</TaxPercentage>\n          </Tax>"}},
       {}},
      {"MissingBefore",
       {{"<TaxPointDate>2024-03-01</TaxPointDate>\n          ", ""}},
       {{P, "content", "<Line>", 1, "Line: falta TaxPointDate antes de Description"}}},
      {"OneOfTwoMissingAtTheEnd",
       {{"<TaxPercentage>23</TaxPercentage>\n      </TaxTableEntry>", "</TaxTableEntry>"}},
       {{P, "content", "<TaxTableEntry>", 1, "TaxTableEntry: falta TaxPercentage ou TaxAmount"}}},
      {"RepeatedGroupOfOptionals",
       {{"<CustomerID>C1</CustomerID>\n        <Line>",
         "<CustomerID>C1</CustomerID>\n        <ShipTo>\n          <DeliveryID>E1</DeliveryID>\n"
         "          <WarehouseID>A1</WarehouseID>\n          <LocationID>L1</LocationID>\n"
         "          <WarehouseID>A2</WarehouseID>\n          <WarehouseID>A3</WarehouseID>\n"
         "        </ShipTo>\n        <Line>"}},
       {}},
      {"MissingAtTheEnd",
       {{"\n      <SelfBillingIndicator>0</SelfBillingIndicator>\n    </Customer>",
         "\n    </Customer>"}},
       {{P, "content", "<Customer>", 1, "Customer: falta SelfBillingIndicator"}}},
      {"MisspeltInPlaceOfARequiredElement",
       {{"<CustomerTaxID>999999990</CustomerTaxID>", "<CustomerTaxId>999999990</CustomerTaxId>"}},
       {{P, "content", "<Customer>", 1,
         "Customer: CustomerTaxId não é permitido aqui; esperado CustomerTaxID"}}},
      {"ElementTheSchemaDoesNotHave",
       {{"<CompanyName>Cliente Um</CompanyName>",
         "<CompanyName>Cliente Um</CompanyName>\n      <Nickname>Um</Nickname>"}},
       {{P, "content", "<Customer>", 1,
         "Customer: Nickname não é permitido aqui; esperado "
         "Contact ou BillingAddress"}}},
      {"RepeatedElement",
       {{"<CompanyName>Cliente Um</CompanyName>",
         "<CompanyName>Cliente Um</CompanyName>\n      <CompanyName>Cliente Um</CompanyName>"}},
       {{P, "content", "<Customer>", 1, "Customer: CompanyName repetido"}}},
      {"SwappedElements",
       {{"<ProductType>S</ProductType>\n      <ProductCode>P1</ProductCode>",
         "<ProductCode>P1</ProductCode>\n      <ProductType>S</ProductType>"}},
       {{P, "content", "<Product>", 1, "Product: falta ProductType antes de ProductCode"}}},
      {"TextAmongElements",
       {{"<Header>", "<Header>texto solto"}},
       {{P, "content", "<Header>", 1, "Header: texto 'texto solto' não é permitido aqui"}}},
      {"ElementInsideAValue",
       {{"<City>Porto</City>", "<City><b>Porto</b></City>"}},
       {{P, "content", "<City><b>", 1, "City: não pode conter elementos (tem b)"}}},
      {"AttributeTheSchemaDoesNotHave",
       {{"    <Customer>", "    <Customer id=\"1\">"}},
       {{P, "content", "<Customer id", 1, "Customer: o atributo id não é permitido"}}},
      {"NilElement",
       {{"<CompanyName>Cliente Um</CompanyName>",
         "<CompanyName>Cliente Um</CompanyName>\n      <Contact xsi:nil=\"true\">Ana</Contact>"}},
       {{P, "content", "<Contact", 1, "Contact: xsi:nil não é permitido"}}},
      {"PatternMismatch",
       {{"<InvoiceNo>FT A/1</InvoiceNo>", "<InvoiceNo>FTA1</InvoiceNo>"}},
       {{P, "type", "<InvoiceNo>", 1, "InvoiceNo: 'FTA1' não tem a forma exigida"}}},
      {"NotAnAcceptedValue",
       {{"<InvoiceType>FT</InvoiceType>", "<InvoiceType>XX</InvoiceType>"}},
       {{P, "type", "<InvoiceType>", 1,
         "InvoiceType: 'XX' não é um valor aceite; valores aceites: FT, FS, FR"}}},
      {"TooLong",
       {{"<CompanyName>Cliente Um</CompanyName>",
         "<CompanyName>" + std::string(101, 'x') + "</CompanyName>"}},
       {{P, "type", "<CompanyName>xxx", 1, "tem 101 caracteres; deve ter de 1 a 100 caracteres"}}},
      {"OutOfRange",
       {{"<Period>3</Period>", "<Period>13</Period>", 2}},
       {{P, "type", "<Period>13", 1,
         "Period: '13' está fora do intervalo: deve ser um número "
         "inteiro de 1 a 12"}}},
      {"NegativeAmount",
       {{"<UnitPrice>100.00</UnitPrice>", "<UnitPrice>-100.00</UnitPrice>"}},
       {{P, "type", "<UnitPrice>", 1, "UnitPrice: '-100.00' é negativo; deve ser 0 ou mais"}}},
      {"DecimalComma",
       {{"<UnitPrice>100.00</UnitPrice>", "<UnitPrice>100,00</UnitPrice>"}},
       {{P, "type", "<UnitPrice>", 1, "o separador decimal é o ponto"}}},
      {"InvalidValueIsNotJudgedAgain",
       {{"<TaxPercentage>23</TaxPercentage>", "<TaxPercentage>vinte</TaxPercentage>", 2}},
       {{P, "type", "<TaxPercentage>vinte", 1, "TaxPercentage: 'vinte' não é um número válido"}}},
      {"MissingCustomer",
       {{"<CustomerID>C1</CustomerID>", "<CustomerID>C9</CustomerID>", 3}},
       {{P, "keyref", "<CustomerID>C9", 1,
         "CustomerID: o cliente 'C9' da fatura FT A/1 não existe em MasterFiles"}}},
      {"MissingProduct",
       {{"<ProductCode>P1</ProductCode>", "<ProductCode>P9</ProductCode>", 2}},
       {{P, "keyref", "<ProductCode>P9", 1,
         "ProductCode: o produto 'P9' da linha 1 da fatura FT A/1 não existe em MasterFiles"}}},
      {"OldVersion",
       {{"PT_1.04_01\"", "PT_1.03_01\""}},
       {{P, "namespace", "<AuditFile", 1,
         "o ficheiro é da versão 1.03_01 do SAF-T (PT); a AT só aceita a versão 1.04_01"}}},
      {"AnotherRoot",
       {{"<AuditFile ", "<Audit "}, {"</AuditFile>", "</Audit>"}},
       {{P, "namespace", "<Audit ", 1,
         "o elemento de topo é Audit; um ficheiro SAF-T (PT) começa por AuditFile"}}},
      {"NoNamespace",
       {{" xmlns=\"urn:OECD:StandardAuditFile-Tax:PT_1.04_01\"", ""}},
       {{P, "namespace", "<AuditFile", 1, "AuditFile não declara o namespace do SAF-T (PT)"}}},
      {"MismatchedEndTag",
       {{"<City>Porto</City>", "<City>Porto</Cty>"}},
       {{P, "well-formed", "<City>Porto</Cty>", 1,
         "a etiqueta de fecho </Cty> não corresponde à de abertura <City>"}},
       "not well-formed: the reference refuses the file"},
      {"LooseAmpersand",
       {{"<CompanyName>Exemplo Lda</CompanyName>", "<CompanyName>Exemplo & Filhos</CompanyName>"}},
       {{P, "well-formed", "Exemplo & Filhos", 1, "'&' solto no texto: escreva &amp;"}},
       "not well-formed: the reference refuses the file"},
      {"CutShort",
       {},
       {{P, "well-formed", "", 1, "o ficheiro acaba antes de fechar <AuditFile>"}},
       "not well-formed: the reference refuses the file",
       "  <SourceDocuments>"},
      {"CommentsCdataAndEntities",
       {{"<Description>Consultoria</Description>",
         "<!-- nota -->\n          <Description><![CDATA[Consultoria & formação]]></Description>"},
        {"<CompanyName>Exemplo Lda</CompanyName>",
         "<CompanyName>Exemplo &amp; Filhos &#x41;</CompanyName>"}},
       {}},
  };
  return cases;
}

// Inline because the definition stands in a header that several test files may include.
inline void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

/// The document a case checks.
inline std::string CaseText(const CheckCase& c) {
  // The edits come first, so the text to cut at is looked for in the edited document.
  std::string text = Apply(ValidFixture(), c.edits);
  // The cut text itself is left out as well. It has to be present after the edits: with nothing
  // found, substr would return the whole document and the case would not be cut at all. CutShort
  // ends before "  <SourceDocuments>", which leaves AuditFile open.
  if (!c.cut_before.empty()) text = text.substr(0, text.find(c.cut_before));
  return text;
}

}  // namespace verifax::schema::testing
