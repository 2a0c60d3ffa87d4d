#include "cli/run_report.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

#include "cli/check_report.h"
#include "cli/scratch_store.h"
#include "inspection/failure_help.h"
#include "inspection/file_io.h"
#include "inspection/helper_threads.h"
#include "inspection/in_order.h"
#include "inspection/text_block.h"
#include "inspection/text_codec.h"
#include "inspection/text_util.h"

namespace verifax {

namespace fs = std::filesystem;

namespace {

// Engine text for other programs: UTF-8 proper, line breaks as "\n".
std::string Plain(std::string_view text) {
  std::string utf8 = Wtf8ToUtf8(text);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
    out += utf8[i];
  }
  return out;
}

// Appends Plain(text) as a JSON string: as it stands where it is ASCII without a CR, as
// nearly all of it is.
void AppendPlain(std::string& out, std::string_view text) {
  if (JsonWriter::IsPlain(text)) {
    out += '"';
    out.append(text);
    out += '"';
    return;
  }
  if (IsAsciiWithoutCr(text))
    JsonWriter::AppendAscii(out, text);
  else
    JsonWriter::AppendString(out, Plain(text));
}

// Writes Plain(text) as the next value.
void PlainString(JsonWriter& json, std::string_view text) {
  json.RawValue("");
  AppendPlain(json.text(), text);
}

const char* OutcomeName(const RunResult& result) {
  switch (result.outcome) {
    case RunOutcome::kDeclined:
      return "declined";
    case RunOutcome::kClean:
      return "clean";
    case RunOutcome::kRepaired:
      return "repaired";
    case RunOutcome::kFailed:
      return result.cancelled ? "cancelled" : "failed";
  }
  return "failed";
}

const char* EncodingName(SourceEncoding encoding) {
  switch (encoding) {
    case SourceEncoding::kAnsi:
      return "windows-1252";
    case SourceEncoding::kUtf8:
      return "utf-8";
    case SourceEncoding::kUtf16LE:
      return "utf-16le";
    case SourceEncoding::kUtf16BE:
      return "utf-16be";
  }
  return "windows-1252";
}

const char* PassName(RepairPass pass) {
  switch (pass) {
    case RepairPass::kHeader:
      return "header";
    case RepairPass::kCustomer:
      return "customer";
    case RepairPass::kTaxTable:
      return "tax_table";
    case RepairPass::kInvoice:
      return "invoice";
  }
  return "header";
}

// Whether the run's repairs stand (and are reported): a run that failed or was declined
// kept none.
bool Kept(const RunResult& result) {
  return result.outcome == RunOutcome::kClean || result.outcome == RunOutcome::kRepaired;
}

void TextOrNull(JsonWriter& json, std::string_view text) {
  if (text.empty())
    json.Null();
  else
    PlainString(json, text);
}

// A repair's texts: its pane line, and the fields packed after it (see
// ReportWriter::Repairs), in their order.
constexpr std::size_t kRepairTexts = 10;
std::array<std::string_view*, kRepairTexts - 1> FieldsOf(RepairView& r) {
  return {&r.element,  &r.where,         &r.customer_id, &r.tax_description, &r.tax_percentage,
          &r.document, &r.document_line, &r.old_value,   &r.new_value};
}
std::array<const std::string_view*, kRepairTexts - 1> FieldsOf(const RepairView& r) {
  return {&r.element,  &r.where,         &r.customer_id, &r.tax_description, &r.tax_percentage,
          &r.document, &r.document_line, &r.old_value,   &r.new_value};
}

// A text between a repair's values, copied in one go of kSpan bytes where it is no longer
// than that: the room written to has kSpan bytes to spare.
class Between {
 public:
  Between() = default;
  explicit Between(std::string text) : text_(std::move(text)) {
    std::memcpy(span_.data(), text_.data(), std::min(text_.size(), kSpan));
  }
  char* Put(char* at) const {
    if (text_.size() <= kSpan)
      std::memcpy(at, span_.data(), kSpan);
    else
      std::memcpy(at, text_.data(), text_.size());
    return at + text_.size();
  }
  const std::string& text() const { return text_; }
  std::size_t size() const { return text_.size(); }

  static constexpr std::size_t kSpan = 64;

