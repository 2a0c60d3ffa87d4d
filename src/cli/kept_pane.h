#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/scratch_store.h"
#include "inspection/inspection_run.h"

namespace verifax {

/// Appends `text` as the lines it shows: each piece between CR LF pairs, as UTF-8, then
/// "\n".
void AppendLines(std::string& out, std::string_view text);

/// The texts of a run's repairs where something else keeps them (the report's records), for
/// a pane that shows them without keeping them too.
class RepairLines {
 public:
  virtual ~RepairLines() = default;
  /// Appends the lines of the repairs `first` to `first + count - 1` (counted from 0 since
  /// the texts were last let go of) to `out` as the pane shows them (AppendLines), in
  /// order; those there are, where fewer are. Whenever `out` holds `full` bytes or more,
  /// it is handed to `flush`, which empties it. Each call starts at or after the last
  /// one's end.
  virtual void AppendTo(std::size_t first, std::size_t count, std::string& out, std::size_t full,
                        const std::function<void()>& flush) = 0;
};

/// The results pane of a run, kept until the run ends as the lines it prints: in memory up
/// to `in_memory` bytes, in blocks whose pages a thread of its own maps in ahead of them,
/// and beyond that in a scratch file in `scratch_folder` (see ScratchStore). A run with a
/// great many repairs then writes its pane once, where a scratch file would have it
/// written, read back and removed. With `repair_lines`, which keeps the repairs' texts,
/// the pane keeps only where their lines go, and takes them from there when it is written.
class KeptPane : public LogSink {
 public:
  /// Blocks of memory hold kBlock bytes (`block` where given, for tests).
  static constexpr std::size_t kBlock = 1 << 20;
  KeptPane(std::size_t in_memory, std::filesystem::path scratch_folder, std::size_t block = 0,
           RepairLines* repair_lines = nullptr);
  ~KeptPane() override;
  KeptPane(const KeptPane&) = delete;
  KeptPane& operator=(const KeptPane&) = delete;

  void Log(std::string_view text) override;
  void LogRepairLine(std::string_view text) override;
  void Clear() override;

  /// Writes the lines to `out`, in the order logged, and lets go of them.
  void WriteTo(std::ostream& out);

  /// Bytes of lines held in memory, and whether some went to the scratch store (for tests).
  std::size_t bytes_in_memory() const;
  bool spilled() const { return !scratch_.empty(); }

 private:
  class Readier;
  // Appends a line's bytes after those before it: to memory while it has room, then to
  // the scratch store.
  void Append(std::string_view bytes);
  // Makes the next block of memory the one written to; false where memory has no more room.
  bool NextBlock();
  // Bytes the current block may still take.
  std::size_t Room() const { return limit_ - used_; }

  const std::size_t in_memory_;
  const std::size_t block_;
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t used;
  };
  std::vector<Block> blocks_;  // the full ones, oldest first
  std::unique_ptr<char[]> current_;
  std::size_t used_ = 0;       // bytes written to current_
  std::size_t limit_ = 0;      // bytes current_ may take: its size, or what memory has left
  std::size_t before_ = 0;     // bytes in the full blocks
  bool asked_ahead_ = false;   // the next block is being readied
  bool memory_full_ = false;   // every line from now on goes to the scratch store
  std::string line_;           // a line put together, where it is not its text as it stands
  std::uint64_t spilled_ = 0;  // bytes that went to the scratch store
  // With repair_lines_: the repairs whose lines go, one after the other, after the first
  // `at` bytes of the pane's other lines; and the number of the next repair.
  struct RepairRun {
    std::uint64_t at;
    std::size_t first, count;
  };
  RepairLines* const repair_lines_;
  std::vector<RepairRun> repair_runs_;
  std::size_t next_repair_ = 0;
  std::unique_ptr<Readier> readier_;
  ScratchStore scratch_;
};

}  // namespace verifax
