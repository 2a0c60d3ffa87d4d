#pragma once

// What reading a file asks of the operating system: file_io_posix.cpp and
// file_io_win32.cpp each give it for their platform.

#include <cstdint>
#include <optional>
#include <string>

#include "inspection/file_io.h"

namespace verifax::file_platform {

/// A file open for reading, closed when the object goes.
class ReadHandle {
 public:
  /// Opens `path` (UTF-8); ok() tells whether it could be, ErrorText() why not.
  explicit ReadHandle(const std::string& path);
  ~ReadHandle();
  ReadHandle(const ReadHandle&) = delete;
  ReadHandle& operator=(const ReadHandle&) = delete;

  bool ok() const { return handle_ != kClosed; }
  /// The size the system gives for the file; 0 when it gives none.
  std::int64_t SizeHint() const;
  std::optional<FileIdentity> Identity() const;
  /// Reads up to `want` bytes into `into`: how many it read, 0 at the end, -1 on failure.
  std::int64_t Read(char* into, std::int64_t want);
  /// The system's text for why opening or the last read failed.
  std::string ErrorText() const;

 private:
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;  // a file descriptor or a HANDLE
  unsigned long error_ = 0;         // errno or GetLastError()
};

/// Asks the system to back a large fresh buffer with huge pages, where it offers them.
void AdviseHugePages(char* data, std::int64_t capacity);

}  // namespace verifax::file_platform
