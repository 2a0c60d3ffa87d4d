/*
 * Turns the XSD of one schema into the C++ source text of the tables that describe it.
 * WriteTableSource brings the bytes to UTF-8, parses them with libxml2 and gives the root node to
 * a Reader. Reader::Write then indexes the global declarations, fills them in by recursing through
 * types and content models, checks that what they refer to exists, and prints the collected
 * vectors. Table entries refer to each other by position in those vectors, so an index handed out
 * early has to stay valid until printing. Constructs outside the supported subset throw
 * UnsupportedSchema, so no partial source is returned.
 */
#include "xsd_tables.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "inspection/text_codec.h"
#include "schema/xml_declaration.h"

namespace verifax::schema_tables {

namespace {

// Elements are recognised by this namespace, whatever prefix the XSD binds to it.
constexpr std::string_view kXsd = "http://www.w3.org/2001/XMLSchema";
// Write refuses a schema without this global element, because Source looks up its index for the
// root field.
constexpr std::string_view kRootElement = "AuditFile";

// A null pointer becomes an empty view, so absent attributes and namespaces can be compared
// without a separate test. The view borrows libxml2's memory and must not outlive it.
std::string_view Str(const xmlChar* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

enum class Kind { kElement, kSequence, kChoice, kAll };

// A content model while it is being read. It is kept as a tree because inline types met on the way
// lay out particles of their own; Layout flattens it into particles_ once the whole model is
// known.
struct ParticleTree {
  Kind kind = Kind::kElement;
  int min = 1;
  int max = 1;  // -1: unbounded
  // Index into elements_ for kElement; -1 for the groups, which use children instead.
  int element = -1;
  std::vector<ParticleTree> children;
};

// A simple type as collected from the XSD. A length of -1 and an empty string mean that the facet
// is absent, and Source then leaves its initializer out.
struct SimpleOut {
  explicit SimpleOut(std::string n) : name(std::move(n)) {}
  std::string name;
  std::string base;  // the Builtin enumerator
  bool collapse = false;
  int length = -1;
  int min_length = -1;
  int max_length = -1;
  std::string min_inclusive;
  std::string max_inclusive;
  std::string pattern;
  // The type's values are enumerations_[first_enumeration] up to, but not including,
  // first_enumeration + enumeration_count.
  int first_enumeration = 0;
  int enumeration_count = 0;
  bool filled = false;
};

// An element declaration. type is an index into complex_ or simple_, and complex says which of the
// two.
struct ElementOut {
  explicit ElementOut(std::string n) : name(std::move(n)) {}
  std::string name;
  bool complex = false;
  int type = -1;
  bool filled = false;
};

// A complex type. particle is the root of its content model in particles_, or -1 when it has none,
// and its assertions are a contiguous run in asserts_.
struct ComplexOut {
  explicit ComplexOut(std::string n) : name(std::move(n)) {}
  std::string name;
  int particle = -1;
  int first_assert = 0;
  int assert_count = 0;
  // Set once the definition has been read; Write rejects the schema if a type still has it false.
  bool filled = false;
};

// One xs:assert, tied by index to the complex type that holds it.
struct AssertOut {
  int complex_type = 0;
  std::string test;
};

// An identity constraint. kind is the enumerator name that Source prints after IdentityKind::,
// owner is an index into elements_, and refer stays empty except for a keyref.
struct IdentityOut {
  std::string name;
  std::string kind;
  std::string refer;
  int owner = 0;
  std::string selector;
  std::string field;
};

// A flattened particle: its children are the count entries of particles_ starting at first. Both
// are 0 for a particle without children.
struct ParticleOut {
  Kind kind;
  int min;
  int max;
  int element;
  int first;
  int count;
};

// Writes a value as a C++ string literal. Backslashes must be doubled or the compiler would read
// them as escapes: the pattern \d+ comes out as "\\d+". The cast to unsigned char keeps UTF-8
// bytes from 0x80 up, negative where char is signed, from being taken for control characters.
std::string CppString(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      throw UnsupportedSchema("a control character in a value of the schema");
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Trims the ends and reduces each inner run of blanks to one space. A blank is held back until
// another character follows, so trailing ones are dropped: "  a \n b " gives "a b".
std::string CollapseBlanks(std::string_view s) {
  std::string out;
  bool blank = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      blank = !out.empty();
    } else {
      if (blank) out += ' ';
      blank = false;
      out += c;
    }
  }
  return out;
}

// Holds the state of one conversion. Write is meant to run once per object, since the vectors and
// counts are filled by appending and are not reset.
class Reader {
 public:
  explicit Reader(xmlNode* schema) : schema_(schema) {}

  std::string Write();

 private:
  // Puts the node's line in the XSD before the message. Being noreturn, it lets callers go on
  // after a failed check as if the condition held.
  [[noreturn]] void Fail(const xmlNode* node, const std::string& what) const {
    throw UnsupportedSchema("line " + std::to_string(xmlGetLineNo(node)) + ": " + what);
  }

