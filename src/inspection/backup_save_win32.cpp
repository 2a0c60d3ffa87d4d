// The backup and the save on Windows.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <system_error>

#include "inspection/backup_save_platform.h"
#include "inspection/file_io.h"

namespace verifax::save_platform {

const std::string_view kPathDelimiters = "\\/:";

namespace {

bool NameTaken(DWORD code) {
  return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
}

}  // namespace

Placed LinkBackup(const std::filesystem::path& document, const std::filesystem::path& backup) {
  auto target = document;
  std::error_code ec;
  if (std::filesystem::is_symlink(document, ec)) target = std::filesystem::canonical(document, ec);
  if (ec) return Placed::kFailed;
  if (CreateHardLinkW(backup.c_str(), target.c_str(), nullptr)) return Placed::kDone;
  return NameTaken(GetLastError()) ? Placed::kTaken : Placed::kFailed;
}

std::string WriteRefusal(const std::filesystem::path& target) {
  // What the replacement needs: to write the file and to remove its name. Another
  // program that holds the document open without letting others write or remove it (a
  // spreadsheet, typically) refuses this, and so does the read-only attribute (whatever
  // rights the user has: Wine run by root would otherwise open the file for writing).
  DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return WindowsErrorText(ERROR_ACCESS_DENIED);
  HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE | DELETE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return std::string();
  }
  DWORD code = GetLastError();
  if (code == ERROR_FILE_NOT_FOUND) return std::string();
  return WindowsErrorText(code);
}

struct ReplacementFile::State {
  explicit State(std::filesystem::path target) : target_(std::move(target)) {}
  ~State() { Discard(); }

  bool Create() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      temp_ = target_;
      temp_ += L".verifax-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(attempt) + L".tmp";
      file_ = CreateFileW(temp_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file_ != INVALID_HANDLE_VALUE) return true;
      DWORD code = GetLastError();
      if (!NameTaken(code)) {
        temp_.clear();
        return Failed(code);
      }
    }
    temp_.clear();
    return Failed(ERROR_FILE_EXISTS);
  }

  bool Write(std::string_view data) {
    while (!data.empty()) {
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1 << 30));
      DWORD written = 0;
      if (!WriteFile(file_, data.data(), chunk, &written, nullptr)) return Failed(GetLastError());
      data.remove_prefix(written);
    }
    return true;
  }

  // Flushes the file to the disk and closes it; the file stays under its temporary
  // name. Once done, it is not done again.
  bool Finish() {
    if (file_ == INVALID_HANDLE_VALUE) return !temp_.empty();
    if (!FlushFileBuffers(file_)) return Failed(GetLastError());
    HANDLE file = file_;
    file_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(file)) return Failed(GetLastError());
    return true;
  }

  Placed CommitAs(const std::filesystem::path& name) {
    if (!Finish()) return Placed::kFailed;
    // Without MOVEFILE_REPLACE_EXISTING the move is refused when the name is taken.
    if (MoveFileExW(temp_.c_str(), name.c_str(), MOVEFILE_WRITE_THROUGH)) {
      temp_.clear();
      return Placed::kDone;
    }
    DWORD code = GetLastError();
    if (NameTaken(code)) return Placed::kTaken;
    Failed(code);
    return Placed::kFailed;
  }

  bool Commit() {
    if (!Finish()) return false;
    // The replace-file call keeps what the document's file carries besides its bytes
    // (attributes, access rights, creation time); a document that is not there (yet)
    // gets the new file's name only.
    if (!ReplaceFileW(target_.c_str(), temp_.c_str(), nullptr,
                      REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                      nullptr)) {
      DWORD code = GetLastError();
      if (code != ERROR_FILE_NOT_FOUND ||
          !MoveFileExW(temp_.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH))
        return Failed(code == ERROR_FILE_NOT_FOUND ? GetLastError() : code);
    }
    temp_.clear();
    return true;
  }

  void Discard() {
    if (file_ != INVALID_HANDLE_VALUE) {
      CloseHandle(file_);
      file_ = INVALID_HANDLE_VALUE;
    }
    if (!temp_.empty()) {
      DeleteFileW(temp_.c_str());
      temp_.clear();
    }
  }

  bool Failed(DWORD code) {
    error_ = code;
    return false;
  }

  std::filesystem::path target_;
  std::filesystem::path temp_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  DWORD error_ = 0;
};

ReplacementFile::ReplacementFile(std::filesystem::path target)
    : state_(std::make_unique<State>(std::move(target))) {}
ReplacementFile::~ReplacementFile() = default;
bool ReplacementFile::Create() {
  return state_->Create();
}
bool ReplacementFile::Write(std::string_view data) {
  return state_->Write(data);
}
bool ReplacementFile::Commit() {
  return state_->Commit();
}
Placed ReplacementFile::CommitAs(const std::filesystem::path& name) {
  return state_->CommitAs(name);
}
void ReplacementFile::Discard() {
  state_->Discard();
}
std::string ReplacementFile::ErrorText() const {
  return WindowsErrorText(state_->error_ ? state_->error_ : ERROR_WRITE_FAULT);
}

}  // namespace verifax::save_platform
