#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/document.h"
#include "inspection/records.h"
#include "inspection/repair_record.h"
#include "inspection/text_codec.h"

namespace verifax {

/// The text of the "Aviso" confirmation, three lines joined by CR LF.
inline constexpr std::string_view kConfirmationText =
    "O ficheiro SAF-T vai ser inspecionado.\r\n"
    "Será efetuada uma cópia de segurança do ficheiro original.\r\n"
    "Tem a certeza que deseja continuar?";

/// How the run asks the user. The desktop program answers with message boxes and the
/// correction dialogs; the command line with its options or the terminal; tests in code.
class UserPrompts {
 public:
  virtual ~UserPrompts() = default;
  /// Yes/No to kConfirmationText.
  virtual bool ConfirmInspection() = 0;
  /// The company data dialog: fills `answer` whichever way it closes; true for Ok.
  virtual bool EditCompanyInfo(const TCompany& question, TCompany& answer) = 0;
  /// The tax rate dialog: fills `answer` whichever way it closes; true for Ok.
  virtual bool EditTaxInfo(const TTax& question, TTax& answer) = 0;
};

/// The results pane.
class LogSink {
 public:
  virtual ~LogSink() = default;
  /// Appends one text as a new last line; a text holding CR LF shows as several lines.
  virtual void Log(std::string_view text) = 0;
  /// Appends the line of a repair that the run's RepairSink is handed next, as that
  /// repair's `text`: a pane that can show it from there need not keep it too. As Log
  /// unless overridden.
  virtual void LogRepairLine(std::string_view text) { Log(text); }
  /// Empties the pane.
  virtual void Clear() = 0;
};

struct RunResult;

/// Takes the repairs of a run as data, one by one as they are made, instead of keeping
/// them all (RunOptions::repair_sink): a report of many thousand repairs then needs no
/// more memory than its own text.
class RepairSink {
 public:
  virtual ~RepairSink() = default;
  /// What the run expects its result to be, while it still makes its repairs: a long run
  /// tells it once it has gone through a part of its invoices, from the repairs made so
  /// far. The outcome (kRepaired), error_cnt and encoding, and for a run that saves,
  /// `saved` and the backup's path as it would be named now. The run may miss: it is a
  /// forecast. At most once a run, before Lines. Must not throw.
  virtual void Expect(const RunResult& forecast) { (void)forecast; }
  /// A repair, its number, text and line filled in: the line where the text stands as it
  /// is then (0 where the run does not know it, or leaves it to Lines). Its texts are
  /// there only during the call.
  virtual void Repair(const RepairView& repair) = 0;
  /// The passes went through, and repairs made later moved the lines of some before them
  /// (or left them uncounted): the line of each repair handed over, in order (0 where the
  /// run does not know it). Not called where every line stands as handed over. The
  /// repairs of a run that fails, before or after this, are not kept (its outcome says
  /// so).
  virtual void Lines(std::vector<std::int64_t> lines) = 0;
};

/// The separators of the user's regional number format.
struct NumberFormat {
  std::string decimal_separator = ".";
  std::string thousands_separator = ",";
};

struct RunOptions {
  /// The document's path exactly as the user gave it (the text of the file field, or the
  /// command line argument): used unchanged in log lines and for the backup's folder.
  std::string file_path;
  /// Everything but the backup and the write.
  bool dry_run = false;
  NumberFormat number_format;
  /// Local date and time for the backup's name; empty means the system clock.
  std::function<std::tm()> local_time;
  /// Keep every repair as data in RunResult::repairs, with the line of its new value in
  /// the written file (which costs a count of the line breaks before the last repair).
  bool keep_repairs = false;
  /// Where the repairs go as they are made, with the lines of their new values at the end
  /// (as keep_repairs works them out); null for none.
  RepairSink* repair_sink = nullptr;
  /// Keep the document text the run ends with in RunResult::text, so that it can be
  /// checked as written without reading the file again.
  bool keep_text = false;
};

enum class RunOutcome {
  kDeclined,  ///< the confirmation was answered No: nothing happened
  kClean,     ///< no repairs: "Ficheiro sem erros!"
  kRepaired,  ///< repairs made, backed up and saved (or, dry run, would have been)
  kFailed,    ///< the run failed; the pane was emptied and `message` is for the "Erro" box
};

struct RunResult {
  RunOutcome outcome = RunOutcome::kDeclined;
  int error_cnt = 0;
  std::string message;
  /// kFailed because a question went unanswered (the dialog was cancelled).
  bool cancelled = false;
  /// How the file was read (and is written back); nullopt when it was not read.
  std::optional<SourceEncoding> encoding;
  /// The file was read and holds nothing but blanks (codes 0 to 32), or nothing at all:
  /// it fails with h0 like any file without a header, but is no file cut short.
  bool empty_file = false;
  /// The backup made beside the document; empty when none was made. A run that fails
  /// after the backup leaves it there.
  std::string backup_path;
  /// The corrected text was written over the document.
  bool saved = false;
  /// With RunOptions::keep_repairs, the repairs of a run that did not fail, in order.
  std::vector<RepairRecord> repairs;
  /// With RunOptions::keep_text, the text as the run left it: as written (kRepaired), as it
  /// would be written (kRepaired, dry run) or as read (kClean); null otherwise.
  std::shared_ptr<const Document> text;
};

/// One inspection run: confirmation, load, the four passes, then "Ficheiro sem erros!" or
/// backup and save. `tax_info` holds the tax rate answers of earlier runs and receives
/// this run's; it belongs to the caller, which keeps it as long as it likes.
RunResult RunInspection(const RunOptions& options, UserPrompts& prompts, LogSink& log,
                        std::vector<TTax>& tax_info);

}  // namespace verifax
