#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "schema/schema_check.h"

namespace verifax {

class Document;

/// What a check made on another thread ends with.
struct CheckOutcome {
  /// Empty when the text was read and checked; otherwise why not, for the user (the
  /// engine's "Cannot open file ..." when the file cannot be read).
  std::string error;
  /// What the check found; `result.checked` is false when it was stopped.
  schema::CheckResult result;
};

/// The schema check of one text on a thread of its own, so that the window that asked
/// for it stays responsive. It reports its progress, stops at its next report once
/// cancelled, and is always waited for before it is destroyed: nothing of it outlives this
/// object.
///
/// Create it on the main thread (the check's parser is prepared there); the callbacks run
/// on the check's thread.
class BackgroundCheck {
 public:
  /// Called with 0 to 100 each time the whole percent of the text read changes.
  using Progress = std::function<void(int percent)>;
  /// Called once, last, when the outcome is ready.
  using Finished = std::function<void()>;

  /// Checks `text`, which nothing else may read or change until the check has ended;
  /// this object keeps it alive until then.
  BackgroundCheck(std::shared_ptr<const Document> text, Progress progress, Finished finished);
  /// Reads the file `path` (UTF-8) as an inspection run reads it, then checks its text.
  BackgroundCheck(std::string path, Progress progress, Finished finished);

  /// Cancels the check and waits for its thread.
  ~BackgroundCheck();
  BackgroundCheck(const BackgroundCheck&) = delete;
  BackgroundCheck& operator=(const BackgroundCheck&) = delete;

  /// Asks the check to stop at its next progress report (256 KiB of text at most) and
  /// returns at once.
  void Cancel();
  /// Cancels the check and waits until its thread has ended.
  void Stop();

  /// True once the outcome is ready.
  bool finished() const { return finished_.load(std::memory_order_acquire); }
  /// The outcome; waits for the thread first.
  CheckOutcome TakeOutcome();

  /// For tests: while on, every check waits at its first progress report until it is
  /// cancelled or ReleaseHeld() is called, so that a test can act while a check is
  /// certainly under way.
  static void HoldAtFirstReport(bool on);
  /// For tests: how many checks are waiting at their first report now.
  static int held();
  /// For tests: lets the checks waiting at their first report go on.
  static void ReleaseHeld();

 private:
  BackgroundCheck(Progress progress, Finished finished);
  void Launch(std::function<CheckOutcome(const schema::CheckOptions&)> work);
  bool Report(double fraction);

  Progress progress_;
  Finished finished_callback_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> finished_{false};
  int last_percent_ = -1;  // the check's thread only
  bool first_report_ = true;
  CheckOutcome outcome_;  // written by the check's thread before finished_
  std::thread thread_;
};

}  // namespace verifax
