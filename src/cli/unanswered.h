#pragma once

#include <optional>
#include <string>

namespace verifax {

/// What a cancelled run was waiting for: one field of the company data question, or the
/// code of one tax rate, and the option that would have answered it.
struct UnansweredQuestion {
  /// "company" (the company data dialog) or "tax_code" (the tax rate dialog).
  std::string question;
  /// The element asked for: City, PostalCode, TaxRegistrationNumber or TaxCode.
  std::string element;
  /// The option that answers it: --city, --postal-code, --nif or --tax-code.
  std::string option;
  /// The value in the file, as it stands (engine text).
  std::string value;
  /// The option's value that the question did not take; nullopt when none was given.
  std::optional<std::string> given;
  /// A tax code's rate: its percentage and description, as the file has them.
  std::optional<std::string> percentage;
  std::optional<std::string> description;
  /// What stderr says of it, after "verifax-cli: ": the option, the value and the
  /// reason, on one line.
  std::string text;

  bool operator==(const UnansweredQuestion&) const = default;
};

}  // namespace verifax