  static bool IsXs(const xmlNode* node, std::string_view local) {
    return node->type == XML_ELEMENT_NODE && node->ns && Str(node->ns->href) == kXsd &&
           Str(node->name) == local;
  }

  // Tells an absent attribute from an empty one, which Attr cannot do because it gives an empty
  // string for both.
  static bool HasAttr(xmlNode* node, const char* name) {
    return xmlHasNsProp(node, reinterpret_cast<const xmlChar*>(name), nullptr) != nullptr;
  }

  // libxml2 returns a newly allocated copy, so the text is moved into a std::string before that
  // copy is freed.
  static std::string Attr(xmlNode* node, const char* name) {
    xmlChar* v = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string out(Str(v));
    xmlFree(v);
    return out;
  }

  // The namespace and local name of a QName written in `node`'s scope.
  std::pair<std::string, std::string> Resolve(xmlNode* node, const std::string& qname) const {
    // With xs bound to the XML Schema namespace, "xs:string" gives that namespace and "string".
    // Without a colon the null prefix asks libxml2 for the default namespace; if none is declared,
    // the namespace returned is empty and is not an error.
    const std::size_t colon = qname.find(':');
    const std::string prefix = colon == std::string::npos ? "" : qname.substr(0, colon);
    const std::string local = colon == std::string::npos ? qname : qname.substr(colon + 1);
    xmlNs* ns =
        xmlSearchNs(node->doc, node,
                    prefix.empty() ? nullptr : reinterpret_cast<const xmlChar*>(prefix.c_str()));
    if (ns == nullptr && !prefix.empty()) Fail(node, "undeclared prefix in " + qname);
    return {ns ? std::string(Str(ns->href)) : std::string(), local};
  }

  // Reads an occurrence attribute: 1 when absent, which is XSD's default, and -1 for "unbounded".
  // The whole value must be a non-negative number, so "2x" and "-1" are refused. Being static it
  // cannot call Fail, and its message carries no position.
  static int Occurs(xmlNode* node, const char* name) {
    if (!HasAttr(node, name)) return 1;
    const std::string v = Attr(node, name);
    if (v == "unbounded") return -1;
    int n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || end != v.data() + v.size() || n < 0) {
      throw UnsupportedSchema(std::string(name) + "=\"" + v + "\"");
    }
    return n;
  }

  // Tallies the XSD elements by local name over a node, its following siblings and their
  // descendants. The totals go into the header comment of the generated source and play no part in
  // the tables.
  void Count(xmlNode* node) {
    for (xmlNode* c = node; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      if (c->ns && Str(c->ns->href) == kXsd) ++tag_counts_[std::string(Str(c->name))];
      Count(c->children);
    }
  }

  void IndexGlobals();
  void FillGlobals();
  int LocalElement(xmlNode* node, const std::string& path);
  void FillElementType(xmlNode* node, ElementOut& out, const std::string& path);
  void FillComplex(xmlNode* node, int index);
  void FillSimple(xmlNode* node, int index);
  ParticleTree ReadParticle(xmlNode* node, const std::string& path);
  void ReadIdentity(xmlNode* node, int owner);
  std::string ReadPath(xmlNode* node, const std::string& xpath, bool single_step);
  int Layout(const ParticleTree& tree);
  void LayoutChildren(int index, const ParticleTree& tree);
  std::string Source() const;

