/*
 * Does exact decimal arithmetic on base 10^9 limbs: text or an integer becomes a whole number of
 * units plus a scale, and sums, comparisons and printing work on that pair. Numbers enter through
 * ParseLexical or FromUnsigned. The operators go through Accumulate, which brings both sides to
 * the larger scale before the limb helpers add or subtract magnitudes. Those helpers know nothing
 * of signs or scales, so their callers must align first. Each path leaves no zero limb at the top
 * and no sign on zero, and the comparisons depend on both.
 */
#include "schema/decimal.h"

#include <algorithm>
#include <climits>

namespace verifax::schema {
namespace {

constexpr std::uint32_t kBase = 1'000'000'000;  // one limb: nine decimal digits
constexpr int kLimbDigits = 9;
constexpr std::uint32_t kPow10[kLimbDigits] = {1,       10,        100,        1'000,      10'000,
                                               100'000, 1'000'000, 10'000'000, 100'000'000};

// A scale past this is no number anyone writes; refusing it keeps every scale sum in range.
constexpr std::size_t kMaxScale = INT_MAX / 4;

// The four characters XML counts as white space. std::isspace would also accept form feeds and
// vertical tabs, and depends on the locale.
bool IsXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Trims the ends only. A blank inside the number survives and fails the digit test in
// ParseLexical. The result is a view into the caller's text.
std::string_view Collapse(std::string_view text) {
  while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

// CompareUnits takes the longer vector for the larger number and is_zero() tests for an empty one,
// so each operation that can leave zero limbs at the top must end here.
void TrimTop(std::vector<std::uint32_t>& units) {
  while (!units.empty() && units.back() == 0) units.pop_back();
}

// dst += src * 10^(9 * shift + digits), with digits < 9, without building the scaled copy.
void AddScaled(std::vector<std::uint32_t>& dst, const std::vector<std::uint32_t>& src,
               std::size_t shift, int digits) {
  const std::uint64_t mul = kPow10[digits];
  // Fixed before the loop because dst may be src itself, as in d += d, and then grows while it is
  // read. Each source limb is also read before its place is overwritten.
  const std::size_t end = src.size() + shift;
  std::uint64_t mul_carry = 0;
  std::uint64_t add_carry = 0;
  // Runs past the last source limb while a carry remains: 999999999 + 1 leaves limb 0 at zero and
  // pushes a new limb of 1.
  for (std::size_t i = 0; i < end || mul_carry != 0 || add_carry != 0; ++i) {
    std::uint64_t scaled = 0;
    if (i >= shift) {
      std::size_t j = i - shift;
      // Stays below 10^17, as a limb is under 10^9 and mul at most 10^8, so 64 bits hold the
      // product and its carry.
      std::uint64_t v = (j < src.size() ? src[j] : 0) * mul + mul_carry;
      scaled = v % kBase;
      mul_carry = v / kBase;
    }
    if (i == dst.size()) dst.push_back(0);
    std::uint64_t sum = dst[i] + scaled + add_carry;
    dst[i] = static_cast<std::uint32_t>(sum % kBase);
    add_carry = sum / kBase;
  }
  TrimTop(dst);
}

// dst -= src, both at the same scale, dst >= src.
void SubtractSmaller(std::vector<std::uint32_t>& dst, const std::vector<std::uint32_t>& src) {
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < dst.size(); ++i) {
    // The lowest possible value is 0 - 1 - 999999999 = -10^9, so adding kBase once always brings
    // the limb back into range. With dst >= src no borrow is left after the top limb.
    std::int64_t v = static_cast<std::int64_t>(dst[i]) - borrow -
                     (i < src.size() ? static_cast<std::int64_t>(src[i]) : 0);
    borrow = v < 0 ? 1 : 0;
    if (v < 0) v += kBase;
    dst[i] = static_cast<std::uint32_t>(v);
  }
  TrimTop(dst);
}

int CompareUnits(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  // Valid only for trimmed vectors at the same scale; the scale is not looked at here.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

bool ParseLexical(std::string_view text, bool allow_point, std::vector<std::uint32_t>& units,
                  int& scale, bool& negative) {
  text = Collapse(text);
  negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Finds the first point only. A second one, as in "1.2.3", lands in the fraction and is refused
  // as a non-digit.
  std::size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (point != std::string_view::npos && !allow_point) return false;
  // Refuses "", "+" and ".", while "10." and ".5" pass because one side has a digit.
  if (whole.empty() && fraction.empty()) return false;
  if (!std::all_of(whole.begin(), whole.end(), IsDigit) ||
      !std::all_of(fraction.begin(), fraction.end(), IsDigit)) {
    return false;
  }
  if (fraction.size() > kMaxScale) return false;
  scale = static_cast<int>(fraction.size());

  // The digits without the point, read nine at a time from the least significant end.
  units.clear();
  // The point falls out of the digit stream and survives as the scale: "1234567890.12" is read as
  // 123456789012, giving limbs {456789012, 123} and scale 2.
  std::uint32_t limb = 0;
  int filled = 0;
  auto take = [&](char c) {
    limb += static_cast<std::uint32_t>(c - '0') * kPow10[filled];
    if (++filled == kLimbDigits) {
      units.push_back(limb);
      limb = 0;
      filled = 0;
    }
  };
  for (std::size_t i = fraction.size(); i-- > 0;) take(fraction[i]);
  for (std::size_t i = whole.size(); i-- > 0;) take(whole[i]);
  if (filled != 0) units.push_back(limb);
  TrimTop(units);
  // "-0.00" becomes plain zero but keeps scale 2.
  if (units.empty()) negative = false;
  return true;
}

}  // namespace

Decimal Decimal::FromUnsigned(std::uint64_t value) {
  Decimal d;
  while (value != 0) {
    d.units_.push_back(static_cast<std::uint32_t>(value % kBase));
    value /= kBase;
  }
  return d;
}

bool Decimal::Parse(std::string_view text, Decimal& out) {
  // Parsed into out's own storage only once the text is known to be a number.
  std::vector<std::uint32_t> units;
  // Lends out's buffer to the parser. ParseLexical returns false only before it clears units, so
  // swapping back on failure restores the old value intact.
  units.swap(out.units_);
  int scale = 0;
  bool negative = false;
  if (!ParseLexical(text, true, units, scale, negative)) {
    units.swap(out.units_);
    return false;
  }
  out.units_.swap(units);
  out.scale_ = scale;
  out.negative_ = negative;
  return true;
}

std::optional<Decimal> Decimal::Parse(std::string_view text) {
  Decimal d;
  if (!Parse(text, d)) return std::nullopt;
  return d;
}

std::optional<Decimal> Decimal::ParseInteger(std::string_view text) {
  Decimal d;
  if (!ParseLexical(text, false, d.units_, d.scale_, d.negative_)) return std::nullopt;
  return d;
}

// Multiplies the units by 10^extra, split into whole limbs and leftover digits. Raising 1.5 to
// scale 11 gives extra 10, so 15 moves up one limb and is multiplied by 10: {0, 150}.
void Decimal::Rescale(int new_scale) {
  if (new_scale <= scale_) return;
  int extra = new_scale - scale_;
  scale_ = new_scale;
  if (units_.empty()) return;
  std::vector<std::uint32_t> scaled;
  scaled.swap(units_);
  AddScaled(units_, scaled, static_cast<std::size_t>(extra / kLimbDigits), extra % kLimbDigits);
}

void Decimal::Accumulate(const Decimal& other, bool subtract) {
  // Done even when other is zero, so 5 + 0.00 prints as 5.00. Afterwards extra below cannot be
  // negative.
  if (other.scale_ > scale_) Rescale(other.scale_);
  if (other.units_.empty()) return;
  // Subtracting flips the other sign, so taking away a negative number adds its magnitude.
  const bool other_negative = other.negative_ != subtract;
  const int extra = scale_ - other.scale_;
  if (units_.empty() || negative_ == other_negative) {
    // Same sign (or this is zero): the magnitudes add.
    if (units_.empty()) negative_ = other_negative;
    AddScaled(units_, other.units_, static_cast<std::size_t>(extra / kLimbDigits),
              extra % kLimbDigits);
    return;
  }
  // Opposite signs: the larger magnitude keeps its sign.
  std::vector<std::uint32_t> theirs;
  AddScaled(theirs, other.units_, static_cast<std::size_t>(extra / kLimbDigits),
            extra % kLimbDigits);
  // For 1.00 - 2.5 the units are 100 against 250. The second is larger, so 250 - 100 = 150 takes
  // its flipped sign: -1.50.
  if (CompareUnits(units_, theirs) >= 0) {
    SubtractSmaller(units_, theirs);
  } else {
    SubtractSmaller(theirs, units_);
    units_.swap(theirs);
    negative_ = other_negative;
  }
  if (units_.empty()) negative_ = false;
}

Decimal& Decimal::operator+=(const Decimal& other) {
  Accumulate(other, false);
  return *this;
}

Decimal& Decimal::operator-=(const Decimal& other) {
  Accumulate(other, true);
  return *this;
}

Decimal Decimal::operator-() const {
  Decimal d = *this;
  if (!d.units_.empty()) d.negative_ = !d.negative_;
  return d;
}

Decimal Decimal::Abs() const {
  Decimal d = *this;
  d.negative_ = false;
  return d;
}

// Rescales a copy of the operand with the smaller scale; equal scales, the cheap case, need no
// copy.
int Decimal::CompareMagnitude(const Decimal& a, const Decimal& b) {
  if (a.scale_ == b.scale_) return CompareUnits(a.units_, b.units_);
  if (a.scale_ < b.scale_) {
    Decimal scaled = a;
    scaled.Rescale(b.scale_);
    return CompareUnits(scaled.units_, b.units_);
  }
  Decimal scaled = b;
  scaled.Rescale(a.scale_);
  return CompareUnits(a.units_, scaled.units_);
}

int Decimal::Compare(const Decimal& a, const Decimal& b) {
  // Enough to order numbers of different sign only because zero is never negative; otherwise -0
  // would sort below 0.
  if (a.negative_ != b.negative_) return a.negative_ ? -1 : 1;
  int magnitude = CompareMagnitude(a, b);
  return a.negative_ ? -magnitude : magnitude;
}

std::string Decimal::ToString() const {
  return ToString(0);
}

std::string Decimal::ToString(int min_scale) const {
  std::string digits;
  if (units_.empty()) {
    digits = "0";
  } else {
    // The top limb prints without padding, the lower ones with nine digits each: {5, 1} is
    // "1000000005".
    digits = std::to_string(units_.back());
    for (std::size_t i = units_.size() - 1; i-- > 0;) {
      std::string limb = std::to_string(units_[i]);
      digits.append(kLimbDigits - limb.size(), '0');
      digits += limb;
    }
  }
  std::string out = negative_ ? "-" : "";
  const std::size_t scale = static_cast<std::size_t>(scale_);
  if (scale == 0) {
    out += digits;
  } else {
    // Ensures one digit before the point: units 5 at scale 3 become "0005", then "0.005".
    if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
    out.append(digits, 0, digits.size() - scale);
    out += '.';
    out.append(digits, digits.size() - scale, std::string::npos);
  }
  if (min_scale > scale_) {
    if (scale_ == 0) out += '.';
    out.append(static_cast<std::size_t>(min_scale - scale_), '0');
  }
  return out;
}

}  // namespace verifax::schema
