#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/block_pool.h"
#include "inspection/file_io.h"
#include "inspection/line_breaks.h"
#include "inspection/text_codec.h"

namespace verifax {

/// Where the bytes of a written document go.
class WriteSink {
 public:
  virtual ~WriteSink() = default;
  virtual void Bytes(std::string_view bytes) = 0;
  /// Room for the next `least` bytes or more (`size` is set to how many), to be handed
  /// over with Commit, so that they need not be copied twice; null when the sink has none
  /// (Bytes then).
  virtual char* Room(std::size_t least, std::size_t& size) {
    (void)least;
    size = 0;
    return nullptr;
  }
  /// Hands over the first `used` bytes of the last Room.
  virtual void Commit(std::size_t used) { (void)used; }
};

/// The document text `saftcontent`: the whole file, decoded, with every line break made
/// CR LF and a final CR LF.
///
/// A file is read in the encoding its byte-order mark gives or, without one, as
/// ReadingWithoutMark decides from its XML declaration and its bytes. The text is kept in
/// the file's own bytes where that is exact: a Windows-1252 file as its bytes (one byte,
/// one character), UTF-8 and UTF-16 files as UTF-8 (WTF-8). Every
/// character the scans look at (tag letters, brackets, blanks) is ASCII, and in both
/// forms an ASCII byte is always that character, so scanning bytes finds exactly what
/// scanning characters finds. Offsets are byte offsets into that form.
///
/// Storage is a piece table: the text as loaded stays where it was read, and a repair
/// only splits the piece it falls in and adds a piece for its new value. A repair costs
/// the size of its value, not of the document, and the write knows which stretches are
/// still the file's own bytes. The line breaks stay as the file has them too: a piece of
/// the loaded text reads each LF or CR that lacks its partner as CR LF (LineBreakMap), so
/// a file with LF line breaks is no more copied than one with CR LF.
class Document {
 public:
  /// How the text is held in memory.
  enum class Storage { kSingleByte, kUtf8 };

  Document();
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  /// Decodes a file's bytes (a file with the UTF-8 mark that is not valid UTF-8 gives the
  /// empty text) and normalises the line breaks.
  static Document FromBytes(std::string_view file_bytes);

  /// Reads and decodes a file. Throws InspectionError ("Cannot open file ...") when it
  /// cannot be opened or read. `index_tags` are the tags the caller will search for over
  /// long stretches, in groups in the order it will want them (see TagIndex): where the
  /// text is the file's bytes, they are looked for ahead on another thread.
  static Document Load(const std::string& path,
                       const std::vector<std::vector<std::string>>& index_tags = {});

  SourceEncoding source_encoding() const { return source_encoding_; }
  Storage storage() const { return storage_; }
  /// The file began with a byte-order mark, which the write puts back.
  bool byte_order_mark() const { return byte_order_mark_; }
  /// Values put in are written in ASCII, every other character as a character reference
  /// (see UnmarkedReading::ascii_values).
  bool ascii_values() const { return ascii_values_; }

  /// False when the text as loaded can no longer be trusted, or the file it came from was
  /// written to since: the text is read straight from the file's mapping, and the file was
  /// changed or cut short since it was loaded; or the text was read into memory, and the
  /// file under its name is still the same file but with another size or time of its last
  /// write. A file replaced by another under the same name does not count.
  bool SourceIntact() const;

  /// Length of the text in bytes of its storage form.
  std::int64_t size() const { return size_; }

  char at(std::int64_t pos) const;

  /// Whether `tag` (upper case, starting with '<') stands at `pos`, ASCII letter case
  /// ignored. A tag that would reach past the end of the text never matches.
  bool IsTagAt(std::int64_t pos, std::string_view tag) const;

  /// First position p >= from at which `tag` stands and ends at or before `end`; -1 if
  /// none.
  std::int64_t FindTag(std::int64_t from, std::int64_t end, std::string_view tag) const;

  /// The text from `pos` to the end of the stretch that lies in one place in memory with
  /// it (raw bytes; empty at the end of the text): up to the end of its piece, or to the
  /// next line break that the file writes otherwise than CR LF. Reading a text from end
  /// to end in these stretches reads it whole.
  std::string_view ContiguousFrom(std::int64_t pos) const;

  /// The text as it was loaded (raw bytes), which the stretches no repair has touched
  /// still read from. Its line breaks are as the file has them: LoadedFrom and
  /// PositionOfLoaded translate. Tags hold no line breaks, so a tag stands in it wherever
  /// it stands in the text.
  std::string_view LoadedText() const { return loaded_; }

