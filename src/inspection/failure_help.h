#pragma once

#include <span>
#include <string>
#include <string_view>

namespace verifax {

/// A failure message of a run and what it means to the user.
struct FailureHelp {
  /// The message, or the part it starts with where the rest varies (a number, a path,
  /// the operating system's reason).
  std::string_view message;
  /// Short Portuguese text: what in the file (or around it) is wrong and what the user
  /// can do about it.
  std::string_view explanation;
};

/// Every failure message of a run with its explanation: the codes h0 to h8, c0 to c3,
/// t0 to t4, i0, i1 and l0, the "Erro ao processar …" guards, and the failures of the
/// questions, the backup and the files. docs/messages.md shows the same table.
std::span<const FailureHelp> FailureHelpTable();

/// The code that a failure's message carries: "h4" for "Ficheiro SAFT inválido! (h4)";
/// empty when it carries none.
std::string FailureCode(std::string_view message);

/// The explanation of a failure's message (UTF-8); empty when the table has none.
std::string_view ExplainFailure(std::string_view message);

/// h0 for a file that holds nothing (or nothing but blanks), which the message alone
/// cannot tell from a file cut short: the same message, its own explanation.
/// docs/messages.md shows it with the table.
FailureHelp EmptyFileHelp();

/// The explanation of a run's failure: as ExplainFailure(message), except that
/// `empty_file` (RunResult::empty_file) with h0 gives EmptyFileHelp's.
std::string_view ExplainFailure(std::string_view message, bool empty_file);

}  // namespace verifax
