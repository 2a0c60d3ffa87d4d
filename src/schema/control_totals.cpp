#include "schema/control_totals.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "schema/decimal.h"
#include "schema/rules.h"

namespace verifax::schema {
namespace {

// --- The rules, as data ---------------------------------------------------------------
//
// Each section declares its totals before its documents; they are compared when the
// section closes. What a declared figure must equal (the authority's structure notes for
// SAF-T (PT) 1.04, confirmed on the sample files; docs/checks.md says more):
//   NumberOfEntries        every document, whatever its status (the ledger: every
//                          Transaction);
//   NumberOfMovementLines  every Line of every StockMovement, cancelled ones included;
//   TotalQuantityIssued    the Quantity of the lines, without the cancelled movements;
//   TotalDebit/TotalCredit the DebitAmount/CreditAmount of the lines, without the
//                          documents whose status the section leaves out (the ledger:
//                          all its DebitLine/CreditLine).

enum class Field { kEntries, kMovementLines, kQuantity, kDebit, kCredit };
constexpr int kFieldCount = 5;

struct FieldRule {
  std::string_view element;  // the declared element
  std::string_view rule;     // the finding's rule id
  bool is_count;
};

constexpr std::array<FieldRule, kFieldCount> kFields = {{
    {"NumberOfEntries", rule::kControlTotalEntries, true},
    {"NumberOfMovementLines", rule::kControlTotalLines, true},
    {"TotalQuantityIssued", rule::kControlTotalQuantity, false},
    {"TotalDebit", rule::kControlTotalDebit, false},
    {"TotalCredit", rule::kControlTotalCredit, false},
}};

struct SectionRule {
  std::string_view name;           // the section's element
  std::string_view path;           // its path from the root
  std::string_view document;       // its documents' element
  std::string_view status;         // the element holding a document's status ("" for the ledger)
  std::string_view statuses;       // the status values the schema allows, one letter each
  std::string_view excluded;       // the statuses whose amounts the totals leave out
  std::string_view excluded_note;  // how a message says so
  std::string_view counted;        // what NumberOfEntries counts: singular, plural
  std::string_view counted_plural;
  std::array<bool, kFieldCount> declares;
};

constexpr std::array<SectionRule, 5> kSections = {{
    {"SalesInvoices",
     "/AuditFile/SourceDocuments/SalesInvoices",
     "Invoice",
     "InvoiceStatus",
     "NSARF",
     "AF",
     " (sem documentos anulados ou faturados)",
     "documento",
     "documentos",
     {true, false, false, true, true}},
    {"MovementOfGoods",
     "/AuditFile/SourceDocuments/MovementOfGoods",
     "StockMovement",
     "MovementStatus",
     "NTAFR",
     "A",
     " (sem documentos anulados)",
     "",
     "",
     {false, true, true, false, false}},
    {"WorkingDocuments",
     "/AuditFile/SourceDocuments/WorkingDocuments",
     "WorkDocument",
     "WorkStatus",
     "NAF",
     "A",
     " (sem documentos anulados)",
     "documento",
     "documentos",
     {true, false, false, true, true}},
    {"Payments",
     "/AuditFile/SourceDocuments/Payments",
     "Payment",
     "PaymentStatus",
     "NA",
     "A",
     " (sem documentos anulados)",
     "documento",
     "documentos",
     {true, false, false, true, true}},
    {"GeneralLedgerEntries",
     "/AuditFile/GeneralLedgerEntries",
     "Transaction",
     "",
     "",
     "",
     "",
     "lançamento",
     "lançamentos",
     {true, false, false, true, true}},
}};
constexpr std::size_t kLedger = 4;

// Where the open element stands in the structure; everything outside it is kOther.
enum class Node : std::uint8_t {
  kOther,
  kAuditFile,
  kSourceDocuments,
  kSection,
  kDeclared,
  kJournal,
  kDocument,
  kDocumentStatus,
  kStatus,
  kLine,
  kLedgerLines,
  kDebitLine,
  kCreditLine,
  kDebitAmount,
  kCreditAmount,
  kQuantity,
};

// The character data of a value element, as XSD's collapse sees it: the non-blank
// characters, and whether blanks stood around or between them. A value longer than any
// number anyone writes is not kept (and counts as malformed), so memory stays bounded.
class ValueText {
 public:
  static constexpr std::size_t kMax = 4096;

