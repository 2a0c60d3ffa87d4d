#include "inspection/block_pool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "inspection/mapped_file.h"

namespace verifax::block_pool {

namespace {

constexpr std::size_t kFirstChunk = 64 << 10;
constexpr std::size_t kLargestChunk = 2 << 20;  // chunks double up to this size
// The blocks' pages are mapped in this many bytes at a time, ahead of the blocks cut.
constexpr std::size_t kMapStep = 64 << 10;
constexpr std::size_t kPage = 4096;
// From the third chunk on (a document of some six thousand repairs), a thread of the
// pool's own keeps the pages up to this far past the next block mapped in, and lets the
// chunks go once every block is back: on some virtual machines each fresh page costs more
// than the repair that fills a sixteenth of it, and giving pages back more still.
constexpr std::size_t kHelperFrom = 3;
constexpr std::size_t kHelperAhead = 256 << 10;
// How often the helper looks how far the blocks have come. (Waking it for each step
// would cost the thread that cuts them more than the step.)
constexpr auto kHelperPoll = std::chrono::microseconds(200);

struct Chunk {
  char* data;
  std::size_t size;
};

void Free(const std::vector<Chunk>& chunks) {
  for (const Chunk& chunk : chunks) ::operator delete(chunk.data, std::align_val_t(kPage));
}

struct Pool {
  std::mutex mutex;
  void* given_back = nullptr;  // blocks handed back, each holding the next one's address
  char* next = nullptr;        // the part of the last chunk not cut into blocks yet
  char* mapped = nullptr;      // the end of its part whose pages are mapped in (or asked for)
  char* end = nullptr;
  std::size_t out = 0;  // blocks taken and not handed back
  std::vector<Chunk> chunks;

  // The helper: started once, it maps in ahead while `ahead`, and frees what `to_free`
  // holds. While it maps pages in it holds `mapping` (taken before `mutex` is let go), so
  // that their chunk is not freed under it.
  bool helper_started = false;
  bool ahead = false;
  std::vector<Chunk> to_free;
  std::condition_variable helper_wake;
  std::mutex mapping;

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
    if (chunks.size() >= kHelperFrom && !ahead && StartHelper()) {
      ahead = true;
      helper_wake.notify_one();
    }
  }

  void* Cut() {
    if (next == end) AddChunk();
    if (next == mapped) {
      // (The helper, where there is one, has fallen behind.)
      const std::size_t step = std::min<std::size_t>(kMapStep, end - mapped);
      MapInForWriting(mapped, step);
      mapped += step;
    }
    void* block = next;
    next += kBlockSize;
    return block;
  }

  void Release() {
    if (helper_started) {
      // Once its mapping in is done, the helper frees the chunks (unless it has yet to
      // free the last ones).
      std::lock_guard<std::mutex> wait(mapping);
      ahead = false;
      if (to_free.empty()) {
        to_free.swap(chunks);
        helper_wake.notify_one();
      } else {
        Free(chunks);
      }
    } else {
      Free(chunks);
    }
    chunks.clear();
    given_back = nullptr;
    next = mapped = end = nullptr;
  }

  // Called with `mutex` held; false where there is no helper.
  bool StartHelper() {
    if (helper_started) return true;
    if (!CanMapInForWriting()) return false;
    try {
      std::thread([this] { Help(); }).detach();  // the pool is never destroyed
    } catch (const std::system_error&) {
      return false;
    }
    helper_started = true;
    return true;
  }

  void Help() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      if (!to_free.empty()) {
        std::vector<Chunk> chunks_gone;
        chunks_gone.swap(to_free);
        lock.unlock();
        Free(chunks_gone);
        lock.lock();
        continue;
      }
      if (!ahead) {
        helper_wake.wait(lock, [&] { return ahead || !to_free.empty(); });
        continue;
      }
      char* const until = std::min(end, next + kHelperAhead);
      if (mapped < until) {
        char* const from = mapped;
        mapped = until;
        std::unique_lock<std::mutex> hold(mapping);
        lock.unlock();
        MapInForWriting(from, static_cast<std::size_t>(until - from));
        hold.unlock();  // before `mutex` is taken again: Release takes them in that order
        lock.lock();
      }
      helper_wake.wait_for(lock, kHelperPoll, [&] { return !ahead || !to_free.empty(); });
    }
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
