#include "inspection/invoice_planner.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <system_error>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "inspection/text_util.h"

namespace verifax {

namespace {

// Whether `value` has a place in a T.
template <class T>
bool Fits(std::int64_t value) {
  return value >= std::int64_t(std::numeric_limits<T>::min()) &&
         value <= std::int64_t(std::numeric_limits<T>::max());
}

bool StartsWithTag(std::string_view text, std::string_view tag) {
  if (text.size() < tag.size()) return false;
  for (std::size_t k = 0; k < tag.size(); ++k)
    if (AsciiUpperChar(text[k]) != tag[k]) return false;
  return true;
}

// The next '<' at or after `i` that may open one of the tags WalkInvoice wants: "<I",
// "<L", "<U", "</I", "</L" or "</U" in either case. Other tags are passed over without a
// look.
std::size_t NextInvoiceTag(std::string_view text, std::size_t i);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
const bool kHaveAvx2 = __builtin_cpu_supports("avx2");

// Bytes that are 'i', 'l' or 'u' once made lower case (or with 0x20).
__attribute__((target("avx2"))) inline __m256i WantedLetter(__m256i bytes) {
  const __m256i folded = _mm256_or_si256(bytes, _mm256_set1_epi8(0x20));
  return _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(folded, _mm256_set1_epi8('i')),
                                         _mm256_cmpeq_epi8(folded, _mm256_set1_epi8('l'))),
                         _mm256_cmpeq_epi8(folded, _mm256_set1_epi8('u')));
}

__attribute__((target("avx2"))) std::size_t NextInvoiceTagAvx2(std::string_view text,
                                                               std::size_t& i) {
  const char* data = text.data();
  const __m256i lt = _mm256_set1_epi8('<');
  const __m256i slash = _mm256_set1_epi8('/');
  for (; i + 34 <= text.size(); i += 32) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 1));
    __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 2));
    __m256i opening = WantedLetter(b);
    __m256i closing = _mm256_and_si256(_mm256_cmpeq_epi8(b, slash), WantedLetter(c));
    __m256i hit = _mm256_and_si256(_mm256_cmpeq_epi8(a, lt), _mm256_or_si256(opening, closing));
    unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hit));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  return std::string_view::npos;
}
#endif

std::size_t NextInvoiceTag(std::string_view text, std::size_t i) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (kHaveAvx2) {
    std::size_t hit = NextInvoiceTagAvx2(text, i);
    if (hit != std::string_view::npos) return hit;
  }
#endif
  auto wanted = [](char c) {
    c = AsciiUpperChar(c);
    return c == 'I' || c == 'L' || c == 'U';
  };
  while (i + 2 < text.size()) {
    const void* hit = std::memchr(text.data() + i, '<', text.size() - i);
    if (!hit) return std::string_view::npos;
    i = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    if (i + 2 < text.size() && (wanted(text[i + 1]) || (text[i + 1] == '/' && wanted(text[i + 2]))))
      return i;
    ++i;
  }
  return std::string_view::npos;
}

// One walk over an invoice that lies in one stretch of memory (`text` starts at its
// opening tag, at document offset `base`), in place of a search per tag: notes in `marks`
// the first "<INVOICENO>" and "</INVOICENO>" and every tag of the lines, up to the first
// "</INVOICE>", whose offset it returns. -1 when the stretch ends first; the caller then
// searches. No tag the searches look for can straddle the closing tag's '<', so what lies
// before it is what the searches of the invoice's block and of its lines' blocks see.

std::int64_t WalkInvoice(std::string_view text, std::int64_t base, std::vector<Marked>& marks) {
  bool number = false, number_end = false;
  for (std::size_t i = 1;; ++i) {
    i = NextInvoiceTag(text, i);
    if (i == std::string_view::npos) return -1;
    std::string_view rest = text.substr(i);
    if (rest.size() < kLongestWalkedTag) return -1;  // a tag may run on past this stretch
    const std::int64_t at = base + static_cast<std::int64_t>(i);
    auto note = [&](Mark mark) { marks.push_back(Marked{at, mark}); };
    const char c1 = AsciiUpperChar(rest[1]);
    const char c = c1 == '/' ? AsciiUpperChar(rest[2]) : c1;
    if (c1 == '/') {
      if (c == 'L') {
        if (StartsWithTag(rest, kLineClosing))
          note(Mark::kLineEnd);
        else if (StartsWithTag(rest, "</LINENUMBER>"))
          note(Mark::kLineNumberEnd);
      } else if (c == 'U') {
        if (StartsWithTag(rest, "</UNITOFMEASURE>")) note(Mark::kUnitEnd);
      } else if (StartsWithTag(rest, kInvoiceClosing)) {
        return at;
      } else if (!number_end && StartsWithTag(rest, "</INVOICENO>")) {
        number_end = true;
        note(Mark::kNumberEnd);
      }
    } else if (c == 'L') {
      if (StartsWithTag(rest, "<LINE>"))
        note(Mark::kLine);
      else if (StartsWithTag(rest, "<LINENUMBER>"))
        note(Mark::kLineNumber);
    } else if (c == 'U') {
      if (StartsWithTag(rest, "<UNITOFMEASURE>")) note(Mark::kUnit);
    } else if (!number && StartsWithTag(rest, "<INVOICENO>")) {
      number = true;
      note(Mark::kNumber);
    }
  }
}

