#include "cli/kept_pane.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "inspection/text_codec.h"
#include "inspection/text_util.h"

namespace verifax {

void AppendLines(std::string& out, std::string_view text) {
  // Nearly every text is one line of ASCII: as it stands.
  if (IsAsciiWithoutCr(text)) {
    out.append(text);
    out += '\n';
    return;
  }
  for (;;) {
    std::size_t brk = text.find("\r\n");
    out += Wtf8ToUtf8(text.substr(0, brk));
    out += '\n';
    if (brk == std::string_view::npos) return;
    text.remove_prefix(brk + 2);
  }
}

// Makes a block ready on a thread of its own, its pages written to (and so mapped in)
// while the block before it fills: on some virtual machines the fault taken on the first
// write to each fresh page costs more than what is written there.
class KeptPane::Readier {
 public:
  explicit Readier(std::size_t block) : block_(block) {}
  ~Readier() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Readier(const Readier&) = delete;
  Readier& operator=(const Readier&) = delete;

  // Asks for a block whose first `touch` bytes are mapped in, for the next Take.
  void Ask(std::size_t touch) {
    if (failed_) return;
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
        failed_ = true;  // no thread: the blocks are made as they are needed
        return;
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      touch_ = touch;
      asked_ = true;
    }
    changed_.notify_all();
  }

  // The block asked for, once it is ready; none where none was asked for or could be made.
  std::unique_ptr<char[]> Take() {
    if (failed_) return nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !asked_; });
    return std::move(ready_);
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stop_ || asked_; });
      if (stop_) return;
      const std::size_t touch = touch_;
      lock.unlock();
      std::unique_ptr<char[]> block(new (std::nothrow) char[block_]);
      if (block) std::memset(block.get(), 0, std::min(touch, block_));
      lock.lock();
      ready_ = std::move(block);
      asked_ = false;
      changed_.notify_all();
    }
  }

  const std::size_t block_;
  bool failed_ = false;  // read and written on the pane's thread only
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t touch_ = 0;
  bool asked_ = false;  // a block is being made
  bool stop_ = false;
  std::unique_ptr<char[]> ready_;
  std::thread thread_;  // last: it starts once the rest is there
};

KeptPane::KeptPane(std::size_t in_memory, std::filesystem::path scratch_folder, std::size_t block,
                   RepairLines* repair_lines)
    : in_memory_(in_memory),
      block_(block == 0 ? kBlock : block),
      repair_lines_(repair_lines),
      scratch_(std::move(scratch_folder), ".verifax-pane") {}

KeptPane::~KeptPane() = default;

void KeptPane::Log(std::string_view text) {
  // Nearly every text is one line of ASCII, which goes straight into the block.
  if (text.size() < Room() && IsAsciiWithoutCr(text)) {
    char* at = current_.get() + used_;
    std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\n';
    used_ += text.size() + 1;
  } else {
    line_.clear();
    AppendLines(line_, text);
    Append(line_);
  }
  if (asked_ahead_ || used_ < limit_ / 2 || limit_ < block_) return;
  // Half the block is written: the next one is made ready, where memory has room for it.
  const std::size_t full = before_ + limit_;
  if (full >= in_memory_) return;
  if (!readier_) readier_ = std::make_unique<Readier>(block_);
  readier_->Ask(std::min(block_, in_memory_ - full));
  asked_ahead_ = true;
}

void KeptPane::LogRepairLine(std::string_view text) {
  if (!repair_lines_) {
    Log(text);
    return;
  }
  const std::uint64_t at = before_ + used_ + spilled_;
  if (!repair_runs_.empty() && repair_runs_.back().at == at &&
      repair_runs_.back().first + repair_runs_.back().count == next_repair_)
    ++repair_runs_.back().count;
  else
    repair_runs_.push_back(RepairRun{at, next_repair_, 1});
  ++next_repair_;
}

void KeptPane::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    if (memory_full_) {
      scratch_.Add(bytes);
      spilled_ += bytes.size();
      return;
    }
    if (Room() == 0 && !NextBlock()) {
      memory_full_ = true;
      continue;
    }
    const std::size_t take = std::min(Room(), bytes.size());
    std::memcpy(current_.get() + used_, bytes.data(), take);
    used_ += take;
    bytes.remove_prefix(take);
  }
}

bool KeptPane::NextBlock() {
  if (current_) {
    blocks_.push_back(Block{std::move(current_), used_});
    before_ += used_;
    used_ = limit_ = 0;
  }
  if (before_ >= in_memory_) return false;
  const std::size_t size = std::min(block_, in_memory_ - before_);
  std::unique_ptr<char[]> next;
  if (asked_ahead_) {
    next = readier_->Take();
    asked_ahead_ = false;
  }
  if (!next) next.reset(new (std::nothrow) char[size]);
  if (!next) return false;  // no memory for it: the rest waits in the scratch file
  current_ = std::move(next);
  limit_ = size;
  return true;
}

void KeptPane::Clear() {
  blocks_.clear();
  current_.reset();
  used_ = limit_ = before_ = 0;
  memory_full_ = false;
  scratch_.Clear();
  spilled_ = 0;
  repair_runs_.clear();  // (their numbers go on: the texts are kept elsewhere)
}

std::size_t KeptPane::bytes_in_memory() const { return before_ + used_; }

void KeptPane::WriteTo(std::ostream& out) {
  // The lines go out in large writes: those in memory as they stand, the rest (what went
  // beyond memory, the repairs' lines taken from elsewhere) in batches, which the stream
  // would otherwise hand to the system a few kilobytes at a time.
  constexpr std::size_t kBatch = 64 << 10;
  std::string batch;
  const std::function<void()> flush = [&] {
    out.write(batch.data(), static_cast<std::streamsize>(batch.size()));
    batch.clear();
  };
  auto add = [&](std::string_view bytes) {
    if (bytes.size() >= kBatch) {
      if (!batch.empty()) flush();
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      return;
    }
    batch.append(bytes);
    if (batch.size() >= kBatch) flush();
  };
  // The other lines' bytes, with the repairs' lines where they go among them.
  std::size_t next = 0;
  std::uint64_t written = 0;
  auto repair_lines = [&](const RepairRun& run) {
    repair_lines_->AppendTo(run.first, run.count, batch, kBatch, flush);
  };
  auto lines = [&](std::string_view bytes) {
    for (; next < repair_runs_.size() && repair_runs_[next].at <= written + bytes.size(); ++next) {
      const auto before = static_cast<std::size_t>(repair_runs_[next].at - written);
      add(bytes.substr(0, before));
      bytes.remove_prefix(before);
      written += before;
      repair_lines(repair_runs_[next]);
    }
    add(bytes);
    written += bytes.size();
  };
  for (const Block& block : blocks_) lines(std::string_view(block.bytes.get(), block.used));
  if (current_) lines(std::string_view(current_.get(), used_));
  scratch_.ForEach(lines);
  for (; next < repair_runs_.size(); ++next) repair_lines(repair_runs_[next]);
  flush();
  Clear();
}

}  // namespace verifax
