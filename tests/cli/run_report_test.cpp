// The report's repairs, written on a thread of their own in blocks: every text as the JSON
// library writes it once made plain (UTF-8, CR LF as LF), whichever way each repair went.

#include "cli/run_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli_test_util.h"
#include "inspection/text_codec.h"

namespace verifax {
namespace {

using Json = nlohmann::ordered_json;
using testing::ScratchDir;

std::string Dumped(const Json& json) {
  return json.dump(2, ' ', false, Json::error_handler_t::replace);
}

// Engine text as the report gives it: UTF-8, CR LF as LF.
std::string Plain(const std::string& text) {
  std::string utf8 = Wtf8ToUtf8(text), out;
  for (std::size_t i = 0; i < utf8.size(); ++i)
    if (!(utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')) out += utf8[i];
  return out;
}

// Texts a repair's fields may hold: plain; each byte JSON escapes; a lone CR and a CR LF;
// UTF-8, WTF-8 (a lone surrogate) and bytes that are neither; long ones.
const std::vector<std::string> kTexts = {
    "",
    "Un",
    "Doc. #FT 2023A/1  Linha #1",
    "1> Doc. #FT 2023A/1  Linha #1 (UnitOfMeasure): \"\" -> \"Un\"",
    "back\\slash",
    std::string("nul \0 and \x01\x1f\x7f", 13),
    "\b\t\n\f",
    "lone\rCR",
    "two\r\nlines",
    "Conceição €",
    "surrogate \xED\xA0\x80 alone",
    "Latin-1 \xE9 \xFF",
    std::string(300, 'x') + "\"" + std::string(40, '\t'),
};

RepairRecord Record(int number, std::size_t k) {
  const auto text = [&](std::size_t shift) { return kTexts[(k + shift) % kTexts.size()]; };
  RepairRecord r;
  r.number = number;
  r.pass = static_cast<RepairPass>(k % 4);
  r.element = k % 5 == 0 ? text(0) : std::string("UnitOfMeasure");
  r.where = text(1);
  switch (r.pass) {
    case RepairPass::kHeader:
      break;
    case RepairPass::kCustomer:
      r.customer_id = text(2);
      break;
    case RepairPass::kTaxTable:
      r.tax_description = text(2);
      r.tax_percentage = text(3);
      break;
    case RepairPass::kInvoice:
      r.document = text(2);
      r.document_line = text(3);
      break;
  }
  r.old_value = text(4);
  r.new_value = text(5);
  r.text = k % 3 == 0 ? text(6) : kTexts[3];
  r.line = static_cast<std::int64_t>(k * 7);
  return r;
}

// The repair as the report gives it, built with the JSON library.
Json Expected(const RepairRecord& r) {
  static const char* const kPasses[] = {"header", "customer", "tax_table", "invoice"};
  Json place = Json::object();
  switch (r.pass) {
    case RepairPass::kHeader:
      break;
    case RepairPass::kCustomer:
      place["customer"] = Plain(r.customer_id);
      break;
    case RepairPass::kTaxTable:
      place["description"] = Plain(r.tax_description);
      place["percentage"] = Plain(r.tax_percentage);
      break;
    case RepairPass::kInvoice:
      place["document"] = Plain(r.document);
      place["line"] = Plain(r.document_line);
      break;
  }
  Json repair;
  repair["number"] = r.number;
  repair["pass"] = kPasses[static_cast<int>(r.pass)];
  repair["element"] = Json::parse(Dumped(Json(r.element)));  // a name, as it stands
  repair["where"] = Plain(r.where);
  repair["old"] = Plain(r.old_value);
  repair["new"] = Plain(r.new_value);
  repair["line"] = r.line;
  repair["place"] = place;
  repair["text"] = Plain(r.text);
  return repair;
}

FileRun Repaired(const std::string& path, int repairs) {
  FileRun run;
  run.path = path;
  run.dry_run = true;
  run.result.outcome = repairs > 0 ? RunOutcome::kRepaired : RunOutcome::kClean;
  run.result.error_cnt = repairs;
  return run;
}

// Three files: many repairs of every kind (past the scratch store's memory and several
// blocks), through Start and File; none; a few, through File alone, their lines moved by
// later repairs.
TEST(RunReportTest, RepairsAsTheLibraryWritesThem) {
  ScratchDir scratch;
  std::ostringstream out;
  std::vector<Json> expected_files;
  {
    ReportWriter report(out, scratch.path());
    const std::size_t kMany = 4000;
    Json many = Json::array();
    for (std::size_t k = 0; k < kMany; ++k) {
      const RepairRecord r = Record(int(k + 1), k);
      report.repairs().Repair(r);
      many.push_back(Expected(r));
    }
    const FileRun first = Repaired("first.xml", int(kMany));
    report.Start(first);
    report.File(first);
    expected_files.push_back(many);

    const FileRun second = Repaired("second.xml", 0);
    report.File(second);
    expected_files.push_back(Json::array());

    Json few = Json::array();
    std::vector<std::int64_t> lines;
    for (std::size_t k = 0; k < 3; ++k) {
      const RepairRecord r = Record(int(k + 1), k + 5);
      report.repairs().Repair(r);
      lines.push_back(std::int64_t(100 + k));
      Json repair = Expected(r);
      repair["line"] = lines.back();
      few.push_back(repair);
    }
    report.repairs().Lines(lines);
    report.File(Repaired("third.xml", 3));
    expected_files.push_back(few);
    report.Finish({}, 0);
  }
  const std::string text = out.str();
  // Laid out byte for byte as the library lays out the same values.
  ASSERT_EQ(text, Dumped(Json::parse(text)) + "\n");
  const Json report = Json::parse(text);
  ASSERT_EQ(report["files"].size(), expected_files.size());
  for (std::size_t f = 0; f < expected_files.size(); ++f) {
    const Json& repairs = report["files"][f]["repairs"];
    ASSERT_EQ(repairs.size(), expected_files[f].size()) << f;
    for (std::size_t k = 0; k < repairs.size(); ++k)
      ASSERT_EQ(repairs[k], expected_files[f][k]) << "file " << f << ", repair " << k;
    EXPECT_EQ(report["files"][f]["unanswered"], Json::array());
  }
  EXPECT_EQ(report["totals"]["repairs"], 4003);
}

// A run that failed: its repairs are not reported, nor carried to the next file.
TEST(RunReportTest, RepairsOfAFailedRunAreDropped) {
  ScratchDir scratch;
  std::ostringstream out;
  {
    ReportWriter report(out, scratch.path());
    report.repairs().Repair(Record(1, 3));
    FileRun failed = Repaired("failed.xml", 1);
    failed.result.outcome = RunOutcome::kFailed;
    failed.result.message = "Ficheiro SAF-T não existe!";
    report.Start(failed);
    report.File(failed);
    report.File(Repaired("clean.xml", 0));
    report.Finish({}, 1);
  }
  const Json report = Json::parse(out.str());
  EXPECT_EQ(report["files"][0]["repairs"], Json::array());
  EXPECT_EQ(report["files"][0]["repair_count"], 0);
  EXPECT_EQ(report["files"][1]["repairs"], Json::array());
}

// What a run does to a report as the engine does it, for a report written with and without
// its repairs written ahead: `forecast_at` repairs are taken before the forecast, if any.
struct AheadCase {
  const char* name;
  int repairs;         // taken in all
  int forecast_at;     // repairs taken before the forecast
  int forecast;        // the repairs the forecast expects; 0: no forecast
  RunOutcome outcome;  // how the run ends
  bool lines_moved;    // Lines is called at the end
};

// The report of two runs (a clean one between), as its file holds it once committed.
std::string ReportOf(const std::filesystem::path& folder, const AheadCase& c, bool ahead) {
  const std::filesystem::path path = folder / (ahead ? "ahead.json" : "plain.json");
  ReportFile file;
  std::string error;
  EXPECT_TRUE(file.Open(path.string(), error)) << error;
  {
    ReportWriter report(file.stream(), folder, ahead);
    for (int round = 0; round < 2; ++round) {
      const std::string name = "run" + std::to_string(round) + ".xml";
      report.Inspecting(name, round == 1);
      std::vector<std::int64_t> lines;
      for (int k = 0; k < c.repairs; ++k) {
        if (k == c.forecast_at && c.forecast > 0) {
          RunResult forecast;
          forecast.outcome = RunOutcome::kRepaired;
          forecast.error_cnt = c.forecast;
          forecast.encoding = SourceEncoding::kAnsi;
          report.repairs().Expect(forecast);
        }
        report.repairs().Repair(Record(k + 1, std::size_t(k)));
        lines.push_back(1000 + k);
      }
      if (c.lines_moved) report.repairs().Lines(lines);
      FileRun run = Repaired(name, c.repairs);
      run.dry_run = round == 1;
      run.result.outcome = c.outcome;
      run.result.encoding = SourceEncoding::kAnsi;
      if (c.outcome == RunOutcome::kFailed) run.result.message = "Ficheiro SAF-T inválido!";
      report.Start(run);
      report.File(run);
      report.Inspecting("clean.xml", false);
      report.File(Repaired("clean.xml", 0));
    }
    report.Finish({}, 1);
  }
  EXPECT_TRUE(file.Commit(error)) << error;
  return testing::ReadBytes(path);
}

// Repairs written ahead, where the forecast puts them, make the same report as those
// written once the run has ended: where the run ends as forecast, and where it does not
// (the count with other digits, a failure, lines moved), the report written over and cut.
TEST(RunReportTest, RepairsWrittenAheadMakeTheSameReport) {
  const AheadCase cases[] = {
      {"as forecast", 3000, 200, 2500, RunOutcome::kRepaired, false},
      {"forecast before any repair", 3000, 0, 9999, RunOutcome::kRepaired, false},
      {"fewer digits forecast", 3000, 200, 999, RunOutcome::kRepaired, false},
      {"more digits forecast", 3000, 200, 10000, RunOutcome::kRepaired, false},
      {"lines moved", 3000, 200, 3000, RunOutcome::kRepaired, true},
      {"failed", 3000, 200, 3000, RunOutcome::kFailed, false},
      {"forecast after the last repair", 3000, 2999, 3000, RunOutcome::kRepaired, false},
      {"no forecast", 3000, 0, 0, RunOutcome::kRepaired, false},
  };
  for (const AheadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string plain = ReportOf(scratch.path(), c, false);
    const std::string ahead = ReportOf(scratch.path(), c, true);
    ASSERT_EQ(ahead.size(), plain.size());
    EXPECT_TRUE(ahead == plain);
    // And it is the report the library reads back, laid out as it lays it out.
    EXPECT_EQ(ahead, Dumped(Json::parse(ahead)) + "\n");
  }
}

}  // namespace
}  // namespace verifax