  /// The loaded bytes from the character at `pos` to the end of the piece that holds it:
  /// read with their line breaks made CR LF, they are the text from `pos` on. `offset` is
  /// where they start in LoadedText(); -1 (and no bytes) when `pos` holds a repair's
  /// bytes or the second character of a line break made CR LF.
  struct LoadedStretch {
    std::int64_t offset = -1;
    std::string_view bytes;
  };
  LoadedStretch LoadedFrom(std::int64_t pos) const;

  /// Where byte `offset` of LoadedText() stands in the text now (for a line break made
  /// CR LF, where its CR stands); -1 when a repair has replaced it.
  std::int64_t PositionOfLoaded(std::int64_t offset) const;

  /// The raw bytes [from, to) in the storage form.
  std::string Slice(std::int64_t from, std::int64_t to) const;

  /// Raw storage bytes to UTF-8 (WTF-8).
  std::string Decode(std::string_view raw) const;
  /// The same, appended to `out`.
  void AppendDecoded(std::string& out, std::string_view raw) const;
  /// The text [from, to) as UTF-8 (WTF-8).
  std::string Text(std::int64_t from, std::int64_t to) const { return Decode(Slice(from, to)); }

  /// UTF-8 text to raw storage bytes, as the file is to hold it: a character that the
  /// file's encoding cannot hold (or, with ascii_values(), any that is not ASCII) becomes
  /// a character reference ("&#321;" for "Ł"); an unpaired surrogate, which only UTF-16
  /// can hold, becomes U+FFFD elsewhere.
  std::string Encode(std::string_view utf8) const;

  /// Replaces `count` bytes at `pos` with the raw storage bytes `raw`. Registered
  /// positions at or after the end of the replaced range move by the change in length.
  void Replace(std::int64_t pos, std::int64_t count, std::string_view raw);

  /// Number of UTF-16 code units before `pos` (the text's length as the user's platform
  /// counts it), for the bound on where the header must end.
  std::int64_t Utf16Offset(std::int64_t pos) const;

  /// Smallest offset whose UTF-16 offset is at least `units` (size() if none).
  std::int64_t OffsetOfUtf16Unit(std::int64_t units) const;

  /// A position that follows the text through repairs (see Replace) for as long as the
  /// anchor lives. The document must outlive it.
  class Anchor {
   public:
    Anchor(Document& doc, std::int64_t pos);
    ~Anchor();
    Anchor(const Anchor&) = delete;
    Anchor& operator=(const Anchor&) = delete;
    std::int64_t pos() const { return pos_; }
    void set(std::int64_t pos) { pos_ = pos; }

   private:
    friend class Document;
    Document& doc_;
    std::int64_t pos_;
  };

  /// Follows a position through the repairs that come after, as an anchor does, and
  /// returns its number (0, 1, 2, ... in the order of the calls). Marks cost little while
  /// the repairs after them lie behind them, as they do in a forward sweep. A mark inside
  /// a stretch that a later repair replaces moves to the start of that repair.
  ///
  /// In a forward sweep the mark's line is counted at once, from the mark before, while
  /// its bytes are at hand: `line` (where given) is set to it, or to 0 where it is left
  /// to MarkLines.
  std::size_t Mark(std::int64_t pos, std::int64_t* line = nullptr);

