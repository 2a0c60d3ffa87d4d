#pragma once

#include <span>
#include <string>
#include <string_view>

namespace verifax::schema {

/// One element's value as an assertion sees it: whether the element is there (the first
/// one, where several are), its value after its type's blank handling, and whether that
/// value was valid for its type.
struct CapturedValue {
  int count = 0;
  bool valid = true;
  std::string value;
};

/// What an assertion reads: a path of child steps from the element it stands on ("../"
/// first: from that element's parent), and whether it compares the value. An assertion
/// whose compared value failed its own type, or is missing where the content model
/// requires it, is not judged: the type's or the content's problem is the one to report,
/// not a second one for the same defect.
struct AssertRead {
  std::string_view path;
  bool compares = false;
};

/// What one assertion sees of its element, in the order of its reads.
class AssertView {
 public:
  explicit AssertView(std::span<const CapturedValue* const> reads) : reads_(reads) {}

  bool Has(int read) const { return reads_[read]->count > 0; }
  std::string_view Value(int read) const { return reads_[read]->value; }
  /// `eq` against a string: false when the element is missing.
  bool Equals(int read, std::string_view text) const { return Has(read) && Value(read) == text; }
  /// `eq 0` on a decimal (so "0.00" is 0): false when the element is missing.
  bool IsZero(int read) const;
  /// `!= 0` on a decimal: false when the element is missing.
  bool NonZero(int read) const;

 private:
  std::span<const CapturedValue* const> reads_;
};

/// An xs:assert of the schema as a small function of ours.
struct AssertRule {
  std::string_view place;  // the complex type it stands on, as the tables name it
  int ordinal = 0;         // 1, 2, ...: its place among that type's assertions
  std::string_view test;   // the schema's test it stands for, blanks collapsed
  std::span<const AssertRead> reads;
  /// "" when the assertion holds, otherwise what is wrong and what is expected. Null for
  /// an assertion that cannot fail (it looks outside the element it stands on).
  std::string (*check)(const AssertView&) = nullptr;
  /// A warning about what the assertion means where it cannot fail; null for none.
  std::string (*warning)(const AssertView&) = nullptr;
};

/// The schema's assertions, in the order the schema has them.
std::span<const AssertRule> AssertRules();

}  // namespace verifax::schema
