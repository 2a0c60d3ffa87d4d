#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace verifax {

struct MallocDeleter {
  void operator()(char* p) const { std::free(p); }
};

/// Identity of a file, to tell whether it is still the one that was read.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = -1;
  std::int64_t modified_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// The identity of an open file; nullopt when the platform cannot tell.
std::optional<FileIdentity> IdentityOfOpenFile(int fd);

/// The identity of the file that `path` (UTF-8) names now; nullopt when there is none or
/// it cannot be told.
std::optional<FileIdentity> IdentityOfFile(const std::string& path);

/// A file's bytes in a malloc'd buffer of `capacity` >= `size` bytes.
struct ReadFileResult {
  bool ok = false;
  std::unique_ptr<char, MallocDeleter> data;
  std::int64_t size = 0;
  std::int64_t capacity = 0;
  std::string error_message;             ///< "Cannot open file "<path>". <reason>" when !ok
  std::optional<FileIdentity> identity;  ///< of the file as it was opened
};

/// The path of a UTF-8 file name, for this platform's file calls. On Windows it is the
/// full path in Windows form (backslashes, no "." or ".."), resolved against the current
/// folder; messages keep the name as it was given.
std::filesystem::path PathFromUtf8(const std::string& utf8);

/// True when `path` names something that exists and is not a folder.
bool FileExists(const std::string& path);

/// Reads a whole file in one go, leaving `spare` bytes of room after its contents. Large
/// buffers are asked for in huge pages where the system offers them: filling fresh memory
/// page by page costs more than reading the file.
ReadFileResult ReadWholeFile(const std::string& path, std::int64_t spare);

/// Reads a file front to back in pieces of at most `piece` bytes, handing each to `take`
/// (which may throw), until the end or until `take` returns false. On success `ok` is
/// set and `identity` is the file's when it did not change while it was read; `data` stays
/// empty.
ReadFileResult ReadFileInPieces(const std::string& path, std::int64_t piece,
                                const std::function<bool(std::string_view)>& take);

/// The operating system's text for an error number (errno).
std::string SystemErrorText(int error_number);

#ifdef _WIN32
/// The system's own text for a Windows error code (GetLastError), in UTF-8 and in the
/// user's language, without the line break that ends it.
std::string WindowsErrorText(unsigned long code);
#endif

}  // namespace verifax
