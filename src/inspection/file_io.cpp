/*
 * Reads files through a platform ReadHandle, either whole into one growing malloc'd buffer or
 * piece by piece through a callback. Both ways take the file's identity before the first read and
 * compare it with a second one after the last; a difference, or a byte count unlike the size,
 * drops the identity but keeps the read a success. Failures to open or read come back as text in
 * the result, while running out of memory is thrown.
 */
#include "inspection/file_io.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "inspection/file_io_platform.h"

namespace verifax {

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  auto status = std::filesystem::status(PathFromUtf8(path), ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

std::string SystemErrorText(int error_number) {
  return std::generic_category().message(error_number);
}

ReadFileResult ReadWholeFile(const std::string& path, std::int64_t spare) {
  ReadFileResult result;
  file_platform::ReadHandle file(path);
  auto fail = [&] {
    result.ok = false;
    result.data.reset();
    result.error_message = "Cannot open file \"" + path + "\". " + file.ErrorText();
    return std::move(result);
  };
  if (!file.ok()) return fail();

  // The extra byte lets the loop meet the end of the file without growing: a hint of 1000 with 64
  // spare gives 1065, so 1 byte is still free to ask for after the 1000th.
  std::int64_t capacity = file.SizeHint() + spare + 1;
  char* data = static_cast<char*>(std::malloc(static_cast<std::size_t>(capacity)));
  if (!data) throw std::bad_alloc();
  file_platform::AdviseHugePages(data, capacity);
  result.identity = file.Identity();
  result.data.reset(data);
  std::int64_t size = 0;
  for (;;) {
    if (capacity - size - spare <= 0) {
      // The file is longer than it said (or is no regular file): grow.
      std::int64_t bigger = capacity * 2 + 65536;
      char* grown = static_cast<char*>(std::realloc(result.data.get(), std::size_t(bigger)));
      if (!grown) throw std::bad_alloc();
      // realloc has already disposed of the old block, so it must be let go here, not freed again.
      result.data.release();
      result.data.reset(grown);
      capacity = bigger;
    }
    // At most 1 GiB a call, which also fits the 32-bit count that ReadFile takes on Windows.
    std::int64_t want = std::min<std::int64_t>(capacity - size - spare, 1 << 30);
    std::int64_t got = file.Read(result.data.get() + size, want);
    if (got < 0) return fail();
    if (got == 0) break;
    size += got;
  }
  // A file that changed while it was read is not the one identified above.
  if (result.identity) {
    auto after = file.Identity();
    if (!after || !(*after == *result.identity) || after->size != size) result.identity.reset();
  }
  result.ok = true;
  result.size = size;
  result.capacity = capacity;
  return result;
}

ReadFileResult ReadFileInPieces(const std::string& path, std::int64_t piece,
                                const std::function<bool(std::string_view)>& take) {
  ReadFileResult result;
  file_platform::ReadHandle file(path);
  if (!file.ok()) {
    result.error_message = "Cannot open file \"" + path + "\". " + file.ErrorText();
    return result;
  }
  result.identity = file.Identity();
  std::unique_ptr<char[]> buffer(new char[static_cast<std::size_t>(piece)]);
  std::int64_t size = 0;
  for (;;) {
    const std::int64_t got = file.Read(buffer.get(), piece);
    if (got < 0) {
      result.error_message = "Cannot open file \"" + path + "\". " + file.ErrorText();
      return result;
    }
    if (got == 0) break;
    size += got;
    if (!take(std::string_view(buffer.get(), static_cast<std::size_t>(got)))) break;
  }
  if (result.identity) {
    auto after = file.Identity();
    // When `take` stops before the end, `size` falls short of the file's and the identity goes
    // too.
    if (!after || !(*after == *result.identity) || after->size != size) result.identity.reset();
  }
  result.ok = true;
  result.size = size;
  return result;
}

}  // namespace verifax