 private:
  std::string text_;
  std::array<char, kSpan> span_{};
};

// Writes repairs as the elements of the array being written: laid out as JsonWriter lays
// them out, with the text between their values put together once for the level they stand
// at. (A report holds one of these for every repair, tens of thousands of them.)
//
// Each repair is written in place, its room asked for at once: nearly every text in it is
// ASCII without a CR, escaped by JsonWriter::PutAscii. A repair with any other text is written
// by the general code instead (AppendPlain), which gives the same bytes for the rest.
class RepairJson {
 public:
  explicit RepairJson(int level) {
    const std::string outer = "\n" + std::string(std::size_t(2 * level), ' ');
    const std::string key = outer + "  ";
    const std::string inner = key + "  ";
    first_ = Between(outer + "{" + key + "\"number\": ");
    next_ = Between("," + first_.text());
    for (RepairPass pass :
         {RepairPass::kHeader, RepairPass::kCustomer, RepairPass::kTaxTable, RepairPass::kInvoice})
      pass_[std::size_t(pass)] =
          Between("," + key + "\"pass\": \"" + PassName(pass) + "\"," + key + "\"element\": ");
    where_ = Between("," + key + "\"where\": ");
    old_ = Between("," + key + "\"old\": ");
    new_ = Between("," + key + "\"new\": ");
    line_ = Between("," + key + "\"line\": ");
    place_ = Between("," + key + "\"place\": {");
    customer_ = Between(inner + "\"customer\": ");
    description_ = Between(inner + "\"description\": ");
    percentage_ = Between("," + inner + "\"percentage\": ");
    document_ = Between(inner + "\"document\": ");
    document_line_ = Between("," + inner + "\"line\": ");
    place_end_ = Between(key + "}");
    text_ = Between("," + key + "\"text\": ");
    end_ = Between(outer + "}");
    fixed_ = first_.size() + 1;
    std::size_t pass_most = 0;
    for (const Between& text : pass_) pass_most = std::max(pass_most, text.size());
    for (const Between* text :
         {&where_, &old_, &new_, &line_, &place_, &customer_, &description_, &percentage_,
          &document_, &document_line_, &place_end_, &text_, &end_})
      fixed_ += text->size();
    fixed_ += pass_most + 2 * 24;  // and two numbers
  }

  /// Writes `repair` to `out`, as the first element of the array or after others.
  /// `text_bytes` is at least the sum of the sizes of its texts, each of which is followed
  /// by at least 16 bytes that may be read.
  void Write(TextBlock& out, const RepairView& repair, bool first, std::size_t text_bytes,
             std::string& scratch) const {
    // At most six bytes for each of a text's (\u00XX), and its quotes; and what the last
    // copies in one go may write beyond.
    const std::size_t most = fixed_ + 6 * text_bytes + 2 * kRepairTexts + Between::kSpan + 16;
    char* at = out.Room(most);
    if (WriteAscii(at, repair, first)) {
      out.Keep(at);
      return;
    }
    scratch.clear();
    WriteAny(scratch, repair, first);
    out.Append(scratch);
  }

 private:
  static char* Put(char* at, const Between& text) { return text.Put(at); }
  static char* Put(char* at, std::int64_t value) { return std::to_chars(at, at + 24, value).ptr; }

  // The repair at `at`, where its every text is ASCII without a CR (`at` then moved past
  // it); false where one is not.
  bool WriteAscii(char*& at, const RepairView& repair, bool first) const {
    char* p = at;
    // `before` and the text as a JSON string (as Field writes them).
    auto field = [&p](const Between& before, std::string_view text) {
      p = Put(p, before);
      return JsonWriter::PutAscii(p, text, true);
    };
    p = Put(p, first ? first_ : next_);
    p = Put(p, repair.number);
    if (!field(pass_[std::size_t(repair.pass)], repair.element) || !field(where_, repair.where) ||
        !field(old_, repair.old_value) || !field(new_, repair.new_value))
      return false;
    p = Put(p, line_);
    p = Put(p, repair.line);
    p = Put(p, place_);
    switch (repair.pass) {
      case RepairPass::kHeader:
        *p++ = '}';  // nothing to place it by
        break;
      case RepairPass::kCustomer:
        if (!field(customer_, repair.customer_id)) return false;
        p = Put(p, place_end_);
        break;
      case RepairPass::kTaxTable:
        if (!field(description_, repair.tax_description) ||
            !field(percentage_, repair.tax_percentage))
          return false;
        p = Put(p, place_end_);
        break;
      case RepairPass::kInvoice:
        if (!field(document_, repair.document) || !field(document_line_, repair.document_line))
          return false;
        p = Put(p, place_end_);
        break;
    }
    if (!field(text_, repair.text)) return false;
    at = Put(p, end_);
    return true;
  }

