/*
 * Checks a SAF-T (PT) document against the schema model as its elements open and close, and adds
 * what breaks a rule to the finding list, in Portuguese. Start pushes a frame and moves the
 * parent's content automaton, Text gathers a simple value, and End judges that value or the
 * finished content and pops the frame. Closing simple elements feed the assertion records and the
 * key tables. A subtree the schema cannot place is only counted in skip_depth_, so Start and End
 * must come in matching pairs. References without a known key wait in pending_ until Finish.
 */
#include "schema/validator.h"

#include <algorithm>
#include <array>

#include "schema/rules.h"

namespace verifax::schema {

namespace {

constexpr std::string_view kOecdPrefix = "urn:OECD:StandardAuditFile-Tax:PT_";
constexpr std::string_view kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A name from the document, cut short for a message.
std::string ShortName(std::string_view name) {
  constexpr std::size_t kLongest = 60;
  if (name.size() <= kLongest) return std::string(name);
  // name[cut] is the first byte dropped. While it is a UTF-8 continuation byte (10xxxxxx) the cut
  // moves back, so no character is split: if a two-byte character starts at byte 59, the cut goes
  // from 60 to 59.
  std::size_t cut = kLongest;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(name.substr(0, cut)) + "…";
}

// "A", "A e B", "A, B e C" (or with "ou").
std::string JoinNames(const std::vector<std::string_view>& names, std::string_view joint) {
  std::string out;
  constexpr std::size_t kShown = 8;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i == kShown) return out + ", …";
    if (i > 0) out += (i + 1 == names.size()) ? " " + std::string(joint) + " " : ", ";
    out += names[i];
  }
  return out;
}

}  // namespace

// The state of one open element that is being checked. Frames are reused by depth, so a field
// added here must also be reset in Start, which clears them one by one.
struct Validator::Frame {
  std::int32_t node = -1;
  std::int16_t state = 0;
  std::int16_t unknown_state = -1;  // state when an unknown child came; -1: none since
  bool content_error = false;       // this element's content was reported wrong
  bool text_error = false;          // text where only elements may stand was reported
  Symbol last_child = kNoSymbol;
  // Children last reported missing: when one of them comes late, that report said it.
  std::array<std::int8_t, 8> missing{};
  std::int8_t missing_count = 0;
  std::uint32_t fields_seen = 0;  // identity constraints whose field this element had
  Position at;
  std::string label;  // its InvoiceNo, LineNumber, ... for the identity messages
};

// A reference whose key was not known when its field closed. It holds its own copy of the value
// and model indexes, since the frames are gone by the time it is judged.
struct Validator::PendingReference {
  std::int32_t constraint;
  std::string value;
  Position at;
  std::int32_t node;
  std::string message;
};

Validator::Validator(const Model& model, FindingList& findings)
    : model_(model),
      findings_(findings),
      values_(model.simple_types()),
      keys_(model.identity().size()) {
  // StartRoot uses frames_[0] without a size check and Start grows the stack by doubling, so it
  // must not begin empty.
  frames_.resize(16);
}

// Frame and PendingReference are incomplete in the header; the vectors holding them can only be
// destroyed here, where both are defined.
Validator::~Validator() = default;

std::size_t Validator::key_memory() const {
  std::size_t n = 0;
  for (const KeyTable& k : keys_) n += k.memory();
  for (const PendingReference& p : pending_)
    n += sizeof(p) + p.value.capacity() + p.message.capacity();
  return n;
}

std::string Validator::OpenPath() const {
  if (open_ == 0) return {};
  const Frame& f = frames_[open_ - 1];
  return f.node >= 0 ? model_.node(f.node).path : std::string();
}

std::string_view Validator::OpenName() const {
  if (open_ == 0) return {};
  const Frame& f = frames_[open_ - 1];
  return f.node >= 0 ? model_.node(f.node).name : std::string_view();
}

