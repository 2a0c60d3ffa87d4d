// A file with LF, CR or mixed line breaks runs exactly as the same content with CR LF:
// the same log, the same repairs on the same lines, the same written bytes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "inspection/document.h"
#include "inspection/inspection_run.h"
#include "inspection/passes.h"
#include "support/run_passes.h"
#include "support/saft_builder.h"
#include "support/scratch_dir.h"
#include "support/scripted_prompts.h"

namespace verifax {
namespace {

namespace fs = std::filesystem;
using testing::MemoryLog;
using testing::SaftBuilder;
using testing::ScriptedPrompts;

class Random {
 public:
  explicit Random(std::uint32_t seed) : seed_(seed) {}
  std::uint32_t operator()(std::uint32_t below) {
    seed_ = seed_ * 1664525u + 1013904223u;
    return (seed_ >> 8) % below;
  }

 private:
  std::uint32_t seed_;
};

enum class Breaks { kLf, kCr, kMixed, kLfWithoutLast };

// `crlf` (every line break CR LF) with its line breaks written another way. A lone CR is
// never followed by an LF, which would join two line breaks into one.
std::string Rewritten(const std::string& crlf, Breaks breaks, Random& next) {
  std::string out;
  for (std::size_t i = 0; i < crlf.size(); ++i) {
    if (crlf.compare(i, 2, "\r\n") != 0) {
      out += crlf[i];
      continue;
    }
    ++i;
    const bool after_cr = !out.empty() && out.back() == '\r';
    switch (breaks) {
      case Breaks::kLf:
      case Breaks::kLfWithoutLast:
        out += after_cr ? "\r\n" : "\n";
        break;
      case Breaks::kCr:
        out += "\r";
        break;
      case Breaks::kMixed: {
        const char* kinds[] = {"\r\n", "\r", "\n"};
        out += kinds[next(after_cr ? 2 : 3)];
        break;
      }
    }
  }
  if (breaks == Breaks::kLfWithoutLast && !out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

const Breaks kAllBreaks[] = {Breaks::kLf, Breaks::kCr, Breaks::kMixed, Breaks::kLfWithoutLast};

// Random invoices, blank units with line breaks in them among them, run through the
// invoice pass with and without its second thread and cut into pieces by earlier repairs:
// the same log, the same text, and the repairs on the same lines.
TEST(LineBreakRunsTest, InvoicePassRunsAlikeWhateverTheBreaks) {
  Random next(99);
  const char* units[] = {"<UnitOfMeasure></UnitOfMeasure>", "<unitofmeasure>\r\n</UNITOFMEASURE>",
                         "<UnitOfMeasure> \r\n \r\n</UnitOfMeasure>",
                         "<UnitOfMeasure> kg </UnitOfMeasure>", "<UnitOfMeasure>UN</UnitOfMeasure>"};
  const char* strays[] = {"<Line>", "</Line>", "\r\n", "</Invoice>", "<LineNumber>\r\n2</LineNumber>"};
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> invoices;
    for (int i = 0, n = 1 + int(next(12)); i < n; ++i) {
      std::vector<std::string> lines;
      for (int k = 0, m = int(next(5)); k < m; ++k) {
        std::string line = "<Line>\r\n<LineNumber>" + std::to_string(k + 1) + "</LineNumber>\r\n" +
                           units[next(5)] + "\r\n</Line>\r\n";
        if (next(10) == 0) line += strays[next(5)];
        lines.push_back(line);
      }
      invoices.push_back(SaftBuilder::Invoice("F\r\n" + std::to_string(i), lines));
    }
    SaftBuilder b;
    b.invoices = invoices;
    const std::string crlf = b.Build();
    auto run = [&](const std::string& text, WalkAhead walk_ahead, bool split) {
      Document doc = Document::FromBytes(text);
      if (split)
        for (std::int64_t pos = doc.size() - 1; pos > 0; pos -= 97) doc.Replace(pos, 0, "");
      ScriptedPrompts prompts;
      MemoryLog log;
      std::vector<TTax> tax_info;
      InspectionContext ctx{doc, log, prompts, tax_info, NumberFormat{}};
      // The repairs kept, with their lines: as Mark gave them, and as the text has them.
      std::vector<RepairRecord> repairs;
      ctx.repairs = &repairs;
      std::string error;
      try {
        InspectInvoices(ctx, walk_ahead);
      } catch (const InspectionError& e) {
        error = e.what();
      }
      std::vector<std::int64_t> lines;
      for (const RepairRecord& repair : repairs) lines.push_back(repair.line);
      return std::make_tuple(log.lines, error, doc.Serialize(), lines, doc.MarkLines());
    };
    const auto expected = run(crlf, WalkAhead::kNever, false);
    for (Breaks breaks : kAllBreaks) {
      const std::string text = Rewritten(crlf, breaks, next);
      ASSERT_EQ(run(text, WalkAhead::kNever, false), expected) << text;
      ASSERT_EQ(run(text, WalkAhead::kAlways, false), expected) << text;
      ASSERT_EQ(run(text, WalkAhead::kAlways, true), expected) << text;
    }
  }
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Answers the tax rate question by percentage.
class RateAnswers : public ScriptedPrompts {
 public:
  bool EditTaxInfo(const TTax& question, TTax& answer) override {
    answer = question;
    for (auto [rate, code] : {std::pair{"23", "NOR"}, {"13", "INT"}, {"6", "RED"}, {"0", "ISE"}}) {
      if (question.percentage == rate) {
        answer.code = code;
        return true;
      }
    }
    return false;
  }
};

struct FileRun {
  RunResult result;
  std::vector<std::string> log;
  std::string written;
};

// A whole run over a file holding `bytes`, its repairs kept with their lines.
FileRun RunFile(const fs::path& dir, const std::string& bytes) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path doc = dir / "saft.xml";
  std::ofstream(doc, std::ios::binary) << bytes;
  RunOptions options;
  options.file_path = doc.string();
  options.keep_repairs = true;
  options.local_time = [] { return std::tm{}; };
  RateAnswers prompts;
  MemoryLog log;
  std::vector<TTax> tax_info;
  FileRun run;
  run.result = RunInspection(options, prompts, log, tax_info);
  run.log = log.lines;
  run.written = Read(doc);
  return run;
}

void ExpectSameRun(const FileRun& run, const FileRun& expected, const std::string& what) {
  EXPECT_EQ(run.result.outcome, expected.result.outcome) << what;
  EXPECT_EQ(run.result.message, expected.result.message) << what;
  EXPECT_EQ(run.log, expected.log) << what;
  ASSERT_EQ(run.result.repairs.size(), expected.result.repairs.size()) << what;
  for (std::size_t k = 0; k < run.result.repairs.size(); ++k) {
    EXPECT_EQ(run.result.repairs[k].text, expected.result.repairs[k].text) << what;
    EXPECT_EQ(run.result.repairs[k].old_value, expected.result.repairs[k].old_value) << what;
    EXPECT_EQ(run.result.repairs[k].line, expected.result.repairs[k].line) << what;
  }
  // A file without repairs, or whose run failed, keeps its own bytes.
  if (expected.result.outcome == RunOutcome::kRepaired) {
    EXPECT_TRUE(run.written == expected.written) << what;
  }
}

// The real sample files (most of them written with LF) and a built document with repairs
// in three passes, loaded from disk, as each kind of line break.
TEST(LineBreakRunsTest, WholeRunsAreTheSameWhateverTheBreaks) {
  testing::ScratchDir scratch("verifax-break-runs");
  std::vector<std::string> documents;
  SaftBuilder b;
  b.customers = {SaftBuilder::Customer("A", "", "Porto", "4000-001", "123456789", "PT"),
                 SaftBuilder::Customer("B", "N", " \r\n ", "4000-001", "123456789", "PT")};
  b.tax_entries.push_back(SaftBuilder::TaxEntry("IS", "PT", "", "Selo", "10"));
  b.invoices = {SaftBuilder::Invoice("F1", {SaftBuilder::Line("1", ""), SaftBuilder::Line("2", "\r\n")})};
  documents.push_back(b.Build());
  if (fs::exists(VERIFAX_SAMPLES)) {
    for (const auto& entry : fs::directory_iterator(VERIFAX_SAMPLES)) {
      if (entry.path().extension() != ".xml") continue;
      documents.push_back(std::regex_replace(
          Read(entry.path()),
          std::regex("<SoftwareCertificateNumber>[^<]*</SoftwareCertificateNumber>|"
                     "<SoftwareCertificateNumber/>"),
          "<SoftwareCertificateNumber>3301/AT</SoftwareCertificateNumber>"));
    }
  }
  Random next(5);
  for (const std::string& document : documents) {
    const std::string crlf = NormalizeLineBreaks(document);
    const fs::path dir = scratch.path() / "run";  // the same for all: the log names it
    const FileRun expected = RunFile(dir, crlf);
    ExpectSameRun(RunFile(dir, document), expected, "as it is");
    for (Breaks breaks : kAllBreaks)
      ExpectSameRun(RunFile(dir, Rewritten(crlf, breaks, next)), expected,
                    "breaks " + std::to_string(int(breaks)));
  }
}

}  // namespace
}  // namespace verifax