  void Clear() {
    chars_.clear();
    any_blank_ = blank_inside_ = pending_blank_ = too_long_ = false;
  }
  void Append(std::string_view text) {
    for (char c : text) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        any_blank_ = true;
        if (!chars_.empty()) pending_blank_ = true;
        continue;
      }
      if (pending_blank_) blank_inside_ = true;
      pending_blank_ = false;
      if (chars_.size() < kMax) {
        chars_ += c;
      } else {
        too_long_ = true;
      }
    }
  }
  // The collapsed value, or nothing when collapse leaves a blank inside or it was too long.
  std::optional<std::string_view> Collapsed() const {
    if (blank_inside_ || too_long_) return std::nullopt;
    return std::string_view(chars_);
  }
  // The value exactly as written, when it had no blank at all (xs:string keeps them).
  std::optional<std::string_view> Exact() const {
    if (any_blank_ || too_long_) return std::nullopt;
    return std::string_view(chars_);
  }

 private:
  std::string chars_;
  bool any_blank_ = false;
  bool blank_inside_ = false;
  bool pending_blank_ = false;
  bool too_long_ = false;
};

// A sum that may have lost a malformed term (then it is not compared).
struct Sum {
  Decimal value;
  bool known = true;

  void Reset() {
    value.SetZero();
    known = true;
  }
  void Add(const Sum& other) {
    if (!other.known) known = false;
    if (known) value += other.value;
  }
};

struct Declared {
  bool seen = false;
  bool valid = false;
  std::int64_t line = 0;
  std::int64_t column = 0;
  std::string text;  // as written, collapsed
  Decimal value;
};

bool Contains(std::string_view set, std::string_view value) {
  return value.size() == 1 && set.find(value[0]) != std::string_view::npos;
}

