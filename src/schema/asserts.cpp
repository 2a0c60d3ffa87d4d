// The schema's 19 assertions (xs:assert) as small functions, keyed by the type they stand
// on and their place there. Each entry names the test it stands for, as the schema writes
// it; a test finds these equal to the tables that the tool reads from the schema, so that
// a changed assertion cannot go unnoticed.
//
// XML Schema 1.1 gives an assertion its own element's subtree and nothing else, and
// compares typed values: a TaxAmount of "0.00" equals 0.

#include "schema/asserts.h"

#include <array>

#include "schema/simple_types.h"

namespace verifax::schema {

// A missing element is neither zero nor non-zero: both helpers return false for it. NonZero is
// therefore not the opposite of IsZero, and swapping `!IsZero` for it would make rules fail on
// absent elements.
bool AssertView::IsZero(int read) const {
  return Has(read) && CompareDecimals(Value(read), "0") == 0;
}

// Matches XPath, where `!= 0` on an empty sequence is false.
bool AssertView::NonZero(int read) const {
  return Has(read) && CompareDecimals(Value(read), "0") != 0;
}

namespace {

// --- GeneralLedgerAccounts/Account ---------------------------------------------------

constexpr std::string_view kAccountTaxonomyTest =
    "if ((ns:GroupingCategory != 'GM' and not(ns:TaxonomyCode)) or (ns:GroupingCategory eq "
    "'GM' and ns:TaxonomyCode)) then true() else false()";
// The position in this array is the index that the function passes to Has, Value and the other
// calls, so the order here and the numbers there must change together. Entries with `true` are
// those whose value the functions in this file look at; for the others they ask only whether the
// element is there.
constexpr std::array<AssertRead, 2> kAccountTaxonomyReads = {{
    {"GroupingCategory", true},
    {"TaxonomyCode"},
}};
// Like the other functions here, returns an empty text when the rule holds, else the message for
// the user.
std::string AccountTaxonomy(const AssertView& v) {
  const bool gm = v.Equals(0, "GM");
  if (gm && !v.Has(1)) {
    return "uma conta de movimento (GroupingCategory GM) tem de ter TaxonomyCode";
  }
  if (!gm && v.Has(1)) {
    return "só as contas de movimento (GroupingCategory GM) levam TaxonomyCode; esta é " +
           std::string(v.Value(0));
  }
  return {};
}

constexpr std::string_view kAccountGroupingTest =
    "if ((ns:GroupingCategory eq 'GR' and not(ns:GroupingCode)) or (ns:GroupingCategory eq "
    "'AR' and not(ns:GroupingCode)) or (ns:GroupingCategory eq 'GA' and ns:GroupingCode) or "
    "(ns:GroupingCategory eq 'AA' and ns:GroupingCode) or (ns:GroupingCategory eq 'GM' and "
    "ns:GroupingCode) or (ns:GroupingCategory eq 'AM' and ns:GroupingCode)) then true() else "
    "false()";
constexpr std::array<AssertRead, 2> kAccountGroupingReads = {{
    {"GroupingCategory", true},
    {"GroupingCode"},
}};
// Splits the categories in two groups: GR and AR must stand without a GroupingCode, while GA, AA,
// GM and AM need one.
std::string AccountGrouping(const AssertView& v) {
  const std::string category(v.Value(0));
  const bool top = v.Equals(0, "GR") || v.Equals(0, "AR");
  const bool below =
      v.Equals(0, "GA") || v.Equals(0, "AA") || v.Equals(0, "GM") || v.Equals(0, "AM");
  if (top && v.Has(1)) {
    return "uma conta de 1.º grau (GroupingCategory " + category + ") não leva GroupingCode";
  }
  if (below && !v.Has(1)) {
    return "uma conta com GroupingCategory " + category +
           " tem de ter GroupingCode (a conta em que se agrega)";
  }
  // The schema's test has no arm for another category and so ends in false(); such an account
  // fails with or without a GroupingCode.
  if (!top && !below) return "GroupingCategory " + category + " não é nenhuma das categorias";
  return {};
}

// --- Lines of invoices, working documents, movements of goods and receipts ------------

constexpr std::string_view kTaxAmountTest =
    "if (not(ns:Tax/ns:TaxAmount) or ((ns:Tax/ns:TaxAmount != 0 and not(ns:TaxExemptionReason)) "
    "or (ns:Tax/ns:TaxAmount eq 0 and ns:TaxExemptionReason))) then true() else false()";
constexpr std::array<AssertRead, 2> kTaxAmountReads = {{
    {"Tax/TaxAmount", true},
    {"TaxExemptionReason"},
}};
// A line without TaxAmount passes, since both helpers are false for it; that covers the
// `not(ns:Tax/ns:TaxAmount)` arm of the test. With "0.00" and no reason the first message is
// returned, with "5.00" and a reason the second.
std::string TaxAmountExemption(const AssertView& v) {
  if (v.IsZero(0) && !v.Has(1)) {
    return "com TaxAmount 0 tem de ter TaxExemptionReason (o motivo da isenção)";
  }
  if (v.NonZero(0) && v.Has(1)) {
    return "com TaxAmount " + std::string(v.Value(0)) +
           " não leva TaxExemptionReason: só uma linha isenta o leva";
  }
  return {};
}

constexpr std::string_view kTaxPercentageTest =
    "if (not(ns:Tax/ns:TaxPercentage) or ((ns:Tax/ns:TaxPercentage != 0 and "
    "not(ns:TaxExemptionReason)) or (ns:Tax/ns:TaxPercentage eq 0 and ns:TaxExemptionReason))) "
    "then true() else false()";
constexpr std::array<AssertRead, 2> kTaxPercentageReads = {{
    {"Tax/TaxPercentage", true},
    {"TaxExemptionReason"},
}};
// Same shape as TaxAmountExemption, on the rate. An invoice line is held to both rules, so a line
// with TaxPercentage "23", TaxAmount "0" and no reason passes here but fails there.
std::string TaxPercentageExemption(const AssertView& v) {
  if (v.IsZero(0) && !v.Has(1)) {
    return "com imposto a 0 % (TaxPercentage " + std::string(v.Value(0)) +
           ") tem de ter TaxExemptionReason (o motivo da isenção)";
  }
  if (v.NonZero(0) && v.Has(1)) {
    return "com imposto a " + std::string(v.Value(0)) +
           " % não leva TaxExemptionReason: só uma linha isenta (0 %) o leva";
  }
  return {};
}

constexpr std::string_view kExemptionPairTest =
    "if ((ns:TaxExemptionReason and not(ns:TaxExemptionCode)) or (ns:TaxExemptionCode and "
    "not(ns:TaxExemptionReason))) then false() else true()";
constexpr std::array<AssertRead, 2> kExemptionPairReads = {{
    {"TaxExemptionReason"},
    {"TaxExemptionCode"},
}};
// Looks at presence alone. Together with the rate rule this settles both elements: a line at 0 %
// must have a reason and hence a code, and a line at 23 % may have neither, as the reason is
// barred there and a code alone fails here.
std::string ExemptionPair(const AssertView& v) {
  if (v.Has(0) && !v.Has(1)) {
    return "tem TaxExemptionReason sem TaxExemptionCode: a isenção leva o motivo e o código";
  }
  if (v.Has(1) && !v.Has(0)) {
    return "tem TaxExemptionCode sem TaxExemptionReason: a isenção leva o motivo e o código";
  }
  return {};
}

constexpr std::string_view kTaxBasePriceTest =
    "if ((ns:TaxBase and ns:UnitPrice != 0)) then false() else true()";
constexpr std::array<AssertRead, 2> kTaxBasePriceReads = {{
    {"TaxBase"},
    {"UnitPrice", true},
}};
// The price is compared as a number, so TaxBase with UnitPrice "0.00" passes and with "12.50"
// fails. A missing UnitPrice passes too.
std::string TaxBasePrice(const AssertView& v) {
  if (v.Has(0) && v.NonZero(1)) {
    return "com TaxBase, UnitPrice tem de ser 0 (é " + std::string(v.Value(1)) + ")";
  }
  return {};
}

constexpr std::string_view kTaxBaseAmountTest =
    "if ((ns:TaxBase and ns:DebitAmount != 0) or (ns:TaxBase and ns:CreditAmount != 0)) then "
    "false() else true()";
constexpr std::array<AssertRead, 3> kTaxBaseAmountReads = {{
    {"TaxBase"},
    {"DebitAmount", true},
    {"CreditAmount", true},
}};
std::string TaxBaseAmount(const AssertView& v) {
  if (v.Has(0) && (v.NonZero(1) || v.NonZero(2))) {
    // The same NonZero(1) test picks both the name and the value, so the two agree: DebitAmount
    // "0.00" with CreditAmount "30" reports CreditAmount and 30. When both are non-zero, only
    // DebitAmount is named. The first literal is made a std::string because two character pointers
    // cannot be added.
    return std::string("com TaxBase, ") + (v.NonZero(1) ? "DebitAmount" : "CreditAmount") +
           " tem de ser 0 (é " + std::string(v.Value(v.NonZero(1) ? 1 : 2)) + ")";
  }
  return {};
}

// --- Payments --------------------------------------------------------------------------

// The receipt line's assertion looks at its parent's PaymentType. The parent lies outside
// the line's subtree, so `../ns:PaymentType` is empty, the comparison is false and the
// assertion holds in every conforming validator. What it means is still worth saying: a
// receipt under VAT cash accounting (RC) should give each line its tax.
constexpr std::string_view kCashVatLineTest =
    "if (../ns:PaymentType eq 'RC' and not(ns:Tax)) then false() else true()";
// The one read here that climbs out of its own element with "..".
constexpr std::array<AssertRead, 2> kCashVatLineReads = {{
    {"../PaymentType", true},
    {"Tax"},
}};
// Its text is advice, not a failure, so the table gives it in the place after the one that the
// other functions take.
std::string CashVatLineWarning(const AssertView& v) {
  if (v.Equals(0, "RC") && !v.Has(1)) {
    return "linha de um recibo RC (IVA de caixa) sem Tax: indique o imposto da linha (a "
           "validação da AT não o exige, mas a regra do esquema pede-o)";
  }
  return {};
}

constexpr std::string_view kCashVatPaymentTest =
    "if ((ns:Line/ns:Tax/ns:TaxType and ns:PaymentType eq 'RC') or (ns:PaymentType eq 'RG')) "
    "then true() else false()";
constexpr std::array<AssertRead, 2> kCashVatPaymentReads = {{
    {"PaymentType", true},
    {"Line/Tax/TaxType"},
}};
// One TaxType in any line is enough: an RC receipt with tax in one of three lines passes here, and
// CashVatLineWarning speaks up for lines that have no Tax.
std::string CashVatPayment(const AssertView& v) {
  if (v.Equals(0, "RC") && !v.Has(1)) {
    return "um recibo RC (IVA de caixa) tem de ter Tax, com TaxType, em pelo menos uma linha";
  }
  // A type other than RC or RG fails even when a line has a TaxType, since both arms of the test
  // ask for one of the two.
  if (!v.Equals(0, "RC") && !v.Equals(0, "RG")) {
    return "PaymentType tem de ser RC ou RG";
  }
  return {};
}

// Paths of the elements that the assertions stand on; the read paths above start from these
// elements.
constexpr std::string_view kAccount = "GeneralLedgerAccounts/Account";
constexpr std::string_view kInvoiceLine = "SourceDocuments/SalesInvoices/Invoice/Line";
constexpr std::string_view kMovementLine = "SourceDocuments/MovementOfGoods/StockMovement/Line";
constexpr std::string_view kWorkLine = "SourceDocuments/WorkingDocuments/WorkDocument/Line";
constexpr std::string_view kPaymentLine = "SourceDocuments/Payments/Payment/Line";
constexpr std::string_view kPayment = "SourceDocuments/Payments/Payment";

// The number is the assertion's place on its own element and starts again at 1 for each path, so a
// shared rule can have different numbers: the percentage rule is 2 on an invoice line but 1 on a
// movement line. Test, reads and function belong together, as the function finds its values by
// position. The fourth payment line entry has nullptr for its failure function, so code that walks
// the table must check before calling.
const AssertRule kRules[] = {
    {kAccount, 1, kAccountTaxonomyTest, kAccountTaxonomyReads, AccountTaxonomy},
    {kAccount, 2, kAccountGroupingTest, kAccountGroupingReads, AccountGrouping},
    {kInvoiceLine, 1, kTaxAmountTest, kTaxAmountReads, TaxAmountExemption},
    {kInvoiceLine, 2, kTaxPercentageTest, kTaxPercentageReads, TaxPercentageExemption},
    {kInvoiceLine, 3, kExemptionPairTest, kExemptionPairReads, ExemptionPair},
    {kInvoiceLine, 4, kTaxBasePriceTest, kTaxBasePriceReads, TaxBasePrice},
    {kInvoiceLine, 5, kTaxBaseAmountTest, kTaxBaseAmountReads, TaxBaseAmount},
    {kMovementLine, 1, kTaxPercentageTest, kTaxPercentageReads, TaxPercentageExemption},
    {kMovementLine, 2, kExemptionPairTest, kExemptionPairReads, ExemptionPair},
    {kWorkLine, 1, kTaxAmountTest, kTaxAmountReads, TaxAmountExemption},
    {kWorkLine, 2, kTaxPercentageTest, kTaxPercentageReads, TaxPercentageExemption},
    {kWorkLine, 3, kExemptionPairTest, kExemptionPairReads, ExemptionPair},
    {kWorkLine, 4, kTaxBasePriceTest, kTaxBasePriceReads, TaxBasePrice},
    {kWorkLine, 5, kTaxBaseAmountTest, kTaxBaseAmountReads, TaxBaseAmount},
    {kPaymentLine, 1, kTaxAmountTest, kTaxAmountReads, TaxAmountExemption},
    {kPaymentLine, 2, kTaxPercentageTest, kTaxPercentageReads, TaxPercentageExemption},
    {kPaymentLine, 3, kExemptionPairTest, kExemptionPairReads, ExemptionPair},
    {kPaymentLine, 4, kCashVatLineTest, kCashVatLineReads, nullptr, CashVatLineWarning},
    {kPayment, 1, kCashVatPaymentTest, kCashVatPaymentReads, CashVatPayment},
};

}  // namespace

// The span refers to the static table itself, so it stays valid for the whole run and the caller
// frees nothing.
std::span<const AssertRule> AssertRules() {
  return kRules;
}

}  // namespace verifax::schema
