#include "cli/run_report.h"

#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>

#include "cli/check_report.h"
#include "inspection/failure_help.h"
#include "inspection/file_io.h"
#include "inspection/text_codec.h"

namespace verifax {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Engine text for other programs: UTF-8 proper, line breaks as "\n".
std::string Plain(std::string_view text) {
  std::string utf8 = Wtf8ToUtf8(text);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
    out += utf8[i];
  }
  return out;
}

Json TextOrNull(std::string_view text) {
  return text.empty() ? Json(nullptr) : Json(Plain(text));
}

const char* OutcomeName(const RunResult& result) {
  switch (result.outcome) {
    case RunOutcome::kDeclined:
      return "declined";
    case RunOutcome::kClean:
      return "clean";
    case RunOutcome::kRepaired:
      return "repaired";
    case RunOutcome::kFailed:
      return result.cancelled ? "cancelled" : "failed";
  }
  return "failed";
}

const char* EncodingName(SourceEncoding encoding) {
  switch (encoding) {
    case SourceEncoding::kAnsi:
      return "windows-1252";
    case SourceEncoding::kUtf8:
      return "utf-8";
    case SourceEncoding::kUtf16LE:
      return "utf-16le";
    case SourceEncoding::kUtf16BE:
      return "utf-16be";
  }
  return "windows-1252";
}

const char* PassName(RepairPass pass) {
  switch (pass) {
    case RepairPass::kHeader:
      return "header";
    case RepairPass::kCustomer:
      return "customer";
    case RepairPass::kTaxTable:
      return "tax_table";
    case RepairPass::kInvoice:
      return "invoice";
  }
  return "header";
}

Json RepairJson(const RepairRecord& repair) {
  Json place = Json::object();
  switch (repair.pass) {
    case RepairPass::kHeader:
      break;
    case RepairPass::kCustomer:
      place["customer"] = Plain(repair.customer_id);
      break;
    case RepairPass::kTaxTable:
      place["description"] = Plain(repair.tax_description);
      place["percentage"] = Plain(repair.tax_percentage);
      break;
    case RepairPass::kInvoice:
      place["document"] = Plain(repair.document);
      place["line"] = Plain(repair.document_line);
      break;
  }
  Json json;
  json["number"] = repair.number;
  json["pass"] = PassName(repair.pass);
  json["element"] = repair.element;
  json["where"] = Plain(repair.where);
  json["old"] = Plain(repair.old_value);
  json["new"] = Plain(repair.new_value);
  json["line"] = repair.line;
  json["place"] = std::move(place);
  json["text"] = Plain(repair.text);
  return json;
}

Json PlainOrNull(const std::optional<std::string>& text) {
  return text ? Json(Plain(*text)) : Json(nullptr);
}

Json UnansweredJson(const UnansweredQuestion& question) {
  Json json;
  json["question"] = question.question;
  json["element"] = question.element;
  json["option"] = question.option;
  json["value"] = Plain(question.value);
  json["given"] = PlainOrNull(question.given);
  json["percentage"] = PlainOrNull(question.percentage);
  json["description"] = PlainOrNull(question.description);
  json["text"] = question.text;
  return json;
}

Json FileJson(const FileRun& run) {
  const RunResult& result = run.result;
  Json json;
  json["path"] = run.path;
  json["outcome"] = CheckedOnly(run) ? "checked" : OutcomeName(result);
  json["dry_run"] = run.dry_run;
  json["backup"] = TextOrNull(result.backup_path);
  json["written"] = result.saved ? Json(run.path) : Json(nullptr);
  json["encoding"] = result.encoding ? Json(EncodingName(*result.encoding)) : Json(nullptr);
  if (result.outcome == RunOutcome::kFailed) {
    Json failure;
    failure["code"] = TextOrNull(FailureCode(result.message));
    failure["message"] = Plain(result.message);
    failure["explanation"] = TextOrNull(ExplainFailure(result.message, result.empty_file));
    json["failure"] = std::move(failure);
  } else {
    json["failure"] = nullptr;
  }
  const bool kept = result.outcome == RunOutcome::kClean || result.outcome == RunOutcome::kRepaired;
  json["repair_count"] = kept ? result.error_cnt : 0;
  Json repairs = Json::array();
  for (const RepairRecord& repair : result.repairs) repairs.push_back(RepairJson(repair));
  json["repairs"] = std::move(repairs);
  Json unanswered = Json::array();
  for (const UnansweredQuestion& question : run.unanswered)
    unanswered.push_back(UnansweredJson(question));
  json["unanswered"] = std::move(unanswered);
  json["schema"] = SchemaJson(run.check);
  return json;
}

}  // namespace

std::string ReportJson(const std::vector<FileRun>& runs, const std::vector<std::string>& problems,
                       int exit_status) {
  Json report;
  report["program"] = "verifax-cli";
  report["version"] = VERIFAX_VERSION;
  report["report_version"] = kReportVersion;
  Json files = Json::array();
  Json totals = {{"files", 0},  {"repairs", 0},   {"clean", 0},    {"repaired", 0},
                 {"failed", 0}, {"cancelled", 0}, {"declined", 0}, {"checked", 0}};
  for (const FileRun& run : runs) {
    Json file = FileJson(run);
    totals["files"] = totals["files"].get<int>() + 1;
    totals["repairs"] = totals["repairs"].get<int>() + file["repair_count"].get<int>();
    const std::string outcome = file["outcome"].get<std::string>();
    totals[outcome] = totals[outcome].get<int>() + 1;
    files.push_back(std::move(file));
  }
  AddCheckTotals(totals, runs);
  report["files"] = std::move(files);
  report["totals"] = std::move(totals);
  report["problems"] = problems;
  report["exit_status"] = exit_status;
  // Paths are bytes as given: anything that is not UTF-8 shows as U+FFFD.
  return report.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

ReportFile::~ReportFile() {
  if (!temporary_.empty()) {
    std::error_code ec;
    fs::remove(temporary_, ec);
  }
  removed_on_interrupt_.reset();
}

bool ReportFile::Open(const std::string& path, std::string& error) {
  target_ = PathFromUtf8(path);
  std::error_code ec;
  if (fs::is_directory(target_, ec)) {
    error = "é uma pasta";
    return false;
  }
  std::random_device random;
  for (int attempt = 0; attempt < 16 && temporary_.empty(); ++attempt) {
    fs::path candidate = target_;
    candidate += ".tmp-" + std::to_string(random() % 1000000000u);
    if (fs::exists(candidate, ec)) continue;
    errno = 0;
    std::ofstream out(candidate, std::ios::binary);
    if (!out) {
      error = errno != 0 ? SystemErrorText(errno) : "não é possível criar o ficheiro";
      return false;
    }
    temporary_ = candidate;
    removed_on_interrupt_.emplace(temporary_);
  }
  if (temporary_.empty()) {
    error = "não há nome livre para o ficheiro temporário";
    return false;
  }
  return true;
}

bool ReportFile::Commit(const std::string& text, std::string& error) {
  if (temporary_.empty()) {
    error = "o ficheiro temporário não existe";
    return false;
  }
  {
    errno = 0;
    std::ofstream out(temporary_, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) error = errno != 0 ? SystemErrorText(errno) : "a escrita falhou";
  }
  std::error_code ec;
  if (error.empty()) {
    fs::rename(temporary_, target_, ec);
    if (ec) error = ec.message();
  }
  if (!error.empty()) {
    fs::remove(temporary_, ec);
    temporary_.clear();
    removed_on_interrupt_.reset();
    return false;
  }
  temporary_.clear();
  removed_on_interrupt_.reset();
  return true;
}

}  // namespace verifax
