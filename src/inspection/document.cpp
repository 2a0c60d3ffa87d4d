#include "inspection/document.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "inspection/file_io.h"
#include "inspection/helper_threads.h"
#include "inspection/in_order.h"
#include "inspection/line_breaks.h"
#include "inspection/mapped_file.h"
#include "inspection/tag_index.h"
#include "inspection/text_block.h"
#include "inspection/text_codec.h"
#include "inspection/text_util.h"

namespace verifax {

namespace {

// Size of the blocks that hold repaired values.
constexpr std::size_t kAddedBlock = 64 * 1024;

// A line break as the text reads it, for the pieces that hold one or both of its
// characters.
constexpr char kCrLf[] = "\r\n";

// Loaded bytes read at a time where their line breaks have to be written out.
constexpr std::int64_t kReadChunk = 64 * 1024;

// A text whose loaded bytes have lone breaks is read out on other threads from this many
// bytes on, in blocks of about kReadBlock, by two of them or, with processors to spare, up
// to kReadWorkers (enough to keep ahead of the writing).
constexpr std::int64_t kReadAlongside = std::int64_t(1) << 20;
constexpr std::int64_t kReadBlock = 256 << 10;
constexpr int kReadWorkers = 3;

// Length of the UTF-8 sequence led by `lead` (1 for anything that is not a lead byte).
int SequenceLength(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  return 1;
}

}  // namespace

Document::Document() = default;
Document::~Document() = default;

Document::Document(Document&& other) noexcept {
  *this = std::move(other);
}

Document& Document::operator=(Document&& other) noexcept {
  index_.reset();  // its search reads the text this document is about to let go
  index_ = std::move(other.index_);
  loaded_ = other.loaded_;
  other.loaded_ = {};
  breaks_ = std::move(other.breaks_);
  other.breaks_ = LineBreakMap();
  reading_of_ = other.reading_of_;
  reading_ = other.reading_;
  original_ = std::move(other.original_);
  decoded_ = std::move(other.decoded_);
  mapping_ = std::move(other.mapping_);
  added_blocks_ = std::move(other.added_blocks_);
  added_free_ = other.added_free_;
  last_added_ = other.last_added_;
  other.added_free_ = 0;
  other.last_added_ = {};
  before_ = std::move(other.before_);
  after_ = std::move(other.after_);
  cursor_pos_ = other.cursor_pos_;
  size_ = other.size_;
  source_encoding_ = other.source_encoding_;
  storage_ = other.storage_;
  byte_order_mark_ = other.byte_order_mark_;
  ascii_values_ = other.ascii_values_;
  source_identity_ = other.source_identity_;
  read_path_ = std::move(other.read_path_);
  read_identity_ = std::move(other.read_identity_);
  needs_line_break_pass_ = other.needs_line_break_pass_;
  marks_ = std::move(other.marks_);
  mark_numbers_ = std::move(other.mark_numbers_);
  mark_count_ = other.mark_count_;
  lines_pos_ = other.lines_pos_;
  lines_feeds_ = other.lines_feeds_;
  mark_lines_moved_ = other.mark_lines_moved_;
  feeds_known_ = std::exchange(other.feeds_known_, Known{});
  feeds_as_loaded_ = std::exchange(other.feeds_as_loaded_, true);
  other.marks_.clear();
  other.mark_numbers_.clear();
  other.mark_count_ = 0;
  other.lines_pos_ = other.lines_feeds_ = 0;
  other.mark_lines_moved_ = false;
  anchors_.clear();
  other.before_.clear();
  other.after_.clear();
  other.size_ = other.cursor_pos_ = 0;
  return *this;
}

struct Document::Cut {
  Piece head[2];
  int heads = 0;
  Piece tail[2];
  int tails = 0;
};

void Document::Adopt(std::string_view text) {
  loaded_ = text;
  reading_of_ = -1;
  before_.clear();
  after_.clear();
  cursor_pos_ = 0;
  size_ = 0;
  if (text.empty()) return;
  // after_ is in reverse order: a final line break the file lacks, then the text.
  const char last = text.back();
  if (last != '\r' && last != '\n') after_.push_back(Piece{kCrLf, 2, 2});
  // One piece, unless the file is larger than a piece may be or has more lone breaks.
  std::vector<std::int64_t> ends;
  for (std::int64_t from = 0; from < static_cast<std::int64_t>(text.size());) {
    from = LoadedPieceEnd(from);
    ends.push_back(from);
  }
  for (std::size_t k = ends.size(); k-- > 0;)
    after_.push_back(Loaded(k > 0 ? ends[k - 1] : 0, ends[k]));
  for (const Piece& piece : after_) size_ += piece.length();
}

std::int64_t Document::LoadedPieceEnd(std::int64_t from) const {
  const std::int64_t to =
      std::min(static_cast<std::int64_t>(loaded_.size()), from + Piece::kMostBytes);
  if (breaks_.lone_breaks() <= Piece::kMostLoneBreaks) return to;
  auto lone_breaks = [&](std::int64_t end) {
    return breaks_.TextPos(end) - breaks_.TextPos(from) - (end - from);
  };
  if (lone_breaks(to) <= Piece::kMostLoneBreaks) return to;
  // The furthest end within the count: `within` is, `beyond` is not.
  std::int64_t within = from, beyond = to;
  while (beyond - within > 1) {
    const std::int64_t middle = within + (beyond - within) / 2;
    (lone_breaks(middle) <= Piece::kMostLoneBreaks ? within : beyond) = middle;
  }
  return within;
}

Document::Piece Document::Loaded(std::int64_t from, std::int64_t to) const {
  const std::int64_t length =
      breaks_.lone_breaks() == 0 ? to - from : breaks_.TextPos(to) - breaks_.TextPos(from);
  return Piece{loaded_.data() + from, length, to - from};
}

std::int64_t Document::LoadedTextPos(const Piece& piece) const {
  // Asked again and again of the piece a sweep is in, which may have started far back.
  if (SourceOffset(piece) != reading_of_) {
    reading_of_ = SourceOffset(piece);
    reading_ = breaks_.TextPos(SourceOffset(piece));
  }
  return reading_;
}

Document::Cut Document::CutPiece(const Piece& piece, std::int64_t at) const {
  Cut cut;
  if (piece.raw()) {
    cut.head[cut.heads++] = Piece{piece.data, at, at};
    cut.tail[cut.tails++] = Piece{piece.data + at, piece.length() - at, piece.length() - at};
    return cut;
  }
  // Loaded bytes with lone breaks: cut between bytes, or between the two characters a
  // lone break reads as, which then become pieces of their own.
  const std::int64_t end = SourceOffset(piece) + piece.source_length();
  const LineBreakMap::SourcePos where = breaks_.SourceAt(LoadedTextPos(piece) + at);
  if (where.byte > SourceOffset(piece))
    cut.head[cut.heads++] = Loaded(SourceOffset(piece), where.byte);
  std::int64_t rest = where.byte;
  if (where.second) {
    cut.head[cut.heads++] = Piece{kCrLf, 1, 1};
    cut.tail[cut.tails++] = Piece{kCrLf + 1, 1, 1};
    ++rest;
  }
  if (rest < end) cut.tail[cut.tails++] = Loaded(rest, end);
  return cut;
}

void Document::AppendPiece(const Piece& piece, std::int64_t from, std::int64_t to,
                           std::string& out) const {
  if (piece.raw()) {
    out.append(piece.data + from, static_cast<std::size_t>(to - from));
    return;
  }
  const std::int64_t start = LoadedTextPos(piece);
  const LineBreakMap::SourcePos a = breaks_.SourceAt(start + from);
  const LineBreakMap::SourcePos b = breaks_.SourceAt(start + to);
  std::int64_t first = a.byte;
  if (a.second) {  // starts with the LF of a lone break
    out += '\n';
    ++first;
  }
  breaks_.AppendText(first, b.byte, out);
  if (b.second) out += '\r';  // ends with the CR of a lone break
}

template <class F>
void Document::ForEachStretch(F&& f, WriteSink* room) const {
  if (breaks_.lone_breaks() > 0 && size_ >= kReadAlongside) return ReadAlongside(f);
  std::unique_ptr<char[]> staging;
  auto piece_out = [&](const Piece& piece) {
    if (piece.raw()) {
      f(std::string_view(piece.data, static_cast<std::size_t>(piece.length())));
      return;
    }
    // Loaded bytes with lone breaks are read out a chunk at a time, into the sink's own
    // room where it has some: as much as that room is sure to hold (each byte may read as
    // two), so that the sink fills up before it writes.
    const std::int64_t end = SourceOffset(piece) + piece.source_length();
    constexpr std::int64_t kLeast = 4096;
    const std::size_t most = std::size_t(2 * kReadChunk + LineBreakMap::kReadSlack);
    for (std::int64_t from = SourceOffset(piece), to = from; from < end; from = to) {
      std::size_t size = 0;
      if (char* into = room ? room->Room(std::size_t(2 * kLeast + LineBreakMap::kReadSlack), size)
                            : nullptr) {
        const auto fits = (static_cast<std::int64_t>(size) - LineBreakMap::kReadSlack) / 2;
        to = std::min({end, from + kReadChunk, from + fits});
        room->Commit(static_cast<std::size_t>(breaks_.Read(from, to, into) - into));
        continue;
      }
      to = std::min(end, from + kReadChunk);
      if (!staging) staging = std::make_unique<char[]>(most);
      const char* stop = breaks_.Read(from, to, staging.get());
      f(std::string_view(staging.get(), static_cast<std::size_t>(stop - staging.get())));
    }
  };
  for (const Piece& piece : before_) piece_out(piece);
  for (auto it = after_.rbegin(); it != after_.rend(); ++it) piece_out(*it);
}

template <class F>
void Document::ReadAlongside(F&& f) const {
  const std::size_t pieces = before_.size() + after_.size();
  auto piece_at = [&](std::size_t k) -> const Piece& {
    return k < before_.size() ? before_[k] : after_[after_.size() - 1 - (k - before_.size())];
  };
  // The bytes a piece keeps: its own, or its loaded ones, which read lone breaks as two
  // characters.
  auto kept = [&](std::size_t k) {
    const Piece& piece = piece_at(k);
    return piece.raw() ? piece.length() : piece.source_length();
  };
  // Where each block begins (and, last, where the text ends): a piece, and how far into
  // the bytes it keeps. A block holds kReadBlock bytes kept.
  struct Cut {
    std::size_t piece;
    std::int64_t offset;
  };
  std::vector<Cut> cuts{Cut{0, 0}};
  std::int64_t in_block = 0;
  for (std::size_t k = 0; k < pieces; ++k) {
    const std::int64_t length = kept(k);
    std::int64_t offset = 0;
    while (length - offset >= kReadBlock - in_block) {
      offset += kReadBlock - in_block;
      in_block = 0;
      cuts.push_back(Cut{k, offset});
    }
    in_block += length - offset;
  }
  if (in_block > 0 || cuts.size() == 1) cuts.push_back(Cut{pieces, 0});
  MakeInOrder(
      cuts.size() - 1, std::clamp(HelperThreads(), 2, kReadWorkers),
      [&](std::size_t j, std::size_t, TextBlock& block) {
        const Cut from = cuts[j], to = cuts[j + 1];
        // The stretch of each piece from one cut to the next.
        auto for_each = [&](auto&& g) {
          for (std::size_t k = from.piece; k <= to.piece && k < pieces; ++k) {
            const std::int64_t start = k == from.piece ? from.offset : 0;
            const std::int64_t stop = k == to.piece ? to.offset : kept(k);
            if (stop > start) g(piece_at(k), start, stop);
          }
        };
        std::size_t most = LineBreakMap::kReadSlack;
        for_each([&](const Piece& piece, std::int64_t start, std::int64_t stop) {
          most += std::size_t((piece.raw() ? 1 : 2) * (stop - start));
        });
        char* at = block.Room(most);
        for_each([&](const Piece& piece, std::int64_t start, std::int64_t stop) {
          if (piece.raw()) {
            std::memcpy(at, piece.data + start, std::size_t(stop - start));
            at += stop - start;
          } else {
            at = breaks_.Read(SourceOffset(piece) + start, SourceOffset(piece) + stop, at);
          }
        });
        block.Keep(at);
        return true;
      },
      [&](const TextBlock& block) { f(std::string_view(block.data(), block.size())); });
}

void Document::Locate(std::int64_t pos) const {
  // Afterwards after_.back() is the piece holding `pos` (or after_ is empty at the end).
  while (!before_.empty() && pos < cursor_pos_) {
    after_.push_back(before_.back());
    before_.pop_back();
    cursor_pos_ -= after_.back().length();
  }
  while (!after_.empty() && pos >= cursor_pos_ + after_.back().length() && after_.size() > 1) {
    cursor_pos_ += after_.back().length();
    before_.push_back(after_.back());
    after_.pop_back();
  }
}

char Document::at(std::int64_t pos) const {
  Locate(pos);
  const Piece& piece = after_.back();
  const std::int64_t offset = pos - cursor_pos_;
  if (piece.raw()) return piece.data[offset];
  const LineBreakMap::SourcePos where = breaks_.SourceAt(LoadedTextPos(piece) + offset);
  if (breaks_.IsLoneBreak(where.byte)) return where.second ? '\n' : '\r';
  return loaded_[static_cast<std::size_t>(where.byte)];
}

bool Document::MatchAt(std::int64_t pos, std::string_view tag) const {
  Locate(pos);
  const Piece& piece = after_.back();
  const std::int64_t offset = pos - cursor_pos_;
  const std::int64_t n = static_cast<std::int64_t>(tag.size());
  const char* p = nullptr;
  if (piece.raw()) {
    if (offset + n <= piece.length()) p = piece.data + offset;
  } else {
    const LineBreakMap::SourcePos where = breaks_.SourceAt(LoadedTextPos(piece) + offset);
    if (where.second) return false;  // the LF of a line break starts no tag
    // A tag holds no line break: where its bytes stand among the loaded ones, it stands
    // in the text.
    if (where.byte + n <= SourceOffset(piece) + piece.source_length())
      p = loaded_.data() + where.byte;
  }
  if (p) {
    for (std::int64_t k = 0; k < n; ++k)
      if (AsciiUpperChar(p[k]) != tag[static_cast<std::size_t>(k)]) return false;
    return true;
  }
  for (std::int64_t k = 0; k < n; ++k)
    if (AsciiUpperChar(at(pos + k)) != tag[static_cast<std::size_t>(k)]) return false;
  return true;
}

bool Document::IsTagAt(std::int64_t pos, std::string_view tag) const {
  if (pos < 0 || tag.empty() || pos + static_cast<std::int64_t>(tag.size()) > size_) return false;
  return MatchAt(pos, tag);
}

std::int64_t Document::FindTag(std::int64_t from, std::int64_t end, std::string_view tag) const {
  if (tag.empty()) return -1;
  const std::int64_t n = static_cast<std::int64_t>(tag.size());
  const std::int64_t last = std::min(end, size_) - n;  // last possible start
  std::int64_t pos = std::max<std::int64_t>(from, 0);
  if (pos > last) return -1;
  const int slot = index_ && n >= 3 ? index_->Slot(tag) : -1;
  while (pos <= last) {
    Locate(pos);
    if (after_.empty()) break;
    // Copies: confirming a match may move the cursor.
    const Piece piece = after_.back();
    const std::int64_t base = cursor_pos_;
    if (pos >= base + piece.length()) break;
    const std::int64_t hit = FindInPiece(piece, base, pos - base, last, tag, slot);
    if (hit >= 0) return hit;
    pos = base + piece.length();
  }
  return -1;
}

std::int64_t Document::FindInPiece(const Piece& piece, std::int64_t base, std::int64_t offset,
                                   std::int64_t last, std::string_view tag, int slot) const {
  const std::int64_t n = static_cast<std::int64_t>(tag.size());
  const std::int64_t piece_last = std::min(piece.length() - 1, last - base);
  // Where the piece's bytes start in the loaded text and in its reading (-1: not loaded).
  const bool loaded = SourceOffset(piece) >= 0;
  const std::int64_t reading = piece.raw() ? 0 : LoadedTextPos(piece);
  // In the piece's bytes: the first and the last byte a match may start at, and the last
  // one at which it lies wholly in the piece. In a piece that reads lone breaks as CR LF,
  // a tag (which holds no line break) stands where its bytes stand.
  std::int64_t first = offset, stop = piece_last;
  if (!piece.raw()) {
    const LineBreakMap::SourcePos a = breaks_.SourceAt(reading + offset);
    first = a.byte - SourceOffset(piece) + (a.second ? 1 : 0);
    stop = piece_last == piece.length() - 1
               ? piece.source_length() - 1
               : breaks_.SourceAt(reading + piece_last).byte - SourceOffset(piece);
  }
  auto text_offset = [&](std::int64_t byte) {
    return piece.raw() ? byte : breaks_.TextPos(SourceOffset(piece) + byte) - reading;
  };
  // Candidates that lie wholly in this piece are found fast; one that runs on into the
  // next piece is confirmed character by character.
  const std::int64_t inside_last = n >= 3 ? std::min(piece.source_length() - n, stop) : -1;
  if (first <= inside_last) {
    std::int64_t hit = TagIndex::kUnavailable;
    if (slot >= 0 && loaded) {
      // Bytes as loaded: the index knows where the tag stands in them.
      hit = index_->Next(slot, SourceOffset(piece) + first, SourceOffset(piece) + inside_last);
      if (hit >= 0) {
        hit -= SourceOffset(piece);
        const char* at_hit = piece.data + hit;
        for (std::int64_t k = 0; k < n && hit >= 0; ++k)
          if (AsciiUpperChar(at_hit[k]) != tag[static_cast<std::size_t>(k)])
            hit = TagIndex::kUnavailable;  // the mapping changed under us: look again
      }
    }
    if (hit == TagIndex::kUnavailable) hit = FindTagInText(piece.data, first, inside_last, tag);
    if (hit >= 0) return base + text_offset(hit);
    first = inside_last + 1;
  }
  for (; first <= stop && first < piece.source_length(); ++first) {
    if (piece.data[first] != '<') continue;
    const std::int64_t candidate = base + text_offset(first);
    if (MatchAt(candidate, tag)) return candidate;
  }
  return -1;
}

std::string_view Document::ContiguousFrom(std::int64_t pos) const {
  if (pos < 0 || pos >= size_) return {};
  Locate(pos);
  const Piece& piece = after_.back();
  const std::int64_t offset = pos - cursor_pos_;
  if (piece.raw())
    return std::string_view(piece.data + offset, static_cast<std::size_t>(piece.length() - offset));
  const LineBreakMap::SourcePos where = breaks_.SourceAt(LoadedTextPos(piece) + offset);
  if (breaks_.IsLoneBreak(where.byte))
    return where.second ? std::string_view(kCrLf + 1, 1) : std::string_view(kCrLf, 2);
  const std::int64_t end =
      breaks_.NextLoneBreak(where.byte, SourceOffset(piece) + piece.source_length());
  return loaded_.substr(static_cast<std::size_t>(where.byte),
                        static_cast<std::size_t>(end - where.byte));
}

Document::LoadedStretch Document::LoadedFrom(std::int64_t pos) const {
  if (pos < 0 || pos >= size_) return {};
  Locate(pos);
  const Piece& piece = after_.back();
  if (SourceOffset(piece) < 0) return {};
  const std::int64_t offset = pos - cursor_pos_;
  std::int64_t byte = SourceOffset(piece) + offset;
  if (!piece.raw()) {
    const LineBreakMap::SourcePos where = breaks_.SourceAt(LoadedTextPos(piece) + offset);
    if (where.second) return {};
    byte = where.byte;
  }
  const std::int64_t end = SourceOffset(piece) + piece.source_length();
  return {byte,
          loaded_.substr(static_cast<std::size_t>(byte), static_cast<std::size_t>(end - byte))};
}

std::int64_t Document::PositionOfLoaded(std::int64_t offset) const {
  if (offset < 0 || offset >= static_cast<std::int64_t>(loaded_.size())) return -1;
  if (after_.empty()) {
    if (before_.empty()) return -1;
    after_.push_back(before_.back());
    before_.pop_back();
    cursor_pos_ -= after_.back().length();
  }
  auto holds = [&](const Piece& p) {
    return SourceOffset(p) >= 0 && offset >= SourceOffset(p) &&
           offset < SourceOffset(p) + p.source_length();
  };
  auto position = [&](const Piece& p) {
    return cursor_pos_ +
           (p.raw() ? offset - SourceOffset(p) : breaks_.TextPos(offset) - LoadedTextPos(p));
  };
  // The pieces that hold loaded bytes follow one another in the order of those bytes: the
  // one at the cursor, or the nearest before it, tells which way to go.
  bool backward = false;
  if (SourceOffset(after_.back()) >= 0) {
    backward = offset < SourceOffset(after_.back());
  } else {
    for (auto it = before_.rbegin(); it != before_.rend(); ++it) {
      if (SourceOffset(*it) < 0) continue;
      backward = offset < SourceOffset(*it) + it->source_length();
      break;
    }
  }
  if (!backward) {
    for (;;) {
      const Piece& p = after_.back();
      if (holds(p)) return position(p);
      if (SourceOffset(p) > offset || after_.size() == 1) return -1;  // a repair took it
      cursor_pos_ += p.length();
      before_.push_back(p);
      after_.pop_back();
    }
  }
  for (;;) {
    const Piece& p = after_.back();
    if (holds(p)) return position(p);
    if ((SourceOffset(p) >= 0 && offset >= SourceOffset(p) + p.source_length()) || before_.empty())
      return -1;  // a repair took it
    after_.push_back(before_.back());
    before_.pop_back();
    cursor_pos_ -= after_.back().length();
  }
}

std::string Document::Slice(std::int64_t from, std::int64_t to) const {
  from = std::clamp<std::int64_t>(from, 0, size_);
  to = std::clamp<std::int64_t>(to, from, size_);
  std::string out;
  out.reserve(static_cast<std::size_t>(to - from));
  std::int64_t pos = from;
  while (pos < to) {
    Locate(pos);
    const Piece& piece = after_.back();
    const std::int64_t offset = pos - cursor_pos_;
    const std::int64_t take = std::min(piece.length() - offset, to - pos);
    AppendPiece(piece, offset, offset + take, out);
    pos += take;
  }
  return out;
}

bool Document::SourceIntact() const {
  if (mapping_) return mapping_->intact();
  if (!read_identity_) return true;
  auto now = IdentityOfFile(read_path_);
  const bool same_file =
      now && now->device == read_identity_->device && now->inode == read_identity_->inode;
  return !same_file || *now == *read_identity_;
}

std::string Document::Decode(std::string_view raw) const {
  std::string out;
  AppendDecoded(out, raw);
  return out;
}

void Document::AppendDecoded(std::string& out, std::string_view raw) const {
  if (storage_ == Storage::kUtf8)
    out.append(raw);
  else
    AppendCp1252AsUtf8(out, raw);
}

std::string Document::Encode(std::string_view utf8) const {
  if (storage_ == Storage::kUtf8 && !ascii_values_) {
    // A UTF-16 file keeps an unpaired surrogate; UTF-8 has no form for one.
    if (source_encoding_ == SourceEncoding::kUtf8 && !IsValidUtf8(utf8)) return Wtf8ToUtf8(utf8);
    return std::string(utf8);
  }
  std::string out;
  AppendUtf8AsXmlCharacters(out, utf8, ascii_values_ || storage_ == Storage::kUtf8);
  return out;
}

const char* Document::StoreAdded(std::string_view raw) {
  // Most repairs of a run put in the same value again: its bytes are kept once.
  if (raw == last_added_) return last_added_.data();
  if (raw.size() > kAddedBlock / 8) {
    // A large value gets a block of its own, kept before the block being filled.
    auto block = std::make_unique<char[]>(raw.size());
    std::memcpy(block.get(), raw.data(), raw.size());
    const char* stored = block.get();
    auto where = added_blocks_.empty() ? added_blocks_.end() : added_blocks_.end() - 1;
    added_blocks_.insert(where, std::move(block));
    return stored;
  }
  if (raw.size() > added_free_) {
    added_blocks_.push_back(std::make_unique<char[]>(kAddedBlock));
    added_free_ = kAddedBlock;
  }
  char* stored = added_blocks_.back().get() + (kAddedBlock - added_free_);
  std::memcpy(stored, raw.data(), raw.size());
  added_free_ -= raw.size();
  last_added_ = std::string_view(stored, raw.size());
  return stored;
}

void Document::Replace(std::int64_t pos, std::int64_t count, std::string_view raw) {
  pos = std::clamp<std::int64_t>(pos, 0, size_);
  count = std::clamp<std::int64_t>(count, 0, size_ - pos);
  std::int64_t inserted = static_cast<std::int64_t>(raw.size());

  if (!marks_.empty() && !mark_lines_moved_ &&
      (marks_.back() > pos || (count == 0 && marks_.back() == pos))) {
    // A repair before marks whose lines are counted: they hold where it neither takes nor
    // puts in a line break (nor joins or parts a CR and its LF).
    const bool neutral =
        count > 0 && inserted > 0 && !HasLineBreak(raw) && !HasLineBreak(Slice(pos, pos + count));
    if (!neutral)
      LeaveMarkLinesToTheEnd();
    else if (lines_pos_ >= pos + count)
      lines_pos_ += inserted - count;
    else if (lines_pos_ > pos)
      lines_pos_ = pos;
  }

  Locate(pos);
  // The line feeds before every place stay those of the loaded text where the stretch
  // replaced and its new bytes hold no line break, and no CR stands just before them (with
  // an LF at or after the stretch it would be joined to or parted from).
  if (feeds_as_loaded_) {
    // The character before `pos`: in the piece at the cursor, or at the end of the one
    // before it, read where it lies when the piece is the text's own bytes.
    char before = 0;
    if (pos > 0) {
      const Piece* piece = nullptr;
      std::int64_t start = 0;
      if (!after_.empty() && pos > cursor_pos_) {
        piece = &after_.back();
        start = cursor_pos_;
      } else if (!before_.empty() && pos == cursor_pos_) {
        piece = &before_.back();
        start = cursor_pos_ - piece->length();
      }
      before = piece && piece->raw() ? piece->data[pos - 1 - start] : at(pos - 1);
    }
    if (HasLineBreak(raw) || before == '\r' || (count > 0 && HasLineBreak(Slice(pos, pos + count))))
      feeds_as_loaded_ = false;
  }
  if (feeds_known_.pos > pos) feeds_known_.pos = -1;  // the text before it changed

  Locate(pos);  // (again: a look with `at` may have moved the cursor)
  // Split the piece at `pos` so that `pos` starts a piece.
  if (!after_.empty() && pos > cursor_pos_) {
    const Piece piece = after_.back();
    after_.pop_back();
    const std::int64_t at = pos - cursor_pos_;
    if (piece.raw()) {
      // Most often (a repair in text the lone breaks did not touch): the two halves made
      // here, where they go, rather than handed back through a Cut.
      after_.emplace_back(piece.data + at, piece.length() - at, piece.length() - at);
      before_.emplace_back(piece.data, at, at);
      cursor_pos_ = pos;
    } else {
      const Cut cut = CutPiece(piece, at);
      for (int k = cut.tails - 1; k >= 0; --k) after_.push_back(cut.tail[k]);
      for (int k = 0; k < cut.heads; ++k) {
        before_.push_back(cut.head[k]);
        cursor_pos_ += cut.head[k].length();
      }
    }
  }
  // Drop `count` bytes from the pieces that follow.
  for (std::int64_t left = count; left > 0 && !after_.empty();) {
    const Piece piece = after_.back();
    after_.pop_back();
    if (piece.length() <= left) {
      left -= piece.length();
    } else {
      const Cut cut = CutPiece(piece, left);
      for (int k = cut.tails - 1; k >= 0; --k) after_.push_back(cut.tail[k]);
      left = 0;
    }
  }
  if (inserted > 0) {
    before_.push_back(Piece{StoreAdded(raw), inserted, inserted});
    cursor_pos_ += inserted;
  }
  size_ += inserted - count;
  if (HasLineBreak(raw)) needs_line_break_pass_ = true;
  std::int64_t delta = inserted - count;
  if (delta != 0) {
    for (Anchor* anchor : anchors_)
      if (anchor->pos_ >= pos + count) anchor->pos_ += delta;
  }
  if (!marks_.empty() && marks_.back() >= pos) {
    // Those at or after the replaced stretch move by the change, those inside it go to its
    // start; the order stays. A forward sweep has nothing to move.
    auto it = std::lower_bound(marks_.begin(), marks_.end(), pos);
    for (; it != marks_.end(); ++it) {
      if (*it >= pos + count) {
        if (delta == 0) break;
        *it += delta;
      } else if (*it > pos) {
        *it = pos;
      }
    }
  }
}

std::size_t Document::Mark(std::int64_t pos, std::int64_t* line) {
  pos = std::clamp<std::int64_t>(pos, 0, size_);
  std::int64_t counted = 0;
  if (marks_.empty() || marks_.back() <= pos) {  // as a forward sweep marks
    if (needs_line_break_pass_) LeaveMarkLinesToTheEnd();
    if (!mark_lines_moved_) {
      if (feeds_as_loaded_ && feeds_known_.pos == pos)
        lines_feeds_ = feeds_known_.feeds;  // as the loaded text has them
      else                                  // from the mark before, through the pieces between
        lines_feeds_ += LineFeedsBetween(lines_pos_, pos);
      lines_pos_ = pos;
      counted = lines_feeds_ + 1;
    }
    marks_.push_back(pos);
    if (mark_lines_moved_) mark_numbers_.push_back(mark_count_);
  } else {
    LeaveMarkLinesToTheEnd();
    const auto at = std::upper_bound(marks_.begin(), marks_.end(), pos) - marks_.begin();
    marks_.insert(marks_.begin() + at, pos);
    mark_numbers_.insert(mark_numbers_.begin() + at, mark_count_);
  }
  if (line) *line = counted;
  return mark_count_++;
}

void Document::LeaveMarkLinesToTheEnd() {
  if (mark_lines_moved_) return;
  mark_lines_moved_ = true;
  // The marks are in the order they were made: each one's number is its place.
  for (std::size_t k = 0; k < marks_.size(); ++k) mark_numbers_.push_back(k);
}

std::int64_t Document::LineFeedsBetween(std::int64_t from, std::int64_t to) const {
  // A repair's mark falls just before the cursor, a piece or two after the mark before:
  // the pieces are read back to `from` and then on to `to` where they lie, rather than
  // moved from one side of the cursor to the other and back.
  std::int64_t feeds = 0;
  std::int64_t start = cursor_pos_;  // where the piece being read starts
  auto count = [&](const Piece& piece) {
    const std::int64_t end = start + piece.length();
    if (end > from && start < to)
      feeds += PieceLineFeeds(piece, std::max(from, start) - start, std::min(to, end) - start);
    start = end;
    return start < to;
  };
  auto back = before_.end();
  while (back != before_.begin() && start > from) {
    --back;
    start -= back->length();
  }
  for (auto it = back; it != before_.end(); ++it)
    if (!count(*it)) return feeds;
  for (auto it = after_.rbegin(); it != after_.rend(); ++it)
    if (!count(*it)) return feeds;
  return feeds;
}

std::int64_t Document::PieceLineFeeds(const Piece& piece, std::int64_t from,
                                      std::int64_t to) const {
  if (to <= from) return 0;
  const bool loaded = SourceOffset(piece) >= 0;
  // From the map's counts, where they cost less than a look at the bytes: over a long
  // stretch, or between two bytes whose counts the map knows already (a plan's repairs).
  if (piece.raw() && loaded &&
      (to - from >= LineBreakMap::kPart || (breaks_.FeedsKnown(SourceOffset(piece) + from) &&
                                            breaks_.FeedsKnown(SourceOffset(piece) + to))))
    return breaks_.LineFeedsIn(SourceOffset(piece) + from, SourceOffset(piece) + to);
  if (piece.raw())
    return CountLineFeeds(std::string_view(piece.data + from, static_cast<std::size_t>(to - from)));
  const std::int64_t start = LoadedTextPos(piece);
  const LineBreakMap::SourcePos a = breaks_.SourceAt(start + from);
  const LineBreakMap::SourcePos b = breaks_.SourceAt(start + to);
  // A stretch that starts at the LF of a lone break counts it; one that ends at its CR, not.
  return (a.second ? 1 : 0) + breaks_.LineFeedsIn(a.byte + (a.second ? 1 : 0), b.byte);
}

std::vector<std::int64_t> Document::MarkLines() const {
  std::vector<std::int64_t> lines(mark_count_, 0);
  std::size_t k = 0;        // the next mark
  std::int64_t breaks = 0;  // line breaks before `pos`
  std::int64_t pos = 0;
  if (needs_line_break_pass_) {
    // A repair put in a lone CR or LF, which the write makes a line break of its own. The
    // text is read a stretch at a time, one character more to judge a CR at its end.
    std::string text;
    for (; k < marks_.size(); ++k) {
      while (pos < marks_[k]) {
        const std::int64_t to = std::min(marks_[k], pos + kReadChunk);
        text = Slice(pos, std::min(size_, to + 1));
        for (std::int64_t p = pos; p < to; ++p) {
          const char c = text[std::size_t(p - pos)];
          if (c == '\n' ||
              (c == '\r' && (p + 1 == size_ || text[std::size_t(p + 1 - pos)] != '\n')))
            ++breaks;
        }
        pos = to;
      }
      lines[mark_lines_moved_ ? mark_numbers_[k] : k] = breaks + 1;
    }
    return lines;
  }
  // Every line break reads as CR LF: count the line feeds, piece by piece.
  // The counts are asked where loaded pieces end: the bytes they are counted from are
  // asked of the memory some pieces ahead, so that they are there when wanted (a report of
  // many thousand repairs would otherwise wait for each).
  const std::size_t pieces = before_.size() + after_.size();
  auto piece_at = [&](std::size_t i) -> const Piece& {
    return i < before_.size() ? before_[i] : after_[after_.size() - 1 - (i - before_.size())];
  };
  constexpr std::size_t kAhead = 16;
  auto fetch = [&](std::size_t i) {
    if (i >= pieces) return;
    const Piece& piece = piece_at(i);
    if (SourceOffset(piece) >= 0) breaks_.Prefetch(SourceOffset(piece) + piece.source_length());
  };
  auto walk = [&](const Piece& piece) {
    const std::int64_t end = pos + piece.length();
    std::int64_t counted = pos;  // counted up to here
    for (; k < marks_.size() && marks_[k] < end; ++k) {
      const std::int64_t to = std::max(marks_[k], counted);
      breaks += PieceLineFeeds(piece, counted - pos, to - pos);
      counted = to;
      lines[mark_lines_moved_ ? mark_numbers_[k] : k] = breaks + 1;
    }
    if (k < marks_.size()) breaks += PieceLineFeeds(piece, counted - pos, piece.length());
    pos = end;
  };
  for (std::size_t i = 0; i < kAhead; ++i) fetch(i);
  for (std::size_t i = 0; i < pieces && k < marks_.size(); ++i) {
    fetch(i + kAhead);
    walk(piece_at(i));
  }
  for (; k < marks_.size(); ++k) lines[mark_lines_moved_ ? mark_numbers_[k] : k] = breaks + 1;
  return lines;
}

std::int64_t Document::Utf16Offset(std::int64_t pos) const {
  if (storage_ == Storage::kSingleByte) return pos;
  std::string prefix = Slice(0, pos);
  std::int64_t units = 0;
  for (char ch : prefix) {
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c & 0xC0) != 0x80) units += (c >= 0xF0 && c < 0xF8) ? 2 : 1;
  }
  return units;
}

