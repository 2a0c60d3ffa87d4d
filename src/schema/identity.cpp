/*
 * Remembers the key values seen in a document and words the Portuguese messages for repeated keys
 * and for references to absent ones. KeyTable appends each new value to one byte buffer and finds
 * it again through a hash table with linear probing, whose slots hold offsets and so survive the
 * buffer's reallocation. The message functions share a fixed table of phrases looked up by
 * constraint name, and fall back to a generic sentence naming the constraint when it has no
 * suitable row. The two halves share no state; callers pass values and lines between them.
 */
#include "schema/identity.h"

#include <array>
#include <cstring>

#include "schema/simple_types.h"

namespace verifax::schema {

namespace {

// The low bits pick the starting slot and the high 32 bits are stored in it as a quick filter.
// Reading bytes as unsigned keeps accented UTF-8 text from sign-extending into the high bits.
std::uint64_t Hash(std::string_view s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// What the messages call each constraint's values. `of` and `outer` say where a
// reference stands, "%" standing for the label; `keys` where the referred values live.
struct Words {
  // An empty `keys` marks a row that has words for duplicates only; MissingReferenceMessage tests
  // it.
  std::string_view constraint;
  std::string_view thing;
  std::string_view of = {};
  std::string_view outer = {};
  std::string_view keys = {};
};

// The size must equal the number of rows. A larger one would compile and add blank rows, which
// WordsFor would return for an empty name.
constexpr std::array<Words, 23> kWords = {{
    {"AccountIDConstraint", "o código de conta"},
    {"CustomerIDConstraint", "o código de cliente"},
    {"SupplierIDConstraint", "o código de fornecedor"},
    {"ProductCodeConstraint", "o código de produto"},
    {"GeneralLedgerEntriesJournalIdConstraint", "o diário"},
    {"GeneralLedgerEntriesTransactionIdConstraint", "o lançamento"},
    {"InvoiceNoConstraint", "o número de fatura"},
    {"DocumentNumberConstraint", "o número de documento de transporte"},
    {"WorkDocumentDocumentNumberConstraint", "o número de documento de conferência"},
    {"PaymentPaymentRefNoConstraint", "o número de recibo"},
    {"GroupingCodeConstraint", "a conta agregadora", "da conta %", {}, "GeneralLedgerAccounts"},
    {"GeneralLedgerEntriesDebitLineAccountIDConstraint", "a conta", "da linha de débito %",
     "do lançamento %", "GeneralLedgerAccounts"},
    {"GeneralLedgerEntriesCreditLineAccountIDConstraint", "a conta", "da linha de crédito %",
     "do lançamento %", "GeneralLedgerAccounts"},
    {"GeneralLedgerEntriesCustomerIDConstraint", "o cliente", "do lançamento %", {}, "MasterFiles"},
    {"GeneralLedgerEntriesSupplierIDConstraint",
     "o fornecedor",
     "do lançamento %",
     {},
     "MasterFiles"},
    {"InvoiceCustomerIDConstraint", "o cliente", "da fatura %", {}, "MasterFiles"},
    {"InvoiceProductCodeConstraint", "o produto", "da linha %", "da fatura %", "MasterFiles"},
    {"StockMovementCustomerIDConstraint",
     "o cliente",
     "do documento de transporte %",
     {},
     "MasterFiles"},
    {"StockMovementSupplierIDConstraint",
     "o fornecedor",
     "do documento de transporte %",
     {},
     "MasterFiles"},
    {"StockMovementProductCodeConstraint", "o produto", "da linha %",
     "do documento de transporte %", "MasterFiles"},
    {"WorkDocumentDocumentCustomerIDConstraint",
     "o cliente",
     "do documento de conferência %",
     {},
     "MasterFiles"},
    {"WorkDocumentDocumentProductCodeConstraint", "o produto", "da linha %",
     "do documento de conferência %", "MasterFiles"},
    {"PaymentPaymentRefNoCustomerIDConstraint", "o cliente", "do recibo %", {}, "MasterFiles"},
}};

const Words* WordsFor(std::string_view constraint) {
  for (const Words& w : kWords) {
    if (w.constraint == constraint) return &w;
  }
  return nullptr;
}

// Copies the label as it is, so a "%" inside a document number is not replaced again. "da fatura
// %" with "FT A/5" gives "da fatura FT A/5".
std::string Fill(std::string_view format, std::string_view label) {
  std::string out;
  for (char c : format) {
    if (c == '%') {
      out += label;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::int64_t KeyTable::Insert(std::string_view value, std::int64_t line) {
  // Keeps the table at most three quarters full, so the probe below always meets an empty slot and
  // ends. With 64 slots the 48th value still fits (192 > 192 is false) and the 49th doubles the
  // table. An unused table has no slots and gets its first 64 here.
  if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
  const std::uint64_t hash = Hash(value);
  // The mask stands in for a modulo only because Grow keeps the slot count a power of two.
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.line == 0) {
      // Taken before the bytes are appended, so it is where this value will start.
      s.offset = bytes_.size();
      s.length = static_cast<std::uint32_t>(value.size());
      s.hash = static_cast<std::uint32_t>(hash >> 32);
      s.line = line > 0 ? line : 1;
      bytes_.insert(bytes_.end(), value.begin(), value.end());
      ++count_;
      return 0;
    }
    // The stored hash half and the length weed out most mismatches cheaply; the byte comparison
    // decides, so colliding hashes never count as duplicates.
    if (s.hash == static_cast<std::uint32_t>(hash >> 32) && s.length == value.size() &&
        std::memcmp(bytes_.data() + s.offset, value.data(), value.size()) == 0) {
      return s.line;
    }
  }
}

const KeyTable::Slot* KeyTable::Find(std::string_view value, std::uint64_t hash) const {
  // With no slots the mask would wrap around and the first probe would read outside the vector.
  if (slots_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    // Values are never removed, so an empty slot proves that the value was not inserted further
    // along.
    if (s.line == 0) return nullptr;
    if (s.hash == static_cast<std::uint32_t>(hash >> 32) && s.length == value.size() &&
        std::memcmp(bytes_.data() + s.offset, value.data(), value.size()) == 0) {
      return &s;
    }
  }
}

bool KeyTable::Contains(std::string_view value) const {
  return Find(value, Hash(value)) != nullptr;
}

void KeyTable::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.line == 0) continue;
    // Recomputed from the stored bytes because a slot keeps only the high half of the hash, while
    // its position needs the low bits. The values are already distinct, so the first free slot
    // will do, without comparing.
    const std::uint64_t hash = Hash(std::string_view(bytes_.data() + s.offset, s.length));
    std::size_t i = hash & mask;
    while (slots_[i].line != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

bool IsLabel(std::string_view name) {
  constexpr std::array<std::string_view, 8> kLabels = {
      "InvoiceNo",  "DocumentNumber", "PaymentRefNo", "TransactionID",
      "LineNumber", "RecordID",       "AccountID",    "JournalID"};
  for (std::string_view l : kLabels) {
    if (l == name) return true;
  }
  return false;
}

std::string DuplicateMessage(std::string_view constraint, std::string_view value,
                             std::int64_t first_line) {
  const Words* w = WordsFor(constraint);
  const std::string thing = w ? std::string(w->thing) : "o valor";
  std::string out = thing + " " + QuoteValue(value) + " repete-se (já aparece na linha " +
                    std::to_string(first_line) + ")";
  // An unknown constraint still gets a usable message, with its name in brackets so that the
  // missing row can be traced.
  if (!w) out += " [" + std::string(constraint) + "]";
  return out;
}

std::string MissingReferenceMessage(std::string_view keyref, std::string_view refer,
                                    std::string_view value, std::string_view label,
                                    std::string_view outer) {
  const Words* w = WordsFor(keyref);
  // Rows without `keys` take the generic wording too, since they cannot say where the value should
  // have been found.
  if (!w || w->keys.empty()) {
    return "o valor " + QuoteValue(value) + " não existe entre os de " + std::string(refer) + " [" +
           std::string(keyref) + "]";
  }
  std::string out = std::string(w->thing) + " " + QuoteValue(value);
  if (!label.empty() && !w->of.empty()) out += " " + Fill(w->of, label);
  // Two-level references name both elements: "da linha 3 da fatura FT A/5". An outer label is
  // ignored when the row has no phrase for it.
  if (!outer.empty() && !w->outer.empty()) out += " " + Fill(w->outer, outer);
  return out + " não existe em " + std::string(w->keys);
}

bool HasIdentityWords(std::string_view name) {
  return WordsFor(name) != nullptr;
}

}  // namespace verifax::schema
