#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_options.h"
#include "cli/unanswered.h"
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

  /// --yes, or a line from `in` that is s, sim, y or yes (letter case and blanks around
  /// ignored); n, não, nao, no, an empty line and the end of input are No. Any other
  /// answer is asked again. A dry run is confirmed with kDryRunConfirmationText.
  bool ConfirmInspection() override;

  /// The company data dialog's model filled from `question`; --postal-code and --city
  /// replace their fields when the address is asked, --nif when the tax number is. With
  /// at least one of them applied, true exactly when the model accepts the fields.
  /// Without, asked on the terminal when interactive, else cancelled. A question not
  /// answered leaves one UnansweredQuestion per field that lacks an answer: an option's
  /// value the model rejects, or a value of the file that no answer replaced and that is
  /// not right as it stands. `answer` is always what the model collects.
  bool EditCompanyInfo(const TCompany& question, TCompany& answer) override;

  /// The first --tax-code whose percentage is the question's (SamePercentage) selects
  /// the code; true when that selects an item. Without a match, asked on the terminal
  /// when interactive, else cancelled. A question not answered leaves an
  /// UnansweredQuestion that names the --tax-code to give. `answer` is always what the
  /// model collects.
  bool EditTaxInfo(const TTax& question, TTax& answer) override;

  /// The questions left unanswered since the last call, in the order they were met.
  std::vector<UnansweredQuestion> TakeUnanswered();

 private:
  // Terminal questions: re-ask until valid; a blank line or end of input cancels.
  // `answered` counts the fields answered before that.
  bool AskCompanyInfo(const TCompany& question, CompanyInfoModel& model, int& answered);
  bool AskTaxInfo(const TTax& question, TaxInfoModel& model);
  // Prints `prompt` and reads one line, trimmed; false at end of input or a blank line.
  bool ReadAnswer(const std::string& prompt, std::string& line);

  // What a company question that went unanswered lacked. `answered_on_terminal`: how
  // many of the asked fields were answered on the terminal before it was cancelled
  // there; -1 when it was not asked there.
  void NoteUnansweredCompany(const TCompany& question, const CompanyInfoModel& model,
                             bool options_applied, int answered_on_terminal);
  void NoteUnansweredTax(const TTax& question);

  const CliOptions& options_;
  std::istream& in_;
  std::ostream& err_;
  bool interactive_;
  std::vector<UnansweredQuestion> unanswered_;
};

/// The confirmation of a --dry-run, three lines joined by CR LF: nothing is copied and
/// nothing is written.
inline constexpr std::string_view kDryRunConfirmationText =
    "O ficheiro SAF-T vai ser inspecionado.\r\n"
    "Simulação: não será feita cópia de segurança e o ficheiro não será alterado.\r\n"
    "Tem a certeza que deseja continuar?";

/// How many characters of a value the terminal's lines show.
inline constexpr std::size_t kShownValueLength = 60;

/// A value (from the file, or given as an option) as the terminal's lines quote it: on
/// one line, in UTF-8 (what is not a character as U+FFFD), with CR, LF and TAB as \r,
/// \n, \t and other control characters as \xHH (U+0080 to U+009F as \u00HH); past
/// kShownValueLength characters, cut and ended with "…".
std::string OneLine(std::string_view text);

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
