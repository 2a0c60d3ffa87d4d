#pragma once

// The invoice planner: one walk over an invoice's bytes works out what the invoice pass
// has to do there (which lines to repair, which fault to report, where to fall back on
// searches), here or ahead of the pass on a thread of its own.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "inspection/change_signal.h"
#include "inspection/document.h"
#include "inspection/passes.h"
#include "inspection/tag_scan.h"
#include "inspection/tag_search.h"

namespace verifax {

inline constexpr std::string_view kLineClosing = "</LINE>";

// The tags of an invoice that its walk notes.
enum class Mark : std::uint8_t {
  kNumber,         // <INVOICENO>
  kNumberEnd,      // </INVOICENO>
  kLine,           // <LINE>
  kLineEnd,        // </LINE>
  kLineNumber,     // <LINENUMBER>
  kLineNumberEnd,  // </LINENUMBER>
  kUnit,           // <UNITOFMEASURE>
  kUnitEnd,        // </UNITOFMEASURE>
};

struct Marked {
  std::int64_t pos;
  Mark mark;
};

inline constexpr std::size_t kLongestWalkedTag = 16;  // "</UNITOFMEASURE>"

// The raw value of a usable pair, in the text `walked` (which starts at offset `base`).
std::string_view ValueOf(std::string_view walked, std::int64_t base, const TagPair& pair);

// One step of a walked invoice's lines that asks for more than a look: the lines in
// between are sound. (Kept small: a large file's plans hold one for each repair of half
// of it.)
struct LineStep {
  enum class Kind : std::uint8_t {
    kRepair,     // a blank unit of measure
    kBadNumber,  // "l0"
    kBadUnit,    // "i1"
    kSearch,     // a line whose closing tag lies beyond the invoice: searched from here on
  };
  std::int64_t at = 0;       // kRepair: where the blank starts; others: the line's opening tag
  std::uint32_t length = 0;  // kRepair: the blank's length
  Kind kind = Kind::kSearch;
  // kRepair: the value of the line's number, from `number_from` bytes after `at` (before it
  // where negative), `number_length` bytes long.
  std::int32_t number_from = 0;
  std::uint32_t number_length = 0;

  // The line's number as a pair with its value (its opening tag's place is not kept).
  TagPair number() const {
    const std::int64_t start = at + number_from;
    return TagPair{-1, start + std::int64_t(number_length), start};
  }
};

// What an invoice asks of the pass, worked out from its bytes alone: the steps the line
// scan would take, in walked offsets.
struct InvoicePlan {
  std::int64_t opening = -1;
  std::int64_t closing = -1;
  // Where the next invoice opens (the first opening after `closing`), when the planner
  // went on to it; -1 when not known.
  std::int64_t next_opening = -1;
  // The invoice's number: its value from `number_start` on, `number_length` bytes long.
  std::int64_t number_start = 0;
  std::uint32_t number_length = 0;
  bool number_ok = false;
  std::uint32_t first_step = 0;  // its steps: [first_step, first_step + step_count)
  std::uint32_t step_count = 0;

  TagPair number() const {
    return TagPair{-1, number_start + std::int64_t(number_length), number_start};
  }
};

// Walks the invoice that opens at the start of `text` (at offset `base`) and plans it;
// false when the walk cannot finish in `text`, or when the invoice is too large for a
// plan (distances of gigabytes within a line): it is then walked tag by tag, and `steps`
// is as it was. `marks` is room to work in; the steps are added to `steps`. The lines are
// taken as the line scan takes them (the next line opens after the closing tag of the one
// before, which is the first closing tag after its opening), each with the first number
// and unit tags before its closing tag.
bool PlanInvoice(std::string_view text, std::int64_t base, std::vector<Marked>& marks,
                 InvoicePlan& plan, std::vector<LineStep>& steps);

// Invoices planned ahead on a thread of their own, over a stretch of the text as loaded:
// while the pass walks the invoices before it, the ones in it are walked alongside. A plan
// depends only on the bytes from the invoice's opening tag on, so it holds for the
// document wherever the document still has those bytes there.
class InvoiceLookahead {
 public:
  // Starts on `text` (which must outlive the lookahead) from the first invoice opening at
  // or after `from`, and plans the invoices that open before `until` (which may run on past
  // it). With `lines_of`, the document whose loaded text `text` is, the lines of the repairs
  // are counted too (see Find). Throws std::system_error when no thread can be had.
  InvoiceLookahead(std::string_view text, std::int64_t from, std::int64_t until,
                   const Document* lines_of = nullptr)
      : text_(text),
        from_(from),
        until_(std::min<std::int64_t>(until, std::int64_t(text.size()))),
        lines_of_(lines_of),
        batches_(static_cast<std::size_t>(std::max<std::int64_t>(until_ - from, 0) / kRegion + 1)) {
    thread_ = std::thread([this] { Run(); });
  }

