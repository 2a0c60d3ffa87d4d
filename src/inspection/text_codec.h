#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace verifax {

/// How a document file was stored: by its byte-order mark, or, a file without one, by
/// its XML declaration and its bytes (see ReadingWithoutMark).
enum class SourceEncoding {
  kAnsi,     ///< Windows-1252 (never with a byte-order mark)
  kUtf8,     ///< UTF-8: EF BB BF, or no mark at all
  kUtf16LE,  ///< FF FE
  kUtf16BE,  ///< FE FF
};

/// Detects the byte-order mark (tested in the order FF FE, FE FF, EF BB BF) and returns
/// its length in `bom_size`; kAnsi, with 0, for a file without one.
SourceEncoding DetectEncoding(std::string_view bytes, std::size_t& bom_size);

/// The encoding that the XML declaration at the very start of `bytes` names (the value of
/// its `encoding`, as written); empty when there is no declaration or it names none.
std::string_view DeclaredEncodingName(std::string_view bytes);

/// What bytes are as UTF-8.
enum class Utf8Verdict {
  kAscii,    ///< only bytes below 0x80
  kUtf8,     ///< valid UTF-8 (IsValidUtf8) with at least one byte of 0x80 or above
  kInvalid,  ///< not valid UTF-8
};
Utf8Verdict ClassifyUtf8(std::string_view bytes);

/// The verdict on two stretches read one after the other, each judged on its own (they
/// must meet between two characters).
Utf8Verdict CombineVerdicts(Utf8Verdict a, Utf8Verdict b);

/// How the text of a file without a byte-order mark is read, and how values are written
/// into it.
struct UnmarkedReading {
  SourceEncoding encoding = SourceEncoding::kUtf8;  ///< kUtf8 or kAnsi
  /// Values are written in ASCII, each other character as a character reference: the
  /// bytes contradict the declaration, or it names an encoding not known here, so the
  /// file may be read either way; a reference reads the same in both.
  bool ascii_values = false;
};

/// A file without a byte-order mark is in the encoding its XML declaration names (letter
/// case ignored: UTF-8; Windows-1252, cp1252, ISO-8859-1 and latin1 as Windows-1252), in
/// UTF-8 where it names none. Where its bytes say otherwise, they decide how it is read:
/// a file declared UTF-8 (or undeclared) whose bytes are not UTF-8 is read as
/// Windows-1252, one declared Windows-1252 whose bytes are UTF-8 with some non-ASCII
/// character is read as UTF-8, and values go into both in ASCII. An encoding not known
/// here is read as UTF-8 when its bytes are that, else as Windows-1252, with ASCII values.
/// `verdict` is ClassifyUtf8 of all of `bytes`.
UnmarkedReading ReadingWithoutMark(std::string_view bytes, Utf8Verdict verdict);

/// The byte-order mark written back for an encoding ("" for kAnsi).
std::string_view ByteOrderMark(SourceEncoding encoding);

// --- Windows-1252 -----------------------------------------------------------------
// Every byte maps to one BMP character. The five bytes Windows-1252 leaves unassigned
// (0x81 0x8D 0x8F 0x90 0x9D) map to U+0081 U+008D U+008F U+0090 U+009D and back, so
// every byte round-trips.

/// The character for one Windows-1252 byte.
char32_t Cp1252ToUnicode(unsigned char byte);

/// The Windows-1252 byte of a character; false when the code page cannot hold it.
bool UnicodeToCp1252(char32_t ch, unsigned char& byte);

/// Appends Windows-1252 bytes to `out` as UTF-8.
void AppendCp1252AsUtf8(std::string& out, std::string_view cp1252);

/// True when every character of the UTF-8 (or WTF-8) text has a Windows-1252 byte.
bool FitsCp1252(std::string_view utf8);

/// Appends a UTF-8 (or WTF-8) text to `out` in Windows-1252; a character the code page
/// cannot hold becomes one "?" per code point (an unpaired surrogate counts as one).
void AppendUtf8AsCp1252(std::string& out, std::string_view utf8);

/// Appends a UTF-8 (or WTF-8) text to `out` as characters of an XML document in
/// Windows-1252 or, with `ascii_only`, in ASCII: a character that cannot be held so is
/// written as a decimal character reference ("&#321;" for "Ł"). An unpaired surrogate
/// or a malformed byte, which no XML document can hold, is written as "&#65533;" (U+FFFD).
void AppendUtf8AsXmlCharacters(std::string& out, std::string_view utf8, bool ascii_only);

// --- UTF-8 ------------------------------------------------------------------------

/// Appends one character (a code point up to U+10FFFF) to `out` in UTF-8.
void AppendCodePointAsUtf8(std::string& out, char32_t cp);

/// Strict UTF-8 check: overlong forms, encoded surrogates, code points past U+10FFFF
/// and truncated sequences are invalid.
bool IsValidUtf8(std::string_view bytes);

/// Copies a WTF-8 text to UTF-8 proper, writing U+FFFD for each unpaired surrogate
/// (for output to terminals and other programs).
std::string Wtf8ToUtf8(std::string_view wtf8);

// --- UTF-16 -----------------------------------------------------------------------
// Inside the engine, text decoded from UTF-16 is held as WTF-8: UTF-8 in which an
// unpaired surrogate is written as its own three-byte sequence (ED A0..BF xx). That keeps
// every 16-bit unit of a document, paired or not, for the write-back.

/// Appends UTF-16 bytes (without the byte-order mark) to `out` as WTF-8. A trailing odd
/// byte is not part of any unit and is dropped.
void AppendUtf16AsWtf8(std::string& out, std::string_view bytes, bool big_endian);

/// Appends a WTF-8 text to `out` as UTF-16 bytes in the given byte order.
void AppendWtf8AsUtf16(std::string& out, std::string_view wtf8, bool big_endian);

}  // namespace verifax
