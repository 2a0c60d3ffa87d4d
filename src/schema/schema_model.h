#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "schema/asserts.h"
#include "schema/content_automaton.h"
#include "schema/schema_tables.h"
#include "schema/simple_types.h"

namespace verifax::schema {

/// An element name the schema knows, numbered; kNoSymbol for any other name.
using Symbol = std::int32_t;
inline constexpr Symbol kNoSymbol = -1;

/// Where an element's value goes for the assertions: the element `up` levels above it
/// keeps it in slot `slot` of its record.
struct Capture {
  std::int32_t up = 0;
  std::int32_t slot = 0;
};

/// One read of an assertion standing on an element: `up` is 0 for the element's own
/// record, 1 for its parent's.
struct PlacedRead {
  std::int32_t up = 0;
  std::int32_t slot = 0;
  bool compares = false;
  bool required = false;  // the content model requires the element it reads
};

struct PlacedAssert {
  const AssertRule* rule = nullptr;
  std::vector<PlacedRead> reads;
};

/// One element path that a document of the schema can have ("/AuditFile/Header/...").
/// The schema has no recursion, so these are finite and known in advance: the check
/// walks them as it walks the document.
struct Node {
  std::int32_t element = 0;  // into Schema::elements
  std::int32_t parent = -1;
  std::int32_t depth = 0;         // the root: 0
  std::int32_t automaton = -1;    // a complex type's content, into Model::automaton()
  std::int32_t simple_type = -1;  // a simple type, into Schema::simple_types
  std::int32_t first_child = 0;   // the child with local number l is first_child + l
  std::string path;
  std::string_view name;
  bool labels_parent = false;   // its value names its parent in messages (IsLabel)
  std::int32_t slot_count = 0;  // size of the record the assertions read, 0: none
  std::vector<PlacedAssert> asserts;
  std::vector<Capture> captures;
  std::vector<std::int32_t> selected_by;  // identity constraints selecting this element
  std::vector<std::int32_t> field_of;     // identity constraints whose field this is
};

/// An identity constraint where it applies.
struct PlacedIdentity {
  const tables::IdentityConstraint* table = nullptr;
  std::int32_t refer = -1;          // a keyref: the constraint it refers to
  std::int32_t selector_node = -1;  // the selected elements
  std::int32_t field_node = -1;
};

/// The schema compiled for checking: names numbered, content models as automata, every
/// element path with what the identity constraints and assertions want of it. Built once
/// and shared by every check.
class Model {
 public:
  explicit Model(const tables::Schema& schema);
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  /// The model of the authority's schema (built on first use).
  static const Model& SafTPt();

  const tables::Schema& schema() const { return schema_; }
  const SimpleTypes& simple_types() const { return *simple_types_; }

  Symbol SymbolOf(std::string_view name) const {
    auto it = symbols_.find(name);
    return it == symbols_.end() ? kNoSymbol : it->second;
  }
  std::string_view Name(Symbol symbol) const { return names_[symbol]; }
  std::size_t symbol_count() const { return names_.size(); }

  const Node& node(std::int32_t index) const { return nodes_[index]; }
  std::size_t node_count() const { return nodes_.size(); }

  const ContentAutomaton& automaton(std::int32_t index) const { return automata_[index]; }
  /// The local number of `symbol` among the children of `automaton`, or -1.
  int LocalOf(std::int32_t automaton, Symbol symbol) const {
    return symbol < 0 ? -1 : locals_[static_cast<std::size_t>(automaton) * names_.size() + symbol];
  }

  std::span<const PlacedIdentity> identity() const { return identity_; }

  /// Where our hand-written rules (the assertions, the identity messages) and the tables
  /// disagree; empty for a consistent build. Tests check it.
  const std::vector<std::string>& inconsistencies() const { return inconsistencies_; }

 private:
  std::int32_t AddNode(std::int32_t element, std::int32_t parent, std::string path);
  void Expand(std::int32_t node);
  std::int32_t Walk(std::int32_t from, std::string_view path, bool& required) const;
  void PlaceAsserts();
  void PlaceIdentity();

  const tables::Schema& schema_;
  std::unique_ptr<SimpleTypes> simple_types_;
  std::unordered_map<std::string_view, Symbol> symbols_;
  std::vector<std::string_view> names_;
  std::vector<ContentAutomaton> automata_;  // one per complex type
  std::vector<std::int8_t> locals_;         // automaton x symbol -> local number
  std::vector<Node> nodes_;
  std::vector<PlacedIdentity> identity_;
  std::vector<std::string> inconsistencies_;
};

}  // namespace verifax::schema