  /// The line of each mark in the text as Write writes it, counted from 1, indexed by the
  /// mark's number: counted through the text. (Where MarkLinesMoved is false, these are
  /// the lines Mark gave.)
  std::vector<std::int64_t> MarkLines() const;
  /// Whether some mark's line may differ from the one Mark gave (a repair before it
  /// changed the line breaks, the marks came out of order, or a repair put in a line
  /// break), or Mark gave none.
  bool MarkLinesMoved() const { return mark_lines_moved_ || needs_line_break_pass_; }
  /// The line feeds the loaded text reads as before its byte `offset`, counted without
  /// changing anything: another thread may ask while this one works with the document.
  std::int64_t LoadedFeedsBefore(std::int64_t offset) const {
    return breaks_.CountFeedsBefore(offset);
  }
  /// The counts LoadedFeedsBefore reads, and those of the lone breaks, for another thread
  /// to count from a copy of its own (see LineBreakMap::Counts); valid while the
  /// document's loaded text is.
  LineBreakMap::Counts LoadedCounts() const { return breaks_.Counted(); }
  /// Whether the loaded text has lone breaks (LF without CR, CR without LF), which read as
  /// CR LF.
  bool LoadedHasLoneBreaks() const { return breaks_.lone_breaks() > 0; }
  /// Takes `breaks`, what LoadedCounts().LoneBreaksBefore(offset) gave, as known, so that
  /// PositionOfLoaded(offset), asked next, does not count them again.
  void KnowLoadedLoneBreaksBefore(std::int64_t offset, std::int64_t breaks) const {
    breaks_.KnowLoneBreaksBefore(offset, breaks);
  }
  /// Takes `feeds`, what LoadedFeedsBefore(offset) gave, as known to a Mark that counts up
  /// to loaded byte `offset`, so that it does not count them again; `pos` is where that
  /// byte stands in the text now. While no repair has changed the line feeds before it (as
  /// a run that only puts values without line breaks in place of others does not), a Mark
  /// at `pos` gives its line from `feeds` alone.
  void KnowLoadedFeedsBefore(std::int64_t offset, std::int64_t pos, std::int64_t feeds) {
    breaks_.KnowFeedsBefore(offset, feeds);
    feeds_known_ = Known{pos, feeds};
  }

  /// Writes the text in the encoding it was read with (byte-order mark first, where the
  /// file had one), every line break as CR LF.
  void Write(WriteSink& sink) const;
  void Write(const std::function<void(std::string_view)>& sink) const;

  /// The whole encoded file as one string (for tests and small documents).
  std::string Serialize() const;

 private:
  // A stretch of the text. Its bytes are `data`: a repair's value, a line break put in,
  // or bytes of the loaded text (SourceOffset tells where), which read with each lone
  // break made CR LF (so `length` may exceed `source_length`). Kept to 16 bytes: a run of
  // many repairs keeps two for each, and each new page of them costs a fault. So a piece
  // holds at most kMostBytes bytes, and at most kMostLoneBreaks lone breaks; the loaded
  // text is cut into pieces that keep to that.
  class Piece {
   public:
    static constexpr std::int64_t kMostBytes = (std::int64_t(1) << 40) - 1;
    static constexpr std::int64_t kMostLoneBreaks = (std::int64_t(1) << 24) - 1;

    Piece() = default;
    Piece(const char* bytes, std::int64_t length, std::int64_t source_length)
        : data(bytes),
          counts_(std::uint64_t(source_length) | std::uint64_t(length - source_length) << 40) {
      assert(source_length >= 0 && source_length <= kMostBytes);
      assert(length >= source_length && length - source_length <= kMostLoneBreaks);
    }

    std::int64_t length() const { return source_length() + std::int64_t(counts_ >> 40); }
    std::int64_t source_length() const { return std::int64_t(counts_ & kMostBytes); }
    bool raw() const { return (counts_ >> 40) == 0; }  // the bytes are the text

    const char* data = nullptr;

   private:
    std::uint64_t counts_ = 0;  // the bytes of `data`, and above them the lone breaks
  };
  static_assert(sizeof(Piece) == 16);
  // Where a piece's bytes start in the loaded text, or -1 when they lie elsewhere.
  std::int64_t SourceOffset(const Piece& piece) const {
    const auto at = reinterpret_cast<std::uintptr_t>(piece.data);
    const auto begin = reinterpret_cast<std::uintptr_t>(loaded_.data());
    return at >= begin && at - begin < loaded_.size() ? static_cast<std::int64_t>(at - begin) : -1;
  }
  struct Cut;

