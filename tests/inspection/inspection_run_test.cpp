/*
 * Runs RunInspection on real files in a scratch directory and checks the outcome, the log lines
 * and what is left on disk. A test writes the document, sets the options and scripted answers, and
 * calls Run, which passes the fixture's log, prompts and tax list along. These objects keep their
 * state between runs within one test, while each test gets a fresh fixture. Comparing file bytes
 * and counting directory entries shows that only a repaired run may write.
 */
#include "inspection/inspection_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "inspection/document.h"
#include "inspection/errors.h"
#include "support/saft_builder.h"
#include "support/scratch_dir.h"
#include "support/scripted_prompts.h"

namespace verifax {
namespace {

namespace fs = std::filesystem;
using testing::MemoryLog;
using testing::SaftBuilder;
using testing::ScriptedPrompts;

class InspectionRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_ = (dir_ / "saft.xml").string();
    options_.file_path = doc_;
    // The fixed clock makes the backup name predictable. tm_year counts from 1900 and tm_mon from
    // 0, so 113, 4, 12 and 14:30:05 give "20130512_143005".
    options_.local_time = [] {
      std::tm t{};
      t.tm_year = 113, t.tm_mon = 4, t.tm_mday = 12, t.tm_hour = 14, t.tm_min = 30, t.tm_sec = 5;
      return t;
    };
  }
  static std::string Read(const fs::path& p) { return testing::ReadFile(p); }
  static void Write(const fs::path& p, const std::string& bytes) { testing::WriteFile(p, bytes); }
  // Counts the entries of the scratch directory. A result of 1 means that the document is alone,
  // with no backup or temporary file beside it.
  std::size_t FileCount() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  RunResult Run() { return RunInspection(options_, prompts_, log_, tax_info_); }

  testing::ScratchDir scratch_{"verifax-run"};
  // Must stay below scratch_, because members are initialised in the order of their declaration
  // and this one reads scratch_.path().
  const fs::path dir_ = scratch_.path();
  std::string doc_;
  RunOptions options_;
  ScriptedPrompts prompts_;
  MemoryLog log_;
  std::vector<TTax> tax_info_;
};

TEST_F(InspectionRunTest, DeclinedChangesNothing) {
  Write(doc_, SaftBuilder().Build());
  // A line left from before shows whether the log was cleared: a declined run must leave even that
  // alone.
  log_.lines = {"previous run"};
  prompts_.confirm = false;
  EXPECT_EQ(Run().outcome, RunOutcome::kDeclined);
  EXPECT_EQ(log_.lines, std::vector<std::string>{"previous run"});
}

TEST_F(InspectionRunTest, CleanFileIsNotTouched) {
  Write(doc_, SaftBuilder().Build());
  // The write time also catches a rewrite with identical bytes, which comparing the contents would
  // miss.
  auto before = fs::last_write_time(doc_);
  EXPECT_EQ(Run().outcome, RunOutcome::kClean);
  EXPECT_EQ(log_.lines, (std::vector<std::string>{"A inspecionar o ficheiro: \"" + doc_ + "\"", "",
                                                  "", "Ficheiro sem erros!"}));
  EXPECT_EQ(fs::last_write_time(doc_), before);
  EXPECT_EQ(FileCount(), 1u);
}

TEST_F(InspectionRunTest, RepairedFileIsBackedUpAndSaved) {
  SaftBuilder b;
  // Only the second line has an empty unit; "UN" is accepted as it is. That gives the one error
  // and the one numbered log entry expected below.
  b.invoices = {
      SaftBuilder::Invoice("FT A/15", {SaftBuilder::Line("1", "UN"), SaftBuilder::Line("2", "")})};
  Write(doc_, b.Build());
  RunResult result = Run();
  EXPECT_EQ(result.outcome, RunOutcome::kRepaired);
  EXPECT_EQ(result.error_cnt, 1);
  std::string backup = (dir_ / "saft_20130512_143005.bak_xml").string();
  EXPECT_EQ(log_.lines, (std::vector<std::string>{
                            "A inspecionar o ficheiro: \"" + doc_ + "\"",
                            "",
                            "1> Doc. #FT A/15  Linha #2 (UnitOfMeasure): \"\" -> \"Un\"",
                            "",
                            "",
                            "Ficheiro SAFT (Backup): sucesso!",
                            "     (\"" + doc_ + "\" -> \"" + backup + "\")",
                            "",
                            "Ficheiro SAFT: novo ficheiro guardado com sucesso!",
                            "     (" + doc_ + ")",
                        }));
  // The builder still describes the document before the repair here, so this has to come before
  // b.invoices is changed.
  EXPECT_EQ(Read(backup), b.Build());
  // Rebuilding with "Un" in the second line gives the expected file, so any other changed byte
  // fails the comparison.
  b.invoices = {SaftBuilder::Invoice("FT A/15",
                                     {SaftBuilder::Line("1", "UN"), SaftBuilder::Line("2", "Un")})};
  EXPECT_EQ(Read(doc_), b.Build());
}

