#include "cli/check_report.h"

#include <vector>

#include "inspection/text_codec.h"

namespace verifax {

namespace {

using Json = nlohmann::ordered_json;

Json FindingJson(const schema::Finding& finding) {
  Json json;
  json["line"] = finding.line;
  json["column"] = finding.column;
  json["path"] = finding.path;
  json["element"] = finding.element;
  json["rule"] = finding.rule;
  json["message"] = Wtf8ToUtf8(finding.message);
  return json;
}

Json FindingsJson(const std::vector<schema::Finding>& findings) {
  Json list = Json::array();
  for (const schema::Finding& finding : findings) list.push_back(FindingJson(finding));
  return list;
}

}  // namespace

Json SchemaJson(const std::optional<FileCheck>& check) {
  if (!check || !check->result) return nullptr;
  const schema::CheckResult& result = *check->result;
  Json json;
  json["checked"] = result.checked;
  json["version"] = result.version.empty() ? Json(nullptr) : Json(result.version);
  json["valid"] = result.valid();
  json["problem_count"] = result.problem_count;
  json["warning_count"] = result.warning_count;
  json["problems"] = FindingsJson(result.problems);
  json["warnings"] = FindingsJson(result.warnings);
  return json;
}

bool CheckedOnly(const FileRun& run) {
  return run.check_only && run.result.outcome != RunOutcome::kFailed;
}

void AddCheckTotals(Json& totals, const std::vector<FileRun>& runs) {
  int valid = 0, invalid = 0;
  for (const FileRun& run : runs) {
    if (!run.check || !run.check->result) continue;
    ++(run.check->result->valid() ? valid : invalid);
  }
  totals["schema_valid"] = valid;
  totals["schema_invalid"] = invalid;
}

}  // namespace verifax
