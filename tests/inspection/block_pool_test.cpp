// The block pool: blocks cut from several chunks (pages mapped in ahead of them) are
// apart from one another and keep what is written to them; blocks handed back are taken
// again; and once all are back, so are the chunks.

#include "inspection/block_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace verifax {
namespace {

using block_pool::kBlockSize;

void Fill(void* block, std::size_t n) {
  auto* bytes = static_cast<unsigned char*>(block);
  for (std::size_t i = 0; i < kBlockSize; ++i) bytes[i] = static_cast<unsigned char>(n * 7 + i);
}

bool Holds(const void* block, std::size_t n) {
  const auto* bytes = static_cast<const unsigned char*>(block);
  for (std::size_t i = 0; i < kBlockSize; ++i)
    if (bytes[i] != static_cast<unsigned char>(n * 7 + i)) return false;
  return true;
}

TEST(BlockPoolTest, BlocksOfManyChunksKeepTheirBytesAndTheChunksGoBackWithThem) {
  ASSERT_EQ(block_pool::ChunkCount(), 0u) << "another test left blocks taken";
  // More than the first chunks hold together (64 KiB doubling to 2 MiB), so that the
  // last ones are of the largest size; and twice, as two documents one after the other
  // (where the system maps pages in ahead, the pages of the later chunks are mapped in
  // by the pool's own thread, which also frees the chunks of the first round).
  constexpr std::size_t kBlocks = (6 << 20) / kBlockSize;
  for (int round = 0; round < 2; ++round) {
    std::vector<void*> blocks;
    for (std::size_t n = 0; n < kBlocks; ++n) {
      void* block = block_pool::Take();
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
      Fill(block, n);
      blocks.push_back(block);
    }
    EXPECT_GE(block_pool::ChunkCount(), 7u);
    for (std::size_t n = 0; n < kBlocks; ++n)
      ASSERT_TRUE(Holds(blocks[n], n)) << "round " << round << ": block " << n << " was overwritten";

    // A block handed back is taken again before any fresh one.
    const std::size_t chunks = block_pool::ChunkCount();
    block_pool::Give(blocks[1234]);
    EXPECT_EQ(block_pool::Take(), blocks[1234]);
    EXPECT_EQ(block_pool::ChunkCount(), chunks);

    for (void* block : blocks) block_pool::Give(block);
    EXPECT_EQ(block_pool::ChunkCount(), 0u);
  }
}

TEST(BlockPoolTest, ADequeOnThePoolHoldsWhatAnOrdinaryOneDoes) {
  // Pushed and popped at both ends, as the document moves its cursor; the deque's map of
  // blocks grows past a block's size and comes from operator new.
  std::deque<std::int64_t, PooledAllocator<std::int64_t>> pooled;
  std::deque<std::int64_t> plain;
  for (std::int64_t i = 0; i < 200000; ++i) {
    if (i % 3 == 2) {
      pooled.pop_back();
      plain.pop_back();
    } else if (i % 2 == 0) {
      pooled.push_back(i);
      plain.push_back(i);
    } else {
      pooled.push_front(i);
      plain.push_front(i);
    }
  }
  ASSERT_EQ(pooled.size(), plain.size());
  EXPECT_TRUE(std::equal(pooled.begin(), pooled.end(), plain.begin()));
  pooled.clear();
  pooled.shrink_to_fit();
}

}  // namespace
}  // namespace verifax
