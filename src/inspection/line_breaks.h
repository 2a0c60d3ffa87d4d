#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace verifax {

/// Makes every CR LF, lone CR and lone LF a CR LF and ends a non-empty text that lacks a
/// final line break with one.
std::string NormalizeLineBreaks(std::string_view text);

/// Whether `text` holds a CR or an LF. (Byte by byte: the texts asked about are mostly
/// values of a few bytes, for which a search for each of the two costs more.)
inline bool HasLineBreak(std::string_view text) {
  for (const char c : text)
    if (c == '\r' || c == '\n') return true;
  return false;
}

/// The LF characters of `text`.
std::int64_t CountLineFeeds(std::string_view text);

/// The same, for a text that arrives in pieces: Feed each in turn, then Finish.
class LineBreakNormalizer {
 public:
  void Feed(std::string_view text, std::string& out);
  void Finish(std::string& out);

 private:
  bool after_cr_ = false;  // the last character fed was a CR, whose LF (if any) is skipped
  char last_ = '\n';       // the last character fed ('\n' before any)
};

/// Where the line breaks of a text as read stand, and how the text reads with each of
/// them made CR LF. A *lone break* is an LF without a CR before it or a CR without an LF
/// after it: it reads as CR LF, every other byte as itself. (A text that does not end with
/// a line break also gains a final CR LF; that is left to the caller.)
///
/// Nothing is copied: the map keeps, for every block of kBlock bytes, how many lone
/// breaks come before it, and for each part of kPart bytes how many come before it in
/// its block, and finds the rest in the bytes when asked (at most a part's). Questions about
/// nearby positions, as a sweep from front to back asks them, cost a look at the bytes
/// in between. The line feeds before every part are kept too, so that the lines of many
/// places are counted from nearby. `source` must outlive the map and stay as it is.
class LineBreakMap {
 public:
  static constexpr std::int64_t kBlock = 4096;
  static constexpr std::int64_t kPart = 512;

  LineBreakMap() = default;
  explicit LineBreakMap(std::string_view source);

  /// The map without its counts; CountBlocks fills them in (for example a part on each of
  /// two threads), and Finish adds them up.
  static LineBreakMap Uncounted(std::string_view source);
  /// Counts the blocks [first, end) (block numbers).
  void CountBlocks(std::int64_t first, std::int64_t end);
  void Finish();
  std::int64_t blocks() const { return static_cast<std::int64_t>(feeds_before_.size()) - 1; }

  std::string_view source() const { return source_; }
  /// Number of lone breaks; 0 when the text reads as it stands.
  std::int64_t lone_breaks() const { return before_.empty() ? 0 : before_.back(); }
  /// Length of the text as it reads (without a final break the caller may add).
  std::int64_t text_size() const {
    return static_cast<std::int64_t>(source_.size()) + lone_breaks();
  }

  /// Position in the text of byte `j` of the source (j may be its size).
  std::int64_t TextPos(std::int64_t j) const;

  /// The source byte whose reading holds text position `t` (0 <= t <= text_size()), and
  /// whether `t` is the second character (the LF) of a lone break's CR LF.
  struct SourcePos {
    std::int64_t byte;
    bool second;
  };
  SourcePos SourceAt(std::int64_t t) const;

  bool IsLoneBreak(std::int64_t j) const;
  /// First lone break in [from, to), or `to`.
  std::int64_t NextLoneBreak(std::int64_t from, std::int64_t to) const;
  /// Lone breaks in [from, to).
  std::int64_t LoneBreaksIn(std::int64_t from, std::int64_t to) const;
  /// Line feeds the bytes [from, to) read as: their LFs and their lone CRs.
  std::int64_t LineFeedsIn(std::int64_t from, std::int64_t to) const;
  /// Asks the memory for the bytes that LineFeedsIn reads to count up to byte `j`, ahead
  /// of the question.
  void Prefetch(std::int64_t j) const;
  /// Line feeds the bytes before byte `j` read as, counted without the answers kept for
  /// later questions: safe on another thread while this one asks (the map's counts and
  /// its source are not changed once counted).
  std::int64_t CountFeedsBefore(std::int64_t j) const { return Counted().FeedsBefore(j); }
  /// What CountFeedsBefore reads, and the lone breaks' counts, copied out of the map, for a
  /// thread that counts while another works with the map: it reads its own copy, not the
  /// map's memory, where the answers kept for the other thread change all the time (and
  /// each change would send the shared memory from one processor to the other). The map
  /// must outlive it.
  class Counts {
   public:
    std::int64_t FeedsBefore(std::int64_t j) const;
    /// Lone breaks before byte `j`: TextPos(j) - j.
    std::int64_t LoneBreaksBefore(std::int64_t j) const;

