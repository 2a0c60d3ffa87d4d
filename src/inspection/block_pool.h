#pragma once
// Room for the small blocks that a document's list of pieces grows by (a run with a
// hundred thousand repairs makes two hundred thousand pieces). The blocks are cut from
// chunks that double in size, and the chunks' pages are mapped in some tens of kilobytes
// at a time, ahead of the blocks: on some virtual machines a fault for each fresh page
// costs more than the work done in it.
#include <cstddef>
#include <new>

namespace verifax {

namespace block_pool {

/// The size of every block; a request for more goes to operator new.
inline constexpr std::size_t kBlockSize = 512;

/// A block of kBlockSize bytes, aligned for any type; throws std::bad_alloc.
void* Take();
/// Hands back a block from Take. Once every block is back, the chunks go back too.
void Give(void* block) noexcept;

/// The chunks held (for tests).
std::size_t ChunkCount();

}  // namespace block_pool

/// An allocator for standard containers that takes requests of up to a block from the
/// block pool (std::deque asks for its elements a block at a time), and larger ones from
/// operator new.
template <class T>
struct PooledAllocator {
  using value_type = T;

  PooledAllocator() = default;
  template <class U>
  PooledAllocator(const PooledAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n <= block_pool::kBlockSize / sizeof(T)) return static_cast<T*>(block_pool::Take());
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n <= block_pool::kBlockSize / sizeof(T))
      block_pool::Give(p);
    else
      ::operator delete(p);
  }

  template <class U>
  bool operator==(const PooledAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace verifax
