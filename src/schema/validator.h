#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "schema/asserts.h"
#include "schema/finding_list.h"
#include "schema/identity.h"
#include "schema/schema_model.h"
#include "schema/simple_types.h"

namespace verifax::schema {

/// Where an element starts in the text as checked (1-based).
struct Position {
  std::int64_t line = 0;
  std::int64_t column = 0;
};

/// An attribute of an element as the parser gives it.
struct Attribute {
  std::string_view uri;
  std::string_view name;
  std::string_view value;
};

/// The schema's rules applied to a document's elements as the parser meets them: content
/// models, simple types, identity constraints, assertions. It never sees the text itself,
/// only the elements, their text and where they start; it walks the document once and
/// keeps, besides the open elements, only the identity keys.
class Validator {
 public:
  Validator(const Model& model, FindingList& findings);
  ~Validator();
  Validator(const Validator&) = delete;
  Validator& operator=(const Validator&) = delete;

  /// An element opens. `symbol` is the model's number for `name` when the element is in
  /// the schema's namespace and the schema knows the name, kNoSymbol otherwise.
  void Start(Symbol symbol, std::string_view name, std::string_view uri,
             std::span<const Attribute> attributes, Position at);
  /// Character data of the element open last (UTF-8; may come in pieces).
  void Text(std::string_view utf8);
  /// The element open last closes.
  void End();
  /// The parse is over: `complete` when the root closed, false when it stopped early
  /// (a well-formedness error, or cancelled). References are resolved only then, and only
  /// for a complete document (a reference may point forward).
  void Finish(bool complete);

  /// Whether the root is the schema's root in its namespace, so that the elements are
  /// checked (and may be handed to other readers).
  bool root_accepted() const { return root_accepted_; }
  /// The SAF-T (PT) version the root's namespace names ("1.04_01", "1.03_01"), or "".
  const std::string& version() const { return version_; }
  /// The path and name of the element open last ("" before the root).
  std::string OpenPath() const;
  std::string_view OpenName() const;

  /// Bytes held by the identity keys.
  std::size_t key_memory() const;

 private:
  struct Frame;
  struct PendingReference;

  void StartRoot(Symbol symbol, std::string_view name, std::string_view uri,
                 std::span<const Attribute> attributes, Position at);
  void CheckAttributes(const Frame& frame, std::span<const Attribute> attributes);
  void Report(std::string_view rule, const Frame& frame, std::string message,
              Severity severity = Severity::kProblem);
  void ReportAt(std::string_view rule, Position at, std::string path, std::string_view element,
                std::string message, Severity severity = Severity::kProblem);
  bool Advance(Frame& parent, int local, std::string_view name, Symbol symbol);
  std::string Names(const ContentAutomaton& automaton, const std::vector<int>& locals,
                    std::string_view joint) const;
  std::string Steps(const ContentAutomaton& automaton,
                    const std::vector<std::vector<int>>& steps) const;
  void EndSimple(Frame& frame, const Node& node);
  void EndComplex(Frame& frame, const Node& node);
  void Capture(const Node& node, std::int32_t depth, bool valid, std::string_view value);
  void Identity(std::int32_t node, std::int32_t depth, std::string_view value, Position at);
  void RunAsserts(const Frame& frame, const Node& node);
  void ResolveReferences();

  const Model& model_;
  FindingList& findings_;
  ValueChecker values_;
  std::vector<Frame> frames_;    // open elements; frames_[d] is at depth d
  std::size_t open_ = 0;         // frames in use
  std::int64_t skip_depth_ = 0;  // open elements inside a subtree not checked
  bool root_seen_ = false;
  bool root_accepted_ = false;
  bool root_closed_ = false;
  std::string version_;
  static constexpr std::size_t kMaxValue = 1 << 20;  // bytes of one value kept
  std::string text_;                                 // the text of the simple element open last
  bool text_overflow_ = false;
  std::vector<std::vector<CapturedValue>> records_;  // by depth, for the assertions
  std::vector<KeyTable> keys_;                       // by identity constraint
  std::vector<PendingReference> pending_;
};

}  // namespace verifax::schema
