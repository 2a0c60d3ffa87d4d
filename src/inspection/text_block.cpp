/*
 * Moves a block's kept bytes into larger storage, which invalidates pointers Room gave earlier.
 */
#include "inspection/text_block.h"

#include <algorithm>
#include <utility>

namespace verifax {

void TextBlock::Grow(std::size_t n) {
  // Doubling keeps repeated appends cheap: size 10, capacity 16, n 10 gives max(20, 32) = 32.
  const std::size_t capacity = std::max(size_ + n, 2 * capacity_);
  auto data = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

}  // namespace verifax
