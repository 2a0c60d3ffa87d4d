// The backup and the save on Windows, and what an interrupt leaves of them.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>

#include "inspection/backup_save.h"
#include "inspection/backup_save_platform.h"
#include "inspection/file_io.h"

namespace verifax::save_platform {

const std::string_view kPathDelimiters = "\\/:";

namespace {

bool NameTaken(DWORD code) {
  return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
}

// What an interrupt has to clean up: the temporary files being written, and the backup
// of the run under way. The console's handler runs on a thread of its own while the
// others go on, so it takes the lock that is held wherever these files are made,
// closed, renamed or removed: it finds each one either not yet in its place (and
// removes it) or in its place.
SRWLOCK g_lock = SRWLOCK_INIT;

thread_local int t_locked = 0;  // Locked alive on this thread: taken once, by the first

class Locked {
 public:
  Locked() {
    if (t_locked++ == 0) AcquireSRWLockExclusive(&g_lock);
  }
  ~Locked() {
    if (--t_locked == 0) ReleaseSRWLockExclusive(&g_lock);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

struct TemporaryFile {
  bool used = false;
  HANDLE file = INVALID_HANDLE_VALUE;  // open while it is written
  std::wstring path;
};
TemporaryFile g_temporary_files[8];
bool g_handler_installed = false;
std::string g_program;
std::string g_backup_path;

// Has an interrupt remove `path`, open as `file`; the slot to forget it by, or -1. With
// the lock held.
int RemoveOnInterrupt(const std::filesystem::path& path, HANDLE file) {
  for (int i = 0; i < int(std::size(g_temporary_files)); ++i) {
    TemporaryFile& slot = g_temporary_files[i];
    if (slot.used) continue;
    slot.used = true;
    slot.file = file;
    slot.path = path.native();
    return i;
  }
  return -1;
}

// With the lock held.
void ForgetOnInterrupt(int& slot) {
  if (slot >= 0) g_temporary_files[slot] = TemporaryFile();
  slot = -1;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  // Kept to the end: the process ends here, and the code that writes these files waits.
  AcquireSRWLockExclusive(&g_lock);
  for (TemporaryFile& temporary : g_temporary_files) {
    if (!temporary.used) continue;
    if (temporary.file != INVALID_HANDLE_VALUE) {
      // Through the handle that writes it, which stays open for the thread that uses it:
      // the file goes when the process has ended and the handle with it.
      FILE_DISPOSITION_INFO dispose{TRUE};
      SetFileInformationByHandle(temporary.file, FileDispositionInfo, &dispose, sizeof dispose);
    }
    DeleteFileW(temporary.path.c_str());
  }
  const std::string line = InterruptedLine(g_program, g_backup_path);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), DWORD(line.size()), &written, nullptr);
  // Under Wine this thread is made by another one from inside a signal handler (Ctrl-C
  // arrives as SIGINT), which must be out of it before the process ends: ended at once,
  // the process could hang with that thread stopped half way. A tenth of a second is
  // nothing to someone who pressed Ctrl-C.
  Sleep(100);
  // 130 as for Ctrl-C in a POSIX shell; 143, as for SIGTERM, when the session ends. No
  // ExitProcess: the other threads stop where they are, maybe holding locks that the
  // libraries' clean-up at exit would wait for.
  const UINT code = event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT ? 143 : 130;
  TerminateProcess(GetCurrentProcess(), code);
  return TRUE;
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
      Locked locked;
      // DELETE: an interrupt removes the file through this handle.
      file_ =
          CreateFileW(temp_.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file_ != INVALID_HANDLE_VALUE) {
        interrupt_slot_ = RemoveOnInterrupt(temp_, file_);
        return true;
      }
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
    Locked locked;
    HANDLE file = file_;
    file_ = INVALID_HANDLE_VALUE;
    if (interrupt_slot_ >= 0) g_temporary_files[interrupt_slot_].file = INVALID_HANDLE_VALUE;
    if (!CloseHandle(file)) return Failed(GetLastError());
    return true;
  }

  Placed CommitAs(const std::filesystem::path& name) {
    if (!Finish()) return Placed::kFailed;
    Locked locked;
    // Without MOVEFILE_REPLACE_EXISTING the move is refused when the name is taken.
    if (MoveFileExW(temp_.c_str(), name.c_str(), MOVEFILE_WRITE_THROUGH)) {
      ForgetOnInterrupt(interrupt_slot_);
      temp_.clear();
      return Placed::kDone;
    }
    DWORD code = GetLastError();
    if (NameTaken(code)) return Placed::kTaken;
    Failed(code);
    return Placed::kFailed;
  }

  bool CommitByRename() {
    if (!Finish()) return false;
    Locked locked;
    if (!MoveFileExW(temp_.c_str(), target_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return Failed(GetLastError());
    ForgetOnInterrupt(interrupt_slot_);
    temp_.clear();
    return true;
  }

  bool Commit() {
    if (!Finish()) return false;
    Locked locked;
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
    ForgetOnInterrupt(interrupt_slot_);
    temp_.clear();
    return true;
  }

  void Discard() {
    Locked locked;
    if (file_ != INVALID_HANDLE_VALUE) {
      CloseHandle(file_);
      file_ = INVALID_HANDLE_VALUE;
    }
    if (!temp_.empty()) {
      DeleteFileW(temp_.c_str());
      temp_.clear();
    }
    ForgetOnInterrupt(interrupt_slot_);
  }

  bool Failed(DWORD code) {
    error_ = code;
    return false;
  }

  std::filesystem::path target_;
  std::filesystem::path temp_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  DWORD error_ = 0;
  int interrupt_slot_ = -1;  // where an interrupt finds temp_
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
bool ReplacementFile::CommitByRename() {
  return state_->CommitByRename();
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

namespace verifax {

void EndCleanlyOnInterrupt(std::string_view program) {
  {
    save_platform::Locked locked;
    if (save_platform::g_handler_installed) return;  // once
    save_platform::g_handler_installed = true;
    save_platform::g_program = std::string(program);
  }
  SetConsoleCtrlHandler(&save_platform::OnConsoleEvent, TRUE);
}

RemovedOnInterrupt::RemovedOnInterrupt(const std::filesystem::path& path) {
  save_platform::Locked locked;
  slot_ = save_platform::RemoveOnInterrupt(path, INVALID_HANDLE_VALUE);
}

RemovedOnInterrupt::~RemovedOnInterrupt() {
  save_platform::Locked locked;
  save_platform::ForgetOnInterrupt(slot_);
}

// The console's handler takes the lock: holding it holds the interrupt up.
InterruptsDeferred::InterruptsDeferred() {
  if (save_platform::t_locked++ == 0) AcquireSRWLockExclusive(&save_platform::g_lock);
}

InterruptsDeferred::~InterruptsDeferred() {
  if (--save_platform::t_locked == 0) ReleaseSRWLockExclusive(&save_platform::g_lock);
}

BackupNamedOnInterrupt::BackupNamedOnInterrupt(const std::string& backup_path) {
  save_platform::Locked locked;
  save_platform::g_backup_path = backup_path;
}

BackupNamedOnInterrupt::~BackupNamedOnInterrupt() {
  save_platform::Locked locked;
  save_platform::g_backup_path.clear();
}

}  // namespace verifax