// The first `open` and the first `close` among marks[from, to), as a tag pair whose
// opening tag is `open_length` long.
TagPair PairOf(const std::vector<Marked>& marks, Mark open, Mark close, std::int64_t open_length,
               std::size_t from, std::size_t to) {
  TagPair pair;
  for (std::size_t k = from; k < to && (pair.open < 0 || pair.close < 0); ++k) {
    if (marks[k].mark == open && pair.open < 0) pair.open = marks[k].pos;
    if (marks[k].mark == close && pair.close < 0) pair.close = marks[k].pos;
  }
  if (pair.open >= 0) pair.value_start = pair.open + open_length;
  return pair;
}

}  // namespace

// The raw value of a usable pair, in the text `walked` (which starts at offset `base`).
std::string_view ValueOf(std::string_view walked, std::int64_t base, const TagPair& pair) {
  return walked.substr(static_cast<std::size_t>(pair.value_start - base),
                       static_cast<std::size_t>(pair.close - pair.value_start));
}

// Walks the invoice that opens at the start of `text` (at offset `base`) and plans it;
// false when the walk cannot finish in `text`. `marks` is room to work in; the steps are
// added to `steps`. The lines are taken as the line scan takes them (the next line opens
// after the closing tag of the one before, which is the first closing tag after its
// opening), each with the first number and unit tags before its closing tag.
bool PlanInvoice(std::string_view text, std::int64_t base, std::vector<Marked>& marks,
                 InvoicePlan& plan, std::vector<LineStep>& steps) {
  marks.clear();
  plan.opening = base;
  plan.closing = WalkInvoice(text, base, marks);
  if (plan.closing < 0) return false;
  const TagPair number = PairOf(marks, Mark::kNumber, Mark::kNumberEnd, 11, 0, marks.size());
  plan.number_ok = number.usable() && !IsBlank(ValueOf(text, base, number));
  if (plan.number_ok && !Fits<std::uint32_t>(number.close - number.value_start)) return false;
  plan.number_start = number.value_start;
  plan.number_length = static_cast<std::uint32_t>(number.close - number.value_start);
  plan.next_opening = -1;
  const std::size_t first_step = steps.size();
  auto step = [&](LineStep::Kind kind, std::int64_t at) {
    LineStep& added = steps.emplace_back();
    added.kind = kind;
    added.at = at;
    return &added;
  };
  for (std::size_t k = 0; plan.number_ok && k < marks.size(); ++k) {
    if (marks[k].mark != Mark::kLine) continue;
    std::size_t end = k + 1;
    while (end < marks.size() && marks[end].mark != Mark::kLineEnd) ++end;
    if (end == marks.size()) {
      step(LineStep::Kind::kSearch, marks[k].pos);
      break;
    }
    const TagPair line_number =
        PairOf(marks, Mark::kLineNumber, Mark::kLineNumberEnd, 12, k + 1, end);
    const TagPair unit = PairOf(marks, Mark::kUnit, Mark::kUnitEnd, 15, k + 1, end);
    if (!line_number.usable() || IsBlank(ValueOf(text, base, line_number))) {
      step(LineStep::Kind::kBadNumber, marks[k].pos);
      break;
    }
    if (!unit.usable()) {
      step(LineStep::Kind::kBadUnit, marks[k].pos);
      break;
    }
    if (IsBlank(ValueOf(text, base, unit))) {
      // Lines of gigabytes are left to the searches.
      const std::int64_t from = line_number.value_start - unit.value_start;
      const std::int64_t length = line_number.close - line_number.value_start;
      if (!Fits<std::int32_t>(from) || !Fits<std::uint32_t>(length) ||
          !Fits<std::uint32_t>(unit.close - unit.value_start)) {
        steps.resize(first_step);
        return false;
      }
      LineStep* repair = step(LineStep::Kind::kRepair, unit.value_start);
      repair->length = static_cast<std::uint32_t>(unit.close - unit.value_start);
      repair->number_from = static_cast<std::int32_t>(from);
      repair->number_length = static_cast<std::uint32_t>(length);
    }
    k = end;  // the next line opens after this one's closing tag
  }
  if (!Fits<std::uint32_t>(std::int64_t(first_step)) ||
      !Fits<std::uint32_t>(std::int64_t(steps.size() - first_step))) {
    steps.resize(first_step);
    return false;
  }
  plan.first_step = static_cast<std::uint32_t>(first_step);
  plan.step_count = static_cast<std::uint32_t>(steps.size() - first_step);
  return true;
}

