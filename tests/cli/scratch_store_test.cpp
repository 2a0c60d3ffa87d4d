// Records that wait in memory or in a scratch file, and the pane and report of a run with
// enough repairs to send both to one.

#include "cli/scratch_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/saft_builder.h"
#include "cli/cli_app.h"
#include "cli_test_util.h"
#include "inspection/text_util.h"

namespace verifax {
namespace {

using testing::ReadBytes;
using testing::SaftBuilder;
using testing::ScratchDir;
using testing::WriteBytes;
namespace fs = std::filesystem;

// Files in `folder` whose names start with `prefix`.
int CountNamed(const fs::path& folder, const std::string& prefix) {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    count += entry.path().filename().string().rfind(prefix, 0) == 0;
  return count;
}

TEST(ScratchStoreTest, RecordsComeBackInOrderWhereverTheyWait) {
  ScratchDir scratch;
  // Every byte value, an empty record, one longer than what memory holds, and enough
  // small ones to spill several times.
  std::vector<std::string> records;
  std::string bytes;
  for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  records.push_back(bytes);
  records.push_back("");
  records.push_back(std::string(ScratchStore::kSpillAt + 7, 'x'));
  for (int k = 0; k < 40000; ++k) records.push_back("registo " + std::to_string(k));
  records.push_back("o último");

  struct Case {
    const char* name;
    fs::path folder;
    bool file;  // whether a scratch file is expected
  };
  const Case cases[] = {
      {"writable folder", scratch.path(), true},
      {"no folder", fs::path(), false},
      {"folder that is not there", scratch.path() / "missing", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      ScratchStore store(c.folder, ".verifax-test");
      for (int round = 0; round < 2; ++round) {  // the second after the first is read
        for (std::size_t k = 0; k < records.size(); ++k) {
          if (k % 2) {
            std::copy(records[k].begin(), records[k].end(), store.Add(records[k].size()));
          } else {
            store.Add(records[k]);
          }
        }
        EXPECT_EQ(CountNamed(scratch.path(), ".verifax-test"), c.file ? 1 : 0);
        std::vector<std::string> read;
        store.ForEach([&](std::string_view record) { read.emplace_back(record); });
        EXPECT_EQ(read, records);
        EXPECT_TRUE(store.empty());
        int more = 0;
        store.ForEach([&](std::string_view) { ++more; });
        EXPECT_EQ(more, 0);
      }
      // Records cleared away are not read back.
      store.Add("gone");
      store.Clear();
      store.Add("kept");
      std::vector<std::string> read;
      store.ForEach([&](std::string_view record) { read.emplace_back(record); });
      EXPECT_EQ(read, std::vector<std::string>{"kept"});
    }
    EXPECT_EQ(CountNamed(scratch.path(), ".verifax-test"), 0);
  }
}

// The spans of a store, read on several threads at once, each with a reader of its own:
// together, every record in order, each span's first record numbered where it stands.
TEST(ScratchStoreTest, SpansReadOnSeveralThreadsHoldEveryRecordInOrder) {
  ScratchDir scratch;
  std::vector<std::string> records;
  for (int k = 0; k < 30000; ++k)
    records.push_back(std::string(std::size_t(k % 37), char('a' + k % 26)) + std::to_string(k));
  for (const bool file : {true, false}) {
    for (const std::size_t count : {std::size_t(3), records.size()}) {
      for (const std::size_t span_at : {std::size_t(0), std::size_t(1000)}) {
        SCOPED_TRACE(std::string(file ? "file" : "memory") + ", " + std::to_string(count) +
                     " records, spans of " + std::to_string(span_at));
        ScratchStore store(file ? scratch.path() : fs::path(), ".verifax-spans", span_at);
        for (std::size_t k = 0; k < count; ++k) store.Add(records[k]);
        EXPECT_EQ(store.records(), count);
        const std::size_t spans = store.PrepareSpans();
        if (file && count > 100) {  // in memory they are one span
          EXPECT_GT(spans, 1u);
        }
        // Span s is read on thread s % 3.
        std::vector<std::vector<std::string>> read(spans);
        std::vector<std::size_t> firsts(spans);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < 3; ++t) {
          threads.emplace_back([&, t] {
            ScratchStore::SpanReader reader(store);
            std::string room;
            for (std::size_t s = t; s < spans; s += 3) {
              const std::string_view span = reader.Read(s, room, firsts[s]);
              EXPECT_EQ(std::string_view(room.data() + span.size(), ScratchStore::kReadSlack),
                        std::string(ScratchStore::kReadSlack, '\0'));
              ScratchStore::ForEachRecord(span,
                                          [&](std::string_view r) { read[s].emplace_back(r); });
            }
          });
        }
        for (std::thread& thread : threads) thread.join();
        std::vector<std::string> all;
        for (std::size_t s = 0; s < spans; ++s) {
          EXPECT_EQ(firsts[s], all.size()) << s;
          all.insert(all.end(), read[s].begin(), read[s].end());
        }
        EXPECT_EQ(all, std::vector<std::string>(records.begin(), records.begin() + count));
        store.Clear();
        EXPECT_TRUE(store.empty());
        EXPECT_EQ(store.records(), 0u);
      }
    }
  }
}

// A reader that reads the spans as they go to the file, while records still come, and
// then those left when the store is made ready: every record, in order.
TEST(ScratchStoreTest, SpansAreReadWhileRecordsStillCome) {
  ScratchDir scratch;
  ScratchStore store(scratch.path(), ".verifax-spans", 2000);
  std::vector<std::string> read;
  std::thread reader([&] {
    ScratchStore::SpanReader spans(store);
    std::string room;
    std::size_t first = 0;
    for (std::size_t s = 0; store.WaitForSpan(s); ++s) {
      const std::string_view span = spans.Read(s, room, first);
      EXPECT_EQ(first, read.size());
      ScratchStore::ForEachRecord(span, [&](std::string_view r) { read.emplace_back(r); });
    }
  });
  std::vector<std::string> records;
  for (int k = 0; k < 50000; ++k) {
    records.push_back("registo " + std::to_string(k) + std::string(std::size_t(k % 11), '.'));
    store.Add(records.back());
  }
  store.PrepareSpans();
  reader.join();
  EXPECT_EQ(read, records);
}

// Sets an environment variable for the test's process.
void SetEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

// Sets a variable for as long as it lives, then puts back what was there (or nothing): the
// tests that come after it in the same process must not find it pointing at a folder gone.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    SetEnvironment(name, value);
  }
  ~ScopedEnvironment() {
    if (old_) {
      SetEnvironment(name_, *old_);
    } else {
#ifdef _WIN32
      _putenv_s(name_, "");
#else
      unsetenv(name_);
#endif
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The system's folder for temporary files, where the pane's scratch file goes, made a
// test's own for as long as it lives.
struct OwnTemporaryFolder {
  explicit OwnTemporaryFolder(const fs::path& path) : path(path) { fs::create_directories(path); }
  const fs::path path;
  const ScopedEnvironment tmpdir{"TMPDIR", path.string()};
  const ScopedEnvironment tmp{"TMP", path.string()};
  const ScopedEnvironment temp{"TEMP", path.string()};
};

TEST(ScratchStoreTest, ARunWithManyRepairsKeepsEveryLineOfThePaneAndTheReport) {
  ScratchDir scratch;
  // The pane's scratch file goes to the temporary folder: this test's own.
  const OwnTemporaryFolder own(scratch.path() / "tmp");
  const fs::path& temporary = own.path;

  constexpr int kRepairs = 6000;  // pane and report both beyond what memory holds
  SaftBuilder saft;
  saft.invoices.clear();
  for (int k = 1; k <= kRepairs; ++k)
    saft.invoices.push_back(
        SaftBuilder::Invoice("FT A/" + std::to_string(k), {SaftBuilder::Line("1", "")}));
  const fs::path doc = scratch.path() / "saft.xml";
  WriteBytes(doc, saft.Build());
  const fs::path report = scratch.path() / "report.json";

  std::istringstream in;
  std::ostringstream out, err;
  const int exit = RunCli({"--yes", "--dry-run", "--report", report.string(), doc.string()}, in,
                          out, err, false, NumberFormat{});
  EXPECT_EQ(exit, 1) << err.str();

  std::string expected;
  for (int k = 1; k <= kRepairs; ++k)
    expected += std::to_string(k) + "> Doc. #FT A/" + std::to_string(k) +
                "  Linha #1 (UnitOfMeasure): \"\" -> \"Un\"\n";
  const std::string pane = out.str();
  const std::size_t first = pane.find("1> Doc.");
  ASSERT_NE(first, std::string::npos) << pane.substr(0, 500);
  EXPECT_EQ(pane.substr(first, expected.size()), expected);

  const nlohmann::json repairs = nlohmann::json::parse(ReadBytes(report))["files"][0]["repairs"];
  ASSERT_EQ(repairs.size(), std::size_t(kRepairs));
  std::int64_t line = 0;
  for (int k = 0; k < kRepairs; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(repairs[k]["number"], k + 1);
    EXPECT_EQ(repairs[k]["place"]["document"], "FT A/" + std::to_string(k + 1));
    EXPECT_GT(repairs[k]["line"].get<std::int64_t>(), line);
    line = repairs[k]["line"];
    if (HasFailure()) break;
  }
  // Neither scratch file is left.
  EXPECT_EQ(CountNamed(temporary, ".verifax-"), 0);
  EXPECT_EQ(CountNamed(scratch.path(), ".verifax-"), 0);
}

// Without a report, a run's pane stays in memory up to a sixteenth of the file: here the
// lines of 60,000 repairs (some 3.7 MB, in blocks of 1 MiB) against a file of about 18 MB,
// so that a little more than the first megabyte waits in memory and the rest in the
// scratch file.
TEST(ScratchStoreTest, APaneBeyondItsShareOfMemoryPrintsWholeAndInOrder) {
  ScratchDir scratch;
  const OwnTemporaryFolder own(scratch.path() / "tmp");

  constexpr int kRepairs = 60000;
  SaftBuilder saft;
  saft.invoices.clear();
  for (int k = 1; k <= kRepairs; ++k)
    saft.invoices.push_back(SaftBuilder::Invoice(
        "FT A/" + std::to_string(k),
        {SaftBuilder::Line("1", "UN"), SaftBuilder::Line("2", ""), SaftBuilder::Line("3", "UN")}));
  const fs::path doc = scratch.path() / "saft.xml";
  WriteBytes(doc, saft.Build());
  const std::uintmax_t size = fs::file_size(doc);
  ASSERT_GT(size / 16, std::uintmax_t(1) << 20) << "memory holds less than a block";

  std::string expected;
  for (int k = 1; k <= kRepairs; ++k)
    expected += std::to_string(k) + "> Doc. #FT A/" + std::to_string(k) +
                "  Linha #2 (UnitOfMeasure): \"\" -> \"Un\"\n";
  ASSERT_GT(expected.size(), size / 16) << "the pane fits in memory";

  std::istringstream in;
  std::ostringstream out, err;
  const int exit = RunCli({"--yes", doc.string()}, in, out, err, false, NumberFormat{});
  EXPECT_EQ(exit, 1) << err.str();
  const std::string pane = out.str();
  const std::size_t first = pane.find("1> Doc.");
  ASSERT_NE(first, std::string::npos) << pane.substr(0, 500);
  EXPECT_TRUE(pane.compare(first, expected.size(), expected) == 0);
  EXPECT_NE(pane.find("Ficheiro SAFT: novo ficheiro guardado com sucesso!", first + expected.size()),
            std::string::npos);
  EXPECT_EQ(CountNamed(own.path, ".verifax-"), 0);
}

// A long run (its invoices planned ahead on other threads, and its repairs, where the
// machine has processors to spare, written into the report while it goes on): every
// repair in the report, with the number, text and line the pane and the document give it,
// laid out as the JSON library lays it out.
TEST(ScratchStoreTest, ALongRunsReportHoldsEveryRepairWhereItStands) {
  ScratchDir scratch;
  const OwnTemporaryFolder own(scratch.path() / "tmp");
  const fs::path& temporary = own.path;

  SaftBuilder saft;
  saft.invoices.clear();
  for (int k = 1; k <= 30000; ++k)
    saft.invoices.push_back(SaftBuilder::Invoice(
        "FT A/" + std::to_string(k), {SaftBuilder::Line("1", ""), SaftBuilder::Line("2", "kg"),
                                      SaftBuilder::Line("3", k % 7 ? "" : "UN")}));
  const std::string text = saft.Build();
  ASSERT_GT(text.size(), std::size_t(8) << 20);  // large enough to be planned ahead
  const fs::path doc = scratch.path() / "saft.xml";
  WriteBytes(doc, text);
  // Where each blank unit stands: its line, counted from 1.
  std::vector<std::int64_t> lines;
  std::int64_t line = 1;
  std::size_t counted = 0;
  for (std::size_t at = text.find("<UnitOfMeasure></UnitOfMeasure>"); at != std::string::npos;
       at = text.find("<UnitOfMeasure></UnitOfMeasure>", at + 1)) {
    line +=
        std::count(text.begin() + std::ptrdiff_t(counted), text.begin() + std::ptrdiff_t(at), '\n');
    counted = at;
    lines.push_back(line);
  }
  const fs::path report = scratch.path() / "report.json";

  std::istringstream in;
  std::ostringstream out, err;
  EXPECT_EQ(RunCli({"--yes", "--dry-run", "--report", report.string(), doc.string()}, in, out, err,
                   false, NumberFormat{}),
            1)
      << err.str();
  const std::string json_text = ReadBytes(report);
  ASSERT_EQ(json_text, nlohmann::ordered_json::parse(json_text).dump(2) + "\n");
  const nlohmann::json file = nlohmann::json::parse(json_text)["files"][0];
  const nlohmann::json& repairs = file["repairs"];
  ASSERT_EQ(repairs.size(), lines.size());
  EXPECT_EQ(file["repair_count"], lines.size());
  const std::string pane = out.str();
  std::size_t pane_at = 0;
  for (std::size_t k = 0; k < repairs.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(repairs[k]["number"], k + 1);
    EXPECT_EQ(repairs[k]["line"], lines[k]);
    const std::string line_text = repairs[k]["text"];
    pane_at = pane.find(line_text + "\n", pane_at);
    ASSERT_NE(pane_at, std::string::npos);
    if (HasFailure()) break;
  }
  EXPECT_EQ(CountNamed(temporary, ".verifax-"), 0);
  EXPECT_EQ(CountNamed(scratch.path(), ".verifax-"), 0);
}

}  // namespace
}  // namespace verifax