void Validator::ReportAt(std::string_view rule, Position at, std::string path,
                         std::string_view element, std::string message, Severity severity) {
  Finding f;
  f.severity = severity;
  f.line = at.line;
  f.column = at.column;
  f.path = std::move(path);
  f.element = std::string(element);
  f.rule = std::string(rule);
  f.message = std::move(message);
  findings_.Add(std::move(f));
}

void Validator::Report(std::string_view rule, const Frame& frame, std::string message,
                       Severity severity) {
  const Node& n = model_.node(frame.node);
  ReportAt(rule, frame.at, n.path, n.name, std::string(n.name) + ": " + message, severity);
}

std::string Validator::Names(const ContentAutomaton& automaton, const std::vector<int>& locals,
                             std::string_view joint) const {
  std::vector<std::string_view> names;
  for (int l : locals) names.push_back(model_.schema().elements[automaton.children()[l]].name);
  return JoinNames(names, joint);
}

// Each step is one missing place with its alternatives: steps {{A, B}, {C}} read "A ou B e C".
std::string Validator::Steps(const ContentAutomaton& automaton,
                             const std::vector<std::vector<int>>& steps) const {
  std::vector<std::string> parts;
  for (const std::vector<int>& step : steps) parts.push_back(Names(automaton, step, "ou"));
  // The views point into parts, so they are taken only after parts has stopped growing: a
  // reallocation would move the strings.
  std::vector<std::string_view> views(parts.begin(), parts.end());
  return JoinNames(views, "e");
}

void Validator::CheckAttributes(const Frame& frame, std::span<const Attribute> attributes) {
  for (const Attribute& a : attributes) {
    if (a.uri == kXsiNamespace) {
      // schemaLocation and its like only point to a schema; the check uses its own.
      if (a.name == "schemaLocation" || a.name == "noNamespaceSchemaLocation") continue;
      if (a.name == "nil") {
        Report(rule::kContent, frame, "xsi:nil não é permitido (o elemento não pode ser nulo)");
        continue;
      }
      if (a.name == "type") {
        Report(rule::kContent, frame,
               "xsi:type=\"" + std::string(a.value) + "\" não é permitido: retire o atributo");
        continue;
      }
    }
    const std::string qualified =
        a.uri.empty() ? ShortName(a.name) : "{" + ShortName(a.uri) + "}" + ShortName(a.name);
    Report(rule::kContent, frame, "o atributo " + qualified + " não é permitido");
  }
}

void Validator::StartRoot(Symbol symbol, std::string_view name, std::string_view uri,
                          std::span<const Attribute> attributes, Position at) {
  root_seen_ = true;
  const tables::Schema& schema = model_.schema();
  const std::string_view root_name = model_.node(0).name;
  // Read before the root is judged, so a file of another version gets a message that names it.
  // substr stops at the end of a shorter uri, so no length check is needed.
  if (uri.substr(0, kOecdPrefix.size()) == kOecdPrefix) {
    version_ = std::string(uri.substr(kOecdPrefix.size()));
  }
  Frame& f = frames_[0];
  f = Frame{};
  f.at = at;
  f.node = 0;
  open_ = 1;
  const std::string expected = std::string(schema.target_namespace);
  if (symbol >= 0 && name == root_name && uri == schema.target_namespace) {
    root_accepted_ = true;
    CheckAttributes(f, attributes);
    return;
  }
  std::string message;
  if (name != root_name) {
    message = "o elemento de topo é " + ShortName(name) + "; um ficheiro SAF-T (PT) começa por " +
              std::string(root_name);
  } else if (!version_.empty()) {
    message = "o ficheiro é da versão " + version_ + " do SAF-T (PT); a AT só aceita a versão " +
              std::string(schema.version) + " (namespace " + expected +
              "): exporte-o de novo nessa versão";
  } else if (uri.empty()) {
    message = std::string(root_name) + " não declara o namespace do SAF-T (PT); deve ter xmlns=\"" +
              expected + "\"";
  } else {
    message = std::string(root_name) + " está no namespace " + ShortName(uri) + "; deve estar em " +
              expected;
  }
  ReportAt(rule::kNamespace, at, "/" + ShortName(name), ShortName(name), std::move(message));
  // Nothing below the root is checked against a schema it does not follow.
  skip_depth_ = 1;
  // With no frame open, the root's own End only brings skip_depth_ back to 0, and root_closed_
  // stays false.
  open_ = 0;
}

