#pragma once

#include <string_view>

namespace verifax::schema {

/// The character sets a document may declare that the check reads itself. Anything else
/// is read as Windows-1252 (single-byte text) or as UTF-8 (text held as UTF-8).
enum class DeclaredCharset { kNone, kUtf8, kUtf16, kWindows1252, kLatin1, kAscii, kOther };

/// The value of `encoding` in the XML declaration that starts `text` ("" when the text
/// has no declaration or the declaration names no encoding).
std::string_view DeclaredEncoding(std::string_view text);

/// Which character set an encoding name stands for, letter case ignored ("windows-1252",
/// "CP1252", "ISO-8859-1", "latin1", "UTF-8", "us-ascii", ...). kNone for "".
DeclaredCharset CharsetNamed(std::string_view encoding);

}  // namespace verifax::schema
