#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "inspection/change_signal.h"
#include "inspection/helper_threads.h"
#include "inspection/tag_search.h"

namespace verifax {

/// Where a few tags stand throughout a text that does not change while the index lives.
/// The search runs on threads of its own, which take its stretches front to back, while
/// the owner goes on with other work; a question about a stretch the search has not
/// reached yet is answered by searching that stretch at once, or waits for the thread that
/// has it. Searching for the tags a run looks for over the whole file (the customers, the
/// tax entries) then costs the run little more than a look-up.
class TagIndex {
 public:
  /// Starts searching `text` (which must outlive the index) for the tags in `groups`,
  /// each upper case, at least three characters long and starting with '<'. The groups
  /// are searched one after the other, each over the whole text, in the order in which
  /// the owner will want them; the tags of a group are searched together.
  ///
  /// `block_work`, when given, is done once for each stretch of kWorkBlock bytes (the
  /// last one shorter), called with its start and end on whichever thread searches it,
  /// right before the first group's search of it: work over the whole text that shares
  /// the text's trip from memory with the search. It must not throw, and may be called
  /// for several stretches at once.
  ///
  /// `threads` is how many threads search (HelperThreads by default; fewer where the
  /// text has fewer chunks to share out).
  using BlockWork = std::function<void(std::int64_t from, std::int64_t to)>;
  TagIndex(std::string_view text, const std::vector<std::vector<std::string>>& groups,
           BlockWork block_work = {}, int threads = HelperThreads());
  /// Stops the search and waits for its threads.
  ~TagIndex();
  TagIndex(const TagIndex&) = delete;
  TagIndex& operator=(const TagIndex&) = delete;

  /// Which of the indexed tags `tag` is, or -1.
  int Slot(std::string_view tag) const;

  /// First position p in [from, last] at which tag `slot` stands in the text, or -1.
  /// kUnavailable when the search of that stretch could not be completed (out of
  /// memory): the caller then searches itself.
  std::int64_t Next(int slot, std::int64_t from, std::int64_t last);

  /// Lends the calling thread to the search until they meet: it takes the stretches from
  /// the back of the text while the search's threads go on from the front.
  void Help();

  /// Waits until the block work is done for the whole text (after Help, only the
  /// stretches still under way on the search's threads), and then lets go of it.
  void WaitForBlockWork();

  static constexpr std::int64_t kWorkBlock = 64 << 10;

  static constexpr std::int64_t kUnavailable = -2;

 private:
  // The text is searched in chunks of this many starting positions; a chunk's hits are
  // published together.
  static constexpr std::int64_t kChunk = 1 << 20;
  // Within a chunk, the tags of a group are looked for block by block.
  static constexpr std::int64_t kBlock = kWorkBlock;
  // What has become of a group's chunk.
  enum State : std::uint8_t { kFree, kTaken, kDone, kFailed };

  struct Tag {
    std::string text;
    std::size_t group;
    // Positions, ascending, of the tag in each chunk. A chunk's list is written only by
    // the thread that took the chunk, and only before the chunk is done.
    std::vector<std::vector<std::int64_t>> hits;
  };

  std::atomic<std::uint8_t>& StateOf(std::size_t group, std::int64_t chunk) {
    return state_[group * static_cast<std::size_t>(chunks_) + static_cast<std::size_t>(chunk)];
  }
  // Takes the chunk if it is free; false when another thread has it or had it.
  bool Take(std::size_t group, std::int64_t chunk);
  // Searches a taken chunk and publishes what it found.
  void SearchChunk(std::size_t group, std::int64_t chunk);
  void Search();

  std::string_view text_;
  std::int64_t chunks_ = 0;
  std::size_t groups_ = 0;
  std::vector<Tag> tags_;
  BlockWork block_work_;
  std::vector<std::atomic<std::uint8_t>> state_;  // per group, per chunk
  ChangeSignal done_;                             // a chunk is done or failed
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace verifax
