#include "inspection/block_pool.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "inspection/mapped_file.h"

namespace verifax::block_pool {

namespace {

constexpr std::size_t kFirstChunk = 64 << 10;
constexpr std::size_t kLargestChunk = 2 << 20;  // chunks double up to this size
// The blocks' pages are mapped in this many bytes at a time, ahead of the blocks cut.
constexpr std::size_t kMapStep = 64 << 10;
constexpr std::size_t kPage = 4096;

struct Chunk {
  char* data;
  std::size_t size;
};

struct Pool {
  std::mutex mutex;
  void* given_back = nullptr;  // blocks handed back, each holding the next one's address
  char* next = nullptr;        // the part of the last chunk not cut into blocks yet
  char* mapped = nullptr;      // the end of its part whose pages are mapped in
  char* end = nullptr;
  std::size_t out = 0;  // blocks taken and not handed back
  std::vector<Chunk> chunks;

  void AddChunk() {
    const std::size_t size =
        chunks.empty() ? kFirstChunk : std::min(2 * chunks.back().size, kLargestChunk);
    // Room first, so that the push below cannot throw and lose the chunk. (One more each
    // time: the chunks soon reach 2 MiB, so there are few to copy.)
    chunks.reserve(chunks.size() + 1);
    auto* data = static_cast<char*>(::operator new(size, std::align_val_t(kPage)));
    chunks.push_back(Chunk{data, size});
    next = mapped = data;
    end = data + size;
  }

  void* Cut() {
    if (next == end) AddChunk();
    if (next == mapped) {
      const std::size_t step = std::min<std::size_t>(kMapStep, end - mapped);
      MapInForWriting(mapped, step);
      mapped += step;
    }
    void* block = next;
    next += kBlockSize;
    return block;
  }

  void Release() {
    for (const Chunk& chunk : chunks) ::operator delete(chunk.data, std::align_val_t(kPage));
    chunks.clear();
    given_back = nullptr;
    next = mapped = end = nullptr;
  }
};

// Never destroyed: a document that outlives the others at exit still hands its blocks
// back to it.
Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

}  // namespace

void* Take() {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  void* block;
  if (pool.given_back != nullptr) {
    block = pool.given_back;
    pool.given_back = *static_cast<void**>(block);
  } else {
    block = pool.Cut();
  }
  ++pool.out;
  return block;
}

void Give(void* block) noexcept {
  if (block == nullptr) return;
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  *static_cast<void**>(block) = pool.given_back;
  pool.given_back = block;
  if (--pool.out == 0) pool.Release();
}

std::size_t ChunkCount() {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  return pool.chunks.size();
}

}  // namespace verifax::block_pool