TEST_F(InspectionRunTest, FailureEmptiesThePaneAndWritesNothing) {
  SaftBuilder b;
  b.country = "ES";  // repaired first, then the run fails
  // The blank invoice number is what ends the run with i0.
  b.invoices = {SaftBuilder::Invoice(" ", {})};
  Write(doc_, b.Build());
  RunResult result = Run();
  EXPECT_EQ(result.outcome, RunOutcome::kFailed);
  EXPECT_EQ(result.message, "Ficheiro SAFT inválido! (i0)");
  // The entry for the country repair must be gone too, as that repair never reached the disk.
  EXPECT_TRUE(log_.lines.empty());
  EXPECT_EQ(Read(doc_), b.Build());
  EXPECT_EQ(FileCount(), 1u);
}

// The text a run ends with, kept for the schema check: what was written, what a dry run
// would write, what a clean run read; nothing for a failed or declined run, nor unasked.
TEST_F(InspectionRunTest, KeepsTheTextItEndsWithWhenAsked) {
  SaftBuilder dirty;
  dirty.invoices = {
      SaftBuilder::Invoice("FT A/15", {SaftBuilder::Line("1", "UN"), SaftBuilder::Line("2", "")})};
  SaftBuilder repaired = dirty;
  repaired.invoices = {SaftBuilder::Invoice(
      "FT A/15", {SaftBuilder::Line("1", "UN"), SaftBuilder::Line("2", "Un")})};
  SaftBuilder failing;
  failing.invoices = {SaftBuilder::Invoice(" ", {})};
  struct Case {
    const char* name;
    std::string file;
    bool dry_run, confirm, keep;
    RunOutcome outcome;
    std::string text;  // empty: no text kept
  };
  // The dry run expects the same text as the written one. The last case is repaired like the
  // first, but with keep_text off, so its outcome alone does not decide whether text is kept.
  const Case cases[] = {
      {"written", dirty.Build(), false, true, true, RunOutcome::kRepaired, repaired.Build()},
      {"dry run", dirty.Build(), true, true, true, RunOutcome::kRepaired, repaired.Build()},
      {"clean", repaired.Build(), false, true, true, RunOutcome::kClean, repaired.Build()},
      {"failed", failing.Build(), false, true, true, RunOutcome::kFailed, ""},
      {"declined", dirty.Build(), false, false, true, RunOutcome::kDeclined, ""},
      {"not asked", dirty.Build(), false, true, false, RunOutcome::kRepaired, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before left. With the fixed clock each backup has the same name, so the
    // one from "written" would otherwise still be there when "not asked" makes its own.
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
    Write(doc_, c.file);
    options_.dry_run = c.dry_run;
    options_.keep_text = c.keep;
    prompts_.confirm = c.confirm;
    RunResult result = Run();
    EXPECT_EQ(result.outcome, c.outcome);
    if (c.text.empty()) {
      EXPECT_EQ(result.text, nullptr);
    } else {
      // Stops the test on a null pointer before the next line follows it.
      ASSERT_NE(result.text, nullptr);
      EXPECT_EQ(result.text->Serialize(), c.text);
    }
  }
}

// A file that holds nothing fails with h0 like any file without a header; the run says
// that it was empty, so that the explanation can say so too.
TEST_F(InspectionRunTest, EmptyFileIsToldApart) {
  // The UTF-16 case gives its length of 8 because it holds zero bytes: built from the literal
  // alone, the string would end after three bytes. The last three cases hold some text and so do
  // not count as empty, though they fail with the same message.
  const struct {
    const char* name;
    std::string bytes;
    bool empty;
  } cases[] = {
      {"no bytes", "", true},
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF", true},
      {"a UTF-16 byte-order mark", "\xFF\xFE", true},
      {"blanks", " \r\n\t\r\n ", true},
      {"blanks in UTF-16", std::string("\xFF\xFE \0\r\0\n\0", 8), true},
      {"a character", "  x", false},
      {"no SAF-T", "<?xml version=\"1.0\"?>\r\n<a/>\r\n", false},
      {"a header cut short", SaftBuilder().Build().substr(0, 200), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(doc_, c.bytes);
    RunResult result = Run();
    EXPECT_EQ(result.outcome, RunOutcome::kFailed);
    EXPECT_EQ(result.message, "Ficheiro SAFT inválido! (h0)");
    // The message is the same in all cases, so this flag is the only thing that separates an empty
    // file from one without a header.
    EXPECT_EQ(result.empty_file, c.empty);
    EXPECT_EQ(Read(doc_), c.bytes);
  }
  // A run that succeeds leaves the flag off as well.
  Write(doc_, SaftBuilder().Build());
  EXPECT_FALSE(Run().empty_file);
}

TEST_F(InspectionRunTest, MissingFileOrFolder) {
  // A file that was never written, a directory and an empty path all end in the same message.
  for (const std::string& path : {doc_, dir_.string(), std::string()}) {
    options_.file_path = path;
    RunResult result = Run();
    EXPECT_EQ(result.outcome, RunOutcome::kFailed);
    EXPECT_EQ(result.message, "Ficheiro SAF-T não existe!");
  }
}

// A prompt that changes the file on disk while the run waits for its answer.
class MeddlingPrompts : public ScriptedPrompts {
 public:
  // Must be set before the run asks its question, since calling an empty std::function throws.
  std::function<void()> meddle;
  bool EditTaxInfo(const TTax& question, TTax& answer) override {
    // The file changes before the answer is given, so the run goes on with a document that no
    // longer matches the disk.
    meddle();
    return ScriptedPrompts::EditTaxInfo(question, answer);
  }
};

TEST_F(InspectionRunTest, FileChangedOrCutShortDuringTheRunIsNotOverwritten) {
  SaftBuilder b;
  // This tax entry makes the run ask the question that triggers meddle; "NOR" below is the answer.
  b.tax_entries = {SaftBuilder::TaxEntry("IVA", "PT", "N", "Normal", "23")};
  b.invoices.assign(2000, SaftBuilder::Invoice("F", {SaftBuilder::Line("1", "UN")}));
  const std::string original = b.Build();
  // The first replacement is a shorter file. The second has exactly the old size, so a check of
  // the size alone would not notice it.
  for (const std::string& newer : {original.substr(0, 500), std::string(original.size(), 'z')}) {
    Write(doc_, original);
    MeddlingPrompts prompts;
    prompts.tax_codes = {"NOR"};
    prompts.meddle = [&] {
      // The temporary stream is closed at the end of this statement, so the bytes are on disk
      // before the write time is moved two seconds on.
      std::ofstream(doc_, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc)
          << newer;
      // File times move in clock ticks of a few milliseconds; a person's edit comes later.
      fs::last_write_time(doc_, fs::last_write_time(doc_) + std::chrono::seconds(2));
    };
    std::vector<TTax> fresh;  // so that the question is asked each time
    RunResult result = RunInspection(options_, prompts, log_, fresh);
    EXPECT_EQ(result.outcome, RunOutcome::kFailed);
    EXPECT_EQ(result.message, FileChangedMessage(doc_));
    EXPECT_TRUE(Read(doc_) == newer);  // (not EXPECT_EQ: no megabytes of diff on failure)
    // The change must be found without leaving a backup behind.
    EXPECT_EQ(FileCount(), 1u);
  }
}

}  // namespace
}  // namespace verifax
