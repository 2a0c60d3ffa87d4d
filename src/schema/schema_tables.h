#pragma once

// The rules of the authority's SAF-T (PT) schema as data: every element declaration, each
// complex type's content model, each simple type's facets, the identity constraints and
// where the assertions stand. schema_tables.cpp holds the values; it is written by
// tools/schema_tables (verifax-schema-tables) from the authority's XSD and never edited by
// hand. The assertions themselves are functions in asserts.cpp.

#include <cstdint>
#include <span>
#include <string_view>

namespace verifax::schema::tables {

/// The XML Schema built-in types the simple types derive from.
enum class Builtin : std::uint8_t {
  kString,
  kInteger,
  kNonNegativeInteger,
  kDecimal,
  kDate,
  kDateTime,
};

/// What happens to blanks before a value is checked: xs:string keeps them; numbers and
/// dates collapse them (trimmed, inner runs made one blank).
enum class WhiteSpace : std::uint8_t { kPreserve, kCollapse };

inline constexpr std::int32_t kNoFacet = -1;
inline constexpr std::int32_t kUnbounded = -1;

struct SimpleType {
  std::string_view name = {};  // the schema's name; for an element's own type, its path
  Builtin base = Builtin::kString;
  WhiteSpace white_space = WhiteSpace::kPreserve;
  std::int32_t length = kNoFacet;  // in characters
  std::int32_t min_length = kNoFacet;
  std::int32_t max_length = kNoFacet;
  std::string_view min_inclusive = {};  // lexical value of the base type; empty: no such facet
  std::string_view max_inclusive = {};
  std::string_view pattern = {};       // an XML Schema regular expression; empty: none
  std::int32_t first_enumeration = 0;  // into Schema::enumerations
  std::int32_t enumeration_count = 0;
};

enum class ParticleKind : std::uint8_t { kElement, kSequence, kChoice, kAll };

/// One particle of a content model. A group's children are `count` consecutive particles
/// starting at `first`.
struct Particle {
  ParticleKind kind = ParticleKind::kElement;
  std::int32_t min_occurs = 1;
  std::int32_t max_occurs = 1;  // kUnbounded
  std::int32_t element = -1;    // kElement: into Schema::elements
  std::int32_t first = 0;       // groups: into Schema::particles
  std::int32_t count = 0;
};

struct Element {
  std::string_view name;
  bool complex = false;  // type indexes Schema::complex_types, else Schema::simple_types
  std::int32_t type = 0;
};

struct ComplexType {
  std::string_view name;          // the schema's name; for an element's own type, its path
  std::int32_t particle = -1;     // the content model's root particle; -1: empty content
  std::int32_t first_assert = 0;  // into Schema::asserts
  std::int32_t assert_count = 0;
};

/// An xs:assert, with its test as the schema writes it (blanks collapsed).
struct Assert {
  std::int32_t complex_type = 0;
  std::string_view test;
};

enum class IdentityKind : std::uint8_t { kUnique, kKey, kKeyref };

/// An identity constraint. Its selector is a path of child steps from the element that
/// declares it, and its field one child step from each selected element (namespace
/// prefixes removed: every step is in the target namespace).
struct IdentityConstraint {
  std::string_view name;
  IdentityKind kind = IdentityKind::kUnique;
  std::string_view refer;     // kKeyref: the name of the constraint it refers to
  std::int32_t owner = 0;     // the declaring element, into Schema::elements
  std::string_view selector;  // "SourceDocuments/SalesInvoices/Invoice"
  std::string_view field;     // "CustomerID"
};

struct Schema {
  std::string_view target_namespace = {};
  std::string_view version = {};
  std::string_view modification_date = {};
  std::int32_t root = 0;  // the element a document starts with, into elements
  std::span<const Element> elements = {};
  std::span<const ComplexType> complex_types = {};
  std::span<const Particle> particles = {};
  std::span<const SimpleType> simple_types = {};
  std::span<const std::string_view> enumerations = {};
  std::span<const Assert> asserts = {};
  std::span<const IdentityConstraint> identity_constraints = {};
};

/// The tables of the schema the check applies.
const Schema& SafTPt();

}  // namespace verifax::schema::tables
