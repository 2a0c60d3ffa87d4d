#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace verifax {

class RemovedOnInterrupt;

/// Records (runs of bytes) kept in the order they come, to be read back once, in that
/// order: in memory while they are few, beyond kSpillAt in a scratch file in the folder
/// given, made only then and removed with the store (or on an interrupt). A run with many
/// thousand repairs needs no memory for their lines and records. Where no scratch file
/// can be made, or no folder is given, they all stay in memory. What goes to the file is
/// written a block of kSpillAt bytes at a time.
class ScratchStore {
 public:
  /// `prefix` starts the scratch file's name, as ".verifax-report"; `span_at` is how many
  /// bytes of records a span holds (see PrepareSpans), but for the last record it takes:
  /// kSpillAt where 0.
  ScratchStore(std::filesystem::path folder, std::string prefix, std::size_t span_at = 0);
  ~ScratchStore();
  ScratchStore(const ScratchStore&) = delete;
  ScratchStore& operator=(const ScratchStore&) = delete;

  /// Adds a record of `size` bytes, to be written at the place returned before the store
  /// is used again.
  char* Add(std::size_t size);
  /// Adds `text` as a record.
  void Add(std::string_view text);
  /// Whether a record of `size` bytes, added next, may be the first of its span (see
  /// PrepareSpans): a span is read without the records before it.
  bool StartsSpan(std::size_t size) const;

  /// Hands each record to `f` (a std::string_view, valid during the call), oldest first.
  /// Each is followed by at least kReadSlack bytes that may be read (and are not its own).
  template <class F>
  void ForEach(F&& f);
  static constexpr std::size_t kReadSlack = 16;
  /// The records as spans of whole ones, to be read on several threads at once: makes them
  /// ready and returns how many spans there are (none without records). Each span is a
  /// record's length and bytes, then the next record's, and so on: ForEachRecord reads
  /// them. Until Clear, the store takes no records. Called again, it only counts them.
  std::size_t PrepareSpans();
  /// Waits until span `s` can be read, on another thread while records still come: true
  /// once it is in the scratch file (each block memory holds becomes spans as it goes
  /// there), false when the store is made ready (PrepareSpans) with no span `s`. A span
  /// that reaches the file is seen within kReaderPoll.
  bool WaitForSpan(std::size_t s) const;
  static constexpr std::chrono::microseconds kReaderPoll{200};
  /// Reads the spans of a store made ready (PrepareSpans), on a thread of its own: a reader
  /// for each thread. The store must outlive it.
  class SpanReader {
   public:
    explicit SpanReader(const ScratchStore& store) : store_(store) {}
    /// Span `s`, read into `room` and followed there by kReadSlack bytes that may be read;
    /// `first` is set to the number of its first record (counted from 0 since the last
    /// Clear).
    std::string_view Read(std::size_t s, std::string& room, std::size_t& first);

   private:
    const ScratchStore& store_;
    std::ifstream in_;  // the scratch file, opened on the first read from it
  };
  /// Hands each record of a span read by a SpanReader to `f`, in order.
  template <class F>
  static void ForEachRecord(std::string_view span, F&& f);

  /// Lets go of every record.
  void Clear();
  /// The records taken since the last Clear.
  std::size_t records() const { return records_; }
  /// Whether any record is there.
  bool empty() const { return held_.empty() && stored_ == 0; }

  /// Bytes held in memory beyond which they go to the scratch file. (A report of 80,000
  /// repairs took 0.976 of the time with blocks of 256 KiB against 128 KiB, and 0.997 with
  /// 512 KiB, whose last block waits longer to be read.)
  static constexpr std::size_t kSpillAt = 256 << 10;

 private:
  // The longest a record's length takes as PackNumber writes it.
  static constexpr std::size_t kLongestLength = 10;
  // Makes ready for a record of `size` bytes, its length written: what both Adds do first.
  void Begin(std::size_t size);
  // Whether what memory holds goes to the file before a record of `size` bytes, so that
  // the record starts a block (and a span) of its own.
  bool SpillsBefore(std::size_t size) const {
    return !held_.empty() && held_.size() + kLongestLength + size > kSpillAt;
  }
  // Whether the span being filled holds span_at_ bytes: the next record starts another.
  bool SpanFull() const {
    return held_.size() >= span_from_ + span_at_ && held_.size() > span_from_;
  }
  // Moves what memory holds to the scratch file, making it first; where none can be
  // had, the records stay in memory.
  void Spill();
  // Reads on into `data` (from `at`) until it holds the next whole record or all there is.
  void Fill(std::string& data, std::size_t& at, std::int64_t& unread);
  // Makes the scratch file ready to be read from its start.
  void Rewind();

