#include "cli/run_report.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <exception>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "cli/check_report.h"
#include "cli/scratch_store.h"
#include "inspection/failure_help.h"
#include "inspection/file_io.h"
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

void TextOrNull(JsonWriter& json, std::string_view text) {
  if (text.empty())
    json.Null();
  else
    PlainString(json, text);
}

// A repair's fields as they are written (RepairRecord's, seen where they lie).
struct RepairFields {
  RepairPass pass = RepairPass::kHeader;
  int number = 0;
  std::int64_t line = 0;
  // In the order they are packed (see ReportWriter::Repairs).
  std::string_view element, where, customer_id, tax_description, tax_percentage, document,
      document_line, old_value, new_value, text;

  explicit RepairFields(const RepairRecord& r)
      : pass(r.pass),
        number(r.number),
        line(r.line),
        element(r.element),
        where(r.where),
        customer_id(r.customer_id),
        tax_description(r.tax_description),
        tax_percentage(r.tax_percentage),
        document(r.document),
        document_line(r.document_line),
        old_value(r.old_value),
        new_value(r.new_value),
        text(r.text) {}
  RepairFields() = default;

  std::array<std::string_view*, 10> texts() {
    return {&element,  &where,         &customer_id, &tax_description, &tax_percentage,
            &document, &document_line, &old_value,   &new_value,       &text};
  }
};

// Writes repairs as the elements of an array at `level`, laid out as JsonWriter lays them
// out, with the text between their values put together once. (A report holds one of these
// for every repair, tens of thousands of them.)
class RepairJson {
 public:
  explicit RepairJson(int level) {
    const std::string outer = "\n" + std::string(std::size_t(2 * level), ' ');
    const std::string key = outer + "  ";
    const std::string inner = key + "  ";
    separator_ = "," + outer;
    number_ = "{" + key + "\"number\": ";
    for (RepairPass pass :
         {RepairPass::kHeader, RepairPass::kCustomer, RepairPass::kTaxTable, RepairPass::kInvoice})
      pass_[std::size_t(pass)] =
          "," + key + "\"pass\": \"" + PassName(pass) + "\"," + key + "\"element\": ";
    where_ = "," + key + "\"where\": ";
    old_ = "," + key + "\"old\": ";
    new_ = "," + key + "\"new\": ";
    line_ = "," + key + "\"line\": ";
    place_ = "," + key + "\"place\": {";
    customer_ = inner + "\"customer\": ";
    description_ = inner + "\"description\": ";
    percentage_ = "," + inner + "\"percentage\": ";
    document_ = inner + "\"document\": ";
    document_line_ = "," + inner + "\"line\": ";
    place_end_ = key + "}";
    text_ = "," + key + "\"text\": ";
    end_ = outer + "}";
  }

  /// The text of the array's elements from the second on begins with this (the first's
  /// line break and indentation are JsonWriter's).
  const std::string& separator() const { return separator_; }
  /// What stands before the value of a repair's "line": nowhere else in its text, as a
  /// string's line breaks are escaped and the place's "line" is indented further.
  const std::string& line_key() const { return line_; }

  /// Appends the element to `out`, from its "{" on.
  void Write(std::string& out, const RepairFields& repair) const {
    out += number_;
    Number(out, repair.number);
    out += pass_[std::size_t(repair.pass)];
    JsonWriter::AppendString(out, repair.element);
    Field(out, where_, repair.where);
    Field(out, old_, repair.old_value);
    Field(out, new_, repair.new_value);
    out += line_;
    Number(out, repair.line);
    out += place_;
    switch (repair.pass) {
      case RepairPass::kHeader:
        out += '}';  // nothing to place it by
        break;
      case RepairPass::kCustomer:
        Field(out, customer_, repair.customer_id);
        out += place_end_;
        break;
      case RepairPass::kTaxTable:
        Field(out, description_, repair.tax_description);
        Field(out, percentage_, repair.tax_percentage);
        out += place_end_;
        break;
      case RepairPass::kInvoice:
        Field(out, document_, repair.document);
        Field(out, document_line_, repair.document_line);
        out += place_end_;
        break;
    }
    Field(out, text_, repair.text);
    out += end_;
  }

  static void Number(std::string& out, std::int64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, static_cast<std::size_t>(result.ptr - digits));
  }

 private:
  // `before` and the text as PlainString writes it.
  static void Field(std::string& out, const std::string& before, std::string_view text) {
    out += before;
    AppendPlain(out, text);
  }

  std::string separator_, number_, where_, old_, new_, line_, place_, customer_, description_,
      percentage_, document_, document_line_, place_end_, text_, end_;
  std::array<std::string, 4> pass_;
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

}  // namespace