  // Borrowed from the parsed document, which has to outlive the Reader.
  xmlNode* schema_;
  std::string target_;
  // From name to index in the vector of that kind. simple_named_ also holds built-in types used
  // directly, under keys such as "xs:date"; a declared name cannot contain a colon, so the two do
  // not clash.
  std::map<std::string, int> global_elements_, complex_named_, simple_named_;
  std::vector<xmlNode*> global_element_nodes_;
  // These vectors become the generated tables in the same order, so a position here is the index
  // that the other tables store.
  std::vector<ElementOut> elements_;
  std::vector<ComplexOut> complex_;
  std::vector<SimpleOut> simple_;
  std::vector<std::string> enumerations_;
  std::vector<AssertOut> asserts_;
  std::vector<IdentityOut> identity_;
  std::vector<ParticleOut> particles_;
  std::map<std::string, int> tag_counts_;
  std::string version_, modification_date_;
};

// First pass: gives each global declaration its index before any content is read, so that
// FillGlobals can resolve references to declarations further down the schema. Entries made here
// are placeholders with a name and filled still false.
void Reader::IndexGlobals() {
  for (xmlNode* c = schema_->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    const std::string name = Attr(c, "name");
    if (IsXs(c, "element")) {
      global_elements_[name] = static_cast<int>(elements_.size());
      global_element_nodes_.push_back(c);
      elements_.emplace_back(name);
    } else if (IsXs(c, "complexType")) {
      complex_named_[name] = static_cast<int>(complex_.size());
      complex_.emplace_back(name);
    } else if (IsXs(c, "simpleType")) {
      simple_named_[name] = static_cast<int>(simple_.size());
      simple_.emplace_back(name);
    } else if (IsXs(c, "annotation")) {
      // The first ModificationDate found inside a top-level documentation element is used; later
      // ones are ignored once it has a value.
      for (xmlNode* d = c->children; d; d = d->next) {
        if (!IsXs(d, "documentation")) continue;
        for (xmlNode* e = d->children; e; e = e->next) {
          if (e->type != XML_ELEMENT_NODE) continue;
          if (Str(e->name) == "ModificationDate" && modification_date_.empty()) {
            xmlChar* text = xmlNodeGetContent(e);
            modification_date_ = CollapseBlanks(Str(text));
            xmlFree(text);
          }
        }
      }
    } else {
      // Refusing here keeps constructs such as xs:import or a named xs:group from being dropped
      // silently from the tables.
      Fail(c, "top-level xs:" + std::string(Str(c->name)) + " is not supported");
    }
  }
}

// Second pass: fills the placeholders that IndexGlobals made. Local elements and inline types
// found on the way are appended behind the global ones, so the indices already given out do not
// move.
void Reader::FillGlobals() {
  for (xmlNode* c = schema_->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    const std::string name = Attr(c, "name");
    if (IsXs(c, "element")) {
      const int index = global_elements_.at(name);
      // Copy out first: FillElementType appends to elements_.
      ElementOut out = elements_[index];
      FillElementType(c, out, name);
      elements_[index] = out;
      // Identity constraints are read from global elements, whose index serves as the owner;
      // LocalElement refuses them elsewhere.
      for (xmlNode* d = c->children; d; d = d->next) {
        if (IsXs(d, "unique") || IsXs(d, "key") || IsXs(d, "keyref")) ReadIdentity(d, index);
      }
    } else if (IsXs(c, "complexType")) {
      FillComplex(c, complex_named_.at(name));
    } else if (IsXs(c, "simpleType")) {
      FillSimple(c, simple_named_.at(name));
    }
  }
}

// Finds the type of an element and stores its index in out, which must not refer into elements_,
// as the recursion may grow that vector. An inline type has no name of its own and gets path, for
// example "AuditFile/Header".
void Reader::FillElementType(xmlNode* node, ElementOut& out, const std::string& path) {
  // The Element table has no room for these attributes, and ignoring them would change what the
  // schema accepts.
  for (const char* attr : {"default", "fixed", "nillable", "abstract", "substitutionGroup"}) {
    if (HasAttr(node, attr)) Fail(node, std::string("xs:element with ") + attr);
  }
  xmlNode* inline_type = nullptr;
  for (xmlNode* d = node->children; d; d = d->next) {
    if (IsXs(d, "complexType") || IsXs(d, "simpleType")) inline_type = d;
  }
  if (HasAttr(node, "type")) {
    if (inline_type) Fail(node, "an element with both a type and its own type");
    auto [ns, local] = Resolve(node, Attr(node, "type"));
    if (ns == kXsd) {
      // A built-in type used directly: an anonymous restriction without facets.
      const int index = static_cast<int>(simple_.size());
      simple_.emplace_back("xs:" + local);
      SimpleOut& s = simple_.back();
      static const std::map<std::string, std::string> kBuiltins = {
          {"string", "kString"},
          {"integer", "kInteger"},
          {"nonNegativeInteger", "kNonNegativeInteger"},
          {"decimal", "kDecimal"},
          {"date", "kDate"},
          {"dateTime", "kDateTime"}};
      auto it = kBuiltins.find(local);
      if (it == kBuiltins.end()) Fail(node, "built-in type xs:" + local + " is not supported");
      s.base = it->second;
      // In XSD, xs:string keeps its blanks, while the other built-in types in the map have theirs
      // collapsed.
      s.collapse = local != "string";
      s.filled = true;
      // Built-in types used directly share one entry each.
      auto shared = simple_named_.find("xs:" + local);
      // On a second use the entry just added is removed again and the first one is shared, so two
      // elements of type xs:date get the same index. The reference s is dead after pop_back.
      if (shared != simple_named_.end()) {
        simple_.pop_back();
        out.complex = false;
        out.type = shared->second;
      } else {
        simple_named_["xs:" + local] = index;
        out.complex = false;
        out.type = index;
      }
    } else if (ns == target_) {
      // The index is enough here: the type itself may still be unfilled, and Write checks that
      // later.
      if (auto c = complex_named_.find(local); c != complex_named_.end()) {
        out.complex = true;
        out.type = c->second;
      } else if (auto s = simple_named_.find(local); s != simple_named_.end()) {
        out.complex = false;
        out.type = s->second;
      } else {
        Fail(node, "unknown type " + local);
      }
    } else {
      Fail(node, "a type from another namespace: " + ns);
    }
  } else if (inline_type) {
    if (IsXs(inline_type, "complexType")) {
      out.complex = true;
      // The index is taken before the type is read, because FillComplex may append further inline
      // types behind this one.
      out.type = static_cast<int>(complex_.size());
      complex_.emplace_back(path);
      FillComplex(inline_type, out.type);
    } else {
      out.complex = false;
      out.type = static_cast<int>(simple_.size());
      simple_.emplace_back(path);
      FillSimple(inline_type, out.type);
    }
  } else {
    Fail(node, "an element without a type (xs:anyType) is not supported");
  }
  out.filled = true;
}

// Adds an element declared inside a content model and returns its index. The slot is taken first,
// so that elements nested in its inline type come after it; the filled copy then replaces the
// placeholder. The form attribute is refused because the tables take local elements to be
// qualified, as Write requires of the schema.
int Reader::LocalElement(xmlNode* node, const std::string& path) {
  if (HasAttr(node, "form")) Fail(node, "xs:element with form");
  ElementOut out(Attr(node, "name"));
  const int index = static_cast<int>(elements_.size());
  elements_.push_back(out);
  FillElementType(node, out, path);
  elements_[index] = out;
  for (xmlNode* d = node->children; d; d = d->next) {
    if (IsXs(d, "unique") || IsXs(d, "key") || IsXs(d, "keyref")) {
      Fail(d, "identity constraints are supported on global elements only");
    }
  }
  return index;
}

// Reads an element or group with what it contains into a tree. It recurses twice over: directly
// for nested groups, and through LocalElement and FillComplex for elements with inline types.
// Those types finish their own Layout before this tree is returned.
ParticleTree Reader::ReadParticle(xmlNode* node, const std::string& path) {
  ParticleTree p;
  p.min = Occurs(node, "minOccurs");
  p.max = Occurs(node, "maxOccurs");
  // Counts other than these would need counters in the content automata.
  if (p.min > 1 || !(p.max == 1 || p.max == -1)) {
    Fail(node, "occurrences other than minOccurs 0 or 1 and maxOccurs 1 or unbounded");
  }
  if (IsXs(node, "element")) {
    p.kind = Kind::kElement;
    if (HasAttr(node, "ref")) {
      // A reference reuses the global element's entry, so its type is not read again here.
      auto [ns, local] = Resolve(node, Attr(node, "ref"));
      auto it = global_elements_.find(local);
      if (ns != target_ || it == global_elements_.end()) Fail(node, "unknown element " + local);
      p.element = it->second;
    } else {
      p.element = LocalElement(node, path + "/" + Attr(node, "name"));
    }
    return p;
  }
  if (IsXs(node, "sequence")) {
    p.kind = Kind::kSequence;
  } else if (IsXs(node, "choice")) {
    p.kind = Kind::kChoice;
  } else if (IsXs(node, "all")) {
    p.kind = Kind::kAll;
  } else {
    Fail(node, "xs:" + std::string(Str(node->name)) + " in a content model is not supported");
  }
  for (xmlNode* c = node->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE || IsXs(c, "annotation")) continue;
    // Nested groups are refused here because XSD lets xs:all contain elements but not a sequence
    // or a choice.
    if (p.kind == Kind::kAll && !IsXs(c, "element")) Fail(c, "xs:all may hold elements only");
    p.children.push_back(ReadParticle(c, path));
  }
  return p;
}

