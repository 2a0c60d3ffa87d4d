/*
 * Validates text values against the simple types of the schema tables and words the first fault
 * found in Portuguese. SimpleTypes compiles the patterns once; a ValueChecker borrows it, so it
 * must not outlive it. Check normalizes blanks, parses the text by its base type, tests the range
 * or length facets, then the pattern through a small cache, then the enumeration. Numbers and
 * dates stay views into the text and are compared as digit strings, so their size has no limit.
 * The checker's buffers and cache change on each call, so concurrent checks need a checker each.
 */
#include "schema/simple_types.h"

#include <libxml/xmlregexp.h>

#include <optional>

namespace verifax::schema {

using tables::Builtin;
using tables::kNoFacet;
using tables::WhiteSpace;

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A decimal split into its parts, without leading zeros of the integer part and trailing
// zeros of the fraction.
struct Decimal {
  // The views point into the parsed text, which must outlive this struct. "007.50" is held as
  // integer "7" and fraction "5".
  bool negative = false;
  std::string_view integer;
  std::string_view fraction;
  // Works because the surplus zeros were stripped: "0", "0.00" and "000" all end with both parts
  // empty.
  bool zero() const { return integer.empty() && fraction.empty(); }
};

// The sign is optional and one side of the point may be empty: "5." and ".5" parse, "." and "" do
// not. With allow_point false the point itself is left over and fails the check that all the text
// was consumed, so "5.0" is no integer.
std::optional<Decimal> ParseDecimal(std::string_view s, bool allow_point) {
  Decimal d;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
  const std::size_t int_start = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  std::string_view integer = s.substr(int_start, i - int_start);
  std::string_view fraction;
  if (i < s.size() && s[i] == '.' && allow_point) {
    ++i;
    const std::size_t frac_start = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    fraction = s.substr(frac_start, i - frac_start);
    if (integer.empty() && fraction.empty()) return std::nullopt;
  } else if (integer.empty()) {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  while (!integer.empty() && integer.front() == '0') integer.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  d.integer = integer;
  d.fraction = fraction;
  // Drops the sign of "-0.00"; otherwise it would compare as less than "0" and fail a non-negative
  // type.
  if (d.zero()) d.negative = false;
  return d;
}

// Without leading zeros the longer integer part is the larger, so "10" beats "9" before any digit
// is compared; equal lengths compare digit by digit. Nothing is converted to a machine number, so
// nothing can overflow or be rounded.
int CompareMagnitude(const Decimal& a, const Decimal& b) {
  if (a.integer.size() != b.integer.size()) return a.integer.size() < b.integer.size() ? -1 : 1;
  if (int c = a.integer.compare(b.integer); c != 0) return c < 0 ? -1 : 1;
  // Fractions align at the point, so "05" sorts before "1" and "12" before "123".
  const int c = a.fraction.compare(b.fraction);  // no trailing zeros: plain comparison works
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int Compare(const Decimal& a, const Decimal& b) {
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  const int m = CompareMagnitude(a, b);
  // Among negatives the larger magnitude is the smaller number: for -5 and -3 the magnitudes give
  // 1, the result is -1.
  return a.negative ? -m : m;
}

// xs:date and xs:dateTime. Years may have more than four digits and a sign; a time zone
// may follow.
struct DateTime {
  // The year stays a view into the parsed text, since its digits may exceed an int; the text must
  // outlive this struct.
  bool negative_year = false;
  std::string_view year;  // digits
  int month = 0;
  int day = 0;
};

// Checks the bounds itself, so callers may pass a position at or past the end. `value` changes
// only on success.
bool TwoDigits(std::string_view s, std::size_t at, int& value) {
  if (at + 2 > s.size() || !IsDigit(s[at]) || !IsDigit(s[at + 1])) return false;
  value = (s[at] - '0') * 10 + (s[at + 1] - '0');
  return true;
}

bool IsLeapYear(std::string_view digits) {
  // Only the last four digits decide divisibility by 4, 100 and 400.
  const std::string_view tail = digits.size() > 4 ? digits.substr(digits.size() - 4) : digits;
  // At most four digits are read here, so the int cannot overflow. 1900 is not a leap year
  // (divisible by 100, not 400); 2000 is.
  int y = 0;
  for (char c : tail) y = y * 10 + (c - '0');
  // Years count astronomically (XML Schema 1.1): 0000 is 1 BCE and a leap year, -0004
  // is 5 BCE and a leap year, so a negative year follows the rule by its digits too.
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Reads the date part at the start of `s`; `at` moves past it.
bool ParseDatePart(std::string_view s, std::size_t& at, DateTime& out) {
  // Works on a local position, so `at` moves only when the whole date is valid; `out` may be half
  // filled after a failure, and the callers then discard it.
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') {
    out.negative_year = true;
    ++i;
  }
  const std::size_t year_start = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  out.year = s.substr(year_start, i - year_start);
  // A year has at least four digits, and a longer one may not start with 0: "0099" passes, "02024"
  // does not. CompareDates relies on this when it compares years by length.
  if (out.year.size() < 4 || (out.year.size() > 4 && out.year.front() == '0')) return false;
  if (i >= s.size() || s[i] != '-' || !TwoDigits(s, i + 1, out.month)) return false;
  // Steps over the hyphen and the two digits just read.
  i += 3;
  if (i >= s.size() || s[i] != '-' || !TwoDigits(s, i + 1, out.day)) return false;
  i += 3;
  if (out.month < 1 || out.month > 12 || out.day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int days = kDays[out.month - 1];
  if (out.month == 2 && IsLeapYear(out.year)) days = 29;
  if (out.day > days) return false;
  at = i;
  return true;
}

// Accepts nothing at all, "Z", or a signed hh:mm up to 14:00, and requires the text to end there:
// "+14:00" passes, "+14:01" and "Z " do not. `at` must not exceed the size of `s`.
bool ParseTimeZone(std::string_view s, std::size_t at) {
  if (at == s.size()) return true;
  if (s[at] == 'Z') return at + 1 == s.size();
  if (s[at] != '+' && s[at] != '-') return false;
  int hh = 0;
  int mm = 0;
  if (!TwoDigits(s, at + 1, hh) || at + 3 >= s.size() || s[at + 3] != ':' ||
      !TwoDigits(s, at + 4, mm) || at + 6 != s.size()) {
    return false;
  }
  return mm <= 59 && (hh < 14 || (hh == 14 && mm == 0));
}

std::optional<DateTime> ParseDate(std::string_view s) {
  DateTime d;
  std::size_t at = 0;
  if (!ParseDatePart(s, at, d) || !ParseTimeZone(s, at)) return std::nullopt;
  return d;
}

std::optional<DateTime> ParseDateTime(std::string_view s) {
  DateTime d;
  std::size_t at = 0;
  if (!ParseDatePart(s, at, d) || at >= s.size() || s[at] != 'T') return std::nullopt;
  int hh = 0;
  int mm = 0;
  int ss = 0;
  if (!TwoDigits(s, at + 1, hh) || at + 3 >= s.size() || s[at + 3] != ':' ||
      !TwoDigits(s, at + 4, mm) || at + 6 >= s.size() || s[at + 6] != ':' ||
      !TwoDigits(s, at + 7, ss)) {
    return std::nullopt;
  }
  // "Thh:mm:ss" is nine characters long.
  at += 9;
  bool fraction_zero = true;
  if (at < s.size() && s[at] == '.') {
    const std::size_t start = ++at;
    while (at < s.size() && IsDigit(s[at])) {
      if (s[at] != '0') fraction_zero = false;
      ++at;
    }
    // A point must be followed by at least one digit.
    if (at == start) return std::nullopt;
  }
  // Midnight may be written as the end of the day: "24:00:00" and "24:00:00.000" pass,
  // "24:00:00.5" does not.
  const bool end_of_day = hh == 24 && mm == 0 && ss == 0 && fraction_zero;
  if ((hh > 23 && !end_of_day) || mm > 59 || ss > 59) return std::nullopt;
  if (!ParseTimeZone(s, at)) return std::nullopt;
  return d;
}

int CompareDates(const DateTime& a, const DateTime& b) {
  if (a.negative_year != b.negative_year) return a.negative_year ? -1 : 1;
  int c = 0;
  // Beyond four digits there are no leading zeros, so more digits mean a larger year: 10000
  // against 9999.
  if (a.year.size() != b.year.size()) {
    c = a.year.size() < b.year.size() ? -1 : 1;
  } else {
    c = a.year.compare(b.year);
    c = c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  // Before year zero the larger number is the earlier year, so -0005 precedes -0004. Month and day
  // still run forwards, which is why only the year's result is reversed.
  if (a.negative_year) c = -c;
  if (c != 0) return c;
  if (a.month != b.month) return a.month < b.month ? -1 : 1;
  if (a.day != b.day) return a.day < b.day ? -1 : 1;
  return 0;
}

// Called only after a bound was violated, so at least one is set and the last return can rely on
// the upper one.
std::string Range(const tables::SimpleType& t) {
  if (!t.min_inclusive.empty() && !t.max_inclusive.empty()) {
    return "de " + std::string(t.min_inclusive) + " a " + std::string(t.max_inclusive);
  }
  if (!t.min_inclusive.empty()) return "de pelo menos " + std::string(t.min_inclusive);
  return "de no máximo " + std::string(t.max_inclusive);
}

// Called only after a length facet was violated. An exact length takes precedence over the limits;
// with neither it nor a minimum, the maximum must be the facet set.
std::string LengthRule(const tables::SimpleType& t) {
  if (t.length != kNoFacet) return "exatamente " + std::to_string(t.length) + " caracteres";
  if (t.min_length != kNoFacet && t.max_length != kNoFacet) {
    return "de " + std::to_string(t.min_length) + " a " + std::to_string(t.max_length) +
           " caracteres";
  }
  if (t.min_length != kNoFacet) return "pelo menos " + std::to_string(t.min_length) + " caracteres";
  return "no máximo " + std::to_string(t.max_length) + " caracteres";
}

std::string ShortPattern(std::string_view pattern) {
  if (pattern.size() <= 60) return std::string(pattern);
  // Searches backwards for a bar, so that the shortened pattern ends after a whole alternative
  // where there is one.
  std::size_t cut = 48;
  while (cut > 0 && pattern[cut] != '|') --cut;
  if (cut == 0) cut = 48;
  return std::string(pattern.substr(0, cut)) + "|…";
}

std::string Enumeration(const tables::Schema& schema, const tables::SimpleType& t) {
  std::string out;
  for (std::int32_t i = 0; i < t.enumeration_count; ++i) {
    if (i > 0) out += ", ";
    // Lists twelve values at most; a thirteenth only adds the ellipsis, which keeps messages short
    // for long code lists.
    if (i == 12) return out + "…";
    out += schema.enumerations[t.first_enumeration + i];
  }
  return out;
}

// Picks cache slots only. The multiplication wraps modulo 2^64, which unsigned arithmetic defines.
std::uint64_t Hash(std::string_view s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

std::size_t CharacterCount(std::string_view utf8) {
  std::size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx; counting the others counts characters, so
  // "ção" is five bytes but 3.
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

// Returns a view into `raw` when trimming is enough and fills `buffer` only when inner blanks must
// change. The result lives as long as whichever it points to, and `raw` must not point into
// `buffer`, which is cleared before `raw` is read.
std::string_view CollapseBlanks(std::string_view raw, std::string& buffer) {
  std::size_t b = 0;
  std::size_t e = raw.size();
  while (b < e && IsBlank(raw[b])) ++b;
  while (e > b && IsBlank(raw[e - 1])) --e;
  raw = raw.substr(b, e - b);
  bool inner = false;
  for (char c : raw) {
    // A lone inner tab or line break also forces a rewrite, as it has to become a space.
    if (IsBlank(c) && c != ' ') inner = true;
  }
  if (!inner && raw.find("  ") == std::string_view::npos) return raw;
  buffer.clear();
  bool blank = false;
  for (char c : raw) {
    if (IsBlank(c)) {
      blank = true;
      continue;
    }
    // A run of blanks is written as one space only once another character follows: "a \t b"
    // becomes "a b".
    if (blank) buffer += ' ';
    blank = false;
    buffer += c;
  }
  return buffer;
}

std::string QuoteValue(std::string_view value) {
  return "'" + Printable(value) + "'";
}

std::string Printable(std::string_view value) {
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if ((c & 0xC0) != 0x80) {
      // The limit is tested at the first byte of a character, so the cut never splits a UTF-8
      // sequence, and a value of exactly 40 characters gets no ellipsis.
      if (chars == 40) return out + "…";
      ++chars;
    }
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      out += '?';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool IsDecimal(std::string_view text) {
  return ParseDecimal(text, true).has_value();
}

int CompareDecimals(std::string_view a, std::string_view b) {
  const auto x = ParseDecimal(a, true);
  const auto y = ParseDecimal(b, true);
  // If either text is no decimal, both are compared as plain bytes, so there is still a result.
  if (!x || !y) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  return Compare(*x, *y);
}

// Keeps a reference to the schema, which must outlive this object. Entry i of the patterns belongs
// to simple type i, with null for a type without one.
SimpleTypes::SimpleTypes(const tables::Schema& schema)
    : schema_(schema), patterns_(schema.simple_types.size(), nullptr) {
  for (std::size_t i = 0; i < schema.simple_types.size(); ++i) {
    const std::string_view pattern = schema.simple_types[i].pattern;
    if (pattern.empty()) continue;
    // libxml2 expects NUL-terminated text, which a string_view does not promise.
    const std::string text(pattern);
    patterns_[i] = xmlRegexpCompile(reinterpret_cast<const xmlChar*>(text.c_str()));
    if (patterns_[i] == nullptr) broken_.push_back(static_cast<int>(i));
  }
}

SimpleTypes::~SimpleTypes() {
  for (void* p : patterns_) {
    if (p) xmlRegFreeRegexp(static_cast<xmlRegexpPtr>(p));
  }
}

bool SimpleTypes::Matches(int index, const char* value) const {
  void* p = patterns_[index];
  if (p == nullptr) return true;
  // libxml2 returns 1 for a match, 0 for none and a negative number on error, so an error counts
  // as no match.
  return xmlRegexpExec(static_cast<xmlRegexpPtr>(p), reinterpret_cast<const xmlChar*>(value)) == 1;
}

// One cache slot per simple type, left null until that type's pattern is first tested.
ValueChecker::ValueChecker(const SimpleTypes& types)
    : types_(types), caches_(types.schema().simple_types.size()) {}

ValueChecker::~ValueChecker() = default;

bool ValueChecker::Matches(int type, std::string_view value) {
  constexpr std::size_t kCachedLength = 48;
  CacheEntry* entry = nullptr;
  std::uint64_t hash = 0;
  // Longer values bypass the cache: `entry` stays null and the result is not stored, which bounds
  // the memory held.
  if (value.size() <= kCachedLength) {
    if (!caches_[type]) caches_[type] = std::make_unique<Cache>();
    hash = Hash(value);
    // Each value has exactly one possible slot among the 64, and a newcomer replaces what was
    // there.
    entry = &(*caches_[type])[hash % caches_[type]->size()];
    // The text is compared too, since different values can share a hash; a collision costs a new
    // match, never a wrong answer.
    if (entry->used && entry->hash == hash && entry->value == value) return entry->matches;
  }
  // Copied because the value may be a slice of a longer text, while libxml2 reads up to a NUL. The
  // member string keeps its capacity between calls.
  terminated_.assign(value);
  const bool matches = types_.Matches(type, terminated_.c_str());
  if (entry) {
    entry->used = true;
    entry->hash = hash;
    entry->value.assign(value);
    entry->matches = matches;
  }
  return matches;
}

std::string ValueChecker::Check(int type_index, std::string_view raw,
                                std::string_view& normalized) {
  const tables::SimpleType& t = types_.type(type_index);
  const std::string_view value =
      t.white_space == WhiteSpace::kCollapse ? CollapseBlanks(raw, collapsed_) : raw;
  // Set before any check, so the caller has it even when a fault is returned.
  normalized = value;
  // Only a fault pays for the quoted value.
  const auto quoted = [&]() { return QuoteValue(value); };

  switch (t.base) {
    case Builtin::kString: {
      // Length facets count characters, not bytes, so accented letters count once.
      const std::size_t n = CharacterCount(value);
      const bool too_short =
          (t.min_length != kNoFacet && n < static_cast<std::size_t>(t.min_length)) ||
          (t.length != kNoFacet && n < static_cast<std::size_t>(t.length));
      const bool too_long =
          (t.max_length != kNoFacet && n > static_cast<std::size_t>(t.max_length)) ||
          (t.length != kNoFacet && n > static_cast<std::size_t>(t.length));
      if (value.empty() && too_short) return "está vazio; deve ter " + LengthRule(t);
      if (too_short || too_long) {
        return quoted() + " tem " + std::to_string(n) + (n == 1 ? " carácter" : " caracteres") +
               "; deve ter " + LengthRule(t);
      }
      break;
    }
    case Builtin::kInteger:
    case Builtin::kNonNegativeInteger: {
      // Points are refused, so "5.0" fails here although its value is whole.
      const auto d = ParseDecimal(value, false);
      if (!d) {
        if (value.empty()) return "está vazio; deve ser um número inteiro";
        return quoted() + " não é um número inteiro";
      }
      // "-0" passes, since parsing clears the sign of zero.
      if (t.base == Builtin::kNonNegativeInteger && d->negative) {
        return quoted() + " é negativo; deve ser um número inteiro de 0 para cima";
      }
      // The facets are dereferenced unchecked: each non-empty bound in the tables must itself
      // parse. The same holds for the decimal and date bounds below.
      if ((!t.min_inclusive.empty() && Compare(*d, *ParseDecimal(t.min_inclusive, true)) < 0) ||
          (!t.max_inclusive.empty() && Compare(*d, *ParseDecimal(t.max_inclusive, true)) > 0)) {
        return quoted() + " está fora do intervalo: deve ser um número inteiro " + Range(t);
      }
      break;
    }
    case Builtin::kDecimal: {
      const auto d = ParseDecimal(value, true);
      if (!d) {
        if (value.empty()) return "está vazio; deve ser um número";
        // A comma, as in "12,50", gets a message naming the decimal separator.
        if (value.find(',') != std::string_view::npos) {
          return quoted() + " não é um número válido: o separador decimal é o ponto (1234.56)";
        }
        return quoted() + " não é um número válido (por exemplo 1234.56)";
      }
      if (!t.min_inclusive.empty() && Compare(*d, *ParseDecimal(t.min_inclusive, true)) < 0) {
        // With a lower bound of zero, however it is written, "-5" is reported as negative rather
        // than as out of range.
        if (d->negative && ParseDecimal(t.min_inclusive, true)->zero()) {
          return quoted() + " é negativo; deve ser 0 ou mais";
        }
        return quoted() + " está fora do intervalo: deve ser " + Range(t);
      }
      if (!t.max_inclusive.empty() && Compare(*d, *ParseDecimal(t.max_inclusive, true)) > 0) {
        return quoted() + " está fora do intervalo: deve ser " + Range(t);
      }
      break;
    }
    case Builtin::kDate:
    case Builtin::kDateTime: {
      const bool date = t.base == Builtin::kDate;
      const auto d = date ? ParseDate(value) : ParseDateTime(value);
      if (!d) {
        const char* what =
            date ? "uma data válida (AAAA-MM-DD)" : "uma data e hora válida (AAAA-MM-DDThh:mm:ss)";
        if (value.empty()) return std::string("está vazio; deve ser ") + what;
        return quoted() + " não é " + what;
      }
      const auto bound = [&](std::string_view facet) {
        return date ? ParseDate(facet) : ParseDateTime(facet);
      };
      if ((!t.min_inclusive.empty() && CompareDates(*d, *bound(t.min_inclusive)) < 0) ||
          (!t.max_inclusive.empty() && CompareDates(*d, *bound(t.max_inclusive)) > 0)) {
        return quoted() + " está fora do intervalo: deve ser " + Range(t);
      }
      break;
    }
  }

  // Runs on the normalized value, after the base type's checks, so a malformed number or date gets
  // the clearer message above instead of a pattern.
  if (!t.pattern.empty() && !Matches(type_index, value)) {
    return (value.empty() ? std::string("está vazio") : quoted() + " não tem a forma exigida") +
           " (padrão " + ShortPattern(t.pattern) + ")";
  }
  if (t.enumeration_count > 0) {
    bool found = false;
    for (std::int32_t i = 0; i < t.enumeration_count && !found; ++i) {
      // Exact, case-sensitive comparison with the normalized value.
      found = types_.schema().enumerations[t.first_enumeration + i] == value;
    }
    if (!found) {
      return (value.empty() ? std::string("está vazio") : quoted() + " não é um valor aceite") +
             "; valores aceites: " + Enumeration(types_.schema(), t);
    }
  }
  return {};
}

}  // namespace verifax::schema