  // The repair appended to `out`, whatever its texts.
  void WriteAny(std::string& out, const RepairView& repair, bool first) const {
    out += (first ? first_ : next_).text();
    Number(out, repair.number);
    out += pass_[std::size_t(repair.pass)].text();
    JsonWriter::AppendString(out, repair.element);
    Field(out, where_, repair.where);
    Field(out, old_, repair.old_value);
    Field(out, new_, repair.new_value);
    out += line_.text();
    Number(out, repair.line);
    out += place_.text();
    switch (repair.pass) {
      case RepairPass::kHeader:
        out += '}';  // nothing to place it by
        break;
      case RepairPass::kCustomer:
        Field(out, customer_, repair.customer_id);
        out += place_end_.text();
        break;
      case RepairPass::kTaxTable:
        Field(out, description_, repair.tax_description);
        Field(out, percentage_, repair.tax_percentage);
        out += place_end_.text();
        break;
      case RepairPass::kInvoice:
        Field(out, document_, repair.document);
        Field(out, document_line_, repair.document_line);
        out += place_end_.text();
        break;
    }
    Field(out, text_, repair.text);
    out += end_.text();
  }

  static void Number(std::string& out, std::int64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, static_cast<std::size_t>(result.ptr - digits));
  }

  // `before` and the text as PlainString writes it.
  static void Field(std::string& out, const Between& before, std::string_view text) {
    out += before.text();
    AppendPlain(out, text);
  }

  Between first_, next_, where_, old_, new_, line_, place_, customer_, description_, percentage_,
      document_, document_line_, place_end_, text_, end_;
  std::array<Between, 4> pass_;
  std::size_t fixed_ = 0;  // the most the text between values takes
};

void PlainOrNull(JsonWriter& json, const std::optional<std::string>& text) {
  if (text)
    PlainString(json, *text);
  else
    json.Null();
}

// Writes what a cancelled run was waiting for as an element of the array being written.
void WriteUnanswered(JsonWriter& json, const UnansweredQuestion& question) {
  json.BeginObject();
  json.Key("question");
  json.String(question.question);
  json.Key("element");
  json.String(question.element);
  json.Key("option");
  json.String(question.option);
  json.Key("value");
  PlainString(json, question.value);
  json.Key("given");
  PlainOrNull(json, question.given);
  json.Key("percentage");
  PlainOrNull(json, question.percentage);
  json.Key("description");
  PlainOrNull(json, question.description);
  json.Key("text");
  json.String(question.text);
  json.EndObject();
}

// What a repair's text shares with the text before it: as many bytes at its front, and
// then as many at its back. The lines of one pass differ in their number and a few of
// their values: "1> Doc. #FT A/1  Linha #1 (UnitOfMeasure): ..." and the next share
// all their end but the line number, and often the invoice's number too.
struct Shared {
  std::size_t front = 0, back = 0;
};

Shared SharedWith(std::string_view before, std::string_view text) {
  Shared shared;
  const std::size_t most = std::min(before.size(), text.size());
  auto word = [](const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  };
  std::size_t& front = shared.front;
  while (front + 8 <= most && word(before.data() + front) == word(text.data() + front)) front += 8;
  while (front < most && before[front] == text[front]) ++front;
  const std::size_t left = most - front;
  const char* const before_end = before.data() + before.size();
  const char* const text_end = text.data() + text.size();
  std::size_t& back = shared.back;
  while (back + 8 <= left && word(before_end - back - 8) == word(text_end - back - 8)) back += 8;
  while (back < left &&
         before_end[-1 - std::ptrdiff_t(back)] == text_end[-1 - std::ptrdiff_t(back)])
    ++back;
  return shared;
}

// The texts of a span's records read in turn, each made of its own bytes and what it
// shares with the one before it (see Shared). Each text given is followed by 16 bytes that
// may be read, and stays there until the next but one is.
class TextChain {
 public:
  // A span begins: its first record shares nothing.
  void Start() { last_size_ = 0; }
  // The text of the record at `packed`, from `at` on (moved past it).
  std::string_view Next(std::string_view packed, std::size_t& at) {
    std::uint64_t size = 0, front = 0, back = 0;
    UnpackNumber(packed, at, size);
    UnpackNumber(packed, at, front);
    UnpackNumber(packed, at, back);
    // (A record cut short, or one that shares more than there is, reads as what it has.)
    front = std::min<std::uint64_t>(front, last_size_);
    back = std::min<std::uint64_t>(back, last_size_ - front);
    size = std::max(size, front + back);
    const std::size_t own = std::min<std::size_t>(std::size_t(size - front - back),
                                                  packed.size() - std::min(at, packed.size()));
    next_.resize(std::size_t(front + own + back) + kSlack);
    char* p = next_.data();
    std::memcpy(p, last_.data(), std::size_t(front));
    if (own > 0) std::memcpy(p + front, packed.data() + at, own);
    std::memcpy(p + front + own, last_.data() + last_size_ - back, std::size_t(back));
    std::memset(p + front + own + back, 0, kSlack);
    at += own;
    last_size_ = std::size_t(front + own + back);
    last_.swap(next_);
    return std::string_view(last_.data(), last_size_);
  }