// Reads a content model and assertions into a copy of complex_[index] and stores it at the end. A
// reference would dangle, since inline types inside the model append to complex_.
void Reader::FillComplex(xmlNode* node, int index) {
  if (Attr(node, "mixed") == "true") Fail(node, "mixed content");
  ComplexOut out = complex_[index];
  const std::string path = out.name;
  bool have_model = false;
  std::vector<AssertOut> asserts;  // appended once the nested types have put theirs
  for (xmlNode* c = node->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE || IsXs(c, "annotation")) continue;
    if (IsXs(c, "sequence") || IsXs(c, "choice") || IsXs(c, "all")) {
      if (have_model) Fail(c, "two content models");
      have_model = true;
      // The tree has to be complete before Layout runs: reading it may lay out the models of
      // inline types, whose particles would otherwise land among this one's.
      const ParticleTree tree = ReadParticle(c, path);
      if (tree.kind == Kind::kAll && (tree.min != 1 || tree.max != 1)) {
        Fail(c, "xs:all with occurrences");
      }
      out.particle = Layout(tree);
    } else if (IsXs(c, "assert")) {
      if (HasAttr(c, "xpathDefaultNamespace")) Fail(c, "xs:assert with xpathDefaultNamespace");
      asserts.push_back({index, CollapseBlanks(Attr(c, "test"))});
    } else {
      Fail(c, "xs:" + std::string(Str(c->name)) + " in a complex type is not supported");
    }
  }
  // If nested types have left asserts_ with 4 entries and this type has 2, its range is first 4,
  // count 2. Appending while reading could have put a nested type's assertions in the middle of
  // that range.
  out.first_assert = asserts.empty() ? 0 : static_cast<int>(asserts_.size());
  out.assert_count = static_cast<int>(asserts.size());
  asserts_.insert(asserts_.end(), asserts.begin(), asserts.end());
  out.filled = true;
  complex_[index] = out;
}

