#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace verifax {

/// Writes JSON text straight into a string, laid out as nlohmann::json's dump(2) lays out
/// the same values (two blanks per level, `"key": value`, an empty object or array as `{}`
/// or `[]`, bytes that are not UTF-8 as U+FFFD), without building a tree of them first:
/// a report with many thousand repairs costs its text and no more.
class JsonWriter {
 public:
  /// Writes to the end of `out`; `depth` is the level of the first value written, for
  /// text that goes inside a larger document.
  explicit JsonWriter(std::string& out, int depth = 0) : out_(out), depth_(depth) {}
  /// Writes on from where `other` stands (inside the same objects and arrays) to the end of
  /// `out`: what `other` would write next, written elsewhere.
  JsonWriter(const JsonWriter& other, std::string& out)
      : out_(out), depth_(other.depth_), open_(other.open_), after_key_(other.after_key_) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  /// The key (ASCII) of the next value of the object being written.
  void Key(std::string_view key);

  /// A value whose JSON text the caller writes itself, in pieces: `first` now (what
  /// separates it from the value before comes first), the rest with Raw.
  void RawValue(std::string_view first);
  void Raw(std::string_view more) { out_.append(more); }
  /// The text written to, for a raw value's rest written in place.
  std::string& text() { return out_; }
  /// The level of the next key or element (its indentation is two blanks per level).
  int Level() const { return depth_ + static_cast<int>(open_.size()); }
  /// Counts `n` elements of the array being written whose text the caller wrote elsewhere,
  /// each after what separates it from the one before (a comma unless it is the first, a
  /// line break and the indentation of Level()).
  void AddedValues(std::size_t n) { open_.back().count += n; }
  /// Leaves the value of the last Key to be written later: where it goes in the text.
  std::size_t Placeholder();

  void String(std::string_view text);
  /// The same for a text known to be ASCII.
  void AsciiString(std::string_view text);
  /// The same for a text that IsPlain.
  void PlainString(std::string_view text);
  /// ASCII with nothing to escape (no control character, quote or backslash).
  static bool IsPlain(std::string_view text);
  void Int(std::int64_t value);
  void Bool(bool value);
  void Null();

  /// A string as its JSON text, quotes included.
  static void AppendString(std::string& out, std::string_view text);
  static void AppendAscii(std::string& out, std::string_view text);
  /// `text` as a JSON string at `at`, which has room for 6 bytes for each of its and 2 more,
  /// where it is ASCII without a CR (`at` then moved past it); false where it is not, what
  /// the room holds then meaning nothing. `padded`: 16 bytes after the text may be read,
  /// and the room has 16 bytes more, so that a short text is copied in one go.
  static bool PutAscii(char*& at, std::string_view text, bool padded = false);

 private:
  // Before a value: in an array, what separates it from the one before.
  void BeforeValue();
  void Indent(int depth);
  // A line break (after a comma unless `first`) and the indentation of `depth`.
  void NewLine(bool first, int depth);

  std::string& out_;
  int depth_;
  // For each open object or array: whether it is an object, and how many it holds so far.
  struct Open {
    bool object;
    std::size_t count;
  };
  std::vector<Open> open_;
  bool after_key_ = false;
};

}  // namespace verifax