// The repairs of the file being inspected, as the run hands them over: packed (their
// values one after the other, each after its length) a chunk at a time, and written as
// JSON on a thread of their own while the run goes on, so that the report costs the run
// little more than the packing. Their text waits in a ScratchStore (a run with many
// thousand repairs needs no memory for it) until the file's part of the report is written.
// Where later repairs moved the lines handed over, those are put right as it is.
class ReportWriter::Repairs : public RepairSink {
 public:
  Repairs(std::filesystem::path scratch_folder, int level)
      : json_(level), text_(std::move(scratch_folder), ".verifax-report") {}
  ~Repairs() override {
    chunk_.clear();
    Join();
  }

  void Repair(const RepairRecord& record) override {
    RepairFields repair(record);
    PackNumber(chunk_, static_cast<std::uint64_t>(repair.pass));
    PackNumber(chunk_, static_cast<std::uint64_t>(repair.number));
    PackNumber(chunk_, static_cast<std::uint64_t>(repair.line));
    for (const std::string_view* text : repair.texts()) {
      PackNumber(chunk_, text->size());
      chunk_.append(*text);
    }
    ++count_;
    if (chunk_.size() >= kChunk) Hand();
  }

  void Lines(std::vector<std::int64_t> lines) override {
    lines_ = std::move(lines);
    moved_ = true;
  }

  /// Writes the repairs taken as the elements of the array being written to `json` (at
  /// the level given): `write` takes their text, after what `json` holds, a part at a
  /// time. Then forgets them.
  template <class Write>
  void WriteTo(JsonWriter& json, Write&& write) {
    Stop();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    if (count_ > 0) {
      json.RawValue("");  // the first one's line and indentation
      std::string patched;
      std::size_t k = 0;  // the next repair's line, where they moved
      text_.ForEach([&](std::string_view part) {
        if (moved_) {
          MoveLines(part, k, patched);
          part = patched;
        }
        write(part);
      });
    }
    Forget();
  }

  void Forget() {
    chunk_.clear();
    Join();
    failure_ = nullptr;
    part_.clear();
    text_.Clear();
    chunk_.clear();
    lines_.clear();
    moved_ = false;
    count_ = 0;
    written_ = 0;
  }

 private:
  // Packed repairs are handed over to be written this many bytes at a time, with at most
  // kWaiting chunks waiting; written ones go to the scratch store this many bytes at a time.
  static constexpr std::size_t kChunk = 64 << 10;
  static constexpr std::size_t kWaiting = 4;
  static constexpr std::size_t kPart = 64 << 10;

