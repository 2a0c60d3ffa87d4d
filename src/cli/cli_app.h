#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "inspection/inspection_run.h"

namespace verifax {

/// Exit statuses of verifax-cli; with several files, the worst of them counts.
inline constexpr int kExitClean = 0;     ///< nothing repaired, or the confirmation declined
inline constexpr int kExitRepaired = 1;  ///< repairs made (and saved, unless a dry run)
inline constexpr int kExitFailed = 2;    ///< a run failed or was cancelled; or no report
inline constexpr int kExitProblems = 3;  ///< --check, --check-only: the check found problems

/// The exit status of an invocation: kExitFailed when something failed (a run, a file
/// that could not be read, a FILE that stood for nothing), else kExitProblems when a
/// check found problems, else kExitRepaired when a file was repaired, else kExitClean.
int ExitStatus(bool any_failed, bool any_problems, bool any_repaired);

/// verifax-cli: inspection runs with the terminal in place of the windows. `args` are the
/// arguments after the program name, UTF-8.
///
/// One FILE: stdout gets the results pane when the run ends (one pane line per line,
/// "\n" line ends, UTF-8); on failure stdout stays empty and `err` gets the message, CR
/// LF as "\n", then "\n". Several FILEs, or a folder: each file in turn, its pane or
/// its failure's message on stdout under a line "==> PATH <==" and an empty line after,
/// then a summary. Prompts and notes go to `err`. With `--report -` the JSON report goes
/// to stdout and what stdout would have had goes to `err`.
///
/// --check: after each file's run, the schema check of the text it ends with, its section
/// after the pane (after the message, for a failed run with several files; alone on
/// stdout for one), its verdict in the summary. --check-only: the schema check alone,
/// each file's section where its pane would be; a file that cannot be read is told as a
/// failed run is.
///
/// Returns the exit status (see ExitStatus), or kUsageExitCode.
int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err, bool stdin_is_terminal, const NumberFormat& number_format);

}  // namespace verifax
