#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "inspection/document.h"
#include "schema/finding.h"
#include "schema/xml_declaration.h"

namespace verifax::schema {

/// The document text as the XML parser reads it: UTF-8, piece by piece, decoded as the
/// file's declaration says, exactly as the file would be written (a character that
/// Windows-1252 cannot hold is written, and so read, as "?"). Holds one piece at a time,
/// never a second copy of the text.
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

  /// Once the whole text was read: a warning about the encoding (declared Windows-1252
  /// but written in UTF-8; an encoding the check does not know; a byte-order mark that
  /// disagrees with the declaration), or nothing.
  std::optional<Finding> EncodingWarning() const;

 private:
  void Scan(std::string_view bytes);

  const Document& document_;
  std::string_view declared_;
  std::string declared_copy_;
  DeclaredCharset charset_ = DeclaredCharset::kNone;
  bool single_byte_ = true;   // the text as written is single bytes
  bool pass_through_ = true;  // ... that are already UTF-8 (declared so)
  std::int64_t pos_ = 0;
  std::string buffer_;
  std::string bytes_;  // an upgraded text made single bytes again

  // Whether a Windows-1252 text's bytes are UTF-8 after all.
  std::int64_t first_high_ = -1;  // offset of the first byte above 0x7F
  bool all_utf8_ = true;
  int continuation_ = 0;  // continuation bytes still expected
};

}  // namespace verifax::schema
