/*
 * Passes text blocks from a caller to one writing thread through a bounded queue, and hands
 * written blocks back as spares so that their memory is reused. One mutex guards the queue, the
 * spares and the finishing flag.
 */
#include "cli/background_writer.h"

#include <algorithm>
#include <utility>

namespace verifax {

void TextBlock::Grow(std::size_t n) {
  // At least doubles, so many small appends cause few copies: a full 100 bytes and 1 more wanted
  // give 200.
  const std::size_t capacity = std::max(size_ + n, 2 * capacity_);
  auto data = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

BackgroundWriter::BackgroundWriter(std::ostream& out) : out_(out), thread_([this] { Run(); }) {}

BackgroundWriter::~BackgroundWriter() {
  Finish();
}

void BackgroundWriter::Write(TextBlock& block) {
  const std::size_t capacity = block.capacity();
  TextBlock room;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.size() < kWaiting; });
    waiting_.push_back(std::move(block));
    if (!spare_.empty()) {
      room = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  changed_.notify_all();
  block = room.capacity() >= capacity ? std::move(room) : TextBlock(capacity);
}

void BackgroundWriter::Finish() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !waiting_.empty() || finishing_; });
    // The queue decides, not finishing_, so blocks still waiting at Finish are written first.
    if (waiting_.empty()) return;
    TextBlock block = std::move(waiting_.front());
    waiting_.pop_front();
    // Writing without the mutex lets the caller queue its next block meanwhile.
    lock.unlock();
    out_.write(block.data(), static_cast<std::streamsize>(block.size()));
    block.clear();
    lock.lock();
    spare_.push_back(std::move(block));
    changed_.notify_all();
  }
}

}  // namespace verifax