void Validator::Start(Symbol symbol, std::string_view name, std::string_view uri,
                      std::span<const Attribute> attributes, Position at) {
  // Inside a skipped subtree only the depth counts: each Start adds one and each End takes one, so
  // the count is 0 again once the element that began the skip has closed.
  if (skip_depth_ > 0) {
    ++skip_depth_;
    return;
  }
  if (open_ == 0) {
    if (!root_seen_) StartRoot(symbol, name, uri, attributes, at);
    return;
  }
  Frame& parent = frames_[open_ - 1];
  const Node& pn = model_.node(parent.node);
  if (pn.automaton < 0) {
    // A simple value with an element inside: the element is left unchecked, and so is
    // the value.
    if (!parent.content_error) {
      Report(rule::kContent, parent,
             "não pode conter elementos (tem " + ShortName(name) + "); só texto");
    }
    parent.content_error = true;
    skip_depth_ = 1;
    return;
  }
  const ContentAutomaton& automaton = model_.automaton(pn.automaton);
  const int local = model_.LocalOf(pn.automaton, symbol);
  if (local < 0) {
    // Not a child this element may have: reported once with what may come, and its
    // subtree left unchecked.
    const std::vector<int> allowed = automaton.Allowed(parent.state);
    std::string what = ShortName(name);
    if (!uri.empty() && uri != model_.schema().target_namespace) {
      what += " (namespace " + ShortName(uri) + ")";
    } else if (uri.empty()) {
      what += " (sem namespace)";
    }
    std::string message = what + " não é permitido aqui";
    if (!allowed.empty()) {
      message += "; esperado " + Names(automaton, allowed, "ou");
    } else {
      message += "; " + std::string(pn.name) + " devia terminar antes";
    }
    Report(rule::kContent, parent, std::move(message));
    // Remembers where the unknown child stood. If it replaced the one expected here, such as a
    // misspelt name, Advance and EndComplex can then leave out a second report.
    parent.unknown_state = parent.state;
    skip_depth_ = 1;
    return;
  }
  Advance(parent, local, name, symbol);

  const std::int32_t child_node = pn.first_child + local;
  // The resize may move the frames, so parent must not be used after this point; pn refers to the
  // model and stays valid.
  if (open_ == frames_.size()) frames_.resize(frames_.size() * 2);
  Frame& f = frames_[open_++];
  f.node = child_node;
  f.state = 0;
  f.unknown_state = -1;
  f.content_error = false;
  f.text_error = false;
  f.last_child = kNoSymbol;
  f.missing_count = 0;
  f.fields_seen = 0;
  f.at = at;
  f.label.clear();
  const Node& node = model_.node(child_node);
  if (!attributes.empty()) CheckAttributes(f, attributes);
  if (node.automaton < 0) {
    // One buffer serves the whole document: an element inside a simple one is skipped, so no two
    // simple elements are ever open and checked together.
    text_.clear();
    text_overflow_ = false;
  }
  const std::int32_t depth = static_cast<std::int32_t>(open_) - 1;
  if (node.slot_count > 0) {
    if (records_.size() <= static_cast<std::size_t>(depth)) records_.resize(depth + 1);
    std::vector<CapturedValue>& record = records_[depth];
    if (record.size() < static_cast<std::size_t>(node.slot_count)) record.resize(node.slot_count);
    // The record at this depth may still hold the values of an earlier element, which must not
    // reach this one's assertions.
    for (std::int32_t s = 0; s < node.slot_count; ++s) {
      record[s].count = 0;
      record[s].valid = true;
      record[s].value.clear();
    }
  }
  // An element read only for being there (Tax, Line/Tax/TaxType's Tax) counts now.
  if (node.automaton >= 0 && !node.captures.empty()) Capture(node, depth, true, {});
}