std::int64_t Document::OffsetOfUtf16Unit(std::int64_t units) const {
  if (storage_ == Storage::kSingleByte) return std::min(units, size_);
  // Each unit takes at most three bytes.
  std::string prefix = Slice(0, std::min(size_, units * 3 + 4));
  std::int64_t counted = 0;
  std::int64_t i = 0;
  const std::int64_t n = static_cast<std::int64_t>(prefix.size());
  while (i < n && counted < units) {
    int len = SequenceLength(static_cast<unsigned char>(prefix[static_cast<std::size_t>(i)]));
    counted += len == 4 ? 2 : 1;
    i += len;
  }
  return std::min(i, size_);
}

Document::Anchor::Anchor(Document& doc, std::int64_t pos) : doc_(doc), pos_(pos) {
  doc_.anchors_.push_back(this);
}

Document::Anchor::~Anchor() {
  auto& list = doc_.anchors_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Document::Write(WriteSink& sink) const {
  if (byte_order_mark_) sink.Bytes(ByteOrderMark(source_encoding_));
  // Windows-1252 is held as its bytes and UTF-8 as itself; only UTF-16 is converted.
  const bool raw_is_output =
      source_encoding_ == SourceEncoding::kAnsi || source_encoding_ == SourceEncoding::kUtf8;
  if (raw_is_output && !needs_line_break_pass_) {
    // The stored bytes are the file's bytes: hand the pieces over as they are.
    ForEachStretch([&](std::string_view text) { sink.Bytes(text); }, &sink);
    return;
  }
  // UTF-16 is converted in chunks that end on a character boundary.
  const bool big_endian = source_encoding_ == SourceEncoding::kUtf16BE;
  std::string pending, converted, normalized;
  auto convert = [&](bool all) {
    std::size_t end = pending.size();
    if (!all) {
      std::size_t lead = end;
      while (lead > 0 && end - lead < 4 &&
             (static_cast<unsigned char>(pending[lead - 1]) & 0xC0) == 0x80)
        --lead;
      if (lead > 0 &&
          lead - 1 + std::size_t(SequenceLength(static_cast<unsigned char>(pending[lead - 1]))) >
              end)
        end = lead - 1;  // a character still to be completed
    }
    converted.clear();
    AppendWtf8AsUtf16(converted, std::string_view(pending).substr(0, end), big_endian);
    sink.Bytes(converted);
    pending.erase(0, end);
  };
  auto out = [&](std::string_view text) {
    if (raw_is_output) {
      sink.Bytes(text);
      return;
    }
    pending.append(text);
    if (pending.size() >= std::size_t(kReadChunk)) convert(false);
  };
  LineBreakNormalizer normalizer;
  ForEachStretch([&](std::string_view text) {
    if (!needs_line_break_pass_) return out(text);
    normalized.clear();
    normalizer.Feed(text, normalized);
    out(normalized);
  });
  if (needs_line_break_pass_) {
    normalized.clear();
    normalizer.Finish(normalized);
    out(normalized);
  }
  if (!raw_is_output) convert(true);
}

namespace {

class FunctionSink : public WriteSink {
 public:
  explicit FunctionSink(const std::function<void(std::string_view)>& f) : f_(f) {}
  void Bytes(std::string_view bytes) override {
    if (!bytes.empty()) f_(bytes);
  }

 private:
  const std::function<void(std::string_view)>& f_;
};

}  // namespace

void Document::Write(const std::function<void(std::string_view)>& sink) const {
  FunctionSink adapter(sink);
  Write(adapter);
}

std::string Document::Serialize() const {
  std::string out;
  Write([&out](std::string_view chunk) { out.append(chunk); });
  return out;
}

}  // namespace verifax
