// Loading a document: the file's bytes, their decoding and their line breaks.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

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

}  // namespace

void Document::SetOriginal(Buffer buffer, std::int64_t length) {
  index_.reset();
  original_ = std::move(buffer);
  loaded_ = std::string_view(original_.get(), static_cast<std::size_t>(length));
  before_.clear();
  after_.clear();
  cursor_pos_ = 0;
  size_ = length;
  if (length > 0) after_.push_back(Piece{original_.get(), length, 0});
}

namespace {

// Copies `text` into a buffer with room for its line-break growth and normalises there.
Buffer NormalizedCopy(std::string_view text, std::int64_t& length) {
  std::int64_t n = static_cast<std::int64_t>(text.size());
  std::int64_t growth = LineBreakGrowth(text.data(), n);
  Buffer buffer = Owned(Allocate(n + growth));
  if (n > 0) std::memcpy(buffer.get(), text.data(), text.size());  // data() may be null
  NormalizeInPlace(buffer.get(), n, growth);
  length = n + growth;
  return buffer;
}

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
  std::int64_t length = 0;
  Buffer normalized = NormalizedCopy(body, length);
  doc.SetOriginal(std::move(normalized), length);
  return doc;
}

Document Document::Load(const std::string& path,
                        const std::vector<std::vector<std::string>>& index_tags) {
  // Where it can, the text is read straight from the file's mapping: no copy of it is
  // made, and a document without defects is never copied at all. Elsewhere the file is
  // read in one go.
  std::string error_message;
  std::shared_ptr<MappedFile> mapping = MappedFile::Open(path, error_message);
  if (!error_message.empty()) throw InspectionError(error_message);
  ReadFileResult file;
  std::string_view bytes;
  if (mapping) {
    bytes = std::string_view(mapping->data(), mapping->size());
  } else {
    file = ReadWholeFile(path, 0);
    if (!file.ok) throw InspectionError(file.error_message);
    bytes = std::string_view(file.data.get(), static_cast<std::size_t>(file.size));
  }

  std::size_t bom = 0;
  SourceEncoding encoding = DetectEncoding(bytes, bom);
  std::string_view body = bytes.substr(bom);
  // The search for the tags starts at once, on the bytes as they are: they are nearly
  // always the text, and the checks below take a sweep over the file of their own.
  std::unique_ptr<TagIndex> index;
  if ((encoding == SourceEncoding::kAnsi || encoding == SourceEncoding::kUtf8) &&
      !index_tags.empty())
    index = std::make_unique<TagIndex>(body, index_tags);
  // The checks take the back half of the text first, while the search starts at the
  // front: the pages of the mapping are brought in by both threads, half each. The
  // halves meet just after a line feed, which no character or line break straddles, so
  // the checks of the halves add up to the check of the whole.
  const std::size_t half = body.size() / 2;
  const std::size_t newline = body.find('\n', half);
  const std::size_t split = newline == std::string_view::npos ? 0 : newline + 1;
  const std::string_view back = body.substr(split), front = body.substr(0, split);
  // Without a mark, the bytes as UTF-8 take part in how the file is read.
  Utf8Verdict verdict = Utf8Verdict::kAscii;
  auto sound = [&](std::string_view part) {
    if (encoding == SourceEncoding::kUtf8 && !IsValidUtf8(part)) return false;
    if (bom == 0 && verdict != Utf8Verdict::kInvalid)
      verdict = CombineVerdicts(verdict, ClassifyUtf8(part));
    return LineBreakGrowth(part.data(), std::int64_t(part.size())) == 0;
  };
  bool as_read = encoding == SourceEncoding::kAnsi || encoding == SourceEncoding::kUtf8;
  if (as_read && sound(back) && sound(front)) {
    // The text is the file's bytes after the mark, used where they are.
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
    doc.source_identity_ = mapping ? mapping->identity() : file.identity;
    if (!mapping && file.identity) {
      doc.read_path_ = path;
      doc.read_identity_ = file.identity;
    }
    doc.size_ = std::int64_t(body.size());
    if (!body.empty()) doc.after_.push_back(Piece{body.data(), doc.size_, 0});
    doc.mapping_ = std::move(mapping);
    if (file.data) doc.original_ = Owned(file.data.release());
    // The passes want the search's results before anything else: this thread helps it
    // finish.
    if (index) index->Help();
    doc.index_ = std::move(index);
    doc.loaded_ = body;
    return doc;
  }
  index.reset();
  Document doc = FromBytes(bytes);
  if (mapping && !mapping->intact()) throw InspectionError(FileChangedMessage(path));
  // The text is a copy: whether the file is written to later is told by its identity.
  if (auto identity = mapping ? mapping->identity() : file.identity) {
    doc.read_path_ = path;
    doc.read_identity_ = identity;
  }
  return doc;
}

}  // namespace verifax
