#include "cli/cli_app.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "cli/cli_options.h"
#include "cli/cli_prompts.h"
#include "cli/file_check.h"
#include "cli/file_list.h"
#include "cli/kept_pane.h"
#include "cli/run_report.h"
#include "inspection/file_io.h"
#include "inspection/helper_threads.h"
#include "inspection/text_codec.h"
#include "inspection/text_util.h"

namespace verifax {

namespace {

constexpr std::string_view kProgram = "verifax-cli: ";

// The system's folder for temporary files, where the pane's lines go beyond memory.
std::filesystem::path TemporaryFolder() {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path() : folder;
}

// How much of a run's pane stays in memory: a sixteenth of the file's size, at most 64 MiB
// (a hundred thousand repairs log some 6 MB), and no more than a scratch file keeps in
// memory where a report is written, whose run has no room to spare beyond the file's size
// and the report's own buffer (its repairs' lines are then the report's to keep).
std::size_t PaneInMemory(const std::string& path, bool report) {
  if (report) return 0;
  constexpr std::uintmax_t kMost = std::uintmax_t(64) << 20;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(PathFromUtf8(path), ec);
  return ec ? 0 : static_cast<std::size_t>(std::min(size / 16, kMost));
}

void WriteLines(std::ostream& out, std::string_view text) {
  std::string lines;
  AppendLines(lines, text);
  out << lines;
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

// --check: the verdict after a summary line.
std::string VerdictNote(const FileRun& run) {
  return "; verificação: " + (run.check ? CheckVerdict(*run.check) : "não foi feita");
}

// --check: the summary's line of the checks' verdicts.
void WriteCheckTotals(std::ostream& out, const std::vector<FileRun>& runs,
                      std::string_view not_checked_one, std::string_view not_checked_many) {
  std::size_t pass = 0, fail = 0, not_checked = 0;
  for (const FileRun& run : runs) {
    if (!run.check || !run.check->result) {
      ++not_checked;
    } else {
      ++(run.check->has_problems() ? fail : pass);
    }
  }
  out << Count(pass, "passa", "passam") << ", " << Count(fail, "não passa", "não passam") << ", "
      << Count(not_checked, not_checked_one, not_checked_many) << '\n';
}

void WriteSummary(std::ostream& out, const std::vector<FileRun>& runs,
                  const std::vector<std::string>& problems, bool check) {
  std::size_t clean = 0, repaired = 0, failed = 0, cancelled = 0, declined = 0, repairs = 0;
  out << "Resumo:\n";
  for (const FileRun& run : runs) {
    out << SummaryLine(run) << (check ? VerdictNote(run) : std::string()) << '\n';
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
  if (check) {
    out << "Verificação: ";
    WriteCheckTotals(out, runs, "não verificado", "não verificados");
  }
}

// --check-only: a line per file with its verdict (or why it could not be read), then the
// totals.
void WriteCheckOnlySummary(std::ostream& out, const std::vector<FileRun>& runs,
                           const std::vector<std::string>& problems) {
  out << "Resumo:\n";
  for (const FileRun& run : runs) {
    out << "  " << run.path << ": ";
    if (run.check && run.check->result) {
      out << CheckVerdict(*run.check) << '\n';
    } else {
      std::string_view message = run.result.message;
      out << "não foi lido: " << Wtf8ToUtf8(message.substr(0, message.find("\r\n"))) << '\n';
    }
  }
  for (const std::string& problem : problems) out << "  " << problem << '\n';
  out << "Total: " << Count(runs.size(), "ficheiro", "ficheiros") << ": ";
  WriteCheckTotals(out, runs, "não lido", "não lidos");
}

// --check-only: one file checked as it is; its section where a run's pane would be, or,
// when it cannot be read, the message as a failed run's.
FileRun CheckOnly(const std::string& path, bool many, std::ostream& pane, std::ostream& err) {
  FileRun run{path, false, RunResult(), {}, std::nullopt};
  run.check_only = true;
  FileCheck check = CheckFile(path);
  run.result.encoding = check.encoding;
  if (check.result) {
    pane << CheckSection(check);
  } else {
    run.result.outcome = RunOutcome::kFailed;
    run.result.message = check.error;
    WriteLines(many ? pane : err, check.error);
  }
  run.check = std::move(check);
  return run;
}

}  // namespace

int ExitStatus(bool any_failed, bool any_problems, bool any_repaired) {
  if (any_failed) return kExitFailed;
  if (any_problems) return kExitProblems;
  return any_repaired ? kExitRepaired : kExitClean;
}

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

  FileList list = ListFiles(options.files, options.check_only ? "verificado" : "inspecionado");
  // One file as before; more, or a folder, each under its path and a summary at the end.
  const bool many = options.files.size() > 1 || list.has_folder;
  if (many && options.has_company_answers()) {
    err << CompanyAnswersUsageError(options).text << std::flush;
    return kUsageExitCode;
  }

  // With the report on stdout, everything else goes to stderr.
  const bool report_to_stdout = options.report && *options.report == "-";
  std::ostream& pane = report_to_stdout ? err : out;
  // The report is written whole or not at all: to a temporary file beside FILE, or for
  // standard output to a scratch file that is copied out when every file is done.
  ReportFile report_file;
  if (options.report) {
    std::string error;
    std::error_code ec;
    const bool opened = report_to_stdout ? report_file.OpenForStream(
                                               out, std::filesystem::temp_directory_path(ec), error)
                                         : report_file.Open(*options.report, error);
    if (!opened) {
      err << kProgram << "não é possível escrever o relatório '" << *options.report
          << "': " << error << '\n'
          << std::flush;
      return kExitFailed;
    }
  }
  for (const std::string& problem : list.problems) err << kProgram << problem << '\n';
  for (const std::string& repeat : list.repeats) err << kProgram << repeat << '\n';
  err << std::flush;
  // The report is written as the files are inspected.
  std::optional<ReportWriter> report;
  // A long run's repairs go out while it goes on where there are processors to spare for
  // the three threads that lay them out and write them, beside those the run shares its
  // own work with.
  if (options.report)
    report.emplace(report_file.stream(), report_file.folder(), HelperThreads() >= 3);

  CliPrompts prompts(options, in, err, stdin_is_terminal && !options.no_input);
  std::vector<TTax> tax_info;  // answers carry over from one file to the next
  std::vector<FileRun> runs;
  for (const std::string& path : list.files) {
    if (many) pane << "==> " << path << " <==\n" << std::flush;
    if (options.check_only) {
      runs.push_back(CheckOnly(path, many, pane, err));
      if (report) report->File(runs.back());
      if (many) pane << '\n';
      pane << std::flush;
      err << std::flush;
      continue;
    }
    RunOptions run;
    run.file_path = path;
    run.dry_run = options.dry_run;
    run.number_format = number_format;
    run.repair_sink = report ? &report->repairs() : nullptr;
    run.keep_text = options.check;

    if (report) report->Inspecting(path, options.dry_run);
    // With a report, the repairs' lines are taken from its records when the pane is written.
    KeptPane log(PaneInMemory(path, report.has_value()), TemporaryFolder(), 0,
                 report ? &report->repair_lines() : nullptr);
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
    FileRun& file_run = runs.emplace_back(
        FileRun{path, options.dry_run, std::move(result), prompts.TakeUnanswered(), std::nullopt});
    for (const UnansweredQuestion& question : file_run.unanswered)
      err << kProgram << (many ? path + ": " : std::string()) << question.text << '\n';
    err << std::flush;
    // The file's repairs go into the report while its pane is printed and it is checked.
    if (report) report->Start(file_run);

    RunResult& ended = file_run.result;
    switch (ended.outcome) {
      case RunOutcome::kDeclined:
        break;
      case RunOutcome::kFailed:
        // One file: the message alone on stderr; several: under its path with the rest.
        WriteLines(many ? pane : err, ended.message);
        // The write failed after the backup was made: the original is there.
        if (!ended.backup_path.empty()) {
          err << kProgram << "o ficheiro original está guardado na cópia de segurança '"
              << Wtf8ToUtf8(ended.backup_path) << "'\n";
        }
        break;
      case RunOutcome::kClean:
      case RunOutcome::kRepaired:
        log.WriteTo(pane);
        break;
    }
    if (options.check) {
      // The text the run ended with, or the file as the failed run left it; its section
      // after an empty line when the pane (or, with several files, the message) is there.
      file_run.check = CheckAfterRun(path, ended);
      if (file_run.check) {
        const bool after_pane = ended.outcome != RunOutcome::kFailed || many;
        pane << (after_pane ? "\n" : "") << CheckSection(*file_run.check);
      }
    }
    if (many) pane << '\n';
    pane << std::flush;
    err << std::flush;
    if (report) report->File(file_run);
  }
  if (many) {
    if (options.check_only) {
      WriteCheckOnlySummary(pane, runs, list.problems);
    } else {
      WriteSummary(pane, runs, list.problems, options.check);
    }
    pane << std::flush;
  }

  bool any_failed = !list.problems.empty(), any_repaired = false, any_problems = false;
  for (const FileRun& run : runs) {
    any_failed = any_failed || Failed(run.result);
    any_repaired = any_repaired || run.result.outcome == RunOutcome::kRepaired;
    any_problems = any_problems || (run.check && run.check->has_problems());
  }
  int status = ExitStatus(any_failed, any_problems, any_repaired);

  if (report) {
    report->Finish(list.problems, status);
    report.reset();  // its repairs' scratch file goes
    std::string error;
    if (!report_file.Commit(error)) {
      err << kProgram << "não é possível escrever o relatório '" << *options.report
          << "': " << error << '\n'
          << std::flush;
      status = kExitFailed;
    }
  }
  return status;
}

}  // namespace verifax