InvoicePlans::InvoicePlans(std::string_view text, std::int64_t from, std::int64_t region,
                           int helpers, std::optional<Counting> counting)
    : text_(text),
      from_(from),
      region_(std::max<std::int64_t>(region, 1)),
      counting_(counting),
      batches_(static_cast<std::size_t>(
          (std::max<std::int64_t>(std::int64_t(text.size()) - from, 0) + region_ - 1) / region_)),
      state_(batches_.size()),
      gates_(std::min<std::size_t>(std::size_t(std::max(helpers, 0)), batches_.size())) {
  try {
    threads_.reserve(gates_.size());
    for (std::size_t k = 0; k < gates_.size(); ++k) threads_.emplace_back([this, k] { Help(k); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for: those there are help, and the pass plans the rest.
  }
}

InvoicePlans::~InvoicePlans() {
  stop_.store(true, std::memory_order_relaxed);
  // A helper waiting for the pass to move on is let go.
  pass_at_.store(batches_.size(), std::memory_order_release);
  OpenGates();
  for (std::thread& thread : threads_) thread.join();
}

bool InvoicePlans::Take(std::size_t batch) {
  std::uint8_t expected = kFree;
  return state_[batch].compare_exchange_strong(expected, kTaken, std::memory_order_acquire);
}

void InvoicePlans::Plan(std::size_t b, Room& room) {
  // Made apart and moved into place at the end: the batches lie side by side, and a batch
  // that grows as another thread makes the one beside it would share its memory with it.
  Batch batch;
  const auto size = static_cast<std::int64_t>(text_.size());
  const auto opening_size = static_cast<std::int64_t>(kInvoiceOpening.size());
  State outcome = kDone;
  try {
    // Room for as many as the last batch held, and a little more: vectors that double as
    // they grow would leave a good part of their room unused.
    const bool feeds = counting_ && counting_->feeds;
    const bool lone_breaks = counting_ && counting_->lone_breaks;
    batch.plans.reserve(room.plans + room.plans / 8 + 4);
    batch.steps.reserve(room.steps + room.steps / 8 + 4);
    if (feeds) batch.feeds.reserve(room.steps + room.steps / 8 + 4);
    if (lone_breaks) {
      batch.lone_breaks.reserve(room.steps + room.steps / 8 + 4);
      batch.plan_breaks.reserve(room.plans + room.plans / 8 + 4);
    }
    const std::int64_t region_end = std::min(size, from_ + (std::int64_t(b) + 1) * region_);
    for (std::int64_t pos = from_ + std::int64_t(b) * region_; pos < region_end;) {
      const std::int64_t last = std::min(region_end, size - opening_size + 1) - 1;
      const std::int64_t opening =
          pos <= last ? FindTagInText(text_.data(), pos, last, kInvoiceOpening) : -1;
      if (opening < 0) break;
      // Searched from just after the last plan's closing tag.
      if (!batch.plans.empty()) {
        batch.plans.back().next_opening = opening;
        if (lone_breaks)
          batch.plan_breaks.back().next_opening = counting_->counts.LoneBreaksBefore(opening);
      }
      InvoicePlan plan;
      // An invoice that runs to the end, or too large to plan: it and those after it in
      // the batch are left to the pass.
      if (!PlanInvoice(text_.substr(std::size_t(opening)), opening, room.marks, plan, batch.steps))
        break;
      batch.plans.push_back(plan);
      if (counting_) Count(batch);
      pos = plan.closing + 1;
    }
    batch.plans.shrink_to_fit();
    batch.steps.shrink_to_fit();
    batch.feeds.shrink_to_fit();
    batch.lone_breaks.shrink_to_fit();
    batch.plan_breaks.shrink_to_fit();
    room.plans = batch.plans.size();
    room.steps = batch.steps.size();
    batches_[b] = std::move(batch);
  } catch (const std::exception&) {
    // Out of memory: the pass plans these invoices itself.
    outcome = kFailed;
  }
  state_[b].store(outcome, std::memory_order_release);
  changed_.NotifyAll();
}

void InvoicePlans::Count(Batch& batch) const {
  const LineBreakMap::Counts& counts = counting_->counts;
  auto count = [&](std::vector<std::int64_t>& out, auto before) {
    std::size_t k = out.size();
    out.resize(batch.steps.size(), 0);
    for (; k < batch.steps.size(); ++k)
      if (batch.steps[k].kind == LineStep::Kind::kRepair) out[k] = before(batch.steps[k].at);
  };
  if (counting_->feeds) count(batch.feeds, [&](std::int64_t at) { return counts.FeedsBefore(at); });
  if (counting_->lone_breaks) {
    count(batch.lone_breaks, [&](std::int64_t at) { return counts.LoneBreaksBefore(at); });
    batch.plan_breaks.push_back(PlanBreaks{counts.LoneBreaksBefore(batch.plans.back().closing), 0});
  }
}

std::uint8_t InvoicePlans::WaitFor(std::size_t batch) {
  std::uint8_t now = state_[batch].load(std::memory_order_acquire);
  while (now == kTaken) {
    changed_.Wait(state_[batch], now);
    now = state_[batch].load(std::memory_order_acquire);
  }
  return now;
}

void InvoicePlans::Help(std::size_t helper) {
  Room room;
  auto within_reach = [this](std::size_t b) {
    return b < pass_at_.load(std::memory_order_acquire) + kAhead;
  };
  for (;;) {
    const std::size_t b = next_.fetch_add(1, std::memory_order_relaxed);
    if (b >= batches_.size()) return;
    if (!within_reach(b)) {
      Gate& gate = gates_[helper];
      std::unique_lock<std::mutex> lock(gates_mutex_);
      gate.batch = b;
      gate.open.wait(lock, [&] { return within_reach(b); });
      gate.batch = kNoBatch;
    }
    if (stop_.load(std::memory_order_relaxed)) return;
    if (Take(b)) Plan(b, room);
  }
}

void InvoicePlans::OpenGates() {
  // Under the lock, so that a helper that has just found its batch out of reach is either
  // waiting at its gate already or will find it within reach.
  std::lock_guard<std::mutex> lock(gates_mutex_);
  const std::size_t reach = pass_at_.load(std::memory_order_relaxed) + kAhead;
  for (Gate& gate : gates_)
    if (gate.batch < reach) gate.open.notify_one();
}

const InvoicePlan* InvoicePlans::Find(std::int64_t opening, const std::vector<LineStep>*& steps,
                                      Counted& counted) {
  if (opening < from_) return nullptr;
  const auto b = static_cast<std::size_t>((opening - from_) / region_);
  if (b >= batches_.size()) return nullptr;
  if (b != batch_) {
    // The pass is done with the batches before this one: those planned or being planned
    // are let go, and no thread plans those not yet taken.
    for (; released_ < b; ++released_) {
      if (!Take(released_) && WaitFor(released_) == kDone) batches_[released_] = Batch();
      state_[released_].store(kFailed, std::memory_order_relaxed);
    }
    batch_ = b;
    next_plan_ = 0;
    pass_at_.store(b, std::memory_order_release);
    OpenGates();
  }
  if (Take(b)) Plan(b, room_);
  if (WaitFor(b) != kDone) return nullptr;
  const std::vector<InvoicePlan>& plans = batches_[b].plans;
  while (next_plan_ < plans.size() && plans[next_plan_].opening < opening) ++next_plan_;
  if (next_plan_ == plans.size() || plans[next_plan_].opening != opening) return nullptr;
  const Batch& batch = batches_[b];
  steps = &batch.steps;
  counted = Counted{};
  if (counting_ && counting_->feeds) counted.feeds = batch.feeds.data();
  if (counting_ && counting_->lone_breaks) {
    counted.lone_breaks = batch.lone_breaks.data();
    counted.plan = &batch.plan_breaks[next_plan_];
  }
  return &plans[next_plan_];
}

const InvoicePlan* InvoicePlans::Following(const std::vector<LineStep>*& steps) const {
  if (batch_ >= batches_.size() || state_[batch_].load(std::memory_order_acquire) != kDone)
    return nullptr;
  const std::vector<InvoicePlan>& plans = batches_[batch_].plans;
  if (next_plan_ + 1 >= plans.size()) return nullptr;
  steps = &batches_[batch_].steps;
  return &plans[next_plan_ + 1];
}

}  // namespace verifax
