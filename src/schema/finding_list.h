#pragma once

#include <cstdint>
#include <vector>

#include "schema/finding.h"

namespace verifax::schema {

/// Where the check's findings gather: problems and warnings apart, each kept up to a
/// bound (a file broken on every line must not fill the memory with messages) and counted
/// beyond it.
class FindingList {
 public:
  explicit FindingList(std::size_t keep) : keep_(keep) {}

  void Add(Finding finding) {
    // A message is one line, whatever of the document it quotes.
    for (char& c : finding.message) {
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    const bool problem = finding.severity == Severity::kProblem;
    std::int64_t& count = problem ? problem_count_ : warning_count_;
    std::vector<Finding>& kept = problem ? problems_ : warnings_;
    ++count;
    if (kept.size() < keep_) kept.push_back(std::move(finding));
  }

  std::size_t keep() const { return keep_; }
  std::vector<Finding>& problems() { return problems_; }
  std::vector<Finding>& warnings() { return warnings_; }
  std::int64_t problem_count() const { return problem_count_; }
  std::int64_t warning_count() const { return warning_count_; }

 private:
  std::size_t keep_;
  std::vector<Finding> problems_;
  std::vector<Finding> warnings_;
  std::int64_t problem_count_ = 0;
  std::int64_t warning_count_ = 0;
};

}  // namespace verifax::schema