  ~InvoiceLookahead() {
    stop_.store(true, std::memory_order_relaxed);
    thread_.join();
  }

  InvoiceLookahead(const InvoiceLookahead&) = delete;
  InvoiceLookahead& operator=(const InvoiceLookahead&) = delete;

  // The plan of the invoice whose opening tag is at `opening` in the loaded text, waiting
  // for it when the thread has not got there yet; null when there is none (before the
  // start, not an opening the thread came to, or the thread stopped short). `steps` is
  // set to the steps the plan counts in, and `feeds` to the line feeds the loaded text
  // reads as before each step's `at` (Document::LoadedFeedsBefore), where they were
  // counted (a repair's; those of other steps are 0), or to null. Openings must ascend
  // from call to call.
  const InvoicePlan* Find(std::int64_t opening, const std::vector<LineStep>*& steps,
                          const std::int64_t*& feeds) {
    if (opening < from_ || opening >= until_) return nullptr;
    const auto batch = static_cast<std::size_t>((opening - from_) / kRegion);
    if (batch >= batches_.size()) return nullptr;
    std::int64_t state = state_.load(std::memory_order_acquire);
    while (!(state & kEnded) && Done(state) <= batch) {
      published_.Wait(state_, state);
      state = state_.load(std::memory_order_acquire);
    }
    if (Done(state) <= batch) return nullptr;
    if (batch != batch_) {
      // The thread is done with the batches before this one, and so is the pass.
      for (std::size_t done = released_; done < batch; ++done) {
        batches_[done].plans = {};
        batches_[done].steps = {};
        batches_[done].feeds = {};
      }
      released_ = std::max(released_, batch);
      batch_ = batch;
      next_ = 0;
    }
    const std::vector<InvoicePlan>& plans = batches_[batch].plans;
    while (next_ < plans.size() && plans[next_].opening < opening) ++next_;
    if (next_ == plans.size() || plans[next_].opening != opening) return nullptr;
    steps = &batches_[batch].steps;
    feeds = lines_of_ ? batches_[batch].feeds.data() : nullptr;
    return &plans[next_];
  }

  // Whether the invoice opening at `opening` is one this lookahead plans, and whether it
  // lies past them all.
  bool Holds(std::int64_t opening) const { return opening >= from_ && opening < until_; }
  bool Passed(std::int64_t opening) const { return opening >= until_; }

  // The plan after the one the last Find returned, where the thread has published it with
  // that one; null otherwise. `steps` as for Find.
  const InvoicePlan* Following(const std::vector<LineStep>*& steps) const {
    if (batch_ >= batches_.size() || Done(state_.load(std::memory_order_acquire)) <= batch_)
      return nullptr;
    const std::vector<InvoicePlan>& plans = batches_[batch_].plans;
    if (next_ + 1 >= plans.size()) return nullptr;
    steps = &batches_[batch_].steps;
    return &plans[next_ + 1];
  }