// Reads a simple type that restricts a built-in type directly. A restriction of another type of
// the schema is refused, because its facets would have to be merged with the inherited ones.
void Reader::FillSimple(xmlNode* node, int index) {
  SimpleOut out = simple_[index];
  xmlNode* restriction = nullptr;
  for (xmlNode* c = node->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE || IsXs(c, "annotation")) continue;
    if (!IsXs(c, "restriction")) {
      Fail(c, "xs:" + std::string(Str(c->name)) + " in a simple type is not supported");
    }
    restriction = c;
  }
  if (!restriction) Fail(node, "a simple type without xs:restriction");
  auto [ns, base] = Resolve(restriction, Attr(restriction, "base"));
  if (ns != kXsd) Fail(restriction, "a restriction of a type of the schema (" + base + ")");
  static const std::map<std::string, std::string> kBuiltins = {
      {"string", "kString"},
      {"integer", "kInteger"},
      {"nonNegativeInteger", "kNonNegativeInteger"},
      {"decimal", "kDecimal"},
      {"date", "kDate"},
      {"dateTime", "kDateTime"}};
  auto it = kBuiltins.find(base);
  if (it == kBuiltins.end()) Fail(restriction, "built-in type xs:" + base + " is not supported");
  out.base = it->second;
  // The base alone decides this, since an xs:whiteSpace facet falls through to the unsupported
  // ones below.
  out.collapse = base != "string";
  // Facets do not lead to another simple type, so the values pushed from here on form one unbroken
  // run.
  out.first_enumeration = static_cast<int>(enumerations_.size());
  for (xmlNode* f = restriction->children; f; f = f->next) {
    if (f->type != XML_ELEMENT_NODE || IsXs(f, "annotation")) continue;
    const std::string facet(Str(f->name));
    const std::string value = Attr(f, "value");
    // Negative numbers are refused, which leaves -1 free to mean that a length facet is absent.
    auto number = [&]() {
      int n = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (ec != std::errc() || end != value.data() + value.size() || n < 0) {
        Fail(f, facet + " \"" + value + "\"");
      }
      return n;
    };
    if (facet == "enumeration") {
      enumerations_.push_back(value);
    } else if (facet == "pattern") {
      // XSD treats several patterns in one restriction as alternatives, which a single pattern
      // field cannot express.
      if (!out.pattern.empty()) Fail(f, "two patterns in one restriction");
      out.pattern = value;
    } else if (facet == "length") {
      out.length = number();
    } else if (facet == "minLength") {
      out.min_length = number();
    } else if (facet == "maxLength") {
      out.max_length = number();
    } else if (facet == "minInclusive") {
      out.min_inclusive = value;
    } else if (facet == "maxInclusive") {
      out.max_inclusive = value;
    } else {
      Fail(f, "facet xs:" + facet + " is not supported");
    }
  }
  // With 5 values already stored and 3 added by this type, first is 5 and count is 8 - 5 = 3. A
  // type without values gets first 0 as well.
  out.enumeration_count = static_cast<int>(enumerations_.size()) - out.first_enumeration;
  if (out.enumeration_count == 0) out.first_enumeration = 0;
  const bool is_string = base == "string";
  // These checks need the whole facet list, so they come after the loop and do not depend on the
  // order of the facets.
  if (!is_string && (out.length >= 0 || out.min_length >= 0 || out.max_length >= 0)) {
    Fail(restriction, "length facets on a type that is not a string");
  }
  if (is_string && (!out.min_inclusive.empty() || !out.max_inclusive.empty())) {
    Fail(restriction, "range facets on a string type");
  }
  out.filled = true;
  simple_[index] = out;
}

// Reduces an XPath to the local names of its child steps, so "ns:A/ns:B" becomes "A/B". Each step
// must be in the target namespace, which is why the prefixes can be dropped without losing
// anything.
std::string Reader::ReadPath(xmlNode* node, const std::string& xpath, bool single_step) {
  std::string out;
  std::size_t pos = 0;
  const std::string trimmed = CollapseBlanks(xpath);
  if (trimmed.empty()) Fail(node, "an empty xpath");
  // The comparison is <= so that a trailing slash yields one more, empty step, which is refused:
  // for "A/" the second round starts at 2, the size. Leading and doubled slashes give empty steps
  // too. After the last real step pos is size + 1, which ends the loop.
  while (pos <= trimmed.size()) {
    std::size_t slash = trimmed.find('/', pos);
    if (slash == std::string::npos) slash = trimmed.size();
    const std::string step = trimmed.substr(pos, slash - pos);
    if (step.empty() || step.find_first_of(".@*|[( ") != std::string::npos) {
      Fail(node, "xpath \"" + xpath + "\": only child steps are supported");
    }
    auto [ns, local] = Resolve(node, step);
    if (ns != target_) Fail(node, "xpath \"" + xpath + "\": a step outside the target namespace");
    if (!out.empty()) out += '/';
    out += local;
    pos = slash + 1;
  }
  if (single_step && out.find('/') != std::string::npos) {
    Fail(node, "xpath \"" + xpath + "\": a field of more than one step");
  }
  return out;
}