// Moves the parent's automaton over the child, and returns true only if the child was due.
// Otherwise it either jumps over missing elements or leaves the state as it was. Start opens the
// child in both cases.
bool Validator::Advance(Frame& parent, int local, std::string_view name, Symbol symbol) {
  const Node& pn = model_.node(parent.node);
  const ContentAutomaton& automaton = model_.automaton(pn.automaton);
  const std::int16_t next = automaton.Next(parent.state, local);
  if (next != ContentAutomaton::kNone) {
    parent.state = next;
    parent.unknown_state = -1;
    parent.last_child = symbol;
    return true;
  }
  bool found = false;
  const auto steps = automaton.Missing(parent.state, local, found);
  if (found) {
    // Elements are missing before this one: say which, and go on as if they were there.
    const bool stood_in = parent.unknown_state == parent.state && steps.size() == 1;
    // An unknown child came at this very state and only one step is missing: it is taken to stand
    // for that step, and its report already said what was expected. With A, B due and Ax, B found,
    // Ax is reported and B is not.
    if (!stood_in) {
      Report(rule::kContent, parent,
             "falta " + Steps(automaton, steps) + " antes de " + std::string(name));
    }
    parent.missing_count = 0;
    for (const std::vector<int>& step : steps) {
      for (int l : step) {
        if (parent.missing_count < static_cast<std::int8_t>(parent.missing.size())) {
          parent.missing[parent.missing_count++] = static_cast<std::int8_t>(l);
        }
      }
    }
    int state = parent.state;
    // The first alternative of each step is taken to be there: with steps {{A, B}, {C}} the state
    // moves over A, then C, and after the loop over the child itself.
    for (const std::vector<int>& step : steps) state = automaton.Next(state, step.front());
    parent.state = automaton.Next(state, local);
    parent.unknown_state = -1;
    parent.last_child = symbol;
    return false;
  }
  // The element cannot come again: repeated, or out of order. The state stays, so that
  // what follows is judged as if this element were not there. An element reported
  // missing before comes late: that report said it already.
  for (std::int8_t i = 0; i < parent.missing_count; ++i) {
    // With A, B due and B, A found, the missing A was reported at B, so the late A adds nothing
    // and the state stays after B.
    if (parent.missing[i] == local) return false;
  }
  const std::vector<int> allowed = automaton.Allowed(parent.state);
  std::string message;
  if (parent.last_child == symbol) {
    message = std::string(name) + " repetido: só pode haver um aqui";
  } else {
    message = std::string(name) + " fora de ordem";
    if (!allowed.empty()) {
      message += "; esperado " + Names(automaton, allowed, "ou");
    } else {
      message += "; " + std::string(pn.name) + " devia terminar antes";
    }
  }
  Report(rule::kContent, parent, std::move(message));
  return false;
}

void Validator::Text(std::string_view utf8) {
  if (skip_depth_ > 0 || open_ == 0) return;
  Frame& f = frames_[open_ - 1];
  const Node& n = model_.node(f.node);
  if (n.automaton < 0) {
    // A value longer than any the schema allows is not kept whole: memory stays bounded
    // whatever one element holds.
    if (text_.size() + utf8.size() <= kMaxValue) {
      text_.append(utf8);
    } else {
      text_overflow_ = true;
    }
    return;
  }
  if (f.text_error) return;
  for (char c : utf8) {
    if (!IsBlank(c)) {
      std::string_view rest = utf8.substr(utf8.find(c));
      while (!rest.empty() && IsBlank(rest.back())) rest.remove_suffix(1);
      Report(rule::kContent, f,
             "texto " + QuoteValue(rest) + " não é permitido aqui; só elementos");
      f.text_error = true;
      return;
    }
  }
}

