// The file calls of Windows: wide paths, and the system's own error texts.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "inspection/file_io.h"
#include "inspection/file_io_platform.h"

namespace verifax {

namespace {

std::string Utf8FromWide(const wchar_t* text, int length) {
  if (length <= 0) return std::string();
  int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
  return result;
}

std::optional<FileIdentity> IdentityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
  FileIdentity id;
  id.device = info.dwVolumeSerialNumber;
  id.inode = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.size = std::int64_t((std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  // 100-nanosecond ticks.
  id.modified_ns = std::int64_t((std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                info.ftLastWriteTime.dwLowDateTime) *
                   100;
  return id;
}

}  // namespace

std::filesystem::path PathFromUtf8(const std::string& utf8) {
  std::filesystem::path given(std::u8string(utf8.begin(), utf8.end()));
  // Every file call gets the full path in the system's own form: a name without a
  // folder, forward slashes, ".." and a drive-relative "C:name" are resolved here, once,
  // against the current folder, instead of by each call as it sees fit (Wine's
  // ReplaceFileW finds the folder by the last backslash and refuses a bare name).
  const std::wstring& text = given.native();
  if (text.empty()) return given;
  DWORD size = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
  if (size == 0) return given;
  std::wstring full(size, L'\0');
  DWORD length = GetFullPathNameW(text.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return given;
  full.resize(length);
  std::replace(full.begin(), full.end(), L'/', L'\\');
  return std::filesystem::path(std::move(full));
}

std::string WindowsErrorText(unsigned long code) {
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) {
    while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' ||
                          buffer[length - 1] == L' '))
      --length;
    text = Utf8FromWide(buffer, static_cast<int>(length));
  }
  if (buffer != nullptr) LocalFree(buffer);
  if (text.empty()) text = "System error " + std::to_string(code) + ".";
  return text;
}

std::optional<FileIdentity> IdentityOfOpenFile(int fd) {
  intptr_t handle = _get_osfhandle(fd);
  if (handle == -1) return std::nullopt;
  return IdentityOfHandle(reinterpret_cast<HANDLE>(handle));
}

std::optional<FileIdentity> IdentityOfFile(const std::string& path) {
  // No access to the data is asked for, so that a file open elsewhere without sharing
  // can still be told.
  HANDLE handle = CreateFileW(PathFromUtf8(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  auto id = IdentityOfHandle(handle);
  CloseHandle(handle);
  return id;
}

namespace file_platform {

ReadHandle::ReadHandle(const std::string& path) {
  // Others may go on reading and writing the file, and replace it, while it is read: the
  // identity taken before and after tells whether they did.
  HANDLE handle = CreateFileW(PathFromUtf8(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error_ = GetLastError();
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle);
}

ReadHandle::~ReadHandle() {
  if (ok()) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::int64_t ReadHandle::SizeHint() const {
  LARGE_INTEGER length{};
  if (GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &length) && length.QuadPart > 0)
    return length.QuadPart;
  return 0;
}

std::optional<FileIdentity> ReadHandle::Identity() const {
  return IdentityOfHandle(reinterpret_cast<HANDLE>(handle_));
}

std::int64_t ReadHandle::Read(char* into, std::int64_t want) {
  DWORD got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), into, static_cast<DWORD>(want), &got, nullptr)) {
    error_ = GetLastError();
    return -1;
  }
  return got;
}

std::string ReadHandle::ErrorText() const {
  return WindowsErrorText(error_);
}

void AdviseHugePages(char*, std::int64_t) {}

}  // namespace file_platform

}  // namespace verifax
