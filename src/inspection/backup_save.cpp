#include "inspection/backup_save.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "inspection/backup_save_platform.h"
#include "inspection/errors.h"
#include "inspection/file_io.h"
#include "inspection/file_io_platform.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define VERIFAX_REP_MOVSB 1
#endif

namespace verifax {

using save_platform::kPathDelimiters;
using save_platform::Placed;
using save_platform::ReplacementFile;

namespace {

std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

std::string Stamp(const std::tm& t) {
  std::string year = std::to_string(t.tm_year + 1900);
  while (year.size() < 4) year = "0" + year;
  return year + TwoDigits(t.tm_mon + 1) + TwoDigits(t.tm_mday) + "_" + TwoDigits(t.tm_hour) +
         TwoDigits(t.tm_min) + TwoDigits(t.tm_sec);
}

std::string Arrow(const std::string& from, const std::string& to) {
  return "\"" + from + "\" -> \"" + to + "\"";
}

std::string SecondLine(const std::string& inner) {
  return "\r\n     (" + inner + ")";
}

}  // namespace

std::string save_platform::InterruptedLine(std::string_view program, std::string_view backup_path) {
  std::string line = std::string(program) + ": interrompido";
  if (!backup_path.empty()) {
    line += "; o ficheiro original está guardado na cópia de segurança '" +
            std::string(backup_path) + "'";
  }
  return line + "\n";
}

std::string BackupFileName(std::string_view document_path, const std::tm& local_time, int number) {
  std::size_t name_start = document_path.find_last_of(kPathDelimiters);
  name_start = name_start == std::string_view::npos ? 0 : name_start + 1;
  std::string_view folder = document_path.substr(0, name_start);
  std::string_view name = document_path.substr(name_start);
  std::size_t dot = name.rfind('.');
  std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
  std::string extension;
  if (dot != std::string_view::npos) extension = "_" + std::string(name.substr(dot + 1));
  std::string stamp = Stamp(local_time);
  if (number > 1) stamp += "_" + std::to_string(number);
  return std::string(folder) + std::string(stem) + "_" + stamp + ".bak" + extension;
}

namespace {

// How many names a backup tries (the time-stamped one, then "_2", "_3", ...) before it
// gives up: only reached when something keeps making files of those names.
constexpr int kBackupNames = 10000;

// Copies the file at `from` into `copy`; false when it cannot be read or written.
bool CopyInto(const std::string& from, ReplacementFile& copy) {
  file_platform::ReadHandle source(from);
  if (!source.ok() || !copy.Create()) return false;
  std::string buffer(std::size_t(1) << 20, '\0');
  for (;;) {
    std::int64_t got = source.Read(buffer.data(), std::int64_t(buffer.size()));
    if (got < 0) return false;
    if (got == 0) return true;
    if (!copy.Write(std::string_view(buffer.data(), std::size_t(got)))) return false;
  }
}

}  // namespace

BackupResult BackupFile(const std::string& document_path, const std::tm& local_time, LogSink& log) {
  if (!FileExists(document_path)) {
    log.Log("Ficheiro SAFT (Backup): ficheiro não existe!" + SecondLine(document_path));
    throw InspectionError("Erro ao efetuar backup do ficheiro SAFT!\r\nFicheiro não existe.");
  }
  BackupResult result;
  auto document = PathFromUtf8(document_path);
  // A hard link costs nothing and is as safe as a copy here, because the save never
  // writes into the document's file: it puts a new file in its place. Where the folder
  // has no hard links, a copy is made once and then given the first free name.
  bool try_link = true;
  std::optional<ReplacementFile> copy;
  Placed placed = Placed::kFailed;
  for (int number = 1; number <= kBackupNames; ++number) {
    result.path = BackupFileName(document_path, local_time, number);
    auto backup = PathFromUtf8(result.path);
    if (try_link) {
      placed = save_platform::LinkBackup(document, backup);
      if (placed == Placed::kTaken) continue;  // never over another file
      if (placed == Placed::kDone) {
        result.linked = true;
        break;
      }
      try_link = false;  // no hard links here: a copy from now on
    }
    if (!copy) {
      copy.emplace(document);
      if (!CopyInto(document_path, *copy)) {
        placed = Placed::kFailed;
        break;
      }
    }
    placed = copy->CommitAs(backup);
    if (placed != Placed::kTaken) break;
  }
  if (placed != Placed::kDone) {
    if (copy) copy->Discard();
    log.Log("Ficheiro SAFT (Backup): não é possível renomear o ficheiro!" +
            SecondLine(Arrow(document_path, result.path)));
    throw InspectionError(
        "Erro ao efetuar backup do ficheiro SAFT!\r\n"
        "Não é possível renomear o ficheiro.\r\n" +
        Arrow(document_path, result.path));
  }
  log.Log("Ficheiro SAFT (Backup): sucesso!" + SecondLine(Arrow(document_path, result.path)));
  return result;
}

void DetachBackup(const BackupResult& backup) {
  if (!backup.linked) return;
  ReplacementFile copy(PathFromUtf8(backup.path));
  if (CopyInto(backup.path, copy) && copy.CommitByRename()) return;
  copy.Discard();
}

namespace {

#ifdef VERIFAX_REP_MOVSB
// Whether the processor copies fast with one string instruction (ERMS), as nearly all of
// the last ten years do.
bool HasFastStringCopy() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 9)) != 0;
}
const bool kFastStringCopy = HasFastStringCopy();
#endif

