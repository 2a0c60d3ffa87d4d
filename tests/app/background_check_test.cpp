// The schema check on a thread of its own: it finds what the check finds on the caller's
// thread, reports its progress, stops when cancelled (also when destroyed) and says why
// it could not check a file.

#include "app/background_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "inspection/document.h"

namespace verifax {
namespace {

std::string ReadFixture(const char* name) {
  // Opened as binary so that line ends reach the check as they are stored in the fixture, without
  // translation on Windows.
  std::ifstream in(std::string(VERIFAX_FIXTURES "/") + name, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read fixture ") + name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The valid fixture with a comment of `size` bytes after its declaration: still valid, and
// long enough for the check to report its progress several times.
std::string LongValid(std::size_t size) {
  std::string text = ReadFixture("schema/valid.xml");
  // Past the two characters of "?>": XML allows nothing before the declaration, so the comment
  // must follow it. The filler holds no "--", which a comment may not contain.
  const std::size_t after_declaration = text.find("?>") + 2;
  text.insert(after_declaration, "\n<!--" + std::string(size, 'x') + "-->");
  return text;
}

std::shared_ptr<const Document> TextOf(const std::string& bytes) {
  return std::make_shared<const Document>(Document::FromBytes(bytes));
}

// Waits (at most ten seconds) until `done` is true.
template <class Done>
bool WaitFor(Done done) {
  // The steady clock keeps the limit right when the system time is changed. The condition is
  // tested before the deadline, so one that is already true succeeds at once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The hold at the first report, for one test.
class Held {
 public:
  // The hold is a static switch that reaches beyond this object. Lifting it in the destructor
  // covers a test that an ASSERT leaves early; otherwise checks in later tests would stop at their
  // first report.
  Held() { BackgroundCheck::HoldAtFirstReport(true); }
  ~Held() { BackgroundCheck::HoldAtFirstReport(false); }
  // A copy's destructor would lift the hold while the original still counts on it.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

// What the callbacks of a check saw.
struct Seen {
  // Guards `percents`, which the check's thread fills; `finished` is atomic instead. The callbacks
  // capture this object by pointer, so a Seen must be declared before the check that uses it and
  // so outlive it.
  std::mutex mutex;
  std::vector<int> percents;
  std::atomic<int> finished{0};

  BackgroundCheck::Progress Progress() {
    return [this](int percent) {
      const std::lock_guard lock(mutex);
      percents.push_back(percent);
    };
  }
  BackgroundCheck::Finished Finished() {
    return [this] { ++finished; };
  }
};

TEST(BackgroundCheckTest, FindsWhatTheCheckFindsAndReportsItsProgress) {
  // Two megabytes, so that the test can ask for at least three separate reports below.
  const std::string bytes = LongValid(2 * 1024 * 1024);
  const schema::CheckResult expected = schema::CheckBytes(bytes);
  ASSERT_TRUE(expected.valid());

  Seen seen;
  BackgroundCheck check(TextOf(bytes), seen.Progress(), seen.Finished());
  ASSERT_TRUE(WaitFor([&] { return check.finished(); }));
  const CheckOutcome outcome = check.TakeOutcome();
  EXPECT_EQ(outcome.error, "");
  EXPECT_TRUE(outcome.result.valid());
  EXPECT_EQ(outcome.result.version, "1.04_01");
  EXPECT_EQ(seen.finished.load(), 1);
  // Rising whole percents, one report each, up to 100.
  ASSERT_GE(seen.percents.size(), 3u);
  // Read without the mutex because TakeOutcome has waited for the thread, so nothing is added any
  // more. The strict comparison also rejects a percentage reported twice.
  for (std::size_t i = 1; i < seen.percents.size(); ++i) {
    EXPECT_LT(seen.percents[i - 1], seen.percents[i]);
  }
  EXPECT_EQ(seen.percents.back(), 100);
}

TEST(BackgroundCheckTest, ProblemsOfATextAreThoseOfTheCheck) {
  std::string bytes = ReadFixture("schema/valid.xml");
  const std::size_t at = bytes.find("<AuditFileVersion>");
  ASSERT_NE(at, std::string::npos);
  // An element the schema does not know makes the text invalid while it stays well-formed, so the
  // check gets as far as listing problems.
  bytes.insert(at, "<Unexpected/>");
  const schema::CheckResult expected = schema::CheckBytes(bytes);
  ASSERT_GT(expected.problem_count, 0);

  BackgroundCheck check(TextOf(bytes), nullptr, nullptr);
  const CheckOutcome outcome = check.TakeOutcome();  // waits for the thread
  ASSERT_TRUE(outcome.result.checked);
  EXPECT_EQ(outcome.result.problem_count, expected.problem_count);
  // ASSERT, not EXPECT, because the loop indexes both lists by the length of the expected one.
  ASSERT_EQ(outcome.result.problems.size(), expected.problems.size());
  for (std::size_t i = 0; i < expected.problems.size(); ++i) {
    EXPECT_EQ(outcome.result.problems[i].line, expected.problems[i].line);
    EXPECT_EQ(outcome.result.problems[i].message, expected.problems[i].message);
  }
}

TEST(BackgroundCheckTest, CancelledCheckStopsWithoutAVerdict) {
  const Held held;
  Seen seen;
  BackgroundCheck check(TextOf(LongValid(1024 * 1024)), seen.Progress(), seen.Finished());
  // Once the thread is held, the check is known to be under way and unfinished, so the cancel
  // cannot come too early or too late, however fast the machine is.
  ASSERT_TRUE(WaitFor([] { return BackgroundCheck::held() == 1; }));
  EXPECT_FALSE(check.finished());
  check.Cancel();
  ASSERT_TRUE(WaitFor([&] { return check.finished(); }));
  const CheckOutcome outcome = check.TakeOutcome();
  EXPECT_EQ(outcome.error, "");
  EXPECT_FALSE(outcome.result.checked);
  EXPECT_FALSE(outcome.result.valid());
  // The finished callback is called once for a cancelled check too, not just for one that reaches
  // a verdict.
  EXPECT_EQ(seen.finished.load(), 1);
  EXPECT_EQ(BackgroundCheck::held(), 0);
}

TEST(BackgroundCheckTest, ReleasedCheckGoesOnToItsVerdict) {
  const Held held;
  BackgroundCheck check(TextOf(ReadFixture("schema/valid.xml")), nullptr, nullptr);
  // Even the short fixture reaches a first report, so it can be held without the long comment.
  ASSERT_TRUE(WaitFor([] { return BackgroundCheck::held() == 1; }));
  BackgroundCheck::ReleaseHeld();
  const CheckOutcome outcome = check.TakeOutcome();
  EXPECT_TRUE(outcome.result.valid());
}

TEST(BackgroundCheckTest, DestroyedWhileCheckingEndsItsThread) {
  const Held held;
  Seen seen;
  {
    BackgroundCheck check(TextOf(LongValid(1024 * 1024)), seen.Progress(), seen.Finished());
    ASSERT_TRUE(WaitFor([] { return BackgroundCheck::held() == 1; }));
  }  // would hang here if the destructor did not cancel
  // The destructor has run by now, so the thread must have left the hold and made its finished
  // call. `seen` stands outside the block to be still there for both.
  EXPECT_EQ(BackgroundCheck::held(), 0);
  EXPECT_EQ(seen.finished.load(), 1);
}

TEST(BackgroundCheckTest, ReadsAFileAsARunDoesOrSaysWhyNot) {
  // The clock's count in the name keeps runs apart, so files left by an earlier run cannot affect
  // this one.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("verifax-background-check-" + std::to_string(std::chrono::steady_clock::now()
                                                        .time_since_epoch()
                                                        .count()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "saft.xml").string();
  {
    // The inner block closes the stream, which writes out what it has buffered before the check
    // opens the file.
    std::ofstream out(path, std::ios::binary);
    out << ReadFixture("schema/valid.xml");
  }
  {
    BackgroundCheck check(path, nullptr, nullptr);
    const CheckOutcome outcome = check.TakeOutcome();
    EXPECT_EQ(outcome.error, "");
    EXPECT_TRUE(outcome.result.valid());
  }
  {
    BackgroundCheck check((dir / "gone.xml").string(), nullptr, nullptr);
    const CheckOutcome outcome = check.TakeOutcome();
    EXPECT_EQ(outcome.error, "Ficheiro SAF-T não existe!");
    EXPECT_FALSE(outcome.result.checked);
  }
  {
    // A folder is no file.
    BackgroundCheck check(dir.string(), nullptr, nullptr);
    // A folder gives the same message as a missing file.
    const CheckOutcome outcome = check.TakeOutcome();
    EXPECT_EQ(outcome.error, "Ficheiro SAF-T não existe!");
  }
  // The checks above are EXPECTs, which let the test go on after a failure and reach this cleanup.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace verifax
