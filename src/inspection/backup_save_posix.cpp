// The backup and the save on POSIX systems, and what an interrupt leaves of them.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "inspection/backup_save.h"
#include "inspection/backup_save_platform.h"
#include "inspection/file_io.h"

namespace verifax::save_platform {

const std::string_view kPathDelimiters = "/";

Placed LinkBackup(const std::filesystem::path& document, const std::filesystem::path& backup) {
  if (::linkat(AT_FDCWD, document.c_str(), AT_FDCWD, backup.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return Placed::kDone;
  return errno == EEXIST ? Placed::kTaken : Placed::kFailed;
}

std::string WriteRefusal(const std::filesystem::path& target) {
  int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (probe >= 0) {
    ::close(probe);
    return std::string();
  }
  return errno == ENOENT ? std::string() : SystemErrorText(errno);
}

namespace {

// What an interrupt has to clean up: the temporary files being written, and the line
// that names the backup of the run under way. Atomic pointers to C strings, because the
// handler takes them without a lock, on whichever thread the signal lands; whoever
// takes a string out of its slot owns it, and the handler never gives it back.
constexpr int kTemporarySlots = 8;
std::atomic<char*> g_temporary_files[kTemporarySlots];
std::atomic<char*> g_backup_line{nullptr};
std::string g_program;                     // set once, before the handler
const char* g_interrupted_line = nullptr;  // likewise
std::atomic<bool> g_interrupted{false};
// Threads between making a temporary file and handing it to the handler (signals are
// blocked in each of them meanwhile, so the handler runs on another thread and waits).
std::atomic<int> g_deferring{0};
thread_local int t_deferred = 0;  // InterruptsDeferred alive on this thread
thread_local sigset_t t_mask_before;

char* CopyOf(std::string_view text) {
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) {
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
  }
  return copy;
}

void Release(std::atomic<char*>& slot) {
  std::free(slot.exchange(nullptr));
}

// Has an interrupt remove `path`; the slot to forget it by, or -1.
int RemoveOnInterrupt(const std::filesystem::path& path) {
  char* copy = CopyOf(path.native());
  for (int i = 0; copy != nullptr && i < kTemporarySlots; ++i) {
    char* free_slot = nullptr;
    if (g_temporary_files[i].compare_exchange_strong(free_slot, copy)) return i;
  }
  std::free(copy);
  return -1;
}

void ForgetOnInterrupt(int& slot) {
  if (slot >= 0) Release(g_temporary_files[slot]);
  slot = -1;
}

void WriteAll(int fd, const char* text) {
  for (std::size_t left = std::strlen(text); left > 0;) {
    ssize_t written = ::write(fd, text, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    left -= static_cast<std::size_t>(written);
  }
}

// Only async-signal-safe calls from here on.
void OnInterrupt(int signal) {
  if (g_interrupted.exchange(true)) {
    for (;;) ::pause();  // another thread is ending the process
  }
  while (g_deferring.load() > 0) {
    const struct timespec a_moment {0, 1000000};
    ::nanosleep(&a_moment, nullptr);
  }
  for (std::atomic<char*>& slot : g_temporary_files) {
    if (char* path = slot.exchange(nullptr)) ::unlink(path);
  }
  char* backup = g_backup_line.exchange(nullptr);
  WriteAll(STDERR_FILENO, backup != nullptr ? backup : g_interrupted_line);
  // Ends as the signal ends a program that does not catch it, so that the shell or the
  // script that started this one knows it was interrupted (and a loop stops at Ctrl-C).
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

// Renames `from` to `to` unless `to` exists, checked and done in one step by the system.
Placed RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
#if defined(__linux__)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return Placed::kDone;
  if (errno == EEXIST) return Placed::kTaken;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return Placed::kFailed;
#endif
  // A second name, refused by the system when it is taken; then the first one goes.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return Placed::kDone;
  }
  if (errno == EEXIST) return Placed::kTaken;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return Placed::kFailed;
  // A file system with neither (a network share, say): a look, then the rename. Only
  // another program that makes the same name in between can get in the way here.
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) return Placed::kTaken;
  return ::rename(from.c_str(), to.c_str()) == 0 ? Placed::kDone : Placed::kFailed;
}

// Makes a new directory entry in the folder of `path` durable.
void SyncFolder(const std::filesystem::path& path) {
  int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

#if defined(__linux__)
// Hands what has been written to a file to the disk, in the background and from a thread
// of its own: getting the blocks ready for the disk costs the system some work, which
// then goes on beside the copying into the file rather than between its writes.
class Writeback {
 public:
  explicit Writeback(int fd) : fd_(fd) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // No thread: Upto does the work itself.
    }
  }
  ~Writeback() { Stop(); }
  Writeback(const Writeback&) = delete;
  Writeback& operator=(const Writeback&) = delete;

  // The file's first `end` bytes may go to the disk.
  void Upto(std::int64_t end) {
    if (!thread_.joinable()) {
      Start(handed_, end);
      handed_ = end;
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      wanted_ = end;
    }
    wake_.notify_one();
  }

  // Waits for the thread; after this the file descriptor is no longer used.
  void Stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  void Start(std::int64_t from, std::int64_t to) {
    if (to > from) ::sync_file_range(fd_, from, to - from, SYNC_FILE_RANGE_WRITE);
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || wanted_ > handed_; });
      if (wanted_ <= handed_) return;  // stopping, and nothing left
      const std::int64_t from = handed_, to = wanted_;
      lock.unlock();
      Start(from, to);
      lock.lock();
      handed_ = to;
    }
  }

  const int fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::int64_t wanted_ = 0;  // bytes that may go
  std::int64_t handed_ = 0;  // bytes handed to the disk
  bool stopping_ = false;
  std::thread thread_;
};
#endif

}  // namespace

