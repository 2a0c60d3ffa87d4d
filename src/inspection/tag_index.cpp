#include "inspection/tag_index.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "inspection/mapped_file.h"

namespace verifax {

TagIndex::TagIndex(std::string_view text, const std::vector<std::vector<std::string>>& groups,
                   BlockWork block_work, int threads)
    : text_(text),
      chunks_((static_cast<std::int64_t>(text.size()) + kChunk - 1) / kChunk),
      groups_(std::max<std::size_t>(groups.size(), block_work ? 1 : 0)),
      block_work_(std::move(block_work)),
      state_(groups_ * static_cast<std::size_t>(chunks_)) {
  for (std::size_t g = 0; g < groups.size(); ++g)
    for (const std::string& tag : groups[g])
      tags_.push_back(Tag{tag, g, std::vector<std::vector<std::int64_t>>(std::size_t(chunks_))});
  // A thread for every few chunks at most: a short text is not worth more.
  threads = static_cast<int>(std::min<std::int64_t>(threads, (chunks_ + 1) / 2));
  try {
    threads_.reserve(static_cast<std::size_t>(std::max(threads, 1)));
    for (int k = 0; k < std::max(threads, 1); ++k) threads_.emplace_back([this] { Search(); });
  } catch (const std::system_error&) {
    // No more threads to be had: those there are search (with none, each question
    // searches what it needs itself).
  }
}

TagIndex::~TagIndex() {
  stop_.store(true, std::memory_order_relaxed);
  for (std::thread& thread : threads_) thread.join();
}

int TagIndex::Slot(std::string_view tag) const {
  for (std::size_t i = 0; i < tags_.size(); ++i)
    if (tags_[i].text == tag) return static_cast<int>(i);
  return -1;
}

bool TagIndex::Take(std::size_t group, std::int64_t chunk) {
  std::uint8_t expected = kFree;
  return StateOf(group, chunk).compare_exchange_strong(expected, kTaken, std::memory_order_acquire);
}

void TagIndex::SearchChunk(std::size_t group, std::int64_t chunk) {
  const auto size = static_cast<std::int64_t>(text_.size());
  const std::int64_t begin = chunk * kChunk;
  const std::int64_t end = std::min(size, begin + kChunk);  // of the starting positions
  State outcome = kDone;
  // The first search to read these bytes: their pages mapped in at once, where the text is
  // a mapped file, instead of a fault every few of them.
  if (group == 0) MapInAhead(text_.data() + begin, static_cast<std::size_t>(end - begin));
  // In blocks that stay in the cache while the block work is done and each tag of the
  // group is looked for in them: the text comes from memory once for all of it.
  for (std::int64_t block = begin; block < end; block += kBlock) {
    const std::int64_t block_end = std::min(end, block + kBlock);
    if (group == 0 && block_work_) block_work_(block, block_end);
    if (outcome == kFailed) continue;  // the block work still goes on
    try {
      for (Tag& tag : tags_) {
        if (tag.group != group) continue;
        const std::int64_t last =
            std::min(block_end, size - static_cast<std::int64_t>(tag.text.size()) + 1) - 1;
        auto& list = tag.hits[static_cast<std::size_t>(chunk)];
        for (std::int64_t p = block; (p = FindTagInText(text_.data(), p, last, tag.text)) >= 0; ++p)
          list.push_back(p);
      }
    } catch (const std::bad_alloc&) {
      outcome = kFailed;
    }
  }
  std::atomic<std::uint8_t>& state = StateOf(group, chunk);
  state.store(outcome, std::memory_order_release);
  done_.NotifyAll();
}

void TagIndex::Search() {
  for (std::size_t group = 0; group < groups_; ++group) {
    for (std::int64_t chunk = 0; chunk < chunks_; ++chunk) {
      if (stop_.load(std::memory_order_relaxed)) return;
      if (Take(group, chunk)) SearchChunk(group, chunk);
    }
  }
}

void TagIndex::Help() {
  for (std::size_t group = 0; group < groups_; ++group) {
    // The search's threads try the chunks in order: once one of them has a chunk, every
    // chunk before it is taken.
    for (std::int64_t chunk = chunks_ - 1; chunk >= 0 && Take(group, chunk); --chunk)
      SearchChunk(group, chunk);
  }
}

void TagIndex::WaitForBlockWork() {
  if (!block_work_) return;
  for (std::int64_t chunk = 0; chunk < chunks_; ++chunk) {
    if (Take(0, chunk)) SearchChunk(0, chunk);
    const std::atomic<std::uint8_t>& state = StateOf(0, chunk);
    std::uint8_t now = state.load(std::memory_order_acquire);
    while (now == kTaken) {
      done_.Wait(state, now);
      now = state.load(std::memory_order_acquire);
    }
  }
  // Done for good (only the first group's search does it): what it refers to may go.
  block_work_ = nullptr;
}

std::int64_t TagIndex::Next(int slot, std::int64_t from, std::int64_t last) {
  const Tag& tag = tags_[static_cast<std::size_t>(slot)];
  from = std::max<std::int64_t>(from, 0);
  for (std::int64_t chunk = from / kChunk; chunk < chunks_ && chunk * kChunk <= last; ++chunk) {
    if (Take(tag.group, chunk)) SearchChunk(tag.group, chunk);
    const std::atomic<std::uint8_t>& state = StateOf(tag.group, chunk);
    std::uint8_t now = state.load(std::memory_order_acquire);
    while (now == kTaken) {
      done_.Wait(state, now);
      now = state.load(std::memory_order_acquire);
    }
    if (now == kFailed) return kUnavailable;
    const auto& list = tag.hits[static_cast<std::size_t>(chunk)];
    auto it = std::lower_bound(list.begin(), list.end(), from);
    if (it != list.end()) return *it <= last ? *it : -1;
  }
  return -1;
}

}  // namespace verifax
