#include "inspection/file_io.h"

#include <system_error>

namespace verifax {

std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  auto status = std::filesystem::status(PathFromUtf8(path), ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

std::string SystemErrorText(int error_number) {
  return std::generic_category().message(error_number);
}

}  // namespace verifax