   private:
    friend class LineBreakMap;
    std::string_view source_;
    const std::int64_t* blocks_ = nullptr;  // feeds_before_
    std::size_t block_count_ = 0;
    const std::uint16_t* parts_ = nullptr;       // part_feeds_before_
    const std::int64_t* lone_blocks_ = nullptr;  // before_, null without lone breaks
    const std::uint16_t* lone_parts_ = nullptr;  // part_before_
  };
  Counts Counted() const;
  /// Takes `breaks` as the lone breaks before byte `j` (what Counts::LoneBreaksBefore(j)
  /// gave), for the next question about `j` or near it to go on from.
  void KnowLoneBreaksBefore(std::int64_t j, std::int64_t breaks) const {
    byte_cursor_ = Cursor{j, breaks};
  }
  /// Takes `feeds` as the line feeds before byte `j` (what CountFeedsBefore(j) gave),
  /// for LineFeedsIn to use rather than count them again. The last two are kept: a
  /// stretch between two such bytes costs no count at all.
  void KnowFeedsBefore(std::int64_t j, std::int64_t feeds) const {
    known_before_ = known_feeds_;
    known_feeds_ = Cursor{j, feeds};
  }
  /// Whether LineFeedsIn knows the line feeds before byte `j` without counting.
  bool FeedsKnown(std::int64_t j) const {
    return j == feeds_cursor_.byte || j == known_feeds_.byte || j == known_before_.byte;
  }

  /// Writes how the bytes [from, to) read to `out`, which has room for twice as many
  /// bytes and 64 more, and returns the end of what it wrote.
  static constexpr std::int64_t kReadSlack = 64;
  char* Read(std::int64_t from, std::int64_t to, char* out) const;
  /// The same, appended to a string.
  void AppendText(std::int64_t from, std::int64_t to, std::string& out) const;

 private:
  std::int64_t LoneBreaksBefore(std::int64_t j) const;

  std::string_view source_;
  // Lone breaks before each block, and after the last one at the back; the same for the
  // line feeds the text reads as (see LineFeedsIn).
  std::vector<std::int64_t> before_;
  std::vector<std::int64_t> feeds_before_;
  // Lone breaks and line feeds before each part, from the start of its block on: a block
  // holds at most kBlock of either, so two bytes a part keep each (both together, under a
  // percent of the text).
  static constexpr std::int64_t kPartsInBlock = kBlock / kPart;
  std::vector<std::uint16_t> part_before_;
  std::vector<std::uint16_t> part_feeds_before_;
  // A byte whose lone breaks before it are known.
  struct Cursor {
    std::int64_t byte = 0;
    std::int64_t breaks = 0;
  };
  // The start of the part whose reading holds text position `t`.
  Cursor PartAt(std::int64_t t) const;
  // Line feeds the bytes before byte `j` read as.
  std::int64_t FeedsBefore(std::int64_t j) const;
  // Answers given, kept to go on from: the last of TextPos, and the last few of
  // SourceAt. A document asks where its pieces start (TextPos) between the questions of a
  // sweep within one (SourceAt), and a sweep asks in turn about a few places that move on
  // together: the start and the end of the element it looks at, the tag it found.
  // The answer takes the place of the cursor used least lately (`from`, the one it went
  // on from, counts as used now).
  void KeepTextAnswer(Cursor answer, int from) const;
  static constexpr int kTextCursors = 8;
  mutable Cursor byte_cursor_;
  mutable Cursor feeds_cursor_;         // the last answer of FeedsBefore (`breaks`: its feeds)
  mutable Cursor known_feeds_{-1, 0};   // KnowFeedsBefore's
  mutable Cursor known_before_{-1, 0};  // and the one before
  mutable std::array<Cursor, kTextCursors> text_cursors_{};
  mutable std::array<std::uint64_t, kTextCursors> text_cursor_used_{};  // when, as a count
  mutable std::uint64_t uses_ = 0;
};

/// How a stretch of bytes between two others that are no line breaks (a value between
/// its tags) reads: each of its lone breaks made CR LF.
std::string LineBreaksAsCrLf(std::string_view raw);

}  // namespace verifax
