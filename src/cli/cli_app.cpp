#include "cli/cli_app.h"

#include <cstddef>
#include <exception>
#include <filesystem>
#include <string_view>

#include "cli/cli_options.h"
#include "cli/cli_prompts.h"
#include "cli/file_list.h"
#include "cli/run_report.h"
#include "inspection/text_codec.h"
#include "inspection/text_util.h"

namespace verifax {

namespace {

constexpr std::string_view kProgram = "verifax-cli: ";

/// The results pane, kept in memory until the run ends.
class MemoryLog : public LogSink {
 public:
  void Log(std::string_view text) override { texts_.emplace_back(text); }
  void Clear() override { texts_.clear(); }
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  std::vector<std::string> texts_;
};

// Writes `text` as lines: each piece between CR LF pairs, then "\n".
void WriteLines(std::ostream& out, std::string_view text) {
  for (;;) {
    std::size_t brk = text.find("\r\n");
    out << Wtf8ToUtf8(text.substr(0, brk)) << '\n';
    if (brk == std::string_view::npos) return;
    text.remove_prefix(brk + 2);
  }
}

// "1 correção", "2 correções".
std::string Count(std::size_t n, std::string_view one, std::string_view many) {
  return ToDecimal(static_cast<long long>(n)) + " " + std::string(n == 1 ? one : many);
}

bool Failed(const RunResult& result) {
  return result.outcome == RunOutcome::kFailed;
}

int Repairs(const RunResult& result) {
  return Failed(result) || result.outcome == RunOutcome::kDeclined ? 0 : result.error_cnt;
}

// One line of the summary: the path, the outcome, the repairs (and a failure's first line).
std::string SummaryLine(const FileRun& run) {
  const RunResult& result = run.result;
  std::string outcome;
  switch (result.outcome) {
    case RunOutcome::kClean:
      outcome = "sem erros";
      break;
    case RunOutcome::kRepaired:
      outcome = run.dry_run ? "corrigido (simulação)" : "corrigido";
      break;
    case RunOutcome::kFailed:
      outcome = result.cancelled ? "cancelado" : "falhou";
      break;
    case RunOutcome::kDeclined:
      outcome = "recusado";
      break;
  }
  std::string line = "  " + run.path + ": " + outcome + ", " +
                     Count(std::size_t(Repairs(result)), "correção", "correções");
  if (Failed(result) && !result.cancelled) {
    std::string_view message = result.message;
    line += ": " + Wtf8ToUtf8(message.substr(0, message.find("\r\n")));
  }
  return line;
}

void WriteSummary(std::ostream& out, const std::vector<FileRun>& runs,
                  const std::vector<std::string>& problems) {
  std::size_t clean = 0, repaired = 0, failed = 0, cancelled = 0, declined = 0, repairs = 0;
  out << "Resumo:\n";
  for (const FileRun& run : runs) {
    out << SummaryLine(run) << '\n';
    repairs += std::size_t(Repairs(run.result));
    switch (run.result.outcome) {
      case RunOutcome::kClean:
        ++clean;
        break;
      case RunOutcome::kRepaired:
        ++repaired;
        break;
      case RunOutcome::kFailed:
        ++(run.result.cancelled ? cancelled : failed);
        break;
      case RunOutcome::kDeclined:
        ++declined;
        break;
    }
  }
  for (const std::string& problem : problems) out << "  " << problem << '\n';
  out << "Total: " << Count(runs.size(), "ficheiro", "ficheiros") << ", "
      << Count(repairs, "correção", "correções") << ": " << clean << " sem erros, "
      << Count(repaired, "corrigido", "corrigidos") << ", " << failed
      << (failed == 1 ? " falhou" : " falharam") << ", "
      << Count(cancelled, "cancelado", "cancelados") << ", "
      << Count(declined, "recusado", "recusados") << '\n';
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err, bool stdin_is_terminal, const NumberFormat& number_format) {
  ParseResult parsed = ParseArguments(args);
  switch (parsed.status) {
    case ParseStatus::kExit:
      out << parsed.text << std::flush;
      return kExitClean;
    case ParseStatus::kUsageError:
      err << parsed.text << std::flush;
      return kUsageExitCode;
    case ParseStatus::kRun:
      break;
  }
  const CliOptions& options = parsed.options;

  FileList list = ListFiles(options.files);
  // One file as before; more, or a folder, each under its path and a summary at the end.
  const bool many = options.files.size() > 1 || list.has_folder;
  if (many && options.has_company_answers()) {
    err << CompanyAnswersUsageError(options).text << std::flush;
    return kUsageExitCode;
  }

  // With the report on stdout, everything else goes to stderr.
  const bool report_to_stdout = options.report && *options.report == "-";
  std::ostream& pane = report_to_stdout ? err : out;
  ReportFile report_file;
  if (options.report && !report_to_stdout) {
    std::string error;
    if (!report_file.Open(*options.report, error)) {
      err << kProgram << "não é possível escrever o relatório '" << *options.report
          << "': " << error << '\n'
          << std::flush;
      return kExitFailed;
    }
  }
  for (const std::string& problem : list.problems) err << kProgram << problem << '\n';
  for (const std::string& repeat : list.repeats) err << kProgram << repeat << '\n';
  err << std::flush;

  CliPrompts prompts(options, in, err, stdin_is_terminal && !options.no_input);
  std::vector<TTax> tax_info;  // answers carry over from one file to the next
  std::vector<FileRun> runs;
  for (const std::string& path : list.files) {
    if (many) pane << "==> " << path << " <==\n" << std::flush;
    RunOptions run;
    run.file_path = path;
    run.dry_run = options.dry_run;
    run.number_format = number_format;
    run.keep_repairs = options.report.has_value();

    MemoryLog log;
    RunResult result;
    try {
      result = RunInspection(run, prompts, log, tax_info);
    } catch (const std::exception& e) {
      // The engine reports its own failures in the result; anything that still escapes
      // (out of memory, say) is a failed run all the same.
      result = RunResult();
      result.outcome = RunOutcome::kFailed;
      result.message = e.what();
    }
    // What a cancelled run was waiting for, and the option that answers it; with
    // several files, each line names its file.
    std::vector<UnansweredQuestion> unanswered = prompts.TakeUnanswered();
    for (const UnansweredQuestion& question : unanswered)
      err << kProgram << (many ? path + ": " : std::string()) << question.text << '\n';
    err << std::flush;

    switch (result.outcome) {
      case RunOutcome::kDeclined:
        break;
      case RunOutcome::kFailed:
        // One file: the message alone on stderr; several: under its path with the rest.
        WriteLines(many ? pane : err, result.message);
        // The write failed after the backup was made: the original is there.
        if (!result.backup_path.empty()) {
          err << kProgram << "o ficheiro original está guardado na cópia de segurança '"
              << Wtf8ToUtf8(result.backup_path) << "'\n";
        }
        break;
      case RunOutcome::kClean:
      case RunOutcome::kRepaired:
        for (const std::string& text : log.texts()) WriteLines(pane, text);
        break;
    }
    if (many) pane << '\n';
    pane << std::flush;
    err << std::flush;
    runs.push_back(FileRun{path, options.dry_run, std::move(result), std::move(unanswered)});
  }
  if (many) {
    WriteSummary(pane, runs, list.problems);
    pane << std::flush;
  }

  bool any_failed = !list.problems.empty(), any_repaired = false;
  for (const FileRun& run : runs) {
    any_failed = any_failed || Failed(run.result);
    any_repaired = any_repaired || run.result.outcome == RunOutcome::kRepaired;
  }
  int status = any_failed ? kExitFailed : any_repaired ? kExitRepaired : kExitClean;

  if (options.report) {
    const std::string json = ReportJson(runs, list.problems, status);
    if (report_to_stdout) {
      out << json << std::flush;
    } else {
      std::string error;
      if (!report_file.Commit(json, error)) {
        err << kProgram << "não é possível escrever o relatório '" << *options.report
            << "': " << error << '\n'
            << std::flush;
        status = kExitFailed;
      }
    }
  }
  return status;
}

}  // namespace verifax