  static Document LoadUtf16(const std::string& path, SourceEncoding encoding, std::size_t bom,
                            const std::vector<std::vector<std::string>>& index_tags);
  // Takes `text` (which must stay where it is, and whose breaks_ are counted) as the text
  // as loaded.
  void Adopt(std::string_view text);
  Piece Loaded(std::int64_t from, std::int64_t to) const;
  // Where a piece of the loaded text that starts at `from` ends, as far on as a piece's
  // counts allow.
  std::int64_t LoadedPieceEnd(std::int64_t from) const;
  Cut CutPiece(const Piece& piece, std::int64_t at) const;
  // Text position of piece-relative offset 0 in the loaded text's own reading.
  std::int64_t LoadedTextPos(const Piece& piece) const;
  void AppendPiece(const Piece& piece, std::int64_t from, std::int64_t to, std::string& out) const;
  // Line feeds that the piece's text [from, to) is written with, every line break as CR
  // LF (for a text without a line break put in by a repair).
  std::int64_t PieceLineFeeds(const Piece& piece, std::int64_t from, std::int64_t to) const;
  // Line feeds that the text [from, to) is written with, read from the pieces where they
  // lie: the cursor stays where it is.
  std::int64_t LineFeedsBetween(std::int64_t from, std::int64_t to) const;
  // Hands the text to `f` in stretches, front to back; or, where it has to be put
  // together, straight into the room of `room` when that sink offers some.
  template <class F>
  void ForEachStretch(F&& f, WriteSink* room = nullptr) const;
  // The same for a large text whose loaded bytes read lone breaks as CR LF: the text read
  // out in blocks on other threads, each handed to `f` in turn.
  template <class F>
  void ReadAlongside(F&& f) const;
  void Locate(std::int64_t pos) const;
  bool MatchAt(std::int64_t pos, std::string_view tag) const;
  std::int64_t FindInPiece(const Piece& piece, std::int64_t base, std::int64_t offset,
                           std::int64_t last, std::string_view tag, int slot) const;
  const char* StoreAdded(std::string_view raw);

  std::unique_ptr<char, void (*)(char*)> original_{nullptr, nullptr};
  std::unique_ptr<const std::string> decoded_;       // a UTF-16 file's text
  std::shared_ptr<const class MappedFile> mapping_;  // when the text is the file's mapping
  std::vector<std::unique_ptr<char[]>> added_blocks_;
  std::size_t added_free_ = 0;  // bytes left in the last added block
  std::string_view last_added_;  // the bytes last stored there
  // The pieces in document order, split at a cursor: `before_` in order, `after_` in
  // reverse order (its back is the piece at the cursor). Passes sweep forward, so moving
  // the cursor costs one step per piece. (Deques: they grow a block at a time, where a
  // vector of a hundred thousand repairs' pieces would be copied whole as it grows; their
  // blocks come from the block pool.)
  mutable std::deque<Piece, PooledAllocator<Piece>> before_;
  mutable std::deque<Piece, PooledAllocator<Piece>> after_;
  mutable std::int64_t cursor_pos_ = 0;  // document offset of after_.back()
  std::int64_t size_ = 0;
  SourceEncoding source_encoding_ = SourceEncoding::kAnsi;
  Storage storage_ = Storage::kSingleByte;
  bool byte_order_mark_ = false;
  bool ascii_values_ = false;
  std::optional<FileIdentity> source_identity_;
  // The file that was read into memory (not mapped) and its identity then.
  std::string read_path_;
  std::optional<FileIdentity> read_identity_;
  // Set when a repair put in a lone CR or LF; the write then makes it CR LF.
  bool needs_line_break_pass_ = false;
  std::vector<Anchor*> anchors_;
  // From now on Mark gives no lines: MarkLines counts them.
  void LeaveMarkLinesToTheEnd();
  // The marks' positions, in order. (A deque: a vector of a hundred thousand repairs'
  // marks would hold its old and new room at once as it grows.) Their numbers are their
  // places while they come in order, and then in `mark_numbers_`.
  std::deque<std::int64_t> marks_;
  std::deque<std::size_t> mark_numbers_;
  std::size_t mark_count_ = 0;
  // The line feeds before `lines_pos_` (the last mark's position), while the marks' lines
  // are counted as they come.
  std::int64_t lines_pos_ = 0;
  std::int64_t lines_feeds_ = 0;
  // The line feeds before a position, known from the loaded text (KnowLoadedFeedsBefore);
  // they hold in the text while `feeds_as_loaded_`: every repair so far neither took nor
  // put in a line break, nor joined or parted a CR and its LF.
  struct Known {
    std::int64_t pos = -1;
    std::int64_t feeds = 0;
  };
  Known feeds_known_;
  bool feeds_as_loaded_ = true;
  bool mark_lines_moved_ = false;
  std::string_view loaded_;  // the text as loaded: the mapping's bytes or original_
  LineBreakMap breaks_;      // of loaded_
  // The last answer of LoadedTextPos: for a piece from loaded byte `reading_of_` on.
  mutable std::int64_t reading_of_ = -1;
  mutable std::int64_t reading_ = 0;
  // Where some tags stand in loaded_, found on another thread. Declared last so that its
  // search stops before the text goes.
  std::unique_ptr<class TagIndex> index_;
};

}  // namespace verifax