 private:
  static constexpr std::size_t kSlack = 16;
  std::string last_, next_;
  std::size_t last_size_ = 0;
};

}  // namespace

// The repairs of the file being inspected, packed: the pass, number and line, the pane
// line (its length, what it shares with the line before it in its span, and the rest of
// its bytes), then each field after its length, or, where the field is a part of the pane
// line (as nearly every one is), where it stands there instead. They wait in a
// ScratchStore (a run with many thousand repairs needs no memory for them) until the
// file's part of the report is written, once the run has gone through and the line of each
// is known.
class ReportWriter::Repairs : public RepairSink, public RepairLines {
 public:
  Repairs(ReportWriter& report, std::filesystem::path scratch_folder)
      : report_(report), packed_(std::move(scratch_folder), ".verifax-report", kSpan) {}

  void Expect(const RunResult& forecast) override { report_.Forecast(forecast); }

  void Repair(const RepairView& repair) override {
    const std::string_view text = repair.text;
    // Nearly every record is put together in `room_` in one go over its fields, and added
    // as a whole; one too long for it, in two (its size first).
    std::size_t most = 6 * kLongestNumber + text.size();
    for (const std::string_view* field : FieldsOf(repair))
      most += 2 * kLongestNumber + field->size();
    std::vector<char> long_room;
    char* room = room_.data();
    if (most > room_.size()) {
      long_room.resize(most);
      room = long_room.data();
    }
    // The text as what it shares with the last one's, unless it is the first of a span.
    Shared shared = SharedWith(last_text_, text);
    std::size_t size = static_cast<std::size_t>(Pack(repair, shared, room) - room);
    if ((shared.front > 0 || shared.back > 0) && packed_.StartsSpan(size)) {
      shared = Shared{};
      size = static_cast<std::size_t>(Pack(repair, shared, room) - room);
    }
    packed_.Add(std::string_view(room, size));
    last_text_.assign(text);
  }

  void Lines(std::vector<std::int64_t> lines) override {
    lines_ = std::move(lines);
    moved_ = true;
  }

  /// Writes the repairs taken as the elements of the array being written to `json`, their
  /// text handed to `write` in blocks (TextBlock), and forgets them. The records are laid
  /// out on several threads at once, a span of them each, and written in order.
  template <class Write>
  void WriteTo(JsonWriter& json, Write&& write) {
    packed_.PrepareSpans();
    LayOut(json.Level(), HelperThreads(), moved_, write);
    json.AddedValues(packed_.records());
  }

  /// Lays out the repairs as the elements of an array at `level` (as RepairJson writes
  /// them) on `workers` threads, a span of them each, and hands their text to `write` in
  /// order: each span as soon as the scratch store has it, until the store is made ready
  /// (Seal) and every span is written. With `moved`, their lines are those Lines gave;
  /// without, those they came with (and Lines may be called meanwhile).
  template <class Write>
  void LayOut(int level, int workers, bool moved, Write&& write) {
    const RepairJson writer(level);
    // What each worker keeps from one span to the next.
    struct Room {
      explicit Room(const ScratchStore& store) : reader(store) {}
      ScratchStore::SpanReader reader;
      std::string span, scratch;
      TextChain texts;
    };
    std::vector<Room> rooms;
    rooms.reserve(static_cast<std::size_t>(std::max(workers, 1)));
    for (int w = 0; w < std::max(workers, 1); ++w) rooms.emplace_back(packed_);
    MakeInOrder(
        SIZE_MAX, workers,
        [&](std::size_t s, std::size_t w, TextBlock& out) {
          if (!packed_.WaitForSpan(s)) return false;
          Room& room = rooms[w];
          std::size_t k = 0;
          const std::string_view span = room.reader.Read(s, room.span, k);
          // Each record is followed by bytes that may be read beyond its last text.
          static_assert(ScratchStore::kReadSlack >= 16);
          room.texts.Start();
          ScratchStore::ForEachRecord(span, [&](std::string_view packed) {
            std::size_t text_bytes = 0;
            RepairView repair = Unpacked(packed, room.texts, text_bytes);
            if (moved) repair.line = k < lines_.size() ? lines_[k] : 0;
            writer.Write(out, repair, k == 0, text_bytes, room.scratch);
            ++k;
          });
          return true;
        },
        write);
  }

