#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "inspection/document.h"
#include "schema/finding.h"
#include "schema/xml_declaration.h"

namespace verifax::schema {

/// The document text as the XML parser reads it: UTF-8, piece by piece. A text read from a
/// file with a byte-order mark is its characters, whatever the file declares; any other
/// is held in the bytes it is written in, and those are decoded as the file's declaration
/// says, as the authority reads them. Holds one piece at a time, never a second copy of
/// the text; the pieces are the same for the same text, however the document holds it.
class XmlInput {
 public:
  explicit XmlInput(const Document& document);

  /// The next piece of UTF-8; empty at the end.
  std::string_view Next();

  /// Bytes of the document text read so far, and in all.
  std::int64_t done() const { return pos_; }
  std::int64_t total() const { return document_.size(); }

  /// Whether the text is handed to the parser as it is (UTF-8 already), or decoded from
  /// single bytes.
  bool decoded() const { return single_byte_ && !pass_through_; }

  /// Once the parse ended: a warning about the encoding (declared Windows-1252 but
  /// written in UTF-8; an encoding the check does not know; a byte-order mark that
  /// disagrees with the declaration), or nothing. Reads what the parse left unread.
  std::optional<Finding> EncodingWarning();

 private:
  // Takes in `bytes`, which stand at offset `at`, in order.
  void Scan(std::int64_t at, std::string_view bytes);

  const Document& document_;
  std::string_view declared_;
  std::string declared_copy_;
  DeclaredCharset charset_ = DeclaredCharset::kNone;
  bool single_byte_ = true;   // the text is held as the bytes written (no byte-order mark)
  bool pass_through_ = true;  // ... that are declared UTF-8
  std::int64_t pos_ = 0;
  std::string buffer_;
  std::string gathered_;  // a piece of text that spans pieces of the document

  // Whether a Windows-1252 text's bytes are UTF-8 after all.
  std::int64_t first_high_ = -1;  // offset of the first byte above 0x7F
  bool all_utf8_ = true;
  int continuation_ = 0;  // continuation bytes still expected
};

}  // namespace verifax::schema