 private:
  // Plans are published in batches: those of the invoices opening in one region of this
  // many bytes.
  static constexpr std::int64_t kRegion = 1 << 20;
  // state_: twice the number of batches done, plus kEnded once the thread has stopped.
  static constexpr std::int64_t kEnded = 1;
  static std::size_t Done(std::int64_t state) { return static_cast<std::size_t>(state >> 1); }

  struct Batch {
    std::vector<InvoicePlan> plans;
    std::vector<LineStep> steps;
    std::vector<std::int64_t> feeds;  // one for each step, where lines are counted
  };

  void Run() {
    const auto size = static_cast<std::int64_t>(text_.size());
    const auto opening_size = static_cast<std::int64_t>(kInvoiceOpening.size());
    std::vector<Marked> marks;
    std::int64_t pos = from_;
    std::size_t done = 0;
    std::size_t plans_before = 0, steps_before = 0;  // in the last batch
    try {
      for (; done < batches_.size(); ++done) {
        if (stop_.load(std::memory_order_relaxed)) break;
        Batch& batch = batches_[done];
        // Room for as many as the batch before held, and a little more: the plans of half a
        // large file wait here, and vectors that double as they grow would leave a good
        // part of their room unused.
        // (The counts are this thread's own: the pass may be letting go of the batch.)
        batch.plans.reserve(plans_before + plans_before / 8 + 4);
        batch.steps.reserve(steps_before + steps_before / 8 + 4);
        if (lines_of_) batch.feeds.reserve(steps_before + steps_before / 8 + 4);
        const std::int64_t region_end =
            std::min(until_, from_ + (std::int64_t(done) + 1) * kRegion);
        while (pos < region_end) {
          const std::int64_t last = std::min(region_end, size - opening_size + 1) - 1;
          const std::int64_t opening =
              pos <= last ? FindTagInText(text_.data(), pos, last, kInvoiceOpening) : -1;
          if (opening < 0) {
            pos = region_end;
            break;
          }
          // Searched from just after the last plan's closing tag.
          if (!batch.plans.empty()) batch.plans.back().next_opening = opening;
          InvoicePlan plan;
          if (!PlanInvoice(text_.substr(std::size_t(opening)), opening, marks, plan, batch.steps))
            throw std::length_error("an invoice that runs to the end, or too large to plan");
          batch.plans.push_back(plan);
          if (lines_of_) CountFeeds(batch);
          pos = plan.closing + 1;
        }
        batch.plans.shrink_to_fit();
        batch.steps.shrink_to_fit();
        batch.feeds.shrink_to_fit();
        plans_before = batch.plans.size();
        steps_before = batch.steps.size();
        state_.store(std::int64_t(done + 1) << 1, std::memory_order_release);
        published_.NotifyAll();
      }
    } catch (const std::exception&) {
      // Out of memory, or an invoice that runs to the end or is too large to plan: the pass
      // plans the rest itself.
    }
    state_.store((std::int64_t(done) << 1) | kEnded, std::memory_order_release);
    published_.NotifyAll();
  }

  // The line feeds before each repair among the steps of the batch's last plan: counted
  // here and now, while the bytes they are counted through are at hand from its walk,
  // rather than by the pass, which would bring them in again.
  void CountFeeds(Batch& batch) const {
    std::size_t k = batch.feeds.size();
    batch.feeds.resize(batch.steps.size(), 0);
    for (; k < batch.steps.size(); ++k)
      if (batch.steps[k].kind == LineStep::Kind::kRepair)
        batch.feeds[k] = lines_of_->LoadedFeedsBefore(batch.steps[k].at);
  }

  std::string_view text_;
  std::int64_t from_;
  std::int64_t until_;
  const Document* lines_of_;
  std::vector<Batch> batches_;
  std::atomic<std::int64_t> state_{0};
  ChangeSignal published_;  // state_ changed
  std::atomic<bool> stop_{false};
  std::thread thread_;
  // Where the last Find left off, and the batches before `released_` let go.
  std::size_t batch_ = 0;
  std::size_t next_ = 0;
  std::size_t released_ = 0;
};

}  // namespace verifax
