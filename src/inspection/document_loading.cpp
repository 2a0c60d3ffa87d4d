// Loading a document: the file's bytes, their decoding and their line breaks.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "inspection/document.h"
#include "inspection/errors.h"
#include "inspection/file_io.h"
#include "inspection/line_breaks.h"
#include "inspection/mapped_file.h"
#include "inspection/tag_index.h"

namespace verifax {

namespace {

char* Allocate(std::int64_t bytes) {
  void* p = std::malloc(static_cast<std::size_t>(std::max<std::int64_t>(bytes, 1)));
  if (!p) throw std::bad_alloc();
  return static_cast<char*>(p);
}

void FreeBuffer(char* p) {
  std::free(p);
}

using Buffer = std::unique_ptr<char, void (*)(char*)>;

Buffer Owned(char* p) {
  return Buffer(p, &FreeBuffer);
}

// Pieces of a file read in turn.
constexpr std::int64_t kReadPiece = 1 << 20;

// UTF-16 bytes, arriving in pieces, decoded to WTF-8 in one buffer. The buffer is asked
// for at the largest size the text can take (three bytes for each unit); the system gives
// memory only to the part that is written.
class Utf16Decoder {
 public:
  Utf16Decoder(bool big_endian, std::int64_t size_hint) : big_endian_(big_endian) {
    text_.reserve(static_cast<std::size_t>(size_hint / 2 * 3 + 16));
  }

  void Feed(std::string_view bytes) {
    // What waited at the end of the last piece goes first.
    std::string joined;
    if (!held_.empty()) {
      joined = held_;
      joined.append(bytes);
      bytes = joined;
    }
    const std::size_t keep = Keep(bytes);
    AppendUtf16AsWtf8(text_, bytes.substr(0, bytes.size() - keep), big_endian_);
    held_.assign(bytes.substr(bytes.size() - keep));
  }

  /// The text; a trailing odd byte is dropped, as for a whole file.
  std::string Finish() {
    AppendUtf16AsWtf8(text_, held_, big_endian_);
    held_.clear();
    return std::move(text_);
  }

 private:
  // How many bytes at the end of `bytes` must wait for the next piece: an odd byte, and
  // a high surrogate before it.
  std::size_t Keep(std::string_view bytes) const {
    std::size_t keep = bytes.size() % 2;
    const std::size_t whole = bytes.size() - keep;
    if (whole >= 2) {
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + whole - 2;
      const unsigned unit = big_endian_ ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
      if (unit >= 0xD800 && unit <= 0xDBFF) keep += 2;
    }
    return keep;
  }

  bool big_endian_;
  std::string text_;
  std::string held_;
};

// What the loading learns of a text besides its tags, stretch by stretch (on two threads
// at once, each on stretches of its own): where its line breaks stand, and what its bytes
// are as UTF-8. For the latter the text is cut before bytes below 0x80, which no UTF-8
// character straddles, so the verdicts of the pieces add up to the verdict on the whole.
class TextSurvey {
 public:
  TextSurvey(std::string_view text, bool classify)
      : text_(text),
        breaks_(LineBreakMap::Uncounted(text)),
        classify_(classify),
        verdicts_(classify ? static_cast<std::size_t>(
                                 (text.size() + TagIndex::kWorkBlock - 1) / TagIndex::kWorkBlock)
                           : 0,
                  Utf8Verdict::kAscii) {}

  // The stretch [from, to): `from` a multiple of TagIndex::kWorkBlock, `to` the next one
  // or the end of the text.
  void Block(std::int64_t from, std::int64_t to) {
    breaks_.CountBlocks(from / LineBreakMap::kBlock,
                        (to + LineBreakMap::kBlock - 1) / LineBreakMap::kBlock);
    // Once a piece is not UTF-8, the whole is not: the rest need not be looked at.
    if (!classify_ || invalid_.load(std::memory_order_relaxed)) return;
    const std::int64_t begin = CutAt(from), end = CutAt(to);
    if (begin >= end) return;
    const Utf8Verdict v = ClassifyUtf8(text_.substr(static_cast<std::size_t>(begin),
                                                    static_cast<std::size_t>(end - begin)));
    verdicts_[static_cast<std::size_t>(from / TagIndex::kWorkBlock)] = v;
    if (v == Utf8Verdict::kInvalid) invalid_.store(true, std::memory_order_relaxed);
  }

