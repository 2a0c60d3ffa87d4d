/*
 * Writes one file's schema check into the JSON report, as null or as an object with its verdict,
 * counts and findings, and tells whether a check-only run got to read its file.
 */
#include "cli/check_report.h"

#include <vector>

#include "inspection/text_codec.h"

namespace verifax {

namespace {

void WriteFindings(JsonWriter& json, const std::vector<schema::Finding>& findings) {
  json.BeginArray();
  for (const schema::Finding& finding : findings) {
    json.BeginObject();
    json.Key("line");
    json.Int(finding.line);
    json.Key("column");
    json.Int(finding.column);
    json.Key("path");
    json.String(finding.path);
    json.Key("element");
    json.String(finding.element);
    json.Key("rule");
    json.String(finding.rule);
    json.Key("message");
    // Of the finding's strings only the message goes through Wtf8ToUtf8; the others are handed
    // over as they are.
    json.String(Wtf8ToUtf8(finding.message));
    json.EndObject();
  }
  json.EndArray();
}

}  // namespace

void WriteSchema(JsonWriter& json, const std::optional<FileCheck>& check) {
  // No check and a check without a result both end here; the key is already written, so a value
  // must follow.
  if (!check || !check->result) return json.Null();
  const schema::CheckResult& result = *check->result;
  json.BeginObject();
  json.Key("checked");
  json.Bool(result.checked);
  json.Key("version");
  // An empty version is told as null, not as an empty string.
  if (result.version.empty())
    json.Null();
  else
    json.String(result.version);
  json.Key("valid");
  json.Bool(result.valid());
  json.Key("problem_count");
  json.Int(result.problem_count);
  json.Key("warning_count");
  json.Int(result.warning_count);
  json.Key("problems");
  WriteFindings(json, result.problems);
  json.Key("warnings");
  WriteFindings(json, result.warnings);
  json.EndObject();
}

bool CheckedOnly(const FileRun& run) {
  return run.check_only && run.result.outcome != RunOutcome::kFailed;
}

}  // namespace verifax