// Collects one unique, key or keyref of a global element. The constraint a keyref names may be
// declared later, so refer is stored as text and checked in Write.
void Reader::ReadIdentity(xmlNode* node, int owner) {
  IdentityOut out;
  out.name = Attr(node, "name");
  out.kind = IsXs(node, "unique") ? "kUnique" : IsXs(node, "key") ? "kKey" : "kKeyref";
  out.owner = owner;
  if (out.kind == "kKeyref") {
    auto [ns, local] = Resolve(node, Attr(node, "refer"));
    if (ns != target_) Fail(node, "refer outside the target namespace");
    out.refer = local;
  }
  int fields = 0;
  for (xmlNode* c = node->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE || IsXs(c, "annotation")) continue;
    if (IsXs(c, "selector")) {
      out.selector = ReadPath(c, Attr(c, "xpath"), false);
    } else if (IsXs(c, "field")) {
      ++fields;
      out.field = ReadPath(c, Attr(c, "xpath"), true);
    } else {
      Fail(c, "xs:" + std::string(Str(c->name)) + " in an identity constraint");
    }
  }
  // IdentityOut has room for one field, so a composite key is refused instead of being reduced to
  // its last field.
  if (fields != 1) Fail(node, "identity constraints with other than one field");
  identity_.push_back(out);
}

// Appends the root of a content model, then its descendants, and returns the root's index.
int Reader::Layout(const ParticleTree& tree) {
  const int index = static_cast<int>(particles_.size());
  particles_.push_back({tree.kind, tree.min, tree.max, tree.element, 0, 0});
  LayoutChildren(index, tree);
  return index;
}

// Places the children side by side before going deeper, so first and count can describe them. For
// sequence(A, choice(B, C)) in an empty table: 0 is the sequence with first 1 and count 2, 1 is A,
// 2 is the choice with first 3 and count 2, and 3 and 4 are B and C.
void Reader::LayoutChildren(int index, const ParticleTree& tree) {
  if (tree.children.empty()) return;
  const int first = static_cast<int>(particles_.size());
  // Access goes through the index because the push_back calls below may move the vector's storage.
  particles_[index].first = first;
  particles_[index].count = static_cast<int>(tree.children.size());
  for (const ParticleTree& c : tree.children) {
    particles_.push_back({c.kind, c.min, c.max, c.element, 0, 0});
  }
  for (std::size_t i = 0; i < tree.children.size(); ++i) {
    LayoutChildren(first + static_cast<int>(i), tree.children[i]);
  }
}

// Runs the passes in the order they depend on: target_ before names are compared with it, indexing
// before filling, and checking before printing.
std::string Reader::Write() {
  if (!IsXs(schema_, "schema")) Fail(schema_, "the document is not an xs:schema");
  target_ = Attr(schema_, "targetNamespace");
  version_ = Attr(schema_, "version");
  // The tables store element names without a namespace. That works because global and local
  // elements are then in the target namespace alike.
  if (Attr(schema_, "elementFormDefault") != "qualified") {
    Fail(schema_, "elementFormDefault other than qualified");
  }
  Count(schema_);
  IndexGlobals();
  FillGlobals();
  if (!global_elements_.count(std::string(kRootElement))) {
    Fail(schema_, "no global element " + std::string(kRootElement));
  }
  // One set serves both kinds of type, since XSD gives simple and complex types a common name
  // space. An inline type takes part under its path, so two that end up with the same path are
  // refused as well.
  std::set<std::string> names;
  for (const SimpleOut& s : simple_) {
    // This also catches a name declared twice: the map keeps the later index, both definitions are
    // read into that entry, and the earlier one stays unfilled.
    if (!s.filled) throw UnsupportedSchema("simple type " + s.name + " is not defined");
    if (!names.insert(s.name).second) throw UnsupportedSchema("two types named " + s.name);
  }
  for (const ComplexOut& c : complex_) {
    if (!c.filled) throw UnsupportedSchema("complex type " + c.name + " is not defined");
    if (!names.insert(c.name).second) throw UnsupportedSchema("two types named " + c.name);
  }
  for (const IdentityOut& k : identity_) {
    if (k.kind != "kKeyref") continue;
    bool found = false;
    // Checked once the whole schema has been read, so the order of declaration does not matter. A
    // keyref has to name a unique or a key, not another keyref.
    for (const IdentityOut& u : identity_)
      found = found || (u.name == k.refer && u.kind != "kKeyref");
    if (!found) throw UnsupportedSchema(k.name + " refers to an unknown constraint " + k.refer);
  }
  return Source();
}

