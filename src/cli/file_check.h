#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "inspection/inspection_run.h"
#include "inspection/text_codec.h"
#include "schema/schema_check.h"

namespace verifax {

/// Problems, and warnings, that verifax-cli lists for one file (and its report holds);
/// more are counted and the listing says how many were left out.
inline constexpr std::size_t kListedFindings = 1000;

/// Which text of a file the schema check read.
enum class CheckedText {
  kFile,            ///< the file as it is: --check-only, or a run with nothing to repair
  kWritten,         ///< the file as the run wrote it
  kWouldBeWritten,  ///< the text a dry run would have written
  kUnchangedFile,   ///< the file as it is, left as it was by a run that failed
};

/// One file's schema check in verifax-cli.
struct FileCheck {
  CheckedText text = CheckedText::kFile;
  /// What the check found; nullopt when the file could not be read (see `error`).
  std::optional<schema::CheckResult> result;
  /// Why the file could not be read: the message a run gives for it (engine text).
  std::string error;
  /// How the file was read; nullopt when it was not, or when a run's text was checked.
  std::optional<SourceEncoding> encoding;

  /// Read to the end, with a problem: the authority would not accept the text.
  bool has_problems() const { return result && !result->valid(); }
};

/// Checks a file as it is on disk, read as a run reads it.
FileCheck CheckFile(const std::string& path, CheckedText text = CheckedText::kFile);

/// Checks what a run kept with RunOptions::keep_text: the text as written, or as a dry
/// run would write it, a file without repairs as read; for a failed or cancelled run, the
/// file as it is on disk. Takes the text out of `result`. Nothing for a declined run:
/// nothing was read.
std::optional<FileCheck> CheckAfterRun(const std::string& path, RunResult& result);

/// The verdict in a few words: "passa", "passa, com 1 aviso", "não passa, 2 problemas e
/// 1 aviso"; for a file that could not be read, "não foi feita".
std::string CheckVerdict(const FileCheck& check);

/// The check's section of stdout, "\n" after each line: the verdict line ("Verificação
/// SAF-T (PT) do ficheiro gravado: não passa, 1 problema"), then a line for each problem
/// ("linha 6: Header: falta ..."), then for each warning ("linha 13: aviso: ..."), and a
/// line for those left out of the listing.
std::string CheckSection(const FileCheck& check);

}  // namespace verifax
