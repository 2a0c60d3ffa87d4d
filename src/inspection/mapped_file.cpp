/*
 * Maps files read-only into memory and keeps the process alive when a mapped page can no longer be
 * read. Open installs one process-wide SIGBUS handler, maps the file and enters its address range
 * in a fixed table of slots. The handler finds the faulting address in that table, repairs the
 * page and flags the slot, which intact() later reads together with the file's identity. Outside
 * Linux, Open returns nullptr and the map-in hints do nothing.
 */
#include "inspection/mapped_file.h"

#if defined(__linux__)
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#endif

namespace verifax {

#if defined(__linux__)

namespace {

// Mapped ranges the SIGBUS handler may repair. Plain atomics: the handler reads them
// without locks.
constexpr int kSlots = 16;
// A slot is free while `end` is 0, and its empty range then matches no address.
struct Slot {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> damaged{false};
};
Slot g_slots[kSlots];
// The handler must not take this lock: the thread it interrupts could be the one holding it.
std::mutex g_slots_mutex;  // for claiming and releasing slots
struct sigaction g_previous_handler;
std::once_flag g_handler_installed;

void OnBusError(int signal, siginfo_t* info, void* context) {
  auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Slot& slot : g_slots) {
    if (address >= slot.begin.load() && address < slot.end.load()) {
      long page = ::sysconf(_SC_PAGESIZE);
      // The page size is a power of two, so the mask clears the offset: with 4096-byte pages,
      // 0x12345 becomes 0x12000.
      auto page_start = address & ~static_cast<std::uintptr_t>(page - 1);
      // Zeros in place of the lost page; the faulting read then runs again and succeeds.
      void* fixed = ::mmap(reinterpret_cast<void*>(page_start), static_cast<std::size_t>(page),
                           PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
      if (fixed != MAP_FAILED) {
        slot.damaged.store(true);
        return;
      }
    }
  }
  // Not ours: behave as before this handler existed.
  if (g_previous_handler.sa_flags & SA_SIGINFO) {
    if (g_previous_handler.sa_sigaction)
      return g_previous_handler.sa_sigaction(signal, info, context);
  } else if (g_previous_handler.sa_handler != SIG_DFL && g_previous_handler.sa_handler != SIG_IGN) {
    return g_previous_handler.sa_handler(signal);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void InstallHandler() {
  struct sigaction action {};
  action.sa_sigaction = &OnBusError;
  // SA_NODEFER leaves SIGBUS unblocked inside the handler, so the final raise() there takes effect
  // at once.
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &g_previous_handler);
}

int ClaimSlot(const char* data, std::size_t size) {
  std::lock_guard<std::mutex> lock(g_slots_mutex);
  for (int i = 0; i < kSlots; ++i) {
    if (g_slots[i].end.load() == 0) {
      g_slots[i].damaged.store(false);
      g_slots[i].begin.store(reinterpret_cast<std::uintptr_t>(data));
      // `end` is stored last: until then the range is empty, so the handler never pairs it with an
      // old `begin`.
      g_slots[i].end.store(reinterpret_cast<std::uintptr_t>(data) + size);
      return i;
    }
  }
  return -1;
}

void ReleaseSlot(int i) {
  std::lock_guard<std::mutex> lock(g_slots_mutex);
  // `end` goes first; clearing `begin` before it would briefly make the slot cover every address
  // below `end`.
  g_slots[i].end.store(0);
  g_slots[i].begin.store(0);
}

}  // namespace

std::unique_ptr<MappedFile> MappedFile::Open(const std::string& path, std::string& error_message) {
  // Installing twice would save OnBusError as its own predecessor, and a foreign fault would then
  // forward to itself without end.
  std::call_once(g_handler_installed, InstallHandler);
  int fd = ::open(PathFromUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error_message = "Cannot open file \"" + path + "\". " + SystemErrorText(errno);
    return nullptr;
  }
  auto identity = IdentityOfOpenFile(fd);
  if (!identity || identity->size <= 0) {
    ::close(fd);
    return nullptr;
  }
  auto size = static_cast<std::size_t>(identity->size);
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  // From here the object owns descriptor and mapping, so the early return below releases both
  // through the destructor.
  std::unique_ptr<MappedFile> file(new MappedFile());
  file->fd_ = fd;
  file->data_ = static_cast<const char*>(data);
  file->size_ = size;
  file->identity_ = identity;
  file->slot_ = ClaimSlot(file->data_, size);
  if (file->slot_ < 0) return nullptr;  // too many at once: the caller reads instead
  return file;
}

MappedFile::~MappedFile() {
  // The slot is released before unmapping, since the system may give these addresses to another
  // mapping, whose faults would then be repaired as this file's.
  if (slot_ >= 0) ReleaseSlot(slot_);
  if (data_) ::munmap(const_cast<char*>(data_), size_);
  if (fd_ >= 0) ::close(fd_);
}

bool MappedFile::intact() const {
  if (slot_ >= 0 && g_slots[slot_].damaged.load()) return false;
  auto now = IdentityOfOpenFile(fd_);
  return now && identity_ && *now == *identity_;
}

namespace {

// Gives `advice` for the whole pages that hold the `size` bytes at `data`. (Mapping pages
// in ahead is Linux 5.14 and later; older ones refuse it, and a failure changes nothing.)
[[maybe_unused]] void AdvisePages(const void* data, std::size_t size, int advice) {
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(data) + size;
  // madvise needs a page-aligned start: 100 bytes at 0x5010 become 116 from 0x5000. Size 0 is
  // skipped because the rounding alone would still ask for a page.
  if (size > 0) ::madvise(reinterpret_cast<void*>(start), end - start, advice);
}

}  // namespace

void MapInAhead(const char* data, std::size_t size) {
#ifdef MADV_POPULATE_READ
  AdvisePages(data, size, MADV_POPULATE_READ);
#else
  (void)data;
  (void)size;
#endif
}

void MapInForWriting(void* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  AdvisePages(data, size, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

bool CanMapInForWriting() {
#ifdef MADV_POPULATE_WRITE
  return true;
#else
  return false;
#endif
}

#else

void MapInAhead(const char*, std::size_t) {}
void MapInForWriting(void*, std::size_t) {}
bool CanMapInForWriting() { return false; }

std::unique_ptr<MappedFile> MappedFile::Open(const std::string&, std::string&) {
  return nullptr;
}
MappedFile::~MappedFile() = default;
bool MappedFile::intact() const {
  return true;
}

#endif

}  // namespace verifax
