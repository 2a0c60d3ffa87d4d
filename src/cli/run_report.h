#pragma once

#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/file_check.h"
#include "cli/json_writer.h"
#include "cli/kept_pane.h"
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
///
/// It is written as the invocation goes: the beginning at once, each file's part when its
/// run ends, the end last. Meanwhile the repairs of the file being inspected are kept as
/// their text, not as data. A file's repairs, tens of thousands of them in a large file,
/// are written on a thread of their own while the caller prints the pane and checks the
/// file (Start, then File).
class ReportWriter {
 public:
  /// Writes to `out`; the repairs of the file being inspected wait in a scratch file in
  /// `scratch_folder` (in memory where none can be made there). With `ahead`, the repairs
  /// of a long run are written while it goes on, where its forecast puts them
  /// (RepairSink::Expect): `out` must then be a file that seekp moves back in, and what
  /// it holds past its last position (tellp) when it is closed is no part of the report
  /// (ReportFile cuts it off).
  ReportWriter(std::ostream& out, const std::filesystem::path& scratch_folder, bool ahead = false);
  ~ReportWriter();
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  /// Takes the repairs of the file about to be inspected (RunOptions::repair_sink).
  RepairSink& repairs();
  /// Their texts, for the file's pane (KeptPane): read from Start on, until File.
  RepairLines& repair_lines();
  /// The file whose repairs come next, as its part of the report will name it.
  void Inspecting(const std::string& path, bool dry_run);
  /// The file's run ended: its part of the report up to its repairs is written, the
  /// repairs taken since the last file's on a thread of their own. `run.check` is not read;
  /// File(run), with the same run, ends the part. Nothing else is written meanwhile.
  void Start(const FileRun& run);
  /// The file's part of the report (its end, when Start began it): the repairs waited for,
  /// then what the run left unanswered and the schema check.
  void File(const FileRun& run);
  /// The totals, the FILE arguments that stood for nothing, and the exit status.
  void Finish(const std::vector<std::string>& problems, int exit_status);

 private:
  class Repairs;
  class Ahead;
  // The file's part of the report up to its repairs, written with `json`.
  static void WriteHead(JsonWriter& json, const FileRun& run);
  // A long run's forecast (see `ahead`): its repairs go out from where a part with that
  // result would put them, the room for the part's beginning left before them.
  void Forecast(const RunResult& forecast);
  // Writes text_ to out_.
  void Flush();
  std::ostream& out_;
  std::string text_;  // written to out_ after each part
  std::unique_ptr<JsonWriter> json_;
  std::unique_ptr<Repairs> repairs_;
  bool started_ = false;               // Start was called for the file whose part is open
  std::thread repairs_writer_;         // writing the repairs of that file, while joinable
  std::exception_ptr repairs_failed_;  // what stopped it
  // The repairs written ahead: whether they may be, the file they are of, and, while they
  // are, where its part begins in `out_` and how long its beginning would be there.
  bool ahead_allowed_ = false;
  std::optional<std::pair<std::string, bool>> inspecting_;  // path, dry run
  std::unique_ptr<Ahead> ahead_;
  std::streamoff ahead_at_ = 0;
  std::size_t ahead_head_ = 0;
  int files_ = 0, repair_total_ = 0;
  int clean_ = 0, repaired_ = 0, failed_ = 0, cancelled_ = 0, declined_ = 0, checked_ = 0;
  int schema_valid_ = 0, schema_invalid_ = 0;
};

/// The report file, written whole or not at all: its text goes to a temporary file beside
/// it, which then takes its name. A report for standard output waits in a scratch file in
/// the system's folder for temporary files and is copied out whole at the end, so that a
/// run that is interrupted leaves no half document where a pipeline reads. An interrupt
/// removes the temporary file.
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
  /// The report for `out` (standard output): makes its scratch file in `folder`
  /// (`.verifax-report-NUMBER.json.tmp`). False, with the reason in `error`, when it
  /// cannot be made.
  bool OpenForStream(std::ostream& out, const std::filesystem::path& folder, std::string& error);

  /// Where the report's text goes, until Commit.
  std::ostream& stream() { return stream_; }
  /// The folder the report is written to.
  std::filesystem::path folder() const {
    if (copy_to_) return folder_;
    return target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
  }

  /// Closes the temporary file and renames it to the report's path (or, for a stream,
  /// copies it to the stream and removes it). False, with the reason in `error`, when
  /// writing, renaming or copying failed; no report file is left then.
  bool Commit(std::string& error);

  /// The temporary file while there is one (a test's view).
  const std::filesystem::path& temporary() const { return temporary_; }

 private:
  // Opens a temporary file named `prefix` NUMBER `suffix`.
  bool MakeTemporary(const std::filesystem::path& prefix, const std::string& suffix,
                     std::string& error);
  std::ostream* copy_to_ = nullptr;  // for standard output
  std::filesystem::path folder_;     // of a stream's scratch file
  std::filesystem::path target_;
  std::filesystem::path temporary_;                         // empty once renamed or removed
  std::optional<RemovedOnInterrupt> removed_on_interrupt_;  // while temporary_ is there
  // The report goes out in large writes.
  static constexpr std::size_t kStreamBuffer = 256 << 10;
  std::unique_ptr<char[]> buffer_{new char[kStreamBuffer]};  // untouched until written to
  std::ofstream stream_;
};

}  // namespace verifax
