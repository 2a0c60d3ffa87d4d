#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "schema/finding.h"

namespace verifax {
class Document;
}

namespace verifax::schema {

struct CheckOptions {
  /// Called now and then with the fraction of the text read so far (0 to 1), on the
  /// thread that runs the check. Returning false stops the check.
  std::function<bool(double fraction)> progress;
  /// Problems and warnings kept, each; more are only counted.
  std::size_t max_findings = 10000;
};

/// What the check found: whether the authority's validation would accept the file, and
/// where it would not.
struct CheckResult {
  bool checked = false;            // the whole text was read (false: stopped through `progress`)
  std::string version;             // the SAF-T (PT) version the file's namespace names, or ""
  std::vector<Finding> problems;   // in the order of the text
  std::vector<Finding> warnings;   // never make the file invalid
  std::int64_t problem_count = 0;  // all of them, also those past max_findings
  std::int64_t warning_count = 0;

  /// Checked to the end and without a problem.
  bool valid() const { return checked && problem_count == 0; }
};

/// Builds the compiled schema and initialises the XML parser. CheckDocument does it on
/// first use; a program that checks on another thread calls it once from its main
/// thread first (the parser's initialisation is not meant for two threads at once).
void PrepareCheck();

/// Checks a document text against the authority's SAF-T (PT) 1.04_01 schema: well-formed
/// XML, encoding, root and namespace, every rule of the schema. The text is read as the
/// file would be written, so a corrected text can be checked before it is; lines and
/// columns are those of that text. The document must not change, nor be read by another
/// thread, during the check (reading it moves its cursor).
CheckResult CheckDocument(const Document& document, const CheckOptions& options = {});

/// Checks a file's bytes, decoded as the program reads every file.
CheckResult CheckBytes(std::string_view file_bytes, const CheckOptions& options = {});

}  // namespace verifax::schema
