#pragma once

#include <span>
#include <string_view>

namespace verifax::schema {

/// The check's rule ids: stable, for the report and for scripts. docs/checks.md explains
/// each (from the same table, RuleHelpTable()).
namespace rule {
inline constexpr std::string_view kWellFormed = "well-formed";
inline constexpr std::string_view kEncoding = "encoding";
inline constexpr std::string_view kNamespace = "namespace";
inline constexpr std::string_view kContent = "content";
inline constexpr std::string_view kType = "type";
inline constexpr std::string_view kUnique = "unique";
inline constexpr std::string_view kKeyref = "keyref";
inline constexpr std::string_view kAssert = "assert";
inline constexpr std::string_view kAssertScope = "assert-scope";
// The control totals, one id for each declared figure.
inline constexpr std::string_view kControlTotalEntries = "control-total.entries";
inline constexpr std::string_view kControlTotalLines = "control-total.lines";
inline constexpr std::string_view kControlTotalQuantity = "control-total.quantity";
inline constexpr std::string_view kControlTotalDebit = "control-total.debit";
inline constexpr std::string_view kControlTotalCredit = "control-total.credit";
}  // namespace rule

/// A rule id with what it means and what a user can do about it (Portuguese).
struct RuleHelp {
  std::string_view id;
  std::string_view gives;  // "problema", "aviso" or "problema ou aviso"
  std::string_view meaning;
  std::string_view remedy;
};

/// Every rule id of the check, in the order docs/checks.md shows them.
std::span<const RuleHelp> RuleHelpTable();

/// The entry of `id`, or null.
const RuleHelp* FindRuleHelp(std::string_view id);

}  // namespace verifax::schema