  /// No more repairs come for the file: those there can all be laid out.
  void Seal() { packed_.PrepareSpans(); }
  /// Whether Lines moved the lines the repairs came with.
  bool moved() const { return moved_; }
  /// The repairs taken since the last were written or forgotten.
  std::size_t records() const { return packed_.records(); }

  /// Whether no repair was taken since the last were written or forgotten.
  bool empty() const { return packed_.empty(); }

  void Forget() {
    texts_.reset();
    packed_.Clear();
    last_text_.clear();
    lines_.clear();
    moved_ = false;
  }

  /// The texts, once no more repairs come (Seal), read in order from the store.
  void AppendTo(std::size_t first, std::size_t count, std::string& out, std::size_t full,
                const std::function<void()>& flush) override {
    if (!texts_) texts_.emplace(packed_, packed_.PrepareSpans());
    texts_->AppendTo(first, count, out, full, flush);
  }

 private:
  // A record as Repair packed it, the one after those of its span that `texts` read; its
  // texts are views of `packed` and of `texts`, and `text_bytes` is set to the sum of
  // their sizes.
  static RepairView Unpacked(std::string_view packed, TextChain& texts, std::size_t& text_bytes) {
    RepairView repair;
    std::size_t at = 0;
    std::uint64_t n = 0;
    UnpackNumber(packed, at, n);
    repair.pass = static_cast<RepairPass>(n);
    UnpackNumber(packed, at, n);
    repair.number = static_cast<int>(n);
    UnpackNumber(packed, at, n);
    repair.line = static_cast<std::int64_t>(n);
    repair.text = texts.Next(packed, at);
    text_bytes = repair.text.size();
    for (std::string_view* field : FieldsOf(repair)) {
      UnpackNumber(packed, at, n);
      const auto size = std::size_t(n >> 1);
      if (n & 1) {
        UnpackNumber(packed, at, n);
        *field = repair.text.substr(std::size_t(n), size);
      } else {
        *field = packed.substr(at, size);
        at += size;
      }
      text_bytes += size;
    }
    return repair;
  }

  // The longest a number takes as PackNumber writes it.
  static constexpr std::size_t kLongestNumber = 10;

  // Packs `repair` at `out`, which has room for it, its text as `shared` with the last
  // one's, and returns where it ends.
  static char* Pack(const RepairView& repair, const Shared& shared, char* out) {
    const std::string_view text = repair.text;
    out = PackNumber(out, static_cast<std::uint64_t>(repair.pass));
    out = PackNumber(out, static_cast<std::uint64_t>(repair.number));
    out = PackNumber(out, static_cast<std::uint64_t>(repair.line));
    out = PackNumber(out, text.size());
    out = PackNumber(out, shared.front);
    out = PackNumber(out, shared.back);
    const std::size_t own = text.size() - shared.front - shared.back;
    if (own > 0) std::memcpy(out, text.data() + shared.front, own);
    out += own;
    for (const std::string_view* field : FieldsOf(repair)) {
      if (!field->empty() && field->data() >= text.data() &&
          field->data() + field->size() <= text.data() + text.size()) {
        // Where it stands in the line: its length, doubled, and one more.
        out = PackNumber(out, 2 * field->size() + 1);
        out = PackNumber(out, static_cast<std::uint64_t>(field->data() - text.data()));
      } else {
        out = PackNumber(out, 2 * field->size());
        if (!field->empty()) std::memcpy(out, field->data(), field->size());
        out += field->size();
      }
    }
    return out;
  }

  // The records are laid out in spans of this many bytes (about three times as many in
  // JSON): a few blocks' room each for repairs written ahead, which are laid out while the
  // run still has its document in memory.
  static constexpr std::size_t kSpan = 32 << 10;

  // Reads the texts of a store's records one after the other, span by span.
  class Texts {
   public:
    Texts(const ScratchStore& store, std::size_t spans) : reader_(store), spans_(spans) {}
    void AppendTo(std::size_t first, std::size_t count, std::string& out, std::size_t full,
                  const std::function<void()>& flush) {
      while (count > 0) {
        if (left_.empty()) {
          if (span_ == spans_) return;
          left_ = reader_.Read(span_++, room_, next_);
          texts_.Start();
          continue;
        }
        std::size_t at = 0;
        std::uint64_t n = 0;
        if (!UnpackNumber(left_, at, n) || left_.size() - at < n) {
          left_ = {};  // cut short: the span's records end here
          continue;
        }
        const std::string_view packed = left_.substr(at, std::size_t(n));
        left_.remove_prefix(at + std::size_t(n));
        // (Read whether wanted or not: the next text may be made of this one.)
        const std::string_view text = TextOf(packed, texts_);
        if (next_++ < first) continue;
        AppendLines(out, text);
        if (out.size() >= full) flush();
        --count;
      }
    }

