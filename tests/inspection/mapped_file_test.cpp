// A file's mapping with its pages mapped in ahead: the bytes read are the file's, and a
// file cut short meanwhile is told as before, without the process being killed.

#include "inspection/mapped_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/scratch_dir.h"

namespace verifax {
namespace {

using testing::ScratchDir;

std::string Bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
  return bytes;
}

std::filesystem::path Written(const ScratchDir& dir, const std::string& bytes) {
  const std::filesystem::path path = dir.path() / "saft.xml";
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(MappedFileTest, PagesMappedInAheadReadAsTheFile) {
  ScratchDir dir("verifax-mapped");
  const std::string bytes = Bytes((3 << 20) + 123);  // not a whole number of pages
  std::string error;
  const auto file = MappedFile::Open(Written(dir, bytes).string(), error);
  if (!file) GTEST_SKIP() << "files are read, not mapped, on this system";
  MapInAhead(file->data() + 5000, 1 << 20);    // from within a page
  MapInAhead(file->data(), file->size());      // all of it, to its last page's end
  MapInAhead(file->data() + file->size(), 0);  // nothing
  MapInAhead(bytes.data(), bytes.size());      // memory that is not a file's: no harm
  EXPECT_EQ(std::string(file->data(), file->size()), bytes);
  EXPECT_TRUE(file->intact());
}

TEST(MappedFileTest, AFileCutShortIsToldAfterItsPagesWereAskedFor) {
  ScratchDir dir("verifax-mapped");
  const std::string bytes = Bytes(1 << 20);
  std::string error;
  const std::filesystem::path path = Written(dir, bytes);
  const auto file = MappedFile::Open(path.string(), error);
  if (!file) GTEST_SKIP() << "files are read, not mapped, on this system";
  std::filesystem::resize_file(path, 4096);
  MapInAhead(file->data(), file->size());  // the pages past the new end cannot be had
  EXPECT_EQ(std::string(file->data(), 4096), bytes.substr(0, 4096));
  volatile char past_the_end = file->data()[file->size() - 1];  // zeros, the handler's page
  EXPECT_EQ(past_the_end, '\0');
  EXPECT_FALSE(file->intact());
}

}  // namespace
}  // namespace verifax