  // Once every stretch is done.
  LineBreakMap TakeBreaks() {
    breaks_.Finish();
    return std::move(breaks_);
  }
  Utf8Verdict verdict() const {
    if (invalid_.load()) return Utf8Verdict::kInvalid;
    Utf8Verdict all = Utf8Verdict::kAscii;
    for (Utf8Verdict v : verdicts_) all = CombineVerdicts(all, v);
    return all;
  }

 private:
  // Where a piece that would start at `at` starts: at the first byte from there on that is
  // below 0x80 (the end of the text if none is).
  std::int64_t CutAt(std::int64_t at) const {
    const auto size = static_cast<std::int64_t>(text_.size());
    if (at == 0) return 0;
    while (at < size && static_cast<unsigned char>(text_[static_cast<std::size_t>(at)]) >= 0x80)
      ++at;
    return at;
  }

  std::string_view text_;
  LineBreakMap breaks_;
  bool classify_;
  std::vector<Utf8Verdict> verdicts_;  // one per stretch, each written by one thread
  std::atomic<bool> invalid_{false};
};

}  // namespace

Document Document::FromBytes(std::string_view bytes) {
  Document doc;
  std::size_t bom = 0;
  doc.source_encoding_ = DetectEncoding(bytes, bom);
  doc.byte_order_mark_ = bom > 0;
  std::string_view body = bytes.substr(bom);
  std::string decoded;
  switch (doc.source_encoding_) {
    case SourceEncoding::kAnsi: {  // no byte-order mark
      const UnmarkedReading reading = ReadingWithoutMark(body, ClassifyUtf8(body));
      doc.source_encoding_ = reading.encoding;
      doc.ascii_values_ = reading.ascii_values;
      doc.storage_ = reading.encoding == SourceEncoding::kAnsi ? Storage::kSingleByte
                                                                : Storage::kUtf8;
      break;
    }
    case SourceEncoding::kUtf8:
      doc.storage_ = Storage::kUtf8;
      if (!IsValidUtf8(body)) body = {};
      break;
    case SourceEncoding::kUtf16LE:
    case SourceEncoding::kUtf16BE:
      doc.storage_ = Storage::kUtf8;
      AppendUtf16AsWtf8(decoded, body, doc.source_encoding_ == SourceEncoding::kUtf16BE);
      body = decoded;
      break;
  }
  doc.original_ = Owned(Allocate(static_cast<std::int64_t>(body.size())));
  if (!body.empty()) std::memcpy(doc.original_.get(), body.data(), body.size());
  const std::string_view text(doc.original_.get(), body.size());
  doc.breaks_ = LineBreakMap(text);
  doc.Adopt(text);
  return doc;
}

Document Document::Load(const std::string& path,
                        const std::vector<std::vector<std::string>>& index_tags) {
  // Where it can, the text is read straight from the file's mapping: no copy of it is
  // made, and a document without defects is never copied at all. Elsewhere the file is
  // read in one go. A UTF-16 file is decoded as it is read.
  std::string error_message;
  std::shared_ptr<MappedFile> mapping = MappedFile::Open(path, error_message);
  if (!error_message.empty()) throw InspectionError(error_message);
  std::string mark;  // the first bytes, for the byte-order mark
  if (mapping) {
    mark.assign(mapping->data(), std::min<std::size_t>(mapping->size(), 3));
  } else {
    ReadFileResult peek = ReadFileInPieces(path, 3, [&](std::string_view bytes) {
      mark.append(bytes);
      return mark.size() < 3;
    });
    if (!peek.ok) throw InspectionError(peek.error_message);
  }
  std::size_t bom = 0;
  const SourceEncoding encoding = DetectEncoding(mark, bom);
  if (encoding == SourceEncoding::kUtf16LE || encoding == SourceEncoding::kUtf16BE) {
    mapping.reset();
    return LoadUtf16(path, encoding, bom, index_tags);
  }

  ReadFileResult file;
  std::string_view bytes;
  if (mapping) {
    bytes = std::string_view(mapping->data(), mapping->size());
  } else {
    file = ReadWholeFile(path, 0);
    if (!file.ok) throw InspectionError(file.error_message);
    bytes = std::string_view(file.data.get(), static_cast<std::size_t>(file.size));
  }
  std::string_view body = bytes.substr(std::min(bom, bytes.size()));
  // One trip of the text from memory, stretch by stretch, for all that the loading wants
  // of it: its line breaks, what its bytes are as UTF-8 (without a mark they take part in
  // how the file is read; with one they must be UTF-8) and, on the same stretch while it
  // is in the cache, the tags the caller will look for. The search's thread goes from the
  // front and this one from the back.
  TextSurvey survey(body, encoding == SourceEncoding::kUtf8 || bom == 0);
  auto survey_block = [&survey](std::int64_t from, std::int64_t to) { survey.Block(from, to); };
  std::unique_ptr<TagIndex> index;
  if (!index_tags.empty()) {
    index = std::make_unique<TagIndex>(body, index_tags, survey_block);
    index->Help();
    index->WaitForBlockWork();
  } else {
    const auto size = static_cast<std::int64_t>(body.size());
    for (std::int64_t from = 0; from < size; from += TagIndex::kWorkBlock)
      survey_block(from, std::min(size, from + TagIndex::kWorkBlock));
  }
  LineBreakMap breaks = survey.TakeBreaks();
  const Utf8Verdict verdict = survey.verdict();
  const bool valid = encoding != SourceEncoding::kUtf8 || verdict != Utf8Verdict::kInvalid;

  Document doc;
  doc.source_encoding_ = encoding;
  doc.byte_order_mark_ = bom > 0;
  if (bom == 0) {
    const UnmarkedReading reading = ReadingWithoutMark(body, verdict);
    doc.source_encoding_ = reading.encoding;
    doc.ascii_values_ = reading.ascii_values;
  }
  doc.storage_ =
      doc.source_encoding_ == SourceEncoding::kAnsi ? Storage::kSingleByte : Storage::kUtf8;
  if (!valid) {
    // A file marked UTF-8 that is not: its text is empty.
    index.reset();
    body = {};
    breaks = LineBreakMap(body);
  }
  doc.source_identity_ = mapping ? mapping->identity() : file.identity;
  if (!mapping && file.identity) {
    doc.read_path_ = path;
    doc.read_identity_ = file.identity;
  }
  doc.breaks_ = std::move(breaks);
  doc.Adopt(body);
  doc.mapping_ = std::move(mapping);
  if (file.data) doc.original_ = Owned(file.data.release());
  doc.index_ = std::move(index);
  return doc;
}

Document Document::LoadUtf16(const std::string& path, SourceEncoding encoding, std::size_t bom,
                             const std::vector<std::vector<std::string>>& index_tags) {
  const std::optional<FileIdentity> before = IdentityOfFile(path);
  Utf16Decoder decoder(encoding == SourceEncoding::kUtf16BE, before ? before->size : 0);
  std::size_t skip = bom;
  ReadFileResult file = ReadFileInPieces(path, kReadPiece, [&](std::string_view bytes) {
    const std::size_t skipped = std::min(skip, bytes.size());
    skip -= skipped;
    decoder.Feed(bytes.substr(skipped));
    return true;
  });
  if (!file.ok) throw InspectionError(file.error_message);
  Document doc;
  doc.source_encoding_ = encoding;
  doc.byte_order_mark_ = true;
  doc.storage_ = Storage::kUtf8;
  doc.decoded_ = std::make_unique<const std::string>(decoder.Finish());
  doc.source_identity_ = file.identity;
  if (file.identity) {
    doc.read_path_ = path;
    doc.read_identity_ = file.identity;
  }
  doc.breaks_ = LineBreakMap(*doc.decoded_);
  doc.Adopt(*doc.decoded_);
  if (!index_tags.empty()) {
    auto index = std::make_unique<TagIndex>(doc.loaded_, index_tags);
    index->Help();
    doc.index_ = std::move(index);
  }
  return doc;
}

}  // namespace verifax