   private:
    ScratchStore::SpanReader reader_;
    const std::size_t spans_;
    std::size_t span_ = 0;  // the next span to read
    std::string room_;
    std::string_view left_;  // the records of the span read that are still to come
    std::size_t next_ = 0;   // the number of the first of them
    TextChain texts_;
  };

  // The pane line of a record as Repair packed it (see Unpacked).
  static std::string_view TextOf(std::string_view packed, TextChain& texts) {
    std::size_t at = 0;
    std::uint64_t n = 0;
    for (int k = 0; k < 3; ++k) UnpackNumber(packed, at, n);  // the pass, number and line
    return texts.Next(packed, at);
  }

  ReportWriter& report_;
  std::array<char, 1024> room_;  // a record put together
  ScratchStore packed_;
  std::vector<std::int64_t> lines_;  // where later repairs moved the lines handed over
  bool moved_ = false;
  std::optional<Texts> texts_;  // while the pane reads the texts
  std::string last_text_;       // the text of the repair packed last
};

// The repairs of the file being inspected laid out and written while its run goes on, on
// threads of their own: from where they are in `out` at the start on, as a run that ends as
// forecast would have them there.
class ReportWriter::Ahead {
 public:
  // `level`: the level of the repairs in the report, as the forecast's part puts them.
  Ahead(Repairs& repairs, std::ostream& out, int level) : repairs_(repairs), out_(out) {
    thread_ = std::thread([this, level] {
      try {
        repairs_.LayOut(level, kWorkers, false, [&](const TextBlock& block) {
          out_.write(block.data(), static_cast<std::streamsize>(block.size()));
          bytes_ += static_cast<std::int64_t>(block.size());
        });
        written_ = static_cast<bool>(out_);
      } catch (...) {
        // Written again the usual way, which finds what went wrong.
      }
    });
  }
  ~Ahead() {
    if (thread_.joinable()) Finish();
  }
  Ahead(const Ahead&) = delete;
  Ahead& operator=(const Ahead&) = delete;

  // Makes the repairs' store ready (no more come) and waits until they are all written:
  // how many bytes they took, or -1 where they could not all be written.
  std::int64_t Finish() {
    repairs_.Seal();
    thread_.join();
    return written_ ? bytes_ : -1;
  }

  // Threads that lay the repairs out (and one that writes them): a few, beside those the
  // run shares its work with.
  static constexpr int kWorkers = 2;

 private:
  Repairs& repairs_;
  std::ostream& out_;
  std::int64_t bytes_ = 0;
  bool written_ = false;
  std::thread thread_;
};

ReportWriter::ReportWriter(std::ostream& out, const std::filesystem::path& scratch_folder,
                           bool ahead)
    : out_(out),
      json_(std::make_unique<JsonWriter>(text_)),
      repairs_(std::make_unique<Repairs>(*this, scratch_folder)),
      ahead_allowed_(ahead) {
  json_->BeginObject();
  json_->Key("program");
  json_->String("verifax-cli");
  json_->Key("version");
  json_->String(VERIFAX_VERSION);
  json_->Key("report_version");
  json_->Int(kReportVersion);
  json_->Key("files");
  json_->BeginArray();
  out_ << text_;
  text_.clear();
}

ReportWriter::~ReportWriter() {
  ahead_.reset();
  if (repairs_writer_.joinable()) repairs_writer_.join();
}

RepairSink& ReportWriter::repairs() {
  return *repairs_;
}

RepairLines& ReportWriter::repair_lines() {
  return *repairs_;
}

void ReportWriter::Inspecting(const std::string& path, bool dry_run) {
  inspecting_.emplace(path, dry_run);
}

void ReportWriter::Forecast(const RunResult& forecast) {
  if (!ahead_allowed_ || ahead_ || !inspecting_ || started_ ||
      forecast.outcome != RunOutcome::kRepaired)
    return;
  try {
    // The part's beginning as the forecast has it, and room for it before the repairs.
    std::string head;
    JsonWriter fork(*json_, head);
    WriteHead(fork, FileRun{inspecting_->first, inspecting_->second, forecast, {}, std::nullopt});
    const std::streamoff at = out_.tellp();
    if (at < 0 || !text_.empty()) return;
    // From here on Start writes the file's part at `at`, over what comes after it.
    ahead_at_ = at;
    ahead_head_ = head.size();
    out_ << std::string(head.size(), ' ');
    if (out_) ahead_ = std::make_unique<Ahead>(*repairs_, out_, fork.Level());
  } catch (...) {
    // No memory or no thread for it: the repairs go out once the run has ended.
  }
}