const char* KindName(Kind k) {
  switch (k) {
    case Kind::kElement:
      return "ParticleKind::kElement";
    case Kind::kSequence:
      return "ParticleKind::kSequence";
    case Kind::kChoice:
      return "ParticleKind::kChoice";
    case Kind::kAll:
      return "ParticleKind::kAll";
  }
  return "";
}

// Turns the internal -1 into the constant kUnbounded; other counts are printed as numbers.
std::string Occ(int n) {
  return n < 0 ? "kUnbounded" : std::to_string(n);
}

// Prints the tables in vector order, so the stored indices match the positions in the arrays. The
// comments at the ends of the rows repeat the index and the name it stands for, so that the output
// can be read and compared.
std::string Reader::Source() const {
  // A tag that the schema does not use has no map entry and is reported as 0.
  auto count = [&](const char* tag) {
    auto it = tag_counts_.find(tag);
    return std::to_string(it == tag_counts_.end() ? 0 : it->second);
  };
  std::string s;
  s += "// The rules of SAF-T (PT) " + version_ + " (ModificationDate " + modification_date_ +
       "), as verifax-schema-tables\n"
       "// (tools/schema_tables) reads them from the authority's XSD. Written by that tool: do "
       "not edit;\n"
       "// run it on a new XSD instead. The XSD holds " +
       count("element") + " xs:element, " + count("complexType") + " xs:complexType, " +
       count("simpleType") + " xs:simpleType,\n// " + count("pattern") + " xs:pattern, " +
       count("enumeration") + " xs:enumeration, " + count("assert") + " xs:assert, " +
       count("unique") + " xs:unique, " + count("key") + " xs:key and " + count("keyref") +
       " xs:keyref.\n\n";
  s += "#include \"schema/schema_tables.h\"\n\nnamespace verifax::schema::tables {\n\nnamespace "
       "{\n\n";

  s += "// Element declarations: name, complex type?, index of its type.\nconstexpr Element "
       "kElements[] = {\n";
  // The type name in the trailing comment is found by index, which relies on Write having
  // completed the earlier passes.
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    const ElementOut& e = elements_[i];
    s += "    {" + CppString(e.name) + ", " + (e.complex ? "true" : "false") + ", " +
         std::to_string(e.type) + "},  // " + std::to_string(i) + ": " +
         (e.complex ? complex_[e.type].name : simple_[e.type].name) + "\n";
  }
  s += "};\n\n";

  s += "// Content models: kind, minOccurs, maxOccurs, element, first child, children.\n"
       "constexpr Particle kParticles[] = {\n";
  for (std::size_t i = 0; i < particles_.size(); ++i) {
    const ParticleOut& p = particles_[i];
    s += "    {" + std::string(KindName(p.kind)) + ", " + Occ(p.min) + ", " + Occ(p.max) + ", " +
         std::to_string(p.element) + ", " + std::to_string(p.first) + ", " +
         std::to_string(p.count) + "},  // " + std::to_string(i);
    // Groups have element -1, so a name is looked up for elements alone.
    if (p.kind == Kind::kElement) s += ": " + elements_[p.element].name;
    s += "\n";
  }
  s += "};\n\n";

  s += "// Complex types: name, root particle, first assertion, assertions.\n"
       "constexpr ComplexType kComplexTypes[] = {\n";
  for (std::size_t i = 0; i < complex_.size(); ++i) {
    const ComplexOut& c = complex_[i];
    s += "    {" + CppString(c.name) + ", " + std::to_string(c.particle) + ", " +
         std::to_string(c.first_assert) + ", " + std::to_string(c.assert_count) + "},  // " +
         std::to_string(i) + "\n";
  }
  s += "};\n\n";

  s += "constexpr std::string_view kEnumerations[] = {\n";
  for (std::size_t i = 0; i < enumerations_.size(); ++i) {
    s += "    " + CppString(enumerations_[i]) + ",  // " + std::to_string(i) + "\n";
  }
  s += "};\n\n";

  s += "constexpr SimpleType kSimpleTypes[] = {\n";
  // C++ requires designated initializers in the order in which the members are declared. The order
  // of the fields here therefore has to follow that of SimpleType; a field left out keeps its
  // default.
  for (std::size_t i = 0; i < simple_.size(); ++i) {
    const SimpleOut& t = simple_[i];
    s += "    // " + std::to_string(i) + "\n    {.name = " + CppString(t.name) +
         ",\n     .base = Builtin::" + t.base +
         ",\n     .white_space = WhiteSpace::" + (t.collapse ? "kCollapse" : "kPreserve");
    if (t.length >= 0) s += ",\n     .length = " + std::to_string(t.length);
    if (t.min_length >= 0) s += ",\n     .min_length = " + std::to_string(t.min_length);
    if (t.max_length >= 0) s += ",\n     .max_length = " + std::to_string(t.max_length);
    if (!t.min_inclusive.empty()) s += ",\n     .min_inclusive = " + CppString(t.min_inclusive);
    if (!t.max_inclusive.empty()) s += ",\n     .max_inclusive = " + CppString(t.max_inclusive);
    if (!t.pattern.empty()) s += ",\n     .pattern = " + CppString(t.pattern);
    if (t.enumeration_count > 0) {
      s += ",\n     .first_enumeration = " + std::to_string(t.first_enumeration) +
           ",\n     .enumeration_count = " + std::to_string(t.enumeration_count);
    }
    s += "},\n";
  }
  s += "};\n\n";

  s += "constexpr Assert kAsserts[] = {\n";
  // The order must stay that of asserts_, because first_assert and assert_count in the complex
  // types point into this array.
  for (const AssertOut& a : asserts_) {
    s += "    // " + complex_[a.complex_type].name + "\n    {" + std::to_string(a.complex_type) +
         ", " + CppString(a.test) + "},\n";
  }
  s += "};\n\n";

  s += "// Identity constraints: name, kind, refer, owner, selector, field.\n"
       "constexpr IdentityConstraint kIdentityConstraints[] = {\n";
  for (const IdentityOut& k : identity_) {
    s += "    {" + CppString(k.name) + ", IdentityKind::" + k.kind + ", " + CppString(k.refer) +
         ", " + std::to_string(k.owner) + ",\n     " + CppString(k.selector) + ", " +
         CppString(k.field) + "},\n";
  }
  s += "};\n\n";

  // Ties the arrays together in one object. The lookup of the root cannot fail, as Write has
  // checked that the element exists.
  s += "constexpr Schema kSchema{\n    .target_namespace = " + CppString(target_) +
       ",\n    .version = " + CppString(version_) +
       ",\n    .modification_date = " + CppString(modification_date_) +
       ",\n    .root = " + std::to_string(global_elements_.at(std::string(kRootElement))) +
       ",\n    .elements = kElements,\n    .complex_types = kComplexTypes,\n"
       "    .particles = kParticles,\n    .simple_types = kSimpleTypes,\n"
       "    .enumerations = kEnumerations,\n    .asserts = kAsserts,\n"
       "    .identity_constraints = kIdentityConstraints,\n};\n\n";
  // The arrays sit in an unnamed namespace, so the accessor is the way to them from other source
  // files.
  s += "}  // namespace\n\nconst Schema& SafTPt() { return kSchema; }\n\n"
       "}  // namespace verifax::schema::tables\n";
  return s;
}

