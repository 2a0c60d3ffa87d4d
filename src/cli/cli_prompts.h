#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_options.h"
#include "dialogs/company_info_model.h"
#include "dialogs/tax_info_model.h"
#include "inspection/inspection_run.h"

namespace verifax {

/// Answers the run's questions from the command line options, or else on the terminal.
/// Everything it prints goes to `err`; stdout is kept for the results.
class CliPrompts : public UserPrompts {
 public:
  /// `interactive`: a question that no option answers may be asked by reading lines
  /// from `in` (stdin is a terminal and --no-input was not given). Otherwise such a
  /// question counts as cancelled. The confirmation is always read from `in` unless
  /// --yes was given.
  CliPrompts(const CliOptions& options, std::istream& in, std::ostream& err, bool interactive)
      : options_(options), in_(in), err_(err), interactive_(interactive) {}

  /// --yes, or one line from `in` that is s, sim, y or yes (letter case and blanks
  /// around ignored). Anything else, end of input included, is No.
  bool ConfirmInspection() override;

  /// The company data dialog's model filled from `question`; --postal-code and --city
  /// replace their fields when the address is asked, --nif when the tax number is. With
  /// at least one of them applied, true exactly when the model accepts the fields (when
  /// it does not, a note per field it rejects says why). Without, asked on the terminal
  /// when interactive, else cancelled. `answer` is always what the model collects.
  bool EditCompanyInfo(const TCompany& question, TCompany& answer) override;

  /// The first --tax-code whose percentage is the question's (SamePercentage) selects
  /// the code; true when that selects an item. Without a match, asked on the terminal
  /// when interactive, else cancelled (with a note when --tax-code was given). `answer`
  /// is always what the model collects.
  bool EditTaxInfo(const TTax& question, TTax& answer) override;

  /// The notes on answers given as options that a question did not take, since the last
  /// call: whole lines for stderr, each starting with "verifax-cli: " and naming the
  /// option, the value and the reason.
  std::vector<std::string> TakeNotes();

 private:
  // Terminal questions: re-ask until valid; a blank line or end of input cancels.
  bool AskCompanyInfo(const TCompany& question, CompanyInfoModel& model);
  bool AskTaxInfo(const TTax& question, TaxInfoModel& model);
  // Prints `prompt` and reads one line, trimmed; false at end of input or a blank line.
  bool ReadAnswer(const std::string& prompt, std::string& line);

  // Notes on the fields of a company answer that `model` rejects.
  void NoteRejectedFields(const TCompany& question, const CompanyInfoModel& model);

  const CliOptions& options_;
  std::istream& in_;
  std::ostream& err_;
  bool interactive_;
  std::vector<std::string> notes_;
};

/// Whether a --tax-code PERCENT names a document's tax percentage. When both, trimmed,
/// are numbers (an optional sign, digits, and optionally "." or "," and more digits),
/// they are compared by value: 13 = 13.00 = 13,0 = +13. Otherwise the trimmed texts are
/// compared with ASCII letters upper-cased.
bool SamePercentage(std::string_view option, std::string_view percentage);

/// Why the company data dialog rejects a tax number (as typed, before trimming).
std::string NifRejectionReason(std::string_view nif);

/// Puts a postal code answer into the company model's two fields: a whole postal code
/// (four digits, "-", three digits; blanks around it aside) at its hyphen. Anything else
/// goes into the first field with the second left empty, which the model refuses: an
/// answer is never cut nor padded into a postal code.
void SetPostalCode(CompanyInfoModel& model, std::string_view postal_code);

}  // namespace verifax
