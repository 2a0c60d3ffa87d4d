#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "cli/file_check.h"
#include "cli/run_report.h"

namespace verifax {

/// A file's `schema` object in the report (docs/report.md): `checked`, `version`, `valid`,
/// `problem_count`, `warning_count`, `problems` and `warnings`, each finding with `line`,
/// `column`, `path`, `element`, `rule`, `message`; null when the file was not checked
/// (no --check or --check-only, a declined run, a file that could not be read).
nlohmann::ordered_json SchemaJson(const std::optional<FileCheck>& check);

/// --check-only: the file was read and checked (its outcome is `checked`); one that could
/// not be read is `failed`, as a run that cannot read it.
bool CheckedOnly(const FileRun& run);

/// Adds the totals of the schema checks to the report's `totals`: `schema_valid`, the
/// files checked that pass, and `schema_invalid`, those that do not.
void AddCheckTotals(nlohmann::ordered_json& totals, const std::vector<FileRun>& runs);

}  // namespace verifax
