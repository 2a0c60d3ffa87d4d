#pragma once

// The invoice planner: one walk over an invoice's bytes works out what the invoice pass
// has to do there (which lines to repair, which fault to report, where to fall back on
// searches), here or ahead of the pass on a thread of its own.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "inspection/change_signal.h"
#include "inspection/line_breaks.h"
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

// The plans of the invoices of the text as loaded from an offset on, made a batch at a
// time: the invoices that open in one region of the text (the last may run on past it).
// Helper threads plan the batches ahead of the pass, a few regions at most beyond the one
// the pass is in, and the pass plans a batch itself where it gets there first. A plan
// depends only on the bytes from the invoice's opening tag on, so it holds for the
// document wherever the document still has those bytes there.
class InvoicePlans {
 public:
  // What the planners count besides the plans, from the counts of `text`'s line breaks
  // (Document::LoadedCounts), while the bytes they count through are at hand: the line
  // feeds before each repair (for its line), and the lone breaks before each repair, each
  // closing tag and each next opening (for where they stand in the text: the pass would
  // otherwise count them through memory it has not read).
  struct Counting {
    LineBreakMap::Counts counts;
    bool feeds = false;
    bool lone_breaks = false;
  };
  // Plans `text` (which must outlive the plans) from `from` on, in regions of `region`
  // bytes, with up to `helpers` threads besides the pass's (as many as can be had),
  // counting what `counting` asks for too (see Find).
  InvoicePlans(std::string_view text, std::int64_t from, std::int64_t region, int helpers,
               std::optional<Counting> counting = std::nullopt);
  // Stops the helpers and waits for them.
  ~InvoicePlans();
  InvoicePlans(const InvoicePlans&) = delete;
  InvoicePlans& operator=(const InvoicePlans&) = delete;

  // The lone breaks before a plan's closing tag and before its next opening (0 where it
  // has none).
  struct PlanBreaks {
    std::int64_t closing = 0;
    std::int64_t next_opening = 0;
  };
  // What was counted for a plan, each where Counting asked for it and null otherwise: for
  // each step, the line feeds (Document::LoadedFeedsBefore) and the lone breaks
  // (LineBreakMap::Counts::LoneBreaksBefore) before its `at` (a repair's; those of other
  // steps are 0), and the plan's PlanBreaks.
  struct Counted {
    const std::int64_t* feeds = nullptr;
    const std::int64_t* lone_breaks = nullptr;
    const PlanBreaks* plan = nullptr;
  };

  // The plan of the invoice whose opening tag is at `opening` in the loaded text: its
  // batch planned here when no helper has it yet, waited for when one has; null when the
  // batch holds no plan for that opening (the pass did not come to it the way the batch's
  // walk did, or the planning stopped short). `steps` is set to the steps the plan counts
  // in, and `counted` to what was counted for it. Openings must ascend from call to call.
  const InvoicePlan* Find(std::int64_t opening, const std::vector<LineStep>*& steps,
                          Counted& counted);

  // The plan after the one the last Find returned, where its batch holds it; null
  // otherwise. `steps` as for Find.
  const InvoicePlan* Following(const std::vector<LineStep>*& steps) const;

  // Batches the helpers plan beyond the one the pass is in: what the plans hold at most.
  static constexpr std::size_t kAhead = 16;

 private:
  // Bytes apart that keep two things off the same line of the processors' caches.
  static constexpr std::size_t kApart = 64;
  struct Batch {
    std::vector<InvoicePlan> plans;
    std::vector<LineStep> steps;
    std::vector<std::int64_t> feeds;        // one for each step, where lines are counted
    std::vector<std::int64_t> lone_breaks;  // one for each step, where they are counted
    std::vector<PlanBreaks> plan_breaks;    // one for each plan, likewise
  };
  // What has become of a batch.
  enum State : std::uint8_t { kFree, kTaken, kDone, kFailed };
  // What a planning thread keeps from one batch to the next: room to walk in, and the
  // sizes of its last batch, to make room for as many in the next.
  struct Room {
    std::vector<Marked> marks;
    std::size_t plans = 0, steps = 0;
  };

  // Takes the batch if it is free; false when another thread has it or had it.
  bool Take(std::size_t batch);
  // Plans a batch taken and publishes it.
  void Plan(std::size_t batch, Room& room);
  // What Counting asks for the steps of the batch's last plan and its closing tag: counted
  // right after its walk, while the bytes they are counted through are at hand.
  void Count(Batch& batch) const;
  // Waits until the batch is planned (or failed); its state then.
  std::uint8_t WaitFor(std::size_t batch);
  // A helper's work: the batches in turn, none more than kAhead beyond the pass's.
  void Help(std::size_t helper);
  // Lets the helper waiting for a batch within kAhead of the pass's go on.
  void OpenGates();

  // Every thread reads these, and none writes them once the plans are made.
  std::string_view text_;
  std::int64_t from_;
  std::int64_t region_;
  std::optional<Counting> counting_;
  std::vector<Batch> batches_;                    // each written by the thread that plans it
  std::vector<std::atomic<std::uint8_t>> state_;  // one for each batch
  // What the threads change as they go, each apart from the rest in memory (a change to
  // memory that others read costs them the trip of its line from one processor to
  // another).
  alignas(kApart) std::atomic<std::size_t> next_{0};     // the first batch no helper has tried
  alignas(kApart) std::atomic<std::size_t> pass_at_{0};  // the batch the pass is in
  alignas(kApart) std::atomic<bool> stop_{false};
  ChangeSignal changed_;  // a batch is planned (the pass waits for it)
  // A helper that has to wait for the pass to come near its batch waits at a gate of its
  // own, which the pass opens when it gets there: one thread woken for each batch the
  // pass moves on, not every helper (where waking a thread costs the processor a trip
  // to the host, waking each helper at every batch took the pass a quarter of its time).
  static constexpr std::size_t kNoBatch = std::size_t(-1);
  struct Gate {
    std::condition_variable open;
    std::size_t batch = kNoBatch;  // the batch its helper waits to plan
  };
  std::mutex gates_mutex_;
  std::vector<Gate> gates_;  // one for each helper
  std::vector<std::thread> threads_;
  // The pass's own: where the last Find left off, the batches before `released_` let
  // go, and room to plan a batch itself.
  alignas(kApart) std::size_t batch_ = 0;
  std::size_t next_plan_ = 0;
  std::size_t released_ = 0;
  Room room_;
};

}  // namespace verifax