// Copies `size` bytes. A document with many repairs is written in pieces of a kilobyte or
// so, from memory not yet read: the library's copy, which moves a piece that size in
// vector registers, took twice as long for them as the processor's string copy, which
// streams them as it streams long ones.
inline void CopyBytes(char* to, const char* from, std::size_t size) {
  // A repair's new value, a few bytes, is copied here rather than in a call.
  if (size <= 8) {
    for (std::size_t k = 0; k < size; ++k) to[k] = from[k];
    return;
  }
#ifdef VERIFAX_REP_MOVSB
  if (kFastStringCopy && size >= 256) {
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(size) : : "memory");
    return;
  }
#endif
  std::memcpy(to, from, size);
}

// Writes the document into the replacement file through a buffer: a repair costs no
// system call of its own, and the system copies from a small buffer that stays in the
// processor's cache. (Handing the system long views of the file's mapping instead, or
// having it copy from the file itself, is slower.)
class SaveSink : public WriteSink {
 public:
  explicit SaveSink(ReplacementFile& out) : out_(out), buffer_(new char[kBuffer]) {}

  void Bytes(std::string_view bytes) override {
    while (!failed_ && !bytes.empty()) {
      std::size_t take = std::min(kBuffer - used_, bytes.size());
      CopyBytes(buffer_.get() + used_, bytes.data(), take);
      used_ += take;
      bytes.remove_prefix(take);
      if (used_ == kBuffer) Flush();
    }
  }

  char* Room(std::size_t least, std::size_t& size) override {
    size = 0;
    if (failed_ || least > kBuffer) return nullptr;
    if (kBuffer - used_ < least) Flush();
    size = kBuffer - used_;
    return buffer_.get() + used_;
  }

  void Commit(std::size_t used) override {
    used_ += used;
    if (used_ == kBuffer) Flush();
  }

  /// Writes out what is buffered; call once at the end.
  void Flush() {
    if (!failed_ && used_ > 0 && !out_.Write(std::string_view(buffer_.get(), used_)))
      failed_ = true;
    used_ = 0;
  }

  bool failed() const { return failed_; }

 private:
  // Writes of a megabyte or more make the system keep the new file's cache in large
  // blocks, which on some virtual machines costs several times as much to fill.
  static constexpr std::size_t kBuffer = 256 << 10;

  ReplacementFile& out_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

// The file that the document path stands for: a symbolic link is followed, so that the
// link stays a link and its target gets the new text.
std::filesystem::path ResolveTarget(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    auto resolved = std::filesystem::canonical(path, ec);
    if (!ec) return resolved;
  }
  return path;
}

}  // namespace

void SaveFile(const std::string& document_path, Document& doc, LogSink& log) {
  auto target = ResolveTarget(PathFromUtf8(document_path));
  auto cannot_create = [&](const std::string& reason) {
    return InspectionError("Cannot create file \"" + document_path + "\". " + reason);
  };

  // A document that may not be written is refused before anything is written, as an
  // in-place write would be: the rename below would otherwise slip past its read-only flag.
  std::string refusal = save_platform::WriteRefusal(target);
  if (!refusal.empty()) throw cannot_create(refusal);

  if (!doc.SourceIntact()) throw InspectionError(FileChangedMessage(document_path));
  ReplacementFile replacement(target);
  if (!replacement.Create()) throw cannot_create(replacement.ErrorText());
  SaveSink sink(replacement);
  doc.Write(sink);
  sink.Flush();
  if (!doc.SourceIntact()) {
    // Changed while it was being written out: what was written cannot be trusted.
    replacement.Discard();
    throw InspectionError(FileChangedMessage(document_path));
  }
  if (sink.failed() || !replacement.Commit()) {
    std::string reason = replacement.ErrorText();
    replacement.Discard();
    throw InspectionError("Cannot write file \"" + document_path + "\". " + reason);
  }

  if (!FileExists(document_path)) {
    log.Log("Ficheiro SAFT: erro ao guardar o novo ficheiro!" + SecondLine(document_path));
    throw InspectionError("Erro ao guardar o novo ficheiro SAFT!");
  }
  log.Log("Ficheiro SAFT: novo ficheiro guardado com sucesso!" + SecondLine(document_path));
}

}  // namespace verifax
