#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "schema/schema_tables.h"

namespace verifax::schema {

/// The schema's simple types with their patterns compiled (libxml2's XML Schema regular
/// expressions), once for every check.
class SimpleTypes {
 public:
  explicit SimpleTypes(const tables::Schema& schema);
  ~SimpleTypes();
  SimpleTypes(const SimpleTypes&) = delete;
  SimpleTypes& operator=(const SimpleTypes&) = delete;

  const tables::Schema& schema() const { return schema_; }
  const tables::SimpleType& type(int index) const { return schema_.simple_types[index]; }

  /// Whether `value` (NUL-terminated) matches the pattern of type `index`. A type
  /// without a pattern, or whose pattern libxml2 could not compile, matches everything.
  bool Matches(int index, const char* value) const;

  /// Types whose pattern libxml2 could not compile (none for the authority's schema).
  const std::vector<int>& broken_patterns() const { return broken_; }

 private:
  const tables::Schema& schema_;
  std::vector<void*> patterns_;  // xmlRegexpPtr per type; null: none
  std::vector<int> broken_;
};

/// Checks simple values for one run of the check. Remembers recent values that passed or
/// failed a pattern, since most patterned values (countries, tax codes) repeat.
class ValueChecker {
 public:
  explicit ValueChecker(const SimpleTypes& types);
  ~ValueChecker();

  /// Checks the text of an element of simple type `type`. `normalized` is set to the
  /// value after the type's blank handling (a view into `raw` or into this checker, valid
  /// until the next call). Returns "" when the value is valid, otherwise what is wrong
  /// and what is expected, in Portuguese, without the element's name.
  std::string Check(int type, std::string_view raw, std::string_view& normalized);

 private:
  struct CacheEntry {
    std::uint64_t hash = 0;
    std::string value;
    bool used = false;
    bool matches = false;
  };
  using Cache = std::array<CacheEntry, 64>;

  bool Matches(int type, std::string_view value);

  const SimpleTypes& types_;
  std::string collapsed_;
  std::string terminated_;
  std::vector<std::unique_ptr<Cache>> caches_;
};

// Values of the built-in types, shared with the assertions.

/// Whether `text` is an xs:decimal (after blanks were collapsed).
bool IsDecimal(std::string_view text);
/// -1, 0 or 1 as decimal `a` is less than, equal to or greater than `b` (both must be
/// xs:decimal or xs:integer values): "0" equals "0.00" and "-0".
int CompareDecimals(std::string_view a, std::string_view b);

/// The value with blanks collapsed: trimmed, inner runs of blanks made one space.
std::string_view CollapseBlanks(std::string_view raw, std::string& buffer);

/// A value quoted for a message: in single quotes, cut after 40 characters, control
/// characters shown as escapes so that the message stays on one line.
std::string QuoteValue(std::string_view value);

/// The same without the quotes.
std::string Printable(std::string_view value);

/// Number of characters of a UTF-8 text.
std::size_t CharacterCount(std::string_view utf8);

}  // namespace verifax::schema
