#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/errors.h"
#include "inspection/helper_threads.h"
#include "inspection/invoice_planner.h"
#include "inspection/line_breaks.h"
#include "inspection/passes.h"
#include "inspection/tag_scan.h"
#include "inspection/text_util.h"

namespace verifax {

namespace {

// A line's closing-tag scan runs on to the end of the document, and a line that lacks its
// own closing tag takes the next one further on; the invoices that follow then look for
// the same tag again. Remembering the last answer keeps that linear. It stays right while
// the pass runs because this pass only puts "Un" in place of blanks: no repair makes or
// breaks a tag.
class LineClosingCache {
 public:
  explicit LineClosingCache(Document& doc)
      : doc_(doc), searched_from_(doc, -1), found_(doc, -1), none_from_(doc, -1) {}

  std::int64_t Find(std::int64_t start) {
    if (none_from_.pos() >= 0 && start >= none_from_.pos()) return -1;
    if (found_.pos() >= 0 && start >= searched_from_.pos() && start <= found_.pos())
      return found_.pos();
    std::int64_t hit = FindClosingTag(doc_, start, kLineClosing);
    if (hit < 0) {
      none_from_.set(start);
    } else {
      searched_from_.set(start);
      found_.set(hit);
    }
    return hit;
  }

 private:
  Document& doc_;
  // The last search: from searched_from_ the first closing tag is found_; from none_from_
  // on there is none. All three move with the repairs.
  Document::Anchor searched_from_;
  Document::Anchor found_;
  Document::Anchor none_from_;
};

// A hint that the bytes at `p` will be read soon.
inline void Prefetch(const char* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

class InvoicePass {
 public:
  InvoicePass(InspectionContext& ctx, WalkAhead walk_ahead)
      : ctx_(ctx), doc_(ctx.doc), lines_(ctx.doc), walk_ahead_(walk_ahead) {}

  // The element scan over the invoices, which takes the next opening from the plan of the
  // last invoice where that knows it.
  void Run() {
    repairs_before_ = ctx_.error_cnt;
    for (std::int64_t pos = 0; pos < doc_.size();) {
      const std::int64_t hit =
          next_known_ >= 0 ? next_known_ : doc_.FindTag(pos, doc_.size(), kInvoiceOpening);
      next_known_ = -1;
      if (hit < 0) return;
      pos = hit + InspectInvoice(hit);
      if (!forecast_made_ && plans_) Forecast(pos);
    }
  }

 private:
  std::int64_t InspectInvoice(std::int64_t offset) {
    if (offset <= 0)
      throw InspectionError("Erro ao processar documento! (" + ToDecimal(offset) + ")");
    // An invoice is planned in one walk over its bytes as loaded (nearly always: the passes
    // before this one do not repair invoices), by this thread or ahead of it by another;
    // where a repair's bytes lie in it, in one walk of the stretch of memory it lies in;
    // otherwise it is read by searches.
    const Document::LoadedStretch loaded = doc_.LoadedFrom(offset);
    if (loaded.offset >= 0) {
      if (!walk_ahead_tried_) StartWalkingAhead(loaded.offset);
      // The loaded bytes reach this far unrepaired; a plan holds where its walk got no
      // further.
      const std::int64_t reach = loaded.offset + static_cast<std::int64_t>(loaded.bytes.size());
      if (plans_) {
        const std::vector<LineStep>* steps = nullptr;
        InvoicePlans::Counted counted;
        const InvoicePlan* plan = plans_->Find(loaded.offset, steps, counted);
        if (plan && plan->closing + std::int64_t(kLongestWalkedTag) <= reach) {
          AskAheadForRepairs(*plans_);
          return CarryLoaded(offset, *plan, *steps, reach, counted);
        }
      }
      steps_.clear();
      if (PlanInvoice(loaded.bytes, loaded.offset, marks_, plan_, steps_))
        return CarryLoaded(offset, plan_, steps_, reach);
      return InspectBySearches(offset);
    }
    const std::string_view stretch = doc_.ContiguousFrom(offset);
    steps_.clear();
    if (PlanInvoice(stretch, offset, marks_, plan_, steps_))
      return Carry(offset, plan_, steps_, stretch, offset, false);
    return InspectBySearches(offset);
  }

  // Carries out a plan made on the loaded text, whose bytes are unrepaired up to `reach`;
  // `counted` as InvoicePlans::Find gives it.
  std::int64_t CarryLoaded(std::int64_t offset, const InvoicePlan& plan,
                           const std::vector<LineStep>& steps, std::int64_t reach,
                           const InvoicePlans::Counted& counted = {}) {
    const std::int64_t advance = Carry(offset, plan, steps, doc_.LoadedText(), 0, true, counted);
    // The next opening holds too where the loaded bytes reach it and no step searched (and
    // so maybe repaired) beyond the invoice: what lies between is then as loaded.
    if (plan.next_opening >= 0 &&
        plan.next_opening + std::int64_t(kInvoiceOpening.size()) <= reach &&
        !HasSearch(plan, steps)) {
      if (counted.plan)
        doc_.KnowLoadedLoneBreaksBefore(plan.next_opening, counted.plan->next_opening);
      next_known_ = doc_.PositionOfLoaded(plan.next_opening);
    }
    return advance;
  }

  // Plans made on other threads lie in memory this one has not read: the bytes the
  // next invoice's repairs will want (their values for the log line; their lines are
  // counted there) are asked for while this one is carried out.
  void AskAheadForRepairs(const InvoicePlans& plans) const {
    const std::vector<LineStep>* steps = nullptr;
    const InvoicePlan* plan = plans.Following(steps);
    if (!plan || plan->step_count == 0) return;
    const char* text = doc_.LoadedText().data();
    if (plan->number_ok) Prefetch(text + plan->number_start);
    for (std::size_t k = plan->first_step; k < plan->first_step + plan->step_count; ++k) {
      const LineStep& step = (*steps)[k];
      if (step.kind != LineStep::Kind::kRepair) continue;
      Prefetch(text + step.number().value_start);
      Prefetch(text + step.at);
    }
  }

  static bool HasSearch(const InvoicePlan& plan, const std::vector<LineStep>& steps) {
    for (std::size_t k = plan.first_step; k < plan.first_step + plan.step_count; ++k)
      if (steps[k].kind == LineStep::Kind::kSearch) return true;
    return false;
  }

  // Once the pass is a sixteenth of the way from the first invoice to the end, it forecasts
  // how many repairs the run will have made, as many more for the rest as for what it has
  // gone through (where someone asks, and it has made some).
  void Forecast(std::int64_t pos) {
    const double done = double(pos - first_), all = double(doc_.size() - first_);
    if (done * 16 < all) return;
    forecast_made_ = true;
    const std::int64_t made = ctx_.error_cnt - repairs_before_;
    if (ctx_.expect && made > 0)
      ctx_.expect(repairs_before_ + static_cast<std::int64_t>(double(made) * all / done));
  }

  // On a large document, the invoices from the first one on are planned a region at a
  // time, by other threads ahead of this one and by this one where it gets there first.
  void StartWalkingAhead(std::int64_t first) {
    walk_ahead_tried_ = true;
    first_ = doc_.PositionOfLoaded(first);
    std::int64_t region = kPlanRegion;
    int helpers = HelperThreads();
    switch (walk_ahead_) {
      case WalkAhead::kNever:
        return;
      case WalkAhead::kAlways:
        // Regions so small that a small document has many, and invoices run across them.
        region = kPlanRegionAlways;
        helpers = std::max(helpers, kLeastHelpersAlways);
        break;
      case WalkAhead::kLargeDocuments:
        if (doc_.size() < kWalkAheadSize) return;
        break;
    }
    try {
      std::optional<InvoicePlans::Counting> counting;
      const bool lone_breaks = doc_.LoadedHasLoneBreaks();
      if (ctx_.keeps_repairs() || lone_breaks)
        counting = InvoicePlans::Counting{doc_.LoadedCounts(), ctx_.keeps_repairs(), lone_breaks};
      plans_ = std::make_unique<InvoicePlans>(doc_.LoadedText(), first, region, helpers, counting);
    } catch (const std::bad_alloc&) {
      // No memory for them: every invoice is planned here, as it comes.
    }
  }

  // Carries out the plan of the invoice at `offset`. `walked` is the text the plan was
  // made on, starting at walked offset `walked_base`: the loaded text (`loaded`), or a
  // stretch of the document. It stays readable through the repairs (they add new pieces
  // and leave the bytes they replace where they are). The repairs lie inside lines and
  // put no tags in or out, so a walked position stands where the document has that
  // loaded byte now, or, in a stretch of the document, as far on as the closing tag has
  // moved. `counted` (a plan made ahead on the loaded text) holds, where counted, the line
  // feeds and the lone breaks before each repair's loaded bytes and the lone breaks before
  // the closing tag.
  std::int64_t Carry(std::int64_t offset, const InvoicePlan& plan,
                     const std::vector<LineStep>& steps, std::string_view walked,
                     std::int64_t walked_base, bool loaded,
                     const InvoicePlans::Counted& counted = {}) {
    if (counted.plan) doc_.KnowLoadedLoneBreaksBefore(plan.closing, counted.plan->closing);
    Document::Anchor closing_anchor(doc_, loaded ? doc_.PositionOfLoaded(plan.closing)
                                                 : plan.closing + (offset - plan.opening));
    auto position = [&](std::int64_t walked_pos) {
      return loaded ? doc_.PositionOfLoaded(walked_pos)
                    : walked_pos + (closing_anchor.pos() - plan.closing);
    };
    // A value as the text reads it: loaded bytes may hold line breaks that read as CR LF.
    auto value = [&](const TagPair& pair, std::string& storage) {
      std::string_view raw = ValueOf(walked, walked_base, pair);
      if (!loaded || !HasLineBreak(raw)) return raw;
      storage = LineBreaksAsCrLf(raw);
      return std::string_view(storage);
    };
    if (!plan.number_ok) throw InspectionError(InvalidFileMessage("i0"));
    // The values a repair's log line shows may lie in memory this thread has not read
    // (a plan made on the other thread): ask for them all at once rather than wait for
    // each in turn.
    if (plan.number_ok && plan.step_count > 0)
      Prefetch(walked.data() + (plan.number_start - walked_base));
    for (std::size_t k = plan.first_step; k < plan.first_step + plan.step_count; ++k) {
      if (steps[k].kind != LineStep::Kind::kRepair) continue;
      Prefetch(walked.data() + (steps[k].at - walked_base));
      Prefetch(walked.data() + (steps[k].number().value_start - walked_base));
    }
    std::optional<std::string> number;  // decoded when first needed
    auto invoice_number = [&]() -> const std::string& {
      std::string storage;
      if (!number) number = doc_.Decode(value(plan.number(), storage));
      return *number;
    };
    std::string line_storage, unit_storage;
    for (std::size_t k = plan.first_step; k < plan.first_step + plan.step_count; ++k) {
      const LineStep& step = steps[k];
      switch (step.kind) {
        case LineStep::Kind::kBadNumber:
          throw InspectionError(InvalidFileMessage("l0"));
        case LineStep::Kind::kBadUnit:
          throw InspectionError(InvalidFileMessage("i1"));
        case LineStep::Kind::kRepair: {
          const TagPair unit{-1, step.at + step.length, step.at};
          if (counted.lone_breaks) doc_.KnowLoadedLoneBreaksBefore(step.at, counted.lone_breaks[k]);
          const std::int64_t at = position(step.at);
          if (counted.feeds) doc_.KnowLoadedFeedsBefore(step.at, at, counted.feeds[k]);
          Repair(at, invoice_number(), value(step.number(), line_storage),
                 value(unit, unit_storage));
          break;
        }
        case LineStep::Kind::kSearch:
          ScanLines(position(step.at), invoice_number(), closing_anchor);
          break;
      }
    }
    return closing_anchor.pos() + 1 - offset;
  }

  // The pass where an invoice cannot be walked: a search for each tag.
  std::int64_t InspectBySearches(std::int64_t offset) {
    std::int64_t closing = FindClosingTag(doc_, offset, kInvoiceClosing);
    if (closing < 0) return doc_.size() - offset;
    Document::Anchor closing_anchor(doc_, closing);
    WorkingBlock block = WorkingBlock::Of(offset, closing + std::int64_t(kInvoiceClosing.size()));
    auto number = TagValue(doc_, block, "INVOICENO");
    if (!number || IsBlank(*number)) throw InspectionError(InvalidFileMessage("i0"));
    ScanLines(offset, *number, closing_anchor);
    return closing_anchor.pos() + 1 - offset;
  }

  // The line scan from `from` to the invoice's closing tag, a search for each tag.
  void ScanLines(std::int64_t from, const std::string& invoice_number,
                 const Document::Anchor& closing_anchor) {
    ScanElements(
        doc_, from, [&] { return closing_anchor.pos(); }, "<LINE>",
        [&](std::int64_t line) { return InspectInvoiceLine(line, invoice_number); });
  }

  // A line's closing tag is the first one after it, even beyond the invoice.
  std::int64_t InspectInvoiceLine(std::int64_t offset, const std::string& invoice_number) {
    if (offset <= 0) throw InspectionError("Erro ao processar linha! (" + ToDecimal(offset) + ")");
    std::int64_t closing = lines_.Find(offset);
    if (closing < 0) return doc_.size() - offset;
    WorkingBlock block = WorkingBlock::Of(offset, closing + std::int64_t(kLineClosing.size()));
    const TagPair number = FindTagPair(doc_, block, "LINENUMBER");
    const TagPair unit = FindTagPair(doc_, block, "UNITOFMEASURE");
    const std::int64_t advance = closing + 1 - offset;

    // Raw bytes: blanks are the same bytes in every storage form; the values are decoded
    // only for a repair's log line.
    if (!number.usable()) throw InspectionError(InvalidFileMessage("l0"));
    std::string line_number = doc_.Slice(number.value_start, number.close);
    if (IsBlank(line_number)) throw InspectionError(InvalidFileMessage("l0"));
    if (!unit.usable()) throw InspectionError(InvalidFileMessage("i1"));
    std::string old_unit = doc_.Slice(unit.value_start, unit.close);
    if (!IsBlank(old_unit)) return advance;
    Repair(unit.value_start, invoice_number, line_number, old_unit);
    return advance + 2 - static_cast<std::int64_t>(old_unit.size());
  }

  // An invoice repair's view, its texts still to be seen.
  static RepairView InvoiceRepairView() {
    RepairView repair;
    repair.pass = RepairPass::kInvoice;
    return repair;
  }

  // What ReplaceTagValue does with a line's block, whose first unit tags these are: the
  // blank `old_unit` at `value_start` becomes "Un". The repair lies inside the line,
  // before its closing tag.
  void Repair(std::int64_t value_start, const std::string& invoice_number,
              std::string_view line_number, std::string_view old_unit) {
    // The line, "NUMBER> Doc. #INVOICE  Linha #LINE (UnitOfMeasure): "OLD" -> "Un"", is put
    // together before the replacement (the views may be the document's own bytes). Nearly
    // always its values are a few ASCII bytes, their own decoding, and it is written
    // straight into room of its own: a run may make a great many repairs, and appending
    // its parts to a string one by one took as long as the rest of the repair.
    constexpr std::string_view kDocument = "> Doc. #", kLine = "  Linha #",
                               kUnit = " (UnitOfMeasure): \"", kNew = "\" -> \"Un\"";
    constexpr std::size_t kMostValues =
        kLineRoom - kMostDigits - kDocument.size() - kLine.size() - kUnit.size() - kNew.size();
    std::string_view line;
    std::size_t text_at, line_number_at, where_end, old_unit_at, old_unit_end;
    if (invoice_number.size() + line_number.size() + old_unit.size() <= kMostValues &&
        IsAscii(line_number) && IsAscii(old_unit)) {
      char* const start = line_room_.data();
      char* at = std::to_chars(start, start + kMostDigits, ctx_.error_cnt + 1).ptr;
      auto put = [&at](std::string_view part) {
        std::memcpy(at, part.data(), part.size());
        at += part.size();
      };
      text_at = static_cast<std::size_t>(at - start);
      put(kDocument);
      put(invoice_number);
      put(kLine);
      line_number_at = static_cast<std::size_t>(at - start);
      put(line_number);
      where_end = static_cast<std::size_t>(at - start);
      put(kUnit);
      old_unit_at = static_cast<std::size_t>(at - start);
      put(old_unit);
      old_unit_end = static_cast<std::size_t>(at - start);
      put(kNew);
      line = std::string_view(start, static_cast<std::size_t>(at - start));
    } else {
      std::string& message = ctx_.StartRepairLine();
      text_at = message.size();
      message += kDocument;
      message += invoice_number;
      message += kLine;
      line_number_at = message.size();
      doc_.AppendDecoded(message, line_number);
      where_end = message.size();
      message += kUnit;
      old_unit_at = message.size();
      doc_.AppendDecoded(message, old_unit);
      old_unit_end = message.size();
      message += kNew;
      line = message;
    }
    if (!ctx_.keeps_repairs()) {
      doc_.Replace(value_start, static_cast<std::int64_t>(old_unit.size()), "Un");
      ctx_.LogBuiltLine(line);
      return;
    }
    // The record's texts are seen in the line. (The view is kept from one repair to the
    // next, the fields it has set again each time: emptying a new one's fields took more
    // than the rest of its making.)
    RepairView& repair = repair_room_;
    repair.element = line.substr(where_end + 2, 13);  // "UnitOfMeasure"
    repair.document = line.substr(text_at + 8, invoice_number.size());
    repair.document_line = line.substr(line_number_at, where_end - line_number_at);
    repair.where = line.substr(text_at + 2, where_end - text_at - 2);  // "Doc. #...  Linha #..."
    repair.old_value = line.substr(old_unit_at, old_unit_end - old_unit_at);
    repair.new_value = line.substr(line.size() - 3, 2);  // "Un"
    doc_.Replace(value_start, static_cast<std::int64_t>(old_unit.size()), "Un");
    ctx_.LogBuiltLineSeen(line, repair, value_start);
  }

  // Room for a repair's line, and the most digits its number takes.
  static constexpr std::size_t kLineRoom = 256;
  static constexpr std::size_t kMostDigits = 11;

  InspectionContext& ctx_;
  Document& doc_;
  LineClosingCache lines_;
  // Room for planning here.
  std::vector<Marked> marks_;
  InvoicePlan plan_;
  std::vector<LineStep> steps_;
  RepairView repair_room_ = InvoiceRepairView();  // the repair seen in it
  std::array<char, kLineRoom> line_room_;  // its line
  const WalkAhead walk_ahead_;
  bool walk_ahead_tried_ = false;
  std::int64_t next_known_ = -1;  // where the next invoice opens, when a plan said so
  // Where the first invoice opens, the repairs made before the pass, and whether the
  // forecast was made (see Forecast).
  std::int64_t first_ = 0;
  int repairs_before_ = 0;
  bool forecast_made_ = false;
  std::unique_ptr<InvoicePlans> plans_;  // last: its threads stop before the rest goes
};

}  // namespace

void InspectInvoices(InspectionContext& ctx, WalkAhead walk_ahead) {
  InvoicePass(ctx, walk_ahead).Run();
}

}  // namespace verifax