#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "schema/element_consumer.h"
#include "schema/finding.h"

namespace verifax::schema {

/// The control totals of the source documents and the general ledger: what each section
/// declares (NumberOfEntries, NumberOfMovementLines, TotalQuantityIssued, TotalDebit,
/// TotalCredit) against what its documents add up to.
///
/// Fed the document's elements in order as the check's parser meets them, with their
/// local names (the file's namespace already checked), and adds its findings to `out`.
class ControlTotals : public ElementConsumer {
 public:
  explicit ControlTotals(std::vector<Finding>& out);
  ~ControlTotals() override;
  ControlTotals(const ControlTotals&) = delete;
  ControlTotals& operator=(const ControlTotals&) = delete;

  /// An element opens at `line`, `column` (1-based).
  void Start(std::string_view name, std::int64_t line, std::int64_t column) override;
  /// Character data of the element open last, in UTF-8; may come in several pieces.
  void Text(std::string_view utf8) override;
  /// The element open last closes.
  void End(std::string_view name) override;
  /// The root has closed: the totals still open are compared.
  void Finish() override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace verifax::schema
