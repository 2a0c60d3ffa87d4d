// The report's JSON, written as it goes, laid out byte for byte as the JSON library lays
// out the same values (dump(2), bytes that are not UTF-8 as U+FFFD).

#include "cli/json_writer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace verifax {
namespace {

using Json = nlohmann::ordered_json;

std::string Dumped(const Json& json) {
  return json.dump(2, ' ', false, Json::error_handler_t::replace);
}

// Strings: plain, each character JSON escapes, long enough for the 16-byte scan with the
// character to escape in either part, UTF-8, and bytes that are not UTF-8.
const std::vector<std::string> kStrings = {
    "",
    "plain text",
    "quote \" inside",
    "back\\slash",
    std::string("nul \0 and \x01\x1f", 12),
    "\b\t\n\f\r",
    "delete \x7f stays",
    "sixteen bytes ok then \"quoted\" later",
    "a long plain line well over sixteen bytes, then a tab\t",
    "fifteen bytes..\"sixteen more bytes",
    std::string(40, '\x01'),
    std::string(20, 'a') + std::string(20, '\x1f'),
    "sixteen plain bytes and more, then a CR\r",
    "Conceição, Łódź €",
    "Latin-1 \xE9 is not UTF-8",
    "cut \xC3",
    "\xFF\xFE",
    "Un",
    "short \"q\"",
    "fifteen bytes\t!",
    "café \"with\" \\ and\r\n",
};

TEST(JsonWriterTest, StringsAsTheLibraryWritesThem) {
  for (const std::string& text : kStrings) {
    SCOPED_TRACE(Dumped(Json(text)));
    std::string out;
    JsonWriter json(out);
    json.String(text);
    EXPECT_EQ(out, Dumped(Json(text)));
    if (JsonWriter::IsPlain(text)) {
      out.clear();
      JsonWriter plain(out);
      plain.PlainString(text);
      EXPECT_EQ(out, Dumped(Json(text)));
    }
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    EXPECT_EQ(JsonWriter::IsPlain(text),
              ascii && text.find_first_of(std::string("\"\\\0\x01\x1f\b\t\n\f\r", 11)) ==
                           std::string::npos);
    if (ascii) {
      out.clear();
      JsonWriter json_ascii(out);
      json_ascii.AsciiString(text);
      EXPECT_EQ(out, Dumped(Json(text)));
    }
    // In place, in just the room it is allowed (a CR, or a byte beyond ASCII, refused);
    // padded, from a text with 16 bytes after it that are not its own (plain ones, which
    // must not be taken for it) into room with 16 more.
    std::string padded = text + std::string(16, 'x');
    for (bool pad : {false, true}) {
      SCOPED_TRACE(pad ? "padded" : "in just its room");
      std::string room(6 * text.size() + 2 + (pad ? 16 : 0), '\0');
      char* at = room.data();
      const bool put =
          JsonWriter::PutAscii(at, std::string_view(padded).substr(0, text.size()), pad);
      EXPECT_EQ(put, ascii && text.find('\r') == std::string::npos);
      if (put) {
        EXPECT_EQ(std::string(room.data(), at), Dumped(Json(text)));
      }
    }
  }
}

TEST(JsonWriterTest, NestingAsTheLibraryLaysItOut) {
  // A document of the report's shape: empty and full objects and arrays, at every depth,
  // numbers of either sign, booleans and nulls.
  std::string out;
  JsonWriter json(out);
  Json expected = Json::object();
  json.BeginObject();
  json.Key("program");
  json.String("verifax-cli");
  expected["program"] = "verifax-cli";
  json.Key("empty_object");
  json.BeginObject();
  json.EndObject();
  expected["empty_object"] = Json::object();
  json.Key("empty_array");
  json.BeginArray();
  json.EndArray();
  expected["empty_array"] = Json::array();
  json.Key("files");
  json.BeginArray();
  Json files = Json::array();
  for (int k = 0; k < 3; ++k) {
    json.BeginObject();
    Json file = Json::object();
    json.Key("number");
    json.Int(-k * 1000000007LL);
    file["number"] = -k * 1000000007LL;
    json.Key("dry_run");
    json.Bool(k == 1);
    file["dry_run"] = k == 1;
    json.Key("backup");
    json.Null();
    file["backup"] = nullptr;
    json.Key("place");
    json.BeginObject();
    Json place = Json::object();
    if (k > 0) {
      json.Key("document");
      json.String(kStrings[static_cast<std::size_t>(k) + 8]);
      place["document"] = kStrings[static_cast<std::size_t>(k) + 8];
    }
    json.EndObject();
    file["place"] = place;
    json.Key("list");
    json.BeginArray();
    Json list = Json::array();
    for (int n = 0; n < k; ++n) {
      json.Int(n);
      list.push_back(n);
    }
    json.BeginArray();
    json.EndArray();
    list.push_back(Json::array());
    json.EndArray();
    file["list"] = list;
    json.EndObject();
    files.push_back(file);
  }
  json.EndArray();
  expected["files"] = files;
  json.Key("exit_status");
  json.Int(2);
  expected["exit_status"] = 2;
  json.EndObject();
  EXPECT_EQ(out, Dumped(expected));
}

}  // namespace
}  // namespace verifax