// Writes the text to a new file beside the document and only then puts it in the
// document's place, so that whatever happens on the way (a full disk, a crash, a lost
// power supply) the document is either wholly old or wholly new. Returns an error message,
// empty on success.
struct ReplacementFile::State {
  explicit State(std::filesystem::path target) : target_(std::move(target)) {}
  ~State() { Discard(); }

  bool Create() {
    std::string pattern = target_.string() + ".verifax-XXXXXX";
    {
      InterruptsDeferred deferred;  // until the handler knows the file
      fd_ = ::mkstemp(pattern.data());
      if (fd_ < 0) return Failed();
      temp_ = pattern;
      interrupt_slot_ = RemoveOnInterrupt(temp_);
    }
#if defined(__linux__)
    try {
      writeback_ = std::make_unique<Writeback>(fd_);
    } catch (const std::bad_alloc&) {
      // Without it the flush before the rename does all the work.
    }
#endif
    return true;
  }

  bool Write(std::string_view data) {
    while (!data.empty()) {
      ssize_t written = ::write(fd_, data.data(), data.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return Failed();
      }
      data.remove_prefix(static_cast<std::size_t>(written));
      StartWriteback(written);
    }
    return true;
  }

  // Starts writing what has been put in the file so far to the disk, in the background,
  // each time the file grows past another batch: the flush before the rename then has
  // little left to do. (Counted by where the file ends, not by what came since the last
  // batch: writes a little short of the buffer would otherwise leave one batch fewer, and
  // up to a whole one to the flush.)
  void StartWriteback(std::int64_t added) {
#if defined(__linux__)
    constexpr std::int64_t kBatch = 32 << 20;
    const std::int64_t before = written_;
    written_ += added;
    if (written_ / kBatch > before / kBatch && writeback_) writeback_->Upto(written_);
#else
    (void)added;
#endif
  }

