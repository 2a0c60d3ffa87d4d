// The file calls of POSIX systems.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "inspection/file_io.h"
#include "inspection/file_io_platform.h"

namespace verifax {

std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::optional<FileIdentity> IdentityOfOpenFile(int fd) {
  struct stat info {};
  // Pipes, devices and folders get no identity: only a regular file has a size and time to
  // compare.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  FileIdentity id;
  id.device = static_cast<std::uint64_t>(info.st_dev);
  id.inode = static_cast<std::uint64_t>(info.st_ino);
  id.size = static_cast<std::int64_t>(info.st_size);
#if defined(__APPLE__)
  id.modified_ns = std::int64_t(info.st_mtimespec.tv_sec) * 1000000000 + info.st_mtimespec.tv_nsec;
#else
  id.modified_ns = std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
#endif
  return id;
}

std::optional<FileIdentity> IdentityOfFile(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path names a FIFO, which the
  // regular file check then turns down.
  int fd = ::open(PathFromUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  auto id = IdentityOfOpenFile(fd);
  ::close(fd);
  return id;
}

namespace file_platform {

ReadHandle::ReadHandle(const std::string& path) {
  int fd = ::open(PathFromUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
  // Kept at once, since later calls may overwrite errno before ErrorText is asked for.
  if (fd < 0) error_ = static_cast<unsigned long>(errno);
  handle_ = fd < 0 ? kClosed : fd;
}

ReadHandle::~ReadHandle() {
  if (ok()) ::close(static_cast<int>(handle_));
}

std::int64_t ReadHandle::SizeHint() const {
  struct stat info {};
  // A pipe gives 0 here; ReadWholeFile then starts small and grows as bytes arrive.
  if (fstat(static_cast<int>(handle_), &info) == 0 && info.st_size > 0) return info.st_size;
  return 0;
}

std::optional<FileIdentity> ReadHandle::Identity() const {
  return IdentityOfOpenFile(static_cast<int>(handle_));
}

std::int64_t ReadHandle::Read(char* into, std::int64_t want) {
  for (;;) {
    ssize_t got = ::read(static_cast<int>(handle_), into, static_cast<std::size_t>(want));
    if (got >= 0) return got;
    // A signal that comes before any byte is read gives EINTR, which is no failure: the read is
    // tried again.
    if (errno != EINTR) {
      error_ = static_cast<unsigned long>(errno);
      return -1;
    }
  }
}

std::string ReadHandle::ErrorText() const {
  return SystemErrorText(static_cast<int>(error_));
}

void AdviseHugePages(char* data, std::int64_t capacity) {
#if defined(__linux__)
  constexpr std::uintptr_t kHuge = 2 << 20;
  // Buffers under 8 MiB are left alone.
  if (capacity < std::int64_t(4 * kHuge)) return;
  // The start is rounded up and the end down to 2 MiB bounds, so that only whole huge pages inside
  // the buffer are advised: one from 3 to 13 MiB gets 4 to 12. It is a hint, so madvise's result
  // is not looked at.
  auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(capacity)) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)capacity;
#endif
}

}  // namespace file_platform

}  // namespace verifax
