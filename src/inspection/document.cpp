#include "inspection/document.h"

#include <algorithm>
#include <cstring>

#include "inspection/file_io.h"
#include "inspection/line_breaks.h"
#include "inspection/mapped_file.h"
#include "inspection/tag_index.h"
#include "inspection/text_util.h"

namespace verifax {

namespace {

// Size of the blocks that hold repaired values.
constexpr std::size_t kAddedBlock = 64 * 1024;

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
  original_ = std::move(other.original_);
  mapping_ = std::move(other.mapping_);
  added_blocks_ = std::move(other.added_blocks_);
  added_free_ = other.added_free_;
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
  mark_count_ = other.mark_count_;
  other.marks_.clear();
  other.mark_count_ = 0;
  anchors_.clear();
  other.before_.clear();
  other.after_.clear();
  other.size_ = other.cursor_pos_ = 0;
  return *this;
}

void Document::Locate(std::int64_t pos) const {
  // Afterwards after_.back() is the piece holding `pos` (or after_ is empty at the end).
  while (!before_.empty() && pos < cursor_pos_) {
    after_.push_back(before_.back());
    before_.pop_back();
    cursor_pos_ -= after_.back().length;
  }
  while (!after_.empty() && pos >= cursor_pos_ + after_.back().length && after_.size() > 1) {
    cursor_pos_ += after_.back().length;
    before_.push_back(after_.back());
    after_.pop_back();
  }
}

char Document::at(std::int64_t pos) const {
  Locate(pos);
  return after_.back().data[pos - cursor_pos_];
}

bool Document::MatchAt(std::int64_t pos, std::string_view tag) const {
  Locate(pos);
  const Piece& piece = after_.back();
  std::int64_t offset = pos - cursor_pos_;
  std::int64_t n = static_cast<std::int64_t>(tag.size());
  if (offset + n <= piece.length) {
    const char* p = piece.data + offset;
    for (std::int64_t k = 0; k < n; ++k)
      if (AsciiUpperChar(p[k]) != tag[k]) return false;
    return true;
  }
  for (std::int64_t k = 0; k < n; ++k)
    if (AsciiUpperChar(at(pos + k)) != tag[k]) return false;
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
    if (pos >= base + piece.length) break;
    std::int64_t offset = pos - base;
    // Candidates that lie wholly in this piece are found fast; one that runs on into the
    // next piece is confirmed character by character.
    const std::int64_t piece_last = std::min(piece.length - 1, last - base);
    const std::int64_t inside_last = n >= 3 ? std::min(piece.length - n, piece_last) : -1;
    std::int64_t candidate = -1;
    if (offset <= inside_last) {
      std::int64_t hit = TagIndex::kUnavailable;
      if (slot >= 0 && piece.source_offset >= 0 &&
          piece.data == loaded_.data() + piece.source_offset) {
        // Bytes as loaded: the index knows where the tag stands in them.
        hit = index_->Next(slot, piece.source_offset + offset, piece.source_offset + inside_last);
        if (hit >= 0) {
          hit -= piece.source_offset;
          const char* at_hit = piece.data + hit;
          for (std::int64_t k = 0; k < n && hit >= 0; ++k)
            if (AsciiUpperChar(at_hit[k]) != tag[static_cast<std::size_t>(k)])
              hit = TagIndex::kUnavailable;  // the mapping changed under us: look again
        }
      }
      if (hit == TagIndex::kUnavailable) hit = FindTagInText(piece.data, offset, inside_last, tag);
      if (hit >= 0) return base + hit;
      offset = inside_last + 1;
    }
    for (; candidate < 0 && offset <= piece_last; ++offset)
      if (piece.data[offset] == '<') candidate = base + offset;
    if (candidate < 0) {
      pos = base + piece.length;
      continue;
    }
    if (MatchAt(candidate, tag)) return candidate;
    pos = candidate + 1;
  }
  return -1;
}

std::string_view Document::ContiguousFrom(std::int64_t pos) const {
  if (pos < 0 || pos >= size_) return {};
  Locate(pos);
  const Piece& piece = after_.back();
  std::int64_t offset = pos - cursor_pos_;
  return std::string_view(piece.data + offset, static_cast<std::size_t>(piece.length - offset));
}

std::int64_t Document::LoadedOffset(std::int64_t pos) const {
  if (pos < 0 || pos >= size_) return -1;
  Locate(pos);
  const Piece& piece = after_.back();
  if (piece.source_offset < 0 || piece.data != loaded_.data() + piece.source_offset) return -1;
  return piece.source_offset + (pos - cursor_pos_);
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
    std::int64_t offset = pos - cursor_pos_;
    std::int64_t take = std::min(piece.length - offset, to - pos);
    out.append(piece.data + offset, static_cast<std::size_t>(take));
    pos += take;
  }
  return out;
}

std::string Document::Contents() const {
  return Slice(0, size_);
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
  if (storage_ == Storage::kUtf8) return std::string(raw);
  std::string out;
  AppendCp1252AsUtf8(out, raw);
  return out;
}

std::string Document::Encode(std::string_view utf8) const {
  if (storage_ == Storage::kUtf8 && !ascii_values_) return std::string(utf8);
  std::string out;
  AppendUtf8AsXmlCharacters(out, utf8, ascii_values_ || storage_ == Storage::kUtf8);
  return out;
}

const char* Document::StoreAdded(std::string_view raw) {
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
  return stored;
}

