#include "schema/rules.h"

namespace verifax::schema {

namespace {

constexpr RuleHelp kRules[] = {
    {rule::kWellFormed, Severity::kProblem, "placeholder", "placeholder"},
};

}  // namespace

std::span<const RuleHelp> RuleHelpTable() { return kRules; }

const RuleHelp* FindRuleHelp(std::string_view id) {
  for (const RuleHelp& r : kRules) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

}  // namespace verifax::schema
