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
/// Returns the exit status: kExitClean, kExitRepaired, kExitFailed or kUsageExitCode.
int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err, bool stdin_is_terminal, const NumberFormat& number_format);

}  // namespace verifax
