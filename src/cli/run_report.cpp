#include "cli/run_report.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>

#include "cli/check_report.h"
#include "inspection/failure_help.h"
#include "inspection/file_io.h"
#include "inspection/text_codec.h"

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

// Writes Plain(text): as it stands where it is ASCII without a CR, as nearly all of it is.
void PlainString(JsonWriter& json, std::string_view text) {
  if (JsonWriter::IsPlain(text)) return json.PlainString(text);
  for (char c : text) {
    if (c == '\r' || static_cast<unsigned char>(c) >= 0x80) {
      json.String(Plain(text));
      return;
    }
  }
  json.AsciiString(text);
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

// The report's text goes out a part at a time once it holds this much.
constexpr std::size_t kFlushAt = 256 << 10;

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

// Writes one repair as an element of the array being written.
void WriteRepair(JsonWriter& json, const RepairFields& repair) {
  json.BeginObject();
  json.Key("number");
  json.Int(repair.number);
  json.Key("pass");
  json.AsciiString(PassName(repair.pass));
  json.Key("element");
  json.String(repair.element);
  json.Key("where");
  PlainString(json, repair.where);
  json.Key("old");
  PlainString(json, repair.old_value);
  json.Key("new");
  PlainString(json, repair.new_value);
  json.Key("line");
  json.Int(repair.line);
  json.Key("place");
  json.BeginObject();
  switch (repair.pass) {
    case RepairPass::kHeader:
      break;
    case RepairPass::kCustomer:
      json.Key("customer");
      PlainString(json, repair.customer_id);
      break;
    case RepairPass::kTaxTable:
      json.Key("description");
      PlainString(json, repair.tax_description);
      json.Key("percentage");
      PlainString(json, repair.tax_percentage);
      break;
    case RepairPass::kInvoice:
      json.Key("document");
      PlainString(json, repair.document);
      json.Key("line");
      PlainString(json, repair.document_line);
      break;
  }
  json.EndObject();
  json.Key("text");
  PlainString(json, repair.text);
  json.EndObject();
}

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

// The repairs of the file being inspected, packed: their values one after the other, each
// after its length. They go out to a scratch file as they come, a buffer at a time, and
// are read back when the file's part of the report is written: a run with many thousand
// repairs needs no memory for them. (Where no scratch file can be made, they stay in
// memory.) The line of each is known once the run has gone through.
class ReportWriter::Repairs : public RepairSink {
 public:
  explicit Repairs(std::filesystem::path scratch_folder) {
    std::random_device random;
    for (int attempt = 0; attempt < 16 && scratch_.empty(); ++attempt) {
      fs::path candidate =
          scratch_folder / (".verifax-report-" + std::to_string(random()) + ".tmp");
      std::error_code ec;
      if (scratch_folder.empty() || fs::exists(candidate, ec)) continue;
      InterruptsDeferred deferred;  // until the handler knows the file
      file_.open(candidate, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
      if (file_) {
        scratch_ = candidate;
        removed_on_interrupt_.emplace(scratch_);
      }
    }
    if (scratch_.empty()) file_.close();
    buffer_.reserve(kBuffer);
  }

  ~Repairs() override {
    if (scratch_.empty()) return;
    file_.close();
    std::error_code ec;
    fs::remove(scratch_, ec);
    removed_on_interrupt_.reset();
  }

  void Repair(const RepairRecord& record) override {
    RepairFields repair(record);
    PackNumber(buffer_, static_cast<std::uint64_t>(repair.pass));
    PackNumber(buffer_, static_cast<std::uint64_t>(repair.number));
    for (const std::string_view* text : repair.texts()) {
      PackNumber(buffer_, text->size());
      buffer_.append(*text);
    }
    if (buffer_.size() >= kBuffer) Store();
  }

  void Lines(std::vector<std::int64_t> lines) override { lines_ = std::move(lines); }

  /// Writes the repairs taken as the elements of the array being written to `json`,
  /// calling `flush` after each, and forgets them.
  template <class Flush>
  void WriteTo(JsonWriter& json, Flush&& flush) {
    Store();
    std::string& data = in_memory_;  // what is read back, or all of it
    std::size_t at = 0;
    std::int64_t unread = stored_;
    if (!scratch_.empty()) {
      file_.flush();
      file_.seekg(0);
      data.clear();
    }
    // Reads on until the buffer holds the next whole repair (or all there is).
    auto fill = [&] {
      if (scratch_.empty() || unread == 0) return;
      data.erase(0, at);
      at = 0;
      const std::size_t want = std::max<std::size_t>(kBuffer, data.size());
      const std::size_t take =
          static_cast<std::size_t>(std::min<std::int64_t>(unread, std::int64_t(want)));
      const std::size_t had = data.size();
      data.resize(had + take);
      file_.read(data.data() + had, static_cast<std::streamsize>(take));
      unread -= std::int64_t(take);
    };
    RepairFields repair;
    for (std::size_t k = 0;; ++k) {
      if (!Whole(data, at)) fill();
      if (at >= data.size()) break;
      repair.pass = static_cast<RepairPass>(UnpackNumber(data, at));
      repair.number = static_cast<int>(UnpackNumber(data, at));
      for (std::string_view* text : repair.texts()) {
        const std::size_t n = static_cast<std::size_t>(UnpackNumber(data, at));
        *text = std::string_view(data).substr(at, n);
        at += n;
      }
      repair.line = k < lines_.size() ? lines_[k] : 0;
      WriteRepair(json, repair);
      flush();
    }
    Forget();
  }

  void Forget() {
    buffer_.clear();
    in_memory_.clear();
    lines_.clear();
    stored_ = 0;
    if (!scratch_.empty()) {
      file_.clear();
      file_.seekp(0);
    }
  }

 private:
  static constexpr std::size_t kBuffer = 256 << 10;

  // Hands the packed repairs over to the scratch file (or to memory).
  void Store() {
    if (scratch_.empty()) {
      in_memory_.append(buffer_);
    } else {
      file_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    }
    stored_ += static_cast<std::int64_t>(buffer_.size());
    buffer_.clear();
  }

  // Whether data[at...] holds a whole repair.
  static bool Whole(const std::string& data, std::size_t at) {
    std::size_t end = at;
    for (int field = 0; field < 2 + 10; ++field) {
      std::uint64_t n = 0;
      for (int shift = 0;; shift += 7) {
        if (end >= data.size()) return false;
        const auto byte = static_cast<unsigned char>(data[end++]);
        n |= std::uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80)) break;
      }
      if (field >= 2) end += n;
    }
    return end <= data.size();
  }

  // A number, seven bits a byte.
  static void PackNumber(std::string& block, std::uint64_t n) {
    for (;; n >>= 7) {
      block += static_cast<char>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0));
      if (n < 0x80) break;
    }
  }

  static std::uint64_t UnpackNumber(const std::string& block, std::size_t& at) {
    std::uint64_t n = 0;
    for (int shift = 0;; shift += 7) {
      const auto byte = static_cast<unsigned char>(block[at++]);
      n |= std::uint64_t(byte & 0x7F) << shift;
      if (!(byte & 0x80)) return n;
    }
  }

  fs::path scratch_;  // empty: the repairs stay in memory
  std::optional<RemovedOnInterrupt> removed_on_interrupt_;  // while scratch_ is there
  std::fstream file_;
  std::string buffer_;     // packed, not yet stored
  std::string in_memory_;  // stored in memory; or what is read back from the file
  std::int64_t stored_ = 0;
  std::vector<std::int64_t> lines_;
};

ReportWriter::ReportWriter(std::ostream& out, const std::filesystem::path& scratch_folder)
    : out_(out),
      json_(std::make_unique<JsonWriter>(text_)),
      repairs_(std::make_unique<Repairs>(scratch_folder)) {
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
  if (kept)
    repairs_->WriteTo(json, [&] {
      if (text_.size() < kFlushAt) return;
      out_ << text_;
      text_.clear();
    });
  else
    repairs_->Forget();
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
