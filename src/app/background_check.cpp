#include "app/background_check.h"

#include <condition_variable>
#include <exception>
#include <utility>

#include "inspection/document.h"
#include "inspection/errors.h"
#include "inspection/file_io.h"

namespace verifax {
namespace {

// The tests' hold at the first report, shared by every check.
struct Hold {
  std::mutex mutex;
  std::condition_variable changed;
  bool on = false;
  int waiting = 0;
  unsigned releases = 0;
};

Hold& TheHold() {
  static Hold hold;
  return hold;
}

}  // namespace

BackgroundCheck::BackgroundCheck(Progress progress, Finished finished)
    : progress_(std::move(progress)), finished_callback_(std::move(finished)) {
  // The parser's set-up is not meant for two threads at once: it is done here, on the
  // thread that creates the checks.
  schema::PrepareCheck();
}

BackgroundCheck::BackgroundCheck(std::shared_ptr<const Document> text, Progress progress,
                                 Finished finished)
    : BackgroundCheck(std::move(progress), std::move(finished)) {
  Launch([text = std::move(text)](const schema::CheckOptions& options) {
    CheckOutcome outcome;
    outcome.result = schema::CheckDocument(*text, options);
    return outcome;
  });
}

BackgroundCheck::BackgroundCheck(std::string path, Progress progress, Finished finished)
    : BackgroundCheck(std::move(progress), std::move(finished)) {
  Launch([path = std::move(path)](const schema::CheckOptions& options) {
    CheckOutcome outcome;
    if (!FileExists(path)) {
      outcome.error = "Ficheiro SAF-T não existe!";
      return outcome;
    }
    try {
      const Document text = Document::Load(path);
      outcome.result = schema::CheckDocument(text, options);
      // The text is read straight from the file where it can be: a file that another
      // program wrote to meanwhile gave text that is neither the old nor the new file.
      if (!text.SourceIntact()) {
        outcome.error = FileChangedMessage(path);
        outcome.result = {};
      }
    } catch (const InspectionError& error) {
      outcome.error = error.what();
    }
    return outcome;
  });
}

BackgroundCheck::~BackgroundCheck() {
  Stop();
}

void BackgroundCheck::Launch(std::function<CheckOutcome(const schema::CheckOptions&)> work) {
  thread_ = std::thread([this, work = std::move(work)] {
    CheckOutcome outcome;
    try {
      schema::CheckOptions options;
      options.progress = [this](double fraction) { return Report(fraction); };
      outcome = work(options);
    } catch (const std::exception& error) {
      // Out of memory, most likely: no verdict, and the program goes on.
      outcome = {};
      outcome.error = error.what();
    }
    outcome_ = std::move(outcome);
    finished_.store(true, std::memory_order_release);
    if (finished_callback_) finished_callback_();
  });
}

bool BackgroundCheck::Report(double fraction) {
  if (first_report_) {
    first_report_ = false;
    Hold& hold = TheHold();
    std::unique_lock lock(hold.mutex);
    if (hold.on) {
      ++hold.waiting;
      hold.changed.notify_all();
      const unsigned releases = hold.releases;
      hold.changed.wait(lock, [&] {
        return hold.releases != releases || cancelled_.load(std::memory_order_acquire);
      });
      --hold.waiting;
    }
  }
  const int percent = static_cast<int>(fraction * 100.0);
  if (percent != last_percent_) {
    last_percent_ = percent;
    if (progress_) progress_(percent);
  }
  return !cancelled_.load(std::memory_order_acquire);
}

void BackgroundCheck::Cancel() {
  cancelled_.store(true, std::memory_order_release);
  // A check held at its first report waits on this; taking the lock first means it is
  // either still before its wait (and sees the flag) or in it (and is woken).
  Hold& hold = TheHold();
  { const std::lock_guard lock(hold.mutex); }
  hold.changed.notify_all();
}

void BackgroundCheck::Stop() {
  Cancel();
  if (thread_.joinable()) thread_.join();
}

CheckOutcome BackgroundCheck::TakeOutcome() {
  if (thread_.joinable()) thread_.join();
  return std::move(outcome_);
}

void BackgroundCheck::HoldAtFirstReport(bool on) {
  Hold& hold = TheHold();
  {
    const std::lock_guard lock(hold.mutex);
    hold.on = on;
    if (!on) ++hold.releases;
  }
  hold.changed.notify_all();
}

int BackgroundCheck::held() {
  Hold& hold = TheHold();
  const std::lock_guard lock(hold.mutex);
  return hold.waiting;
}

void BackgroundCheck::ReleaseHeld() {
  Hold& hold = TheHold();
  {
    const std::lock_guard lock(hold.mutex);
    ++hold.releases;
  }
  hold.changed.notify_all();
}

}  // namespace verifax
