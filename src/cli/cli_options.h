#pragma once

#include <optional>
#include <string>
#include <vector>

namespace verifax {

/// One `--tax-code PERCENT=CODE` answer.
struct TaxCodeOption {
  std::string percent;  ///< as given, less a "%" at its end; matched as SamePercentage says
  std::string code;     ///< ISE, RED, INT, NOR or OUT, upper-cased

  bool operator==(const TaxCodeOption&) const = default;
};

/// What the command line asks for.
struct CliOptions {
  bool yes = false;
  bool dry_run = false;
  bool no_input = false;
  std::optional<std::string> city;
  std::optional<std::string> postal_code;
  std::optional<std::string> nif;
  std::vector<TaxCodeOption> tax_codes;  ///< in command line order; the first match counts
  std::vector<std::string> files;        ///< every FILE (a file or a folder), as given, in order
  std::string file;                      ///< the first FILE
  std::optional<std::string> report;     ///< --report: a path, or "-" for stdout
  bool check = false;                    ///< --check: each file's run followed by the schema check
  bool check_only = false;               ///< --check-only: the schema check alone, no run

  /// --city, --postal-code or --nif given: answers that belong to one company.
  bool has_company_answers() const { return city || postal_code || nif; }
};

enum class ParseStatus {
  kRun,         ///< run an inspection with `options`
  kExit,        ///< --help or --version: print `text` on stdout, exit 0
  kUsageError,  ///< print `text` on stderr, exit kUsageExitCode
};

inline constexpr int kUsageExitCode = 64;

struct ParseResult {
  ParseStatus status = ParseStatus::kRun;
  CliOptions options;
  /// kExit: the help or version text; kUsageError: the complete message for stderr.
  /// Both end with "\n".
  std::string text;
};

/// Parses the arguments that follow the program name. Long options take `--name=value`
/// or `--name value`; short ones combine (`-yn`); `--` ends the options; options and
/// FILEs may come in any order. The first --help or --version wins over what follows it.
/// The company answers with more than one FILE are a usage error, and so is --no-input
/// without --yes (the confirmation would have to be asked), unless --check-only, which
/// asks nothing; with --check-only the answers to a run's questions are a usage error.
ParseResult ParseArguments(const std::vector<std::string>& args);

/// The usage error for company answers given with more than one FILE or a folder.
ParseResult CompanyAnswersUsageError(const CliOptions& options);

/// The --help text.
std::string HelpText();

}  // namespace verifax