  // Hands the packed chunk over to the writing thread, made at the first (or, where no
  // thread can be had, writes it here).
  void Hand() {
    if (chunk_.empty()) return;
    if (!thread_.joinable() && !no_thread_) {
      try {
        stopping_ = false;
        thread_ = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
        no_thread_ = true;
      }
    }
    if (no_thread_) {
      WriteChunk(chunk_);
      chunk_.clear();
      return;
    }
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return waiting_.size() < kWaiting; });
    waiting_.push_back(std::move(chunk_));
    lock.unlock();
    ready_.notify_one();
    chunk_ = std::string();
    chunk_.reserve(kChunk + (4 << 10));
  }

  // Hands over what is packed and waits for all of it to be written.
  void Stop() {
    Hand();
    if (no_thread_ && failure_ == nullptr) Keep();
    Join();
  }

  // Waits for the writing thread to write what was handed over, and end.
  void Join() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_one();
    thread_.join();
  }

  void Run() {
    for (;;) {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return !waiting_.empty() || stopping_; });
      if (waiting_.empty()) break;
      std::string chunk = std::move(waiting_.front());
      waiting_.pop_front();
      lock.unlock();
      room_.notify_one();
      if (failure_ != nullptr) continue;  // the rest is not written
      try {
        WriteChunk(chunk);
      } catch (...) {
        failure_ = std::current_exception();  // for WriteTo
      }
    }
    if (failure_ == nullptr) {
      try {
        Keep();
      } catch (...) {
        failure_ = std::current_exception();
      }
    }
  }

  // Writes the packed repairs of `chunk`.
  void WriteChunk(std::string_view chunk) {
    RepairFields repair;
    std::size_t at = 0;
    std::uint64_t n = 0;
    while (at < chunk.size()) {
      UnpackNumber(chunk, at, n);
      repair.pass = static_cast<RepairPass>(n);
      UnpackNumber(chunk, at, n);
      repair.number = static_cast<int>(n);
      UnpackNumber(chunk, at, n);
      repair.line = static_cast<std::int64_t>(n);
      for (std::string_view* text : repair.texts()) {
        UnpackNumber(chunk, at, n);
        *text = chunk.substr(at, std::size_t(n));
        at += std::size_t(n);
      }
      if (written_++ > 0) part_ += json_.separator();
      json_.Write(part_, repair);
      if (part_.size() >= kPart) Keep();
    }
  }

  // What is written goes to the scratch store.
  void Keep() {
    if (part_.empty()) return;
    text_.Add(part_);
    part_.clear();
  }

  // `part` with the line of each repair from the k-th on put right, in `out`.
  void MoveLines(std::string_view part, std::size_t& k, std::string& out) const {
    out.clear();
    const std::string& key = json_.line_key();
    for (std::size_t from = 0;;) {
      const std::size_t found = part.find(key, from);
      if (found == std::string_view::npos) {
        out.append(part.substr(from));
        return;
      }
      const std::size_t digits = found + key.size();
      out.append(part.substr(from, digits - from));
      RepairJson::Number(out, k < lines_.size() ? lines_[k] : 0);
      ++k;
      from = part.find_first_not_of("0123456789", digits);
      if (from == std::string_view::npos) from = part.size();
    }
  }

  const RepairJson json_;
  std::string chunk_;  // packed, not handed over yet
  std::size_t count_ = 0;
  // The writing thread's.
  std::string part_;  // written, not in the store yet
  std::size_t written_ = 0;
  ScratchStore text_;
  std::exception_ptr failure_;
  // Between the two.
  std::mutex mutex_;
  std::condition_variable ready_;  // a chunk is waiting, or no more will come
  std::condition_variable room_;   // a chunk was taken
  std::deque<std::string> waiting_;
  bool stopping_ = false;
  std::thread thread_;
  bool no_thread_ = false;
  // Where later repairs moved the lines handed over.
  std::vector<std::int64_t> lines_;
  bool moved_ = false;
};

ReportWriter::ReportWriter(std::ostream& out, const std::filesystem::path& scratch_folder)
    : out_(out), json_(std::make_unique<JsonWriter>(text_)), scratch_folder_(scratch_folder) {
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

ReportWriter::~ReportWriter() = default;

RepairSink& ReportWriter::repairs() {
  // The repairs of the next file stand in its "repairs" array, two levels below the files'.
  if (!repairs_) {
    repairs_level_ = json_->Level() + 2;
    repairs_ = std::make_unique<Repairs>(scratch_folder_, repairs_level_);
  }
  return *repairs_;
}

void ReportWriter::File(const FileRun& run) {
  const RunResult& result = run.result;
  JsonWriter& json = *json_;
  json.BeginObject();
  json.Key("path");
  json.String(run.path);
  const bool checked_only = CheckedOnly(run);
  json.Key("outcome");
  json.String(checked_only ? "checked" : OutcomeName(result));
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
  const bool kept = result.outcome == RunOutcome::kClean || result.outcome == RunOutcome::kRepaired;
  const int repair_count = kept ? result.error_cnt : 0;
  json.Key("repair_count");
  json.Int(repair_count);
  // The repairs of a run that failed were not kept.
  json.Key("repairs");
  json.BeginArray();
  if (repairs_ && kept) {
    if (json.Level() != repairs_level_)
      throw std::logic_error("the repairs do not stand where they were written for");
    repairs_->WriteTo(json, [&](std::string_view part) {
      out_ << text_;
      text_.clear();
      out_.write(part.data(), static_cast<std::streamsize>(part.size()));
    });
  } else if (repairs_) {
    repairs_->Forget();
  }
  json.EndArray();
  json.Key("unanswered");
  json.BeginArray();
  for (const UnansweredQuestion& question : run.unanswered) WriteUnanswered(json, question);
  json.EndArray();
  json.Key("schema");
  WriteSchema(json, run.check);
  json.EndObject();
  out_ << text_;
  text_.clear();

  ++files_;
  repair_total_ += repair_count;
  if (run.check && run.check->result)
    ++(run.check->result->valid() ? schema_valid_ : schema_invalid_);
  if (checked_only) {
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
  stream_.close();
  if (!stream_) error = errno != 0 ? SystemErrorText(errno) : "a escrita falhou";
  std::error_code ec;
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
