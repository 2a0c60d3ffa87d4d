#pragma once

#include <optional>

#include "cli/file_check.h"
#include "cli/json_writer.h"
#include "cli/run_report.h"

namespace verifax {

/// Writes a file's `schema` object in the report (docs/report.md) as the value of the key
/// just written: `checked`, `version`, `valid`, `problem_count`, `warning_count`,
/// `problems` and `warnings`, each finding with `line`, `column`, `path`, `element`,
/// `rule`, `message`; null when the file was not checked (no --check or --check-only, a
/// declined run, a file that could not be read).
void WriteSchema(JsonWriter& json, const std::optional<FileCheck>& check);

/// --check-only: the file was read and checked (its outcome is `checked`); one that could
/// not be read is `failed`, as a run that cannot read it.
bool CheckedOnly(const FileRun& run);

}  // namespace verifax
