/*
 * Reads the running executable's version resource through the Windows version API and formats its
 * four numbers; each step that fails yields an empty string.
 */
#include <windows.h>

#include <vector>

#include "app/own_version.h"
#include "inspection/file_io.h"
#include "settings/settings_store.h"

namespace verifax {

std::string OwnFileVersion() {
  const std::string utf8 = ExecutablePath();
  if (utf8.empty()) return std::string();
  const std::wstring path = PathFromUtf8(utf8).wstring();
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return std::string();
  std::vector<char> block(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return std::string();
  VS_FIXEDFILEINFO* info = nullptr;
  UINT info_size = 0;
  // `info` points into `block` and owns nothing, so `block` must outlive its use.
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &info_size) ||
      info == nullptr || info_size < sizeof(VS_FIXEDFILEINFO))
    return std::string();
  // Each 32-bit half packs two 16-bit numbers: 0x00010002 in the MS half gives "1.2".
  return std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
         std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
         std::to_string(LOWORD(info->dwFileVersionLS));
}

}  // namespace verifax
