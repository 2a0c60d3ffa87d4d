#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <ostream>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace verifax {

/// Text made in place: room is asked for first, then written through a pointer, then kept.
/// Unlike a std::string, its room is not filled with zeros before it is written.
class TextBlock {
 public:
  TextBlock() = default;
  explicit TextBlock(std::size_t capacity) { Grow(capacity); }
  TextBlock(TextBlock&& other) noexcept { *this = std::move(other); }
  TextBlock& operator=(TextBlock&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }

  /// Where up to `n` more bytes may be written (room made for them first).
  char* Room(std::size_t n) {
    if (capacity_ - size_ < n) Grow(n);
    return data_.get() + size_;
  }
  /// Keeps what was written at Room's pointer, up to `end`.
  void Keep(char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
  void Append(std::string_view text) {
    char* at = Room(text.size());
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    Keep(at + text.size());
  }
  void clear() { size_ = 0; }

  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }

 private:
  // Room for `n` more bytes at least, the text kept.
  void Grow(std::size_t n);

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0, capacity_ = 0;
};

/// Writes blocks of text to a stream, in the order given, on a thread of its own: the
/// system's copying of one block goes on while the caller makes the next. At most
/// kWaiting blocks wait to be written; Write waits for room beyond that.
///
/// The stream is the writer's alone from its making until Finish (or its destruction)
/// returns. A stream that fails stays failed; its failure is seen where it is closed.
class BackgroundWriter {
 public:
  explicit BackgroundWriter(std::ostream& out);
  /// Finishes.
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  /// Queues `block`'s text to be written and leaves `block` empty, with as much room as
  /// it had (that of a block already written, where there is one).
  void Write(TextBlock& block);
  /// Waits until every block queued is written and the thread has ended.
  void Finish();

  static constexpr std::size_t kWaiting = 2;

 private:
  void Run();

  std::ostream& out_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TextBlock> waiting_;  // to be written, oldest first
  std::vector<TextBlock> spare_;   // written, their room kept
  bool finishing_ = false;
  std::thread thread_;
};

}  // namespace verifax