// Writes the value into the record of the element c.up levels above. The first occurrence keeps
// the slot and later ones only raise the count: values 5, 7, 9 leave 5 with count 3.
void Validator::Capture(const Node& node, std::int32_t depth, bool valid, std::string_view value) {
  for (const schema::Capture& c : node.captures) {
    CapturedValue& slot = records_[depth - c.up][c.slot];
    if (slot.count++ == 0) {
      slot.valid = valid;
      slot.value.assign(value);
    }
  }
}

void Validator::Identity(std::int32_t node_index, std::int32_t depth, std::string_view value,
                         Position at) {
  const Node& node = model_.node(node_index);
  for (std::int32_t k : node.field_of) {
    const PlacedIdentity& placed = model_.identity()[k];
    Frame& selected = frames_[depth - 1];
    if (k < 32) selected.fields_seen |= 1u << k;
    if (placed.table->kind != tables::IdentityKind::kKeyref) {
      // Insert gives 0 for a new value and otherwise the line of the earlier one; lines start at
      // 1, so 0 is free for this.
      const std::int64_t first = keys_[k].Insert(value, at.line);
      if (first != 0) {
        ReportAt(
            rule::kUnique, at, node.path, node.name,
            std::string(node.name) + ": " + DuplicateMessage(placed.table->name, value, first));
      }
      continue;
    }
    if (placed.refer >= 0 && keys_[placed.refer].Contains(value)) continue;
    // Not known yet: a reference may point forward, so it is judged at the end.
    std::string_view outer;
    // Looks outwards from above the selected element for the nearest label. For a field at depth 5
    // the selected element is at 4, and the search goes 3, 2, 1, 0.
    for (std::int32_t d = depth - 2; d >= 0 && outer.empty(); --d) outer = frames_[d].label;
    const std::string_view refer = placed.refer >= 0
                                       ? model_.schema().identity_constraints[placed.refer].name
                                       : placed.table->refer;
    // Past the findings that can be kept, a reference is only counted: no message.
    std::string message;
    // The labels exist only while their elements are open, so the message is built now and not
    // when the reference is resolved.
    if (pending_.size() < findings_.keep()) {
      message = std::string(node.name) + ": " +
                MissingReferenceMessage(placed.table->name, refer, value, selected.label, outer);
    }
    pending_.push_back({k, std::string(value), at, node_index, std::move(message)});
  }
}

void Validator::EndSimple(Frame& frame, const Node& node) {
  const std::int32_t depth = static_cast<std::int32_t>(open_) - 1;
  if (frame.content_error) {
    // Its value is not judged (it held elements); whatever reads it sees it as invalid.
    if (!node.captures.empty()) Capture(node, depth, false, text_);
    return;
  }
  std::string_view value;
  // Check gives the fault as text, empty for a valid value, and sets value to what is captured and
  // compared. After an overflow it is not called and value stays empty.
  const std::string fault =
      text_overflow_ ? "tem mais de " + std::to_string(kMaxValue) + " bytes; é longo demais"
                     : values_.Check(node.simple_type, text_, value);
  const bool valid = fault.empty();
  if (!valid) Report(rule::kType, frame, fault);
  if (!node.captures.empty()) Capture(node, depth, valid, value);
  if (node.labels_parent && valid) frames_[depth - 1].label.assign(value);
  // A field whose value fails its own type is not compared: its type's problem is the
  // one to report.
  if (valid && !node.field_of.empty()) Identity(frame.node, depth, value, frame.at);
}