void ReportWriter::Flush() {
  out_ << text_;
  text_.clear();
}

void ReportWriter::Start(const FileRun& run) {
  if (started_) return;
  const RunResult& result = run.result;
  JsonWriter& json = *json_;
  // The repairs written ahead, where they were.
  std::int64_t ahead = -1;
  if (ahead_) {
    ahead = ahead_->Finish();
    ahead_.reset();
  }
  WriteHead(json, run);
  started_ = true;
  if (ahead_head_ > 0) {
    const std::streamoff at = ahead_at_;
    const std::size_t head = std::exchange(ahead_head_, 0);
    out_.seekp(at);
    // The run ended as forecast (its part's beginning as long as the room left for it)
    // and its repairs' lines stand as they came: they are where they belong.
    if (ahead >= 0 && Kept(result) && !repairs_->moved() && text_.size() == head &&
        repairs_->records() > 0) {
      Flush();
      out_.seekp(at + static_cast<std::streamoff>(head) + ahead);
      json.AddedValues(repairs_->records());
      return;
    }
    // Otherwise they are written again, the usual way, over what was written ahead (and
    // what lies past the report's end is cut off when its file is closed).
  }
  // The repairs of a run that failed were not kept.
  if (!Kept(result)) {
    repairs_->Forget();
    return;
  }
  if (repairs_->empty()) return;
  // Made ready here, for the pane's reading of their texts meanwhile.
  repairs_->Seal();
  repairs_writer_ = std::thread([this] {
    try {
      // Their text goes out in large blocks, made on other threads while this one writes
      // those before (see WriteTo).
      Flush();
      repairs_->WriteTo(*json_, [&](const TextBlock& block) {
        out_.write(block.data(), static_cast<std::streamsize>(block.size()));
      });
    } catch (...) {
      repairs_failed_ = std::current_exception();
    }
  });
}

void ReportWriter::WriteHead(JsonWriter& json, const FileRun& run) {
  const RunResult& result = run.result;
  json.BeginObject();

  json.Key("path");
  json.String(run.path);
  json.Key("outcome");
  json.String(CheckedOnly(run) ? "checked" : OutcomeName(result));
  json.Key("dry_run");
  json.Bool(run.dry_run);
  json.Key("backup");
  TextOrNull(json, result.backup_path);
  json.Key("written");
  if (result.saved)
    json.String(run.path);
  else
    json.Null();
  json.Key("encoding");
  if (result.encoding)
    json.String(EncodingName(*result.encoding));
  else
    json.Null();
  json.Key("failure");
  if (result.outcome == RunOutcome::kFailed) {
    json.BeginObject();
    json.Key("code");
    TextOrNull(json, FailureCode(result.message));
    json.Key("message");
    PlainString(json, result.message);
    json.Key("explanation");
    TextOrNull(json, ExplainFailure(result.message, result.empty_file));
    json.EndObject();
  } else {
    json.Null();
  }
  json.Key("repair_count");
  json.Int(Kept(result) ? result.error_cnt : 0);
  json.Key("repairs");
  json.BeginArray();
}

void ReportWriter::File(const FileRun& run) {
  if (!started_) Start(run);
  started_ = false;
  inspecting_.reset();
  if (repairs_writer_.joinable()) repairs_writer_.join();
  repairs_->Forget();
  if (repairs_failed_) std::rethrow_exception(std::exchange(repairs_failed_, nullptr));

  const RunResult& result = run.result;
  JsonWriter& json = *json_;
  json.EndArray();
  json.Key("unanswered");
  json.BeginArray();
  for (const UnansweredQuestion& question : run.unanswered) WriteUnanswered(json, question);
  json.EndArray();
  json.Key("schema");
  WriteSchema(json, run.check);
  json.EndObject();
  Flush();

  ++files_;
  repair_total_ += Kept(result) ? result.error_cnt : 0;
  if (run.check && run.check->result)
    ++(run.check->result->valid() ? schema_valid_ : schema_invalid_);
  if (CheckedOnly(run)) {
    ++checked_;
    return;
  }
  switch (result.outcome) {
    case RunOutcome::kDeclined:
      ++declined_;
      break;
    case RunOutcome::kClean:
      ++clean_;
      break;
    case RunOutcome::kRepaired:
      ++repaired_;
      break;
    case RunOutcome::kFailed:
      ++(result.cancelled ? cancelled_ : failed_);
      break;
  }
}