void Document::Replace(std::int64_t pos, std::int64_t count, std::string_view raw) {
  pos = std::clamp<std::int64_t>(pos, 0, size_);
  count = std::clamp<std::int64_t>(count, 0, size_ - pos);
  std::int64_t inserted = static_cast<std::int64_t>(raw.size());

  Locate(pos);
  // Split the piece at `pos` so that `pos` starts a piece.
  if (!after_.empty() && pos > cursor_pos_) {
    Piece& piece = after_.back();
    std::int64_t head = pos - cursor_pos_;
    Piece first{piece.data, head, piece.source_offset};
    piece.data += head;
    piece.length -= head;
    if (piece.source_offset >= 0) piece.source_offset += head;
    before_.push_back(first);
    cursor_pos_ = pos;
    if (piece.length == 0) after_.pop_back();
  }
  // Drop `count` bytes from the pieces that follow.
  for (std::int64_t left = count; left > 0 && !after_.empty();) {
    Piece& piece = after_.back();
    if (piece.length <= left) {
      left -= piece.length;
      after_.pop_back();
    } else {
      piece.data += left;
      piece.length -= left;
      if (piece.source_offset >= 0) piece.source_offset += left;
      left = 0;
    }
  }
  if (inserted > 0) {
    before_.push_back(Piece{StoreAdded(raw), inserted, -1});
    cursor_pos_ += inserted;
  }
  size_ += inserted - count;
  if (raw.find_first_of("\r\n") != std::string_view::npos) needs_line_break_pass_ = true;
  std::int64_t delta = inserted - count;
  if (delta != 0) {
    for (Anchor* anchor : anchors_)
      if (anchor->pos_ >= pos + count) anchor->pos_ += delta;
  }
  if (!marks_.empty()) {
    // Those at or after the replaced stretch move by the change, those inside it go to its
    // start; the order stays. In a forward sweep the loop finds nothing to move.
    auto it = std::lower_bound(marks_.begin(), marks_.end(), pos,
                               [](const MarkedPosition& m, std::int64_t p) { return m.pos < p; });
    for (; it != marks_.end(); ++it) {
      if (it->pos >= pos + count) {
        if (delta == 0) break;
        it->pos += delta;
      } else if (it->pos > pos) {
        it->pos = pos;
      }
    }
  }
}

std::size_t Document::Mark(std::int64_t pos) {
  pos = std::clamp<std::int64_t>(pos, 0, size_);
  auto it = std::upper_bound(marks_.begin(), marks_.end(), pos,
                             [](std::int64_t p, const MarkedPosition& m) { return p < m.pos; });
  marks_.insert(it, MarkedPosition{pos, mark_count_});
  return mark_count_++;
}

std::vector<std::int64_t> Document::MarkLines() const {
  std::vector<std::int64_t> lines(mark_count_, 0);
  std::size_t k = 0;        // the next mark
  std::int64_t breaks = 0;  // line breaks before `pos`
  std::int64_t pos = 0;
  if (needs_line_break_pass_) {
    // A repair put in a lone CR or LF, which the write makes a line break of its own.
    const std::string text = Contents();
    for (; k < marks_.size(); ++k) {
      for (; pos < marks_[k].pos; ++pos) {
        const char c = text[std::size_t(pos)];
        if (c == '\n' || (c == '\r' && (pos + 1 == size_ || text[std::size_t(pos + 1)] != '\n')))
          ++breaks;
      }
      lines[marks_[k].number] = breaks + 1;
    }
    return lines;
  }
  // Every line break is CR LF: count the line feeds, piece by piece.
  auto walk = [&](const Piece& piece) {
    const std::int64_t end = pos + piece.length;
    const char* data = piece.data;
    std::int64_t counted = pos;  // counted up to here
    for (; k < marks_.size() && marks_[k].pos < end; ++k) {
      const std::int64_t to = std::max(marks_[k].pos, counted);
      breaks += std::count(data + (counted - pos), data + (to - pos), '\n');
      counted = to;
      lines[marks_[k].number] = breaks + 1;
    }
    if (k < marks_.size()) breaks += std::count(data + (counted - pos), data + piece.length, '\n');
    pos = end;
  };
  for (const Piece& piece : before_) {
    if (k == marks_.size()) break;
    walk(piece);
  }
  for (auto it = after_.rbegin(); it != after_.rend() && k < marks_.size(); ++it) walk(*it);
  for (; k < marks_.size(); ++k) lines[marks_[k].number] = breaks + 1;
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
    auto emit = [&](const Piece& piece) {
      sink.Bytes(std::string_view(piece.data, static_cast<std::size_t>(piece.length)));
    };
    for (const Piece& piece : before_) emit(piece);
    for (auto it = after_.rbegin(); it != after_.rend(); ++it) emit(*it);
    return;
  }
  std::string text = Contents();
  if (needs_line_break_pass_) text = NormalizeLineBreaks(text);
  if (raw_is_output) {
    sink.Bytes(text);
    return;
  }
  // Convert in chunks that end on a character boundary.
  constexpr std::size_t kChunk = 1 << 20;
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = std::min(text.size(), pos + kChunk);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    out.clear();
    std::string_view piece = std::string_view(text).substr(pos, end - pos);
    AppendWtf8AsUtf16(out, piece, source_encoding_ == SourceEncoding::kUtf16BE);
    sink.Bytes(out);
    pos = end;
  }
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
