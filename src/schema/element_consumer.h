#pragma once

#include <cstdint>
#include <string_view>

namespace verifax::schema {

/// Another reader of the document's elements, fed by the check's parser alongside the
/// schema's rules, in document order, with local names, once the root's namespace was
/// found right: the control totals read the file this way.
class ElementConsumer {
 public:
  virtual ~ElementConsumer() = default;
  /// An element opens at `line`, `column` (1-based).
  virtual void Start(std::string_view name, std::int64_t line, std::int64_t column) = 0;
  /// Character data of the element open last, in UTF-8; may come in several pieces.
  virtual void Text(std::string_view utf8) = 0;
  /// The element open last closes.
  virtual void End(std::string_view name) = 0;
  /// The root has closed (not called when the reading stopped early).
  virtual void Finish() = 0;
};

}  // namespace verifax::schema