void ReportWriter::Finish(const std::vector<std::string>& problems, int exit_status) {
  JsonWriter& json = *json_;
  json.EndArray();
  json.Key("totals");
  json.BeginObject();
  for (auto [name, count] : {std::pair{"files", files_},
                             {"repairs", repair_total_},
                             {"clean", clean_},
                             {"repaired", repaired_},
                             {"failed", failed_},
                             {"cancelled", cancelled_},
                             {"declined", declined_},
                             {"checked", checked_},
                             {"schema_valid", schema_valid_},
                             {"schema_invalid", schema_invalid_}}) {
    json.Key(name);
    json.Int(count);
  }
  json.EndObject();
  json.Key("problems");
  json.BeginArray();
  for (const std::string& problem : problems) json.String(problem);
  json.EndArray();
  json.Key("exit_status");
  json.Int(exit_status);
  json.EndObject();
  text_ += '\n';
  out_ << text_;
  text_.clear();
  out_.flush();
}

ReportFile::~ReportFile() {
  if (!temporary_.empty()) {
    stream_.close();
    std::error_code ec;
    fs::remove(temporary_, ec);
  }
  removed_on_interrupt_.reset();
}

bool ReportFile::Open(const std::string& path, std::string& error) {
  target_ = PathFromUtf8(path);
  std::error_code ec;
  if (fs::is_directory(target_, ec)) {
    error = "é uma pasta";
    return false;
  }
  return MakeTemporary(target_, "", error);
}

bool ReportFile::OpenForStream(std::ostream& out, const fs::path& folder, std::string& error) {
  copy_to_ = &out;
  folder_ = folder;
  if (folder.empty()) {
    error = "não há pasta para ficheiros temporários";
    return false;
  }
  return MakeTemporary(folder / ".verifax-report", ".json", error);
}

bool ReportFile::MakeTemporary(const fs::path& prefix, const std::string& suffix,
                               std::string& error) {
  std::error_code ec;
  std::random_device random;
  for (int attempt = 0; attempt < 16 && temporary_.empty(); ++attempt) {
    fs::path candidate = prefix;
    if (copy_to_)
      candidate += "-" + std::to_string(random() % 1000000000u) + suffix + ".tmp";
    else
      candidate += ".tmp-" + std::to_string(random() % 1000000000u);
    if (fs::exists(candidate, ec)) continue;
    errno = 0;
    stream_.rdbuf()->pubsetbuf(buffer_.get(), kStreamBuffer);
    InterruptsDeferred deferred;  // until the handler knows the file
    stream_.open(candidate, std::ios::binary);
    if (!stream_) {
      error = errno != 0 ? SystemErrorText(errno) : "não é possível criar o ficheiro";
      return false;
    }
    temporary_ = candidate;
    removed_on_interrupt_.emplace(temporary_);
  }
  if (temporary_.empty()) {
    error = "não há nome livre para o ficheiro temporário";
    return false;
  }
  return true;
}

bool ReportFile::Commit(std::string& error) {
  if (temporary_.empty()) {
    error = "o ficheiro temporário não existe";
    return false;
  }
  errno = 0;
  const std::streamoff end = stream_.tellp();
  stream_.close();
  if (!stream_) error = errno != 0 ? SystemErrorText(errno) : "a escrita falhou";
  std::error_code ec;
  // What was written past the report's end (repairs written ahead, then again in fewer
  // bytes) is cut off.
  if (error.empty() && end >= 0 && fs::file_size(temporary_, ec) > std::uintmax_t(end))
    fs::resize_file(temporary_, std::uintmax_t(end), ec);
  if (error.empty() && ec) error = ec.message();
  ec.clear();
  if (error.empty() && copy_to_) {
    // The whole report, in large reads.
    std::ifstream in(temporary_, std::ios::binary);
    std::string block(kStreamBuffer, '\0');
    while (in && *copy_to_) {
      in.read(block.data(), static_cast<std::streamsize>(block.size()));
      copy_to_->write(block.data(), in.gcount());
    }
    copy_to_->flush();
    if (!in.eof() || in.bad()) {
      error = "a leitura do ficheiro temporário falhou";
    } else if (!*copy_to_) {
      error = "a escrita falhou";
    }
    in.close();
    fs::remove(temporary_, ec);
    temporary_.clear();
    removed_on_interrupt_.reset();
    return error.empty();
  }
  if (error.empty()) {
    fs::rename(temporary_, target_, ec);
    if (ec) error = ec.message();
  }
  if (!error.empty()) {
    fs::remove(temporary_, ec);
    temporary_.clear();
    removed_on_interrupt_.reset();
    return false;
  }
  temporary_.clear();
  removed_on_interrupt_.reset();
  return true;
}

}  // namespace verifax
