#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace verifax::schema {

/// The values of one xs:unique (or xs:key) seen so far, held compactly: the values back to
/// back in one buffer and an open-addressing table of where each starts. A huge file's
/// memory grows with these keys (customer ids, product codes, document numbers) and with
/// nothing else.
class KeyTable {
 public:
  /// Adds `value`, seen at `line`. Returns the line of an equal value added before (and
  /// keeps that one), or 0 when the value is new.
  std::int64_t Insert(std::string_view value, std::int64_t line);
  bool Contains(std::string_view value) const;
  std::size_t size() const { return count_; }
  /// Bytes held, for the bench.
  std::size_t memory() const { return bytes_.capacity() + slots_.capacity() * sizeof(Slot); }

 private:
  struct Slot {
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t hash = 0;
    std::int64_t line = 0;  // 0: empty slot
  };
  const Slot* Find(std::string_view value, std::uint64_t hash) const;
  void Grow();

  std::vector<char> bytes_;
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

/// Whether an element named `name`, coming first in its parent, names that parent in the
/// identity constraints' messages ("a fatura FT A/5", "a linha 3").
bool IsLabel(std::string_view name);

/// "o cliente 'C1' repete-se (já aparece na linha 12)".
std::string DuplicateMessage(std::string_view constraint, std::string_view value,
                             std::int64_t first_line);

/// "o cliente 'CA3' da fatura FT A/5 não existe em MasterFiles". `label` names the
/// referring element (its InvoiceNo, LineNumber, ...), `outer` the nearest element above
/// it that has one; either may be empty.
std::string MissingReferenceMessage(std::string_view keyref, std::string_view refer,
                                    std::string_view value, std::string_view label,
                                    std::string_view outer);

/// Whether the messages know constraint `name` (a test checks every one of the schema).
bool HasIdentityWords(std::string_view name);

}  // namespace verifax::schema