std::string Counted(std::uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

struct ControlTotals::State {
  explicit State(std::vector<Finding>& findings) : out(findings) {}

  std::vector<Finding>& out;
  std::vector<Node> stack;  // one entry per open element: grows with depth, not with size
  ValueText value;

  // The section open now, if any, and what it has met so far.
  const SectionRule* section = nullptr;
  std::array<Declared, kFieldCount> declared;
  Field pending_field = Field::kEntries;
  std::int64_t pending_line = 0;
  std::int64_t pending_column = 0;
  std::uint64_t documents = 0;
  std::uint64_t lines = 0;
  Sum debit, credit, quantity;
  bool statuses_known = true;

  // The document open now.
  bool status_seen = false;
  std::string status;
  bool status_exact = false;
  std::uint64_t document_lines = 0;
  Sum document_debit, document_credit, document_quantity;
  Decimal term;  // each amount read, reusing its storage

  void OpenSection(const SectionRule& rule) {
    section = &rule;
    for (Declared& d : declared) d = Declared();
    documents = lines = 0;
    debit.Reset();
    credit.Reset();
    quantity.Reset();
    statuses_known = true;
  }

  void OpenDocument() {
    status_seen = false;
    status.clear();
    status_exact = false;
    document_lines = 0;
    document_debit.Reset();
    document_credit.Reset();
    document_quantity.Reset();
  }

  void CloseDocument() {
    ++documents;
    lines += document_lines;
    if (section == &kSections[kLedger]) {
      debit.Add(document_debit);
      credit.Add(document_credit);
      return;
    }
    if (!status_seen || !status_exact || !Contains(section->statuses, status)) {
      // Which totals the document belongs to is unknown: the status is missing or not
      // one of the schema's values, which the content and type rules report.
      statuses_known = false;
      return;
    }
    if (Contains(section->excluded, status)) return;
    debit.Add(document_debit);
    credit.Add(document_credit);
    quantity.Add(document_quantity);
  }

  void AddTerm(Sum& sum) {
    auto text = value.Collapsed();
    if (!text || !Decimal::Parse(*text, term)) {
      sum.known = false;  // the type rules report the value
      return;
    }
    if (sum.known) sum.value += term;
  }

  void CloseDeclared() {
    Declared& d = declared[static_cast<int>(pending_field)];
    if (d.seen) return;  // a repeated element is the content rules' business
    d.seen = true;
    d.line = pending_line;
    d.column = pending_column;
    auto text = value.Collapsed();
    if (!text) return;
    d.text = std::string(*text);
    std::optional<Decimal> parsed = kFields[static_cast<int>(pending_field)].is_count
                                        ? Decimal::ParseInteger(d.text)
                                        : Decimal::Parse(d.text);
    if (!parsed) return;
    d.value = std::move(*parsed);
    d.valid = true;
  }

  // What the documents add up to for a field, unless a term or a status is unknown.
  std::optional<Decimal> Computed(Field field) const {
    switch (field) {
      case Field::kEntries:
        return Decimal::FromUnsigned(documents);
      case Field::kMovementLines:
        return Decimal::FromUnsigned(lines);
      case Field::kQuantity:
        if (!statuses_known || !quantity.known) return std::nullopt;
        return quantity.value;
      case Field::kDebit:
        if (!statuses_known || !debit.known) return std::nullopt;
        return debit.value;
      case Field::kCredit:
        if (!statuses_known || !credit.known) return std::nullopt;
        return credit.value;
    }
    return std::nullopt;
  }

  std::string Describe(Field field, const Decimal& computed) const {
    const bool ledger = section == &kSections[kLedger];
    switch (field) {
      case Field::kEntries: {
        std::uint64_t n = documents;
        return "o ficheiro tem " + Counted(n, section->counted, section->counted_plural) + " (" +
               std::string(section->document) + ")";
      }
      case Field::kMovementLines:
        return "o ficheiro tem " + Counted(lines, "linha", "linhas") + " (Line)";
      case Field::kQuantity:
        return "soma das quantidades " + computed.ToString() + std::string(section->excluded_note);
      case Field::kDebit:
        if (ledger) return "soma dos débitos " + computed.ToString(2);
        return "soma das linhas " + computed.ToString(2) + std::string(section->excluded_note);
      case Field::kCredit:
        if (ledger) return "soma dos créditos " + computed.ToString(2);
        return "soma das linhas " + computed.ToString(2) + std::string(section->excluded_note);
    }
    return {};
  }

  void CloseSection() {
    for (int i = 0; i < kFieldCount; ++i) {
      if (!section->declares[i]) continue;
      const Declared& d = declared[i];
      if (!d.seen || !d.valid) continue;  // missing or malformed: the other rules say so
      const Field field = static_cast<Field>(i);
      std::optional<Decimal> computed = Computed(field);
      if (!computed || d.value == *computed) continue;

      Finding f;
      f.severity = Severity::kProblem;
      f.line = d.line;
      f.column = d.column;
      f.element = std::string(kFields[i].element);
      f.path = std::string(section->path) + "/" + f.element;
      f.rule = std::string(kFields[i].rule);
      f.message = std::string(section->name) + ": " + f.element + " declarado " + d.text + ", " +
                  Describe(field, *computed);
      if (!kFields[i].is_count && OnlyRounded(d.value, *computed)) {
        // Whether the authority accepts a total rounded to fewer digits than its terms
        // carry is not known: say it, without failing the file.
        f.severity = Severity::kWarning;
        f.message += "; difere só por arredondamento";
      }
      out.push_back(std::move(f));
    }
    section = nullptr;
  }

  // True when `declared` has fewer fraction digits than the exact sum and is that sum
  // rounded to them (within half a unit of its last digit).
  static bool OnlyRounded(const Decimal& declared, const Decimal& sum) {
    if (declared.scale() >= sum.scale()) return false;
    std::string half = "0." + std::string(static_cast<std::size_t>(declared.scale()), '0') + "5";
    return (declared - sum).Abs() <= *Decimal::Parse(half);
  }
};

ControlTotals::ControlTotals(std::vector<Finding>& out) : state_(std::make_unique<State>(out)) {}

ControlTotals::~ControlTotals() = default;

void ControlTotals::Start(std::string_view name, std::int64_t line, std::int64_t column) {
  State& s = *state_;
  const Node parent = s.stack.empty() ? Node::kOther : s.stack.back();
  Node node = Node::kOther;
  if (s.stack.empty()) {
    if (name == "AuditFile") node = Node::kAuditFile;
  } else {
    switch (parent) {
      case Node::kAuditFile:
        if (name == "SourceDocuments") {
          node = Node::kSourceDocuments;
        } else if (name == kSections[kLedger].name) {
          node = Node::kSection;
          s.OpenSection(kSections[kLedger]);
        }
        break;
      case Node::kSourceDocuments:
        for (std::size_t i = 0; i < kLedger; ++i) {
          if (name == kSections[i].name) {
            node = Node::kSection;
            s.OpenSection(kSections[i]);
          }
        }
        break;
      case Node::kSection:
        for (int i = 0; i < kFieldCount; ++i) {
          if (s.section->declares[i] && name == kFields[i].element) {
            node = Node::kDeclared;
            s.pending_field = static_cast<Field>(i);
            s.pending_line = line;
            s.pending_column = column;
          }
        }
        if (s.section == &kSections[kLedger]) {
          if (name == "Journal") node = Node::kJournal;
        } else if (name == s.section->document) {
          node = Node::kDocument;
          s.OpenDocument();
        }
        break;
      case Node::kJournal:
        if (name == "Transaction") {
          node = Node::kDocument;
          s.OpenDocument();
        }
        break;
      case Node::kDocument:
        if (s.section == &kSections[kLedger]) {
          if (name == "Lines") node = Node::kLedgerLines;
        } else if (name == "DocumentStatus") {
          node = Node::kDocumentStatus;
        } else if (name == "Line") {
          node = Node::kLine;
          ++s.document_lines;
        }
        break;
      case Node::kDocumentStatus:
        if (name == s.section->status) node = Node::kStatus;
        break;
      case Node::kLine:
        if (name == "DebitAmount") {
          node = Node::kDebitAmount;
        } else if (name == "CreditAmount") {
          node = Node::kCreditAmount;
        } else if (name == "Quantity") {
          node = Node::kQuantity;
        }
        break;
      case Node::kLedgerLines:
        if (name == "DebitLine") {
          node = Node::kDebitLine;
        } else if (name == "CreditLine") {
          node = Node::kCreditLine;
        }
        break;
      case Node::kDebitLine:
        if (name == "DebitAmount") node = Node::kDebitAmount;
        break;
      case Node::kCreditLine:
        if (name == "CreditAmount") node = Node::kCreditAmount;
        break;
      default:
        break;
    }
  }
  switch (node) {
    case Node::kDeclared:
    case Node::kStatus:
    case Node::kDebitAmount:
    case Node::kCreditAmount:
    case Node::kQuantity:
      s.value.Clear();
      break;
    default:
      break;
  }
  s.stack.push_back(node);
}

void ControlTotals::Text(std::string_view utf8) {
  State& s = *state_;
  if (s.stack.empty()) return;
  switch (s.stack.back()) {
    case Node::kDeclared:
    case Node::kStatus:
    case Node::kDebitAmount:
    case Node::kCreditAmount:
    case Node::kQuantity:
      s.value.Append(utf8);
      break;
    default:
      break;
  }
}

void ControlTotals::End(std::string_view /*name*/) {
  State& s = *state_;
  if (s.stack.empty()) return;
  const Node node = s.stack.back();
  s.stack.pop_back();
  switch (node) {
    case Node::kDeclared:
      s.CloseDeclared();
      break;
    case Node::kStatus:
      if (!s.status_seen) {
        s.status_seen = true;
        auto exact = s.value.Exact();
        s.status_exact = exact.has_value();
        if (exact) s.status = std::string(*exact);
      }
      break;
    case Node::kDebitAmount:
      s.AddTerm(s.document_debit);
      break;
    case Node::kCreditAmount:
      s.AddTerm(s.document_credit);
      break;
    case Node::kQuantity:
      s.AddTerm(s.document_quantity);
      break;
    case Node::kDocument:
      s.CloseDocument();
      break;
    case Node::kSection:
      s.CloseSection();
      break;
    default:
      break;
  }
}

void ControlTotals::Finish() {
  State& s = *state_;
  // Balanced events leave nothing open; if the caller stops early, the section that was
  // open is still compared with what it held.
  if (s.section != nullptr) s.CloseSection();
  s.stack.clear();
}

}  // namespace verifax::schema
