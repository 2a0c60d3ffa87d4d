#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace verifax::schema {

/// An exact decimal number of any size: a sign, a whole number of units and the count of
/// fraction digits (its scale). It holds every value of XSD's xs:decimal, so sums of the
/// amounts of a file of any size never lose a digit.
///
/// The scale is kept as written and as the sum needs it: "10.00" has scale 2 and equals
/// "10" (scale 0); 1.5 + 2.25 is 3.75. Sums grow with the digits of the numbers added,
/// never with how many there are.
class Decimal {
 public:
  /// Zero, scale 0.
  Decimal() = default;
  /// A whole number.
  static Decimal FromUnsigned(std::uint64_t value);

  /// Reads an xs:decimal lexical form after XSD's whitespace collapse: blanks, tabs and
  /// line breaks around the number are ignored; a sign, digits with an optional point,
  /// at least one digit ("+.5", "-0", "10.", "007.50"). Anything else, blanks inside
  /// included, gives nothing.
  static std::optional<Decimal> Parse(std::string_view text);
  /// As Parse, into `out` (reusing its storage); false, and `out` unchanged, when the text
  /// is not a decimal.
  static bool Parse(std::string_view text, Decimal& out);
  /// As Parse, for xs:integer and the types derived from it: no point.
  static std::optional<Decimal> ParseInteger(std::string_view text);

  /// Zero again (scale 0), keeping the storage for the next sum.
  void SetZero() {
    units_.clear();
    scale_ = 0;
    negative_ = false;
  }

  /// Digits after the point, as written or as a sum carries them.
  int scale() const { return scale_; }
  bool is_negative() const { return negative_; }
  bool is_zero() const { return units_.empty(); }

  Decimal& operator+=(const Decimal& other);
  Decimal& operator-=(const Decimal& other);
  friend Decimal operator+(Decimal a, const Decimal& b) { return a += b; }
  friend Decimal operator-(Decimal a, const Decimal& b) { return a -= b; }
  Decimal operator-() const;
  Decimal Abs() const;

  /// Compares values, whatever the scales: 10 == 10.00.
  friend bool operator==(const Decimal& a, const Decimal& b) { return Compare(a, b) == 0; }
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    return Compare(a, b) <=> 0;
  }

  /// The value in plain notation with its own scale ("-0.50", "1234.5678", "0").
  std::string ToString() const;
  /// As ToString, with at least `min_scale` fraction digits ("12" at 2: "12.00").
  std::string ToString(int min_scale) const;

 private:
  static int Compare(const Decimal& a, const Decimal& b);
  // The magnitudes compared at a common scale; the signs are the caller's.
  static int CompareMagnitude(const Decimal& a, const Decimal& b);
  // Adds (or, with `subtract`, takes away) another value.
  void Accumulate(const Decimal& other, bool subtract);
  // Raises the scale to `new_scale` (never lowers it), keeping the value.
  void Rescale(int new_scale);

  // The value without its point (value = units * 10^-scale), base 10^9, least significant
  // limb first, no zero limbs at the top: zero is the empty vector.
  std::vector<std::uint32_t> units_;
  int scale_ = 0;
  bool negative_ = false;  // never set for zero
};

}  // namespace verifax::schema
