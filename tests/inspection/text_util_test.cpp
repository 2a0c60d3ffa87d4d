#include "inspection/text_util.h"

#include <gtest/gtest.h>

#include <string>

namespace verifax {
namespace {

// Every length up to past two sixteen-byte blocks, with the byte that matters at every
// place: in a block or word, or in the bytes after the last one.
TEST(TextUtilTest, AsciiWithoutCrWhereverTheByteStands) {
  for (std::size_t size = 0; size <= 40; ++size) {
    const std::string plain(size, 'a');
    EXPECT_TRUE(IsAsciiWithoutCr(plain)) << size;
    for (std::size_t at = 0; at < size; ++at) {
      for (const char bad : {'\r', '\xE9', '\x8D', '\x80', '\xFF'}) {
        std::string text = plain;
        text[at] = bad;
        EXPECT_FALSE(IsAsciiWithoutCr(text)) << size << " " << at << " " << int(bad);
      }
      for (const char fine : {'\n', '\x0C', '\x0E', '\x1D', '\x7F', '\0'}) {
        std::string text = plain;
        text[at] = fine;
        EXPECT_TRUE(IsAsciiWithoutCr(text)) << size << " " << at << " " << int(fine);
      }
    }
  }
}

}  // namespace
}  // namespace verifax
