/*
 * Runs the schema check over a file's text and words the outcome in Portuguese for the command
 * line. CheckFile loads the text from disk, while CheckAfterRun uses the text a run kept and falls
 * back on CheckFile where there is none. Both go through Guarded, so a failure thrown on the way
 * ends as a FileCheck with an error and no result. CheckVerdict and CheckSection only read that
 * FileCheck, and take a missing result to mean that no check was made.
 */
#include "cli/file_check.h"

#include <exception>
#include <new>
#include <string_view>
#include <utility>

#include "inspection/document.h"
#include "inspection/errors.h"
#include "inspection/file_io.h"
#include "inspection/text_util.h"

namespace verifax {

namespace {

schema::CheckOptions Options() {
  schema::CheckOptions options;
  // Limits the findings listed, not the counts: AddFindings relies on the counts going on past it.
  options.max_findings = kListedFindings;
  return options;
}

// Checks `document`, which holds the text of the file at `path`; the text must still be
// what was read when the check ends (a file cut short meanwhile reads as zeros).
void Check(const Document& document, const std::string& path, FileCheck& check) {
  schema::CheckResult result = schema::CheckDocument(document, Options());
  // Asked after the check, since the text could change while it was being read; the result is
  // handed over only once this has passed.
  if (!document.SourceIntact()) throw InspectionError(FileChangedMessage(path));
  check.result = std::move(result);
}

// "1 problema", "2 problemas".
std::string Count(std::int64_t n, std::string_view one, std::string_view many) {
  return ToDecimal(n) + " " + std::string(n == 1 ? one : many);
}

std::string_view Subject(CheckedText text) {
  switch (text) {
    case CheckedText::kFile:
      return "do ficheiro";
    case CheckedText::kWritten:
      return "do ficheiro gravado";
    case CheckedText::kWouldBeWritten:
      return "do texto que seria gravado";
    case CheckedText::kUnchangedFile:
      return "do ficheiro, que ficou como estava";
  }
  // Reached only by a value that is none of the enumerators.
  return "do ficheiro";
}

void AddFindings(std::string& out, const std::vector<schema::Finding>& findings, std::int64_t count,
                 std::string_view mark, std::string_view one, std::string_view many) {
  for (const schema::Finding& f : findings)
    out += "linha " + ToDecimal(f.line) + ": " + std::string(mark) + Wtf8ToUtf8(f.message) + "\n";
  // With 1003 problems counted and 1000 listed, 3 are left out: "mais 3 problemas não mostrados".
  // The size is made signed first, so that the subtraction cannot wrap round to a huge number.
  const std::int64_t left_out = count - static_cast<std::int64_t>(findings.size());
  if (left_out > 0) {
    out += "mais " + Count(left_out, one, many) +
           (left_out == 1 ? " não mostrado" : " não mostrados") + "\n";
  }
}

// Does `step`; a failure on the way leaves the check without a result, with its reason.
template <typename Step>
void Guarded(FileCheck& check, Step&& step) {
  try {
    step();
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base, whose branch would give the library's own wording
    // instead.
    check.result.reset();
    check.error = "Out of memory";
  } catch (const std::exception& e) {
    check.result.reset();
    check.error = e.what();
  }
}

}  // namespace

FileCheck CheckFile(const std::string& path, CheckedText text) {
  FileCheck check;
  check.text = text;
  Guarded(check, [&] {
    // The messages of a run that cannot read the file.
    if (!FileExists(path)) throw InspectionError("Ficheiro SAF-T não existe!");
    const Document document = Document::Load(path);
    check.encoding = document.source_encoding();
    Check(document, path, check);
  });
  return check;
}

std::optional<FileCheck> CheckAfterRun(const std::string& path, RunResult& result) {
  switch (result.outcome) {
    case RunOutcome::kDeclined:
      return std::nullopt;
    case RunOutcome::kFailed:
      return CheckFile(path, CheckedText::kUnchangedFile);
    case RunOutcome::kClean:
    case RunOutcome::kRepaired:
      break;
  }
  // `saved` matters only for a repaired run: it tells a file that was written from a dry run. A
  // clean run's text is the file's own either way.
  const CheckedText text = result.outcome == RunOutcome::kClean ? CheckedText::kFile
                           : result.saved                       ? CheckedText::kWritten
                                                                : CheckedText::kWouldBeWritten;
  // Takes over the run's hold on the text, so that `result` does not keep it in memory after the
  // check.
  std::shared_ptr<const Document> document = std::move(result.text);
  result.text.reset();
  if (!document) return CheckFile(path, text);  // a run that was not asked to keep it
  FileCheck check;
  check.text = text;
  Guarded(check, [&] { Check(*document, path, check); });
  return check;
}

std::string CheckVerdict(const FileCheck& check) {
  if (!check.result) return "não foi feita";
  const schema::CheckResult& r = *check.result;
  // Only problems make a text fail; warnings are mentioned but leave it passing. The counts
  // decide, not the lists, which may be cut short.
  if (r.problem_count == 0) {
    if (r.warning_count == 0) return "passa";
    return "passa, com " + Count(r.warning_count, "aviso", "avisos");
  }
  std::string verdict = "não passa, " + Count(r.problem_count, "problema", "problemas");
  if (r.warning_count > 0) verdict += " e " + Count(r.warning_count, "aviso", "avisos");
  return verdict;
}

std::string CheckSection(const FileCheck& check) {
  if (!check.result) {
    // Not read: the reason on the verdict's line (its first line).
    std::string_view error = check.error;
    // An error "A\r\nB" gives "A"; without a line break find returns npos, and substr then keeps
    // the whole message.
    return "Verificação SAF-T (PT) do ficheiro: " + CheckVerdict(check) + ": " +
           Wtf8ToUtf8(error.substr(0, error.find("\r\n"))) + "\n";
  }
  std::string out = "Verificação SAF-T (PT) " + std::string(Subject(check.text)) + ": " +
                    CheckVerdict(check) + "\n";
  const schema::CheckResult& r = *check.result;
  AddFindings(out, r.problems, r.problem_count, "", "problema", "problemas");
  AddFindings(out, r.warnings, r.warning_count, "aviso: ", "aviso", "avisos");
  return out;
}

}  // namespace verifax
