/*
 * Turns the static schema tables into the form the check walks: names become numbers, each complex
 * type an automaton, and each element path a node in one flat array. The constructor's order
 * matters: symbols and automata come first, then the child lookup table, then the nodes, and last
 * the assertions and identity constraints, whose paths Walk resolves to node indices. Nodes refer
 * to each other by index, since the array moves as it grows. Mismatches between the tables and the
 * hand-written rules are collected as messages, while a schema that breaks a size limit throws.
 */
#include "schema/schema_model.h"

#include <limits>
#include <stdexcept>

#include "schema/identity.h"

namespace verifax::schema {

namespace {

constexpr int kMaxDepth = 64;  // the schema has no recursion; this only guards the build

}  // namespace

const Model& Model::SafTPt() {
  static const Model model(tables::SafTPt());
  return model;
}

Model::Model(const tables::Schema& schema)
    : schema_(schema), simple_types_(std::make_unique<SimpleTypes>(schema)) {
  for (const tables::Element& e : schema.elements) {
    // Several declarations can share a name and then get one symbol: TaxCode stands at elements
    // 137, 157, 223 and 226. Which declaration is meant is settled by the parent's automaton.
    if (symbols_.emplace(e.name, static_cast<Symbol>(names_.size())).second) {
      names_.push_back(e.name);
    }
  }
  automata_.reserve(schema.complex_types.size());
  for (const tables::ComplexType& c : schema.complex_types) {
    automata_.emplace_back(schema, c.particle);
  }
  locals_.assign(automata_.size() * names_.size(), -1);
  for (std::size_t a = 0; a < automata_.size(); ++a) {
    const auto children = automata_[a].children();
    // locals_ stores child numbers in 8 signed bits, with -1 for a name that is not a child, so
    // the count is held to 127.
    if (children.size() > static_cast<std::size_t>(std::numeric_limits<std::int8_t>::max())) {
      throw std::logic_error("a content model with too many children");
    }
    for (std::size_t l = 0; l < children.size(); ++l) {
      const Symbol s = symbols_.at(schema.elements[children[l]].name);
      // The local number follows the automaton's child order, the same order in which Expand lays
      // out the child nodes; first_child + local relies on it.
      locals_[a * names_.size() + s] = static_cast<std::int8_t>(l);
    }
  }
  const tables::Element& root = schema.elements[schema.root];
  AddNode(schema.root, -1, "/" + std::string(root.name));
  Expand(0);
  PlaceAsserts();
  PlaceIdentity();
  for (int broken : simple_types_->broken_patterns()) {
    inconsistencies_.push_back("libxml2 cannot compile the pattern of " +
                               std::string(schema.simple_types[broken].name));
  }
}

std::int32_t Model::AddNode(std::int32_t element, std::int32_t parent, std::string path) {
  Node n;
  const tables::Element& e = schema_.elements[element];
  n.element = element;
  n.parent = parent;
  n.depth = parent < 0 ? 0 : nodes_[parent].depth + 1;
  n.name = e.name;
  if (e.complex) {
    n.automaton = e.type;
  } else {
    n.simple_type = e.type;
  }
  n.path = std::move(path);
  nodes_.push_back(std::move(n));
  return static_cast<std::int32_t>(nodes_.size()) - 1;
}

void Model::Expand(std::int32_t index) {
  if (nodes_[index].automaton < 0) return;
  if (nodes_[index].depth > kMaxDepth) throw std::logic_error("the schema nests too deep");
  const auto children = automata_[nodes_[index].automaton].children();
  const std::int32_t first = static_cast<std::int32_t>(nodes_.size());
  nodes_[index].first_child = first;
  // A copy, because AddNode grows nodes_ and could leave a reference dangling.
  const std::string path = nodes_[index].path;
  // All children are added before any of them is expanded, which keeps siblings adjacent:
  // AuditFile is node 0, its four children are nodes 1 to 4, and the children of node 1 start at
  // 5.
  for (std::int32_t element : children) {
    AddNode(element, index, path + "/" + std::string(schema_.elements[element].name));
  }
  // The first child names its parent in messages when it is a document number, a line
  // number and the like.
  if (!children.empty()) nodes_[first].labels_parent = IsLabel(nodes_[first].name);
  for (std::size_t l = 0; l < children.size(); ++l) {
    Expand(first + static_cast<std::int32_t>(l));
  }
}

std::int32_t Model::Walk(std::int32_t from, std::string_view path, bool& required) const {
  std::int32_t at = from;
  required = true;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view step = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (step == "..") {
      at = nodes_[at].parent;
      if (at < 0) return -1;
      continue;
    }
    const Node& n = nodes_[at];
    if (n.automaton < 0) return -1;
    const int local = LocalOf(n.automaton, SymbolOf(step));
    if (local < 0) return -1;
    // One optional step makes the whole path optional: from a Payment, Line/Tax has a required
    // Line but an optional Tax, so `required` ends false. Steps up with ".." leave it alone.
    required = required && automata_[n.automaton].Required(local);
    at = n.first_child + local;
  }
  return at;
}