  // Writes what memory holds to the scratch file.
  void Write();
  // The next span is in the scratch file.
  void Published();

  std::filesystem::path folder_;
  std::string prefix_;
  std::filesystem::path scratch_;                             // empty: none made (yet)
  bool no_scratch_ = false;                                   // none could be made: memory only
  std::unique_ptr<RemovedOnInterrupt> removed_on_interrupt_;  // while scratch_ is there
  std::fstream file_;
  std::string held_;         // records in memory: each after its length
  std::int64_t stored_ = 0;  // bytes in the scratch file
  // The records' spans: each of those written to the scratch file at once, where it starts
  // there, its bytes, and the number of its first record. (A span in memory starts at -1.)
  struct Span {
    std::int64_t offset;
    std::size_t bytes;
    std::size_t first;
    std::size_t block;  // the block it went to the file in
  };
  // Taken or read under `spans_mutex_`, as the blocks handed to the file and those in it
  // (their spans can be read), and `sealed_` (PrepareSpans was called) are.
  std::vector<Span> spans_;
  mutable std::mutex spans_mutex_;
  mutable std::condition_variable spans_changed_;
  std::size_t blocks_ = 0;
  std::size_t blocks_in_file_ = 0;
  bool sealed_ = false;
  std::size_t records_ = 0;     // records taken since the last Clear
  std::size_t held_first_ = 0;  // the number of the first record in memory
  std::size_t span_at_;
  // Where the spans of what memory holds begin, but for the first: at which byte, and the
  // number of the record there.
  struct Cut {
    std::size_t at;
    std::size_t first;
  };
  std::vector<Cut> cuts_;
  std::size_t span_from_ = 0;  // where the last span of what memory holds begins
};

/// A number, seven bits a byte.
inline void PackNumber(std::string& out, std::uint64_t n) {
  for (;; n >>= 7) {
    out += static_cast<char>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0));
    if (n < 0x80) break;
  }
}

/// The bytes PackNumber takes for `n`.
inline std::size_t PackedSize(std::uint64_t n) {
  std::size_t size = 1;
  for (; n >= 0x80; n >>= 7) ++size;
  return size;
}

/// PackNumber at `out`, which has room for PackedSize(n) bytes; where it ends.
inline char* PackNumber(char* out, std::uint64_t n) {
  for (; n >= 0x80; n >>= 7) *out++ = static_cast<char>((n & 0x7F) | 0x80);
  *out++ = static_cast<char>(n);
  return out;
}

/// The number PackNumber put at `at` (moved past it); false where `text` ends first.
inline bool UnpackNumber(std::string_view text, std::size_t& at, std::uint64_t& n) {
  n = 0;
  for (int shift = 0; at < text.size(); shift += 7) {
    const auto byte = static_cast<unsigned char>(text[at++]);
    n |= std::uint64_t(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return true;
  }
  return false;
}

template <class F>
void ScratchStore::ForEachRecord(std::string_view span, F&& f) {
  std::size_t at = 0;
  std::uint64_t n = 0;
  while (at < span.size() && UnpackNumber(span, at, n)) {
    f(span.substr(at, std::size_t(n)));
    at += std::size_t(n);
  }
}

template <class F>
void ScratchStore::ForEach(F&& f) {
  std::int64_t unread = 0;
  if (stored_ > 0) {
    // What memory holds comes after the rest: to the file with it, all read back.
    Spill();
    Rewind();
    unread = stored_;
  }
  std::string& data = held_;
  data.append(kReadSlack, '\0');  // after the records, while they are read
  std::size_t at = 0;
  for (;;) {
    const std::string_view records(data.data(), data.size() - kReadSlack);
    std::size_t end = at;
    std::uint64_t n = 0;
    if (!UnpackNumber(records, end, n) || records.size() - end < n) {
      if (unread == 0) break;
      data.resize(records.size());
      Fill(data, at, unread);
      data.append(kReadSlack, '\0');
      continue;
    }
    f(records.substr(end, std::size_t(n)));
    at = end + std::size_t(n);
  }
  Clear();
}

}  // namespace verifax