// Lets unique_ptr release the document through libxml2, also when Reader throws.
struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

}  // namespace

// Converts the XSD to UTF-8 if needed, parses it and returns the generated source. Throws
// UnsupportedSchema for an encoding, a document or a construct that it cannot handle.
std::string WriteTableSource(std::string_view xsd_bytes) {
  std::string utf8;
  // An XML declaration stands at the very start, so a short prefix is enough to find the encoding.
  // substr shortens the view if the input has fewer bytes.
  const std::string_view head = xsd_bytes.substr(0, 200);
  switch (schema::CharsetNamed(schema::DeclaredEncoding(head))) {
    case schema::DeclaredCharset::kWindows1252:
      AppendCp1252AsUtf8(utf8, xsd_bytes);
      break;
    // XML without a declared encoding is read as UTF-8 here, and ASCII is a subset of it, so the
    // bytes are kept as they are.
    case schema::DeclaredCharset::kNone:
    case schema::DeclaredCharset::kUtf8:
    case schema::DeclaredCharset::kAscii:
      utf8.assign(xsd_bytes);
      break;
    default:
      throw UnsupportedSchema("the XSD's encoding is neither Windows-1252 nor UTF-8");
  }
  // The bytes are UTF-8 by now, but a declaration in the text may still say Windows-1252.
  // XML_PARSE_IGNORE_ENC makes the parser disregard it, or accented letters would be converted
  // twice. XML_PARSE_NONET rules out network access, and the last two flags silence libxml2's own
  // messages, leaving the exception as the report.
  std::unique_ptr<xmlDoc, DocFree> doc(xmlReadMemory(
      utf8.data(), static_cast<int>(utf8.size()), "schema.xsd", "UTF-8",
      XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc) throw UnsupportedSchema("the XSD is not well-formed XML");
  // The Reader keeps plain pointers into doc, so doc is declared before it and is destroyed after
  // it.
  Reader reader(xmlDocGetRootElement(doc.get()));
  return reader.Write();
}

}  // namespace verifax::schema_tables