  // Gives the file the target's permissions, flushes it to the disk and closes it; the
  // file stays under its temporary name. Once done, it is not done again.
  bool Finish() {
    if (fd_ < 0) return !temp_.empty();
    struct stat info {};
    if (::stat(target_.c_str(), &info) == 0) {
      ::fchmod(fd_, info.st_mode & 07777);
      if (::geteuid() == 0) (void)!::fchown(fd_, info.st_uid, info.st_gid);
    }
    StopWriteback();
    if (::fsync(fd_) != 0) return Failed();
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Failed();
    return true;
  }

  bool Commit() {
    if (!Finish()) return false;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return Failed();
    ForgetOnInterrupt(interrupt_slot_);
    SyncFolder(target_);  // make the new directory entry durable too
    temp_.clear();
    return true;
  }

  bool CommitByRename() {
    return Commit();
  }

  Placed CommitAs(const std::filesystem::path& name) {
    if (!Finish()) return Placed::kFailed;
    Placed placed = RenameNoReplace(temp_, name);
    if (placed == Placed::kFailed) Failed();
    if (placed == Placed::kDone) {
      ForgetOnInterrupt(interrupt_slot_);
      SyncFolder(name);
      temp_.clear();
    }
    return placed;
  }

  void Discard() {
    StopWriteback();
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
    if (!temp_.empty()) {
      std::error_code ec;
      std::filesystem::remove(temp_, ec);
      temp_.clear();
    }
    ForgetOnInterrupt(interrupt_slot_);
  }

  // Notes why the call that is failing does, and says it failed.
  bool Failed() {
    error_ = errno ? errno : EIO;
    return false;
  }

  void StopWriteback() {
#if defined(__linux__)
    writeback_.reset();
#endif
  }

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  int error_ = 0;
  int interrupt_slot_ = -1;     // where an interrupt finds temp_
  std::int64_t written_ = 0;  // bytes in the file
#if defined(__linux__)
  std::unique_ptr<Writeback> writeback_;  // stopped before fd_ is closed
#endif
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
  return SystemErrorText(state_->error_ ? state_->error_ : EIO);
}

}  // namespace verifax::save_platform

namespace verifax {

void EndCleanlyOnInterrupt(std::string_view program) {
  if (save_platform::g_interrupted_line != nullptr) return;  // once
  save_platform::g_program = std::string(program);
  save_platform::g_interrupted_line =
      save_platform::CopyOf(save_platform::InterruptedLine(program, std::string_view()));
  struct sigaction action {};
  action.sa_handler = &save_platform::OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    // A signal the program was started to ignore (nohup, a job in the background of a
    // script) stays ignored.
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

RemovedOnInterrupt::RemovedOnInterrupt(const std::filesystem::path& path)
    : slot_(save_platform::RemoveOnInterrupt(path)) {}

RemovedOnInterrupt::~RemovedOnInterrupt() {
  save_platform::ForgetOnInterrupt(slot_);
}

InterruptsDeferred::InterruptsDeferred() {
  if (save_platform::t_deferred++ > 0) return;
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
  ::pthread_sigmask(SIG_BLOCK, &set, &save_platform::t_mask_before);
  ++save_platform::g_deferring;
}

InterruptsDeferred::~InterruptsDeferred() {
  if (--save_platform::t_deferred > 0) return;
  --save_platform::g_deferring;
  // A signal that came meanwhile is delivered here, on this thread.
  ::pthread_sigmask(SIG_SETMASK, &save_platform::t_mask_before, nullptr);
}

BackupNamedOnInterrupt::BackupNamedOnInterrupt(const std::string& backup_path) {
  if (save_platform::g_interrupted_line == nullptr) return;  // no handler to read it
  char* line =
      save_platform::CopyOf(save_platform::InterruptedLine(save_platform::g_program, backup_path));
  std::free(save_platform::g_backup_line.exchange(line));
}

BackupNamedOnInterrupt::~BackupNamedOnInterrupt() {
  save_platform::Release(save_platform::g_backup_line);
}

}  // namespace verifax