// Runs when the element closes, so the values of its own descendants are complete. A read with up
// > 0 looks in an ancestor's record and sees only what has been captured so far.
void Validator::RunAsserts(const Frame& frame, const Node& node) {
  const std::int32_t depth = static_cast<std::int32_t>(open_) - 1;
  for (const PlacedAssert& placed : node.asserts) {
    std::array<const CapturedValue*, 8> reads{};
    bool judge = true;
    for (std::size_t r = 0; r < placed.reads.size() && r < reads.size(); ++r) {
      const PlacedRead& read = placed.reads[r];
      const CapturedValue& v = records_[depth - read.up][read.slot];
      reads[r] = &v;
      // A comparison with an invalid value would only add to its type error, and a required value
      // that is absent leaves nothing to judge.
      if (read.compares && v.count > 0 && !v.valid) judge = false;
      if (read.required && v.count == 0) judge = false;
    }
    if (!judge) continue;
    const AssertView view(std::span<const CapturedValue* const>(reads.data(), placed.reads.size()));
    if (placed.rule->check) {
      std::string message = placed.rule->check(view);
      if (!message.empty()) Report(rule::kAssert, frame, std::move(message));
    }
    if (placed.rule->warning) {
      std::string message = placed.rule->warning(view);
      if (!message.empty())
        Report(rule::kAssertScope, frame, std::move(message), Severity::kWarning);
    }
  }
}

void Validator::EndComplex(Frame& frame, const Node& node) {
  const ContentAutomaton& automaton = model_.automaton(node.automaton);
  if (!automaton.Accepting(frame.state)) {
    bool found = false;
    // -1 stands for the end of the content in place of a next child: what is missing is whatever
    // must still come before the element may close.
    const auto steps = automaton.Missing(frame.state, -1, found);
    const bool stood_in = frame.unknown_state == frame.state && steps.size() == 1;
    if (!stood_in) Report(rule::kContent, frame, "falta " + Steps(automaton, steps));
    // Set even when the report was left out, so the assertions stay silent too.
    frame.content_error = true;
  }
  // An element whose content is wrong is not judged by its assertions as well: the
  // content's problem is the one to report.
  const bool content_reported = frame.content_error || frame.unknown_state >= 0;
  if (!node.asserts.empty() && !content_reported) RunAsserts(frame, node);
  // xs:key wants the field in every selected element; xs:unique does not.
  for (std::int32_t k : node.selected_by) {
    const PlacedIdentity& placed = model_.identity()[k];
    if (placed.table->kind == tables::IdentityKind::kKey && k < 32 &&
        !(frame.fields_seen & (1u << k))) {
      Report(rule::kUnique, frame,
             "falta " + std::string(placed.table->field) + ", que identifica cada " +
                 std::string(node.name));
    }
  }
}

void Validator::End() {
  if (skip_depth_ > 0) {
    --skip_depth_;
    return;
  }
  if (open_ == 0) return;
  Frame& f = frames_[open_ - 1];
  const Node& node = model_.node(f.node);
  if (node.automaton < 0) {
    EndSimple(f, node);
  } else {
    EndComplex(f, node);
  }
  // Popped only now: EndSimple and EndComplex take the depth from open_.
  --open_;
  if (open_ == 0) root_closed_ = true;
}

// Needs the key tables complete: a value not found now has no key anywhere in the document. A
// constraint with refer below 0 has no table to look in, so its references are all reported.
void Validator::ResolveReferences() {
  for (PendingReference& p : pending_) {
    const PlacedIdentity& placed = model_.identity()[p.constraint];
    if (placed.refer >= 0 && keys_[placed.refer].Contains(p.value)) continue;
    const Node& node = model_.node(p.node);
    // Past the limit no message was kept, and the labels are gone by now, so the text goes without
    // them.
    if (p.message.empty()) {
      const std::string_view refer = placed.refer >= 0
                                         ? model_.schema().identity_constraints[placed.refer].name
                                         : placed.table->refer;
      p.message = std::string(node.name) + ": " +
                  MissingReferenceMessage(placed.table->name, refer, p.value, {}, {});
    }
    ReportAt(rule::kKeyref, p.at, node.path, node.name, std::move(p.message));
  }
  pending_.clear();
}

void Validator::Finish(bool complete) {
  // After an early stop the missing key might stand in the unread part, and under a rejected root
  // nothing was collected: in both cases no reference is reported.
  if (complete && root_closed_ && root_accepted_) ResolveReferences();
}

}  // namespace verifax::schema