void Model::PlaceAsserts() {
  const auto rules = AssertRules();
  std::vector<int> used(rules.size(), 0);
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].automaton < 0) continue;
    const tables::ComplexType& type = schema_.complex_types[nodes_[i].automaton];
    for (std::int32_t a = 0; a < type.assert_count; ++a) {
      const tables::Assert& table = schema_.asserts[type.first_assert + a];
      const AssertRule* rule = nullptr;
      for (std::size_t r = 0; r < rules.size(); ++r) {
        // Ordinals count from 1 within a type: the sales invoice Line has first_assert 2 and five
        // assertions, so its ordinals 1 to 5 are rows 2 to 6.
        if (rules[r].place == type.name && rules[r].ordinal == a + 1) {
          rule = &rules[r];
          ++used[r];
        }
      }
      const std::string where = std::string(type.name) + " #" + std::to_string(a + 1);
      if (rule == nullptr) {
        inconsistencies_.push_back("no function for the assertion " + where + ": " +
                                   std::string(table.test));
        continue;
      }
      // The function was written for one exact test text, so a changed text is reported and the
      // assertion left out rather than checked by an outdated rule.
      if (rule->test != table.test) {
        inconsistencies_.push_back("the assertion " + where +
                                   " is now: " + std::string(table.test));
        continue;
      }
      PlacedAssert placed;
      placed.rule = rule;
      for (const AssertRead& read : rule->reads) {
        bool required = false;
        const std::int32_t target = Walk(static_cast<std::int32_t>(i), read.path, required);
        if (target < 0) {
          inconsistencies_.push_back("the assertion " + where + " reads " + std::string(read.path) +
                                     ", which is not there");
          break;
        }
        const bool from_parent = read.path.substr(0, 3) == "../";
        const std::int32_t owner = from_parent ? nodes_[i].parent : static_cast<std::int32_t>(i);
        // One slot per element read, shared by every assertion of the owner.
        Node& t = nodes_[target];
        // The value climbs `up` levels to the record that keeps it. In a payment's Line,
        // ../PaymentType has the Payment as owner and sits one level below it, so up is 1;
        // Tax/TaxType is owned by the Line, with up 2.
        const std::int32_t up = t.depth - nodes_[owner].depth;
        std::int32_t slot = -1;
        for (const Capture& c : t.captures) {
          if (c.up == up) slot = c.slot;
        }
        if (slot < 0) {
          slot = nodes_[owner].slot_count++;
          t.captures.push_back({up, slot});
        }
        placed.reads.push_back({from_parent ? 1 : 0, slot, read.compares, required});
      }
      // A read that could not be placed ended the loop early, so the sizes differ and the
      // assertion is dropped whole.
      if (placed.reads.size() == rule->reads.size()) nodes_[i].asserts.push_back(placed);
    }
  }
  for (std::size_t r = 0; r < rules.size(); ++r) {
    if (used[r] == 0) {
      inconsistencies_.push_back("the function for " + std::string(rules[r].place) + " #" +
                                 std::to_string(rules[r].ordinal) +
                                 " stands for no assertion of the schema");
    }
  }
}

void Model::PlaceIdentity() {
  const auto& constraints = schema_.identity_constraints;
  for (std::size_t k = 0; k < constraints.size(); ++k) {
    const tables::IdentityConstraint& c = constraints[k];
    PlacedIdentity placed;
    placed.table = &c;
    if (c.owner != schema_.root) {
      inconsistencies_.push_back("identity constraint " + std::string(c.name) +
                                 " is not on the root element");
    }
    bool required = false;
    placed.selector_node = Walk(0, c.selector, required);
    if (placed.selector_node >= 0)
      placed.field_node = Walk(placed.selector_node, c.field, required);
    if (placed.selector_node < 0 || placed.field_node < 0) {
      inconsistencies_.push_back("identity constraint " + std::string(c.name) +
                                 " selects elements the schema does not have");
      // Pushed even when unresolved, since refer, selected_by and field_of hold positions that
      // must match the constraints table.
      identity_.push_back(placed);
      continue;
    }
    if (nodes_[placed.field_node].simple_type < 0) {
      inconsistencies_.push_back("identity constraint " + std::string(c.name) +
                                 " has a field of complex type");
    }
    if (c.kind == tables::IdentityKind::kKeyref) {
      for (std::size_t r = 0; r < constraints.size(); ++r) {
        if (constraints[r].name == c.refer) placed.refer = static_cast<std::int32_t>(r);
      }
    }
    nodes_[placed.selector_node].selected_by.push_back(static_cast<std::int32_t>(k));
    nodes_[placed.field_node].field_of.push_back(static_cast<std::int32_t>(k));
    identity_.push_back(placed);
  }
}

}  // namespace verifax::schema
