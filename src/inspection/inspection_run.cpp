/*
 * Carries one inspection from the confirmation to its result. The document is loaded once and the
 * header, customer, tax table and invoice passes work on it in turn through a shared context that
 * gathers the repairs and their count. A run without repairs or a dry run ends there; otherwise
 * the backup is made and then the corrected text is saved. Steps fail by throwing, and the
 * handlers at the end turn that into a failed result with an emptied pane.
 */
#include "inspection/inspection_run.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <new>

#include "inspection/backup_save.h"
#include "inspection/document.h"
#include "inspection/errors.h"
#include "inspection/file_io.h"
#include "inspection/passes.h"
#include "inspection/text_util.h"

namespace verifax {

namespace {

std::tm LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm result{};
#ifdef _WIN32
  // The Windows function takes its arguments in the opposite order to localtime_r.
  localtime_s(&result, &now);
#else
  localtime_r(&now, &result);
#endif
  return result;
}

}  // namespace

RunResult RunInspection(const RunOptions& options, UserPrompts& prompts, LogSink& log,
                        std::vector<TTax>& tax_info) {
  RunResult result;
  if (!prompts.ConfirmInspection()) return result;  // declined: nothing changes

  const std::string& path = options.file_path;
  // Kept outside the try block because the handlers cannot reach the context. It is brought up to
  // date after each finished pass: if the header makes 2 repairs and the customer pass throws
  // after 3 more, the failed run reports 2.
  int error_cnt = 0;
  try {
    if (!FileExists(path)) throw InspectionError("Ficheiro SAF-T não existe!");
    // The tags the passes look for from one end of the file to the other, in one sweep
    // (the invoice pass reads its invoices one after the other instead).
    Document doc =
        Document::Load(path, {{std::string(kCustomerOpening), std::string(kTaxEntryOpening)}});
    result.encoding = doc.source_encoding();
    // Ends at the first character that is not blank: at once for any real document.
    std::int64_t pos = 0;
    while (pos < doc.size() && IsBlankChar(doc.at(pos))) ++pos;
    // Worked out before the passes, since the header pass throws on such a file and the result
    // must still tell it apart.
    result.empty_file = pos == doc.size();

    log.Clear();
    log.Log("A inspecionar o ficheiro: \"" + path + "\"");
    log.Log("");

    InspectionContext ctx{doc, log, prompts, tax_info, options.number_format};
    if (options.keep_repairs) ctx.repairs = &result.repairs;
    ctx.repair_sink = options.repair_sink;
    if (options.repair_sink) {
      ctx.expect = [&](std::int64_t repairs) {
        RunResult forecast;
        forecast.outcome = RunOutcome::kRepaired;
        // The count is held to what an int can take: 3000000000 repairs would be forecast as
        // 2147483647.
        forecast.error_cnt =
            static_cast<int>(std::min<std::int64_t>(repairs, std::numeric_limits<int>::max()));
        forecast.encoding = result.encoding;
        if (!options.dry_run) {
          forecast.saved = true;
          forecast.backup_path =
              BackupFileName(path, options.local_time ? options.local_time() : LocalNow());
        }
        options.repair_sink->Expect(forecast);
      };
    }
    auto count = [&] { error_cnt = ctx.error_cnt; };
    InspectHeader(ctx);
    count();
    InspectCustomers(ctx);
    count();
    InspectTaxTable(ctx);
    count();
    InspectInvoices(ctx);
    count();

    // What the passes read must be what was loaded.
    if (!doc.SourceIntact()) throw InspectionError(FileChangedMessage(path));

    result.error_cnt = error_cnt;
    // The repairs' lines were counted as they were made, unless later repairs moved them.
    if (ctx.kept_repairs > 0 && doc.MarkLinesMoved()) {
      std::vector<std::int64_t> repair_lines = doc.MarkLines();
      if (!ctx.unmarked_repairs.empty()) {  // a 0 for each repair without a mark
        std::vector<std::int64_t> lines(static_cast<std::size_t>(ctx.kept_repairs), 0);
        std::size_t mark = 0, unmarked = 0;
        for (std::size_t k = 0; k < lines.size(); ++k) {
          if (unmarked < ctx.unmarked_repairs.size() &&
              ctx.unmarked_repairs[unmarked] == static_cast<std::int64_t>(k))
            ++unmarked;
          else
            lines[k] = repair_lines[mark++];
        }
        repair_lines = std::move(lines);
      }
      // Does nothing when the repairs went only to the sink. It must run before the lines are
      // moved into the sink's call.
      for (std::size_t k = 0; k < result.repairs.size(); ++k)
        result.repairs[k].line = repair_lines[k];
      if (options.repair_sink) options.repair_sink->Lines(std::move(repair_lines));
    }
    if (error_cnt == 0) {
      log.Log("");
      log.Log("Ficheiro sem erros!");
      result.outcome = RunOutcome::kClean;
      if (options.keep_text) result.text = std::make_shared<const Document>(std::move(doc));
      return result;
    }
    if (options.dry_run) {
      log.Log("");
      log.Log("Simulação: o ficheiro não foi alterado.");
      result.outcome = RunOutcome::kRepaired;
      if (options.keep_text) result.text = std::make_shared<const Document>(std::move(doc));
      return result;
    }
    log.Log("");
    log.Log("");
    BackupResult backup =
        BackupFile(path, options.local_time ? options.local_time() : LocalNow(), log);
    // Stored before the save, so that a run failing there still names its backup.
    result.backup_path = backup.path;
    const BackupNamedOnInterrupt named(backup.path);
    log.Log("");
    try {
      SaveFile(path, doc, log);
    } catch (...) {
      // Reached only when the save throws; the same exception then goes on to the handlers below.
      DetachBackup(backup);
      throw;
    }
    result.saved = true;
    result.outcome = RunOutcome::kRepaired;
    if (options.keep_text) result.text = std::make_shared<const Document>(std::move(doc));
    // The order of the handlers matters: QuestionCancelled is itself an InspectionError, and both
    // are std::exceptions, so the narrower types must come first.
    return result;
  } catch (const QuestionCancelled& error) {
    result.message = error.what();
    result.cancelled = true;
  } catch (const InspectionError& error) {
    result.message = error.what();
  } catch (const std::bad_alloc&) {
    result.message = "Out of memory";
  } catch (const std::exception& error) {
    result.message = error.what();
  }
  // Every failure ends here. The encoding, empty_file and any backup path found so far stay in the
  // result.
  log.Clear();
  result.outcome = RunOutcome::kFailed;
  result.error_cnt = error_cnt;
  result.repairs.clear();  // none of them was kept
  return result;
}

}  // namespace verifax
