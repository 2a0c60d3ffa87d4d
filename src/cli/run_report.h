#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/file_check.h"
#include "cli/unanswered.h"
#include "inspection/backup_save.h"
#include "inspection/inspection_run.h"

namespace verifax {

/// One file's run in an invocation of verifax-cli.
struct FileRun {
  std::string path;  ///< as given (or as its folder's listing made it)
  bool dry_run = false;
  RunResult result;
  /// A cancelled run: what it was waiting for.
  std::vector<UnansweredQuestion> unanswered;
  /// --check, --check-only: the file's schema check; nullopt when it was not checked.
  std::optional<FileCheck> check;
  /// --check-only: no run, only the check (`result` is a failed run's when the file
  /// could not be read, and empty otherwise).
  bool check_only = false;
};

/// The version of the report's format: it grows by added fields, never by renamed ones.
inline constexpr int kReportVersion = 1;

/// The report of a whole invocation as one JSON document (UTF-8, ending with "\n"): the
/// program, its version, the format's version, every file's run in order with its
/// repairs and its schema check, the totals, the FILE arguments that stood for nothing,
/// and the exit status.
/// docs/report.md describes every field.
std::string ReportJson(const std::vector<FileRun>& runs, const std::vector<std::string>& problems,
                       int exit_status);

/// The report file, written whole or not at all: its text goes to a temporary file beside
/// it, which then takes its name. An interrupt removes the temporary file.
class ReportFile {
 public:
  ReportFile() = default;
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  /// Makes the temporary file beside `path` (UTF-8), so that a report that cannot be
  /// written is known before anything else is done. False, with the reason in `error`,
  /// when it cannot be made.
  bool Open(const std::string& path, std::string& error);

  /// Writes `text` to the temporary file and renames it to the report's path. False,
  /// with the reason in `error`, when that fails; no report file is left then.
  bool Commit(const std::string& text, std::string& error);

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;                         // empty once renamed or removed
  std::optional<RemovedOnInterrupt> removed_on_interrupt_;  // while temporary_ is there
};

}  // namespace verifax
