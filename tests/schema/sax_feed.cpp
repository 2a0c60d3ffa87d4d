/*
 * Runs an XML text through libxml2's SAX parser and passes what it meets to a ControlTotals, which
 * collects the findings. The parser calls the free callbacks with a Feeder as their context, and
 * the Feeder adds the position of each start tag before passing it on. It reads the parser's
 * current offset for this, so its context pointer has to be set before parsing begins. The totals
 * are finished only after the whole text is parsed. A separate helper turns sample files into the
 * UTF-8 that this path expects.
 */
#include "schema/sax_feed.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "inspection/text_codec.h"
#include "schema/control_totals.h"

namespace verifax::schema::testing {
namespace {

std::string_view View(const xmlChar* s) {
  return reinterpret_cast<const char*>(s);
}

// Turns the parser's byte offsets into the line and column (in characters) of each start
// tag's "<", scanning the text once from start to end.
class Feeder {
 public:
  Feeder(std::string_view text, ControlTotals& totals) : text_(text), totals_(totals) {}

  xmlParserCtxtPtr ctxt = nullptr;

  void StartElement(std::string_view name) {
    // xmlByteConsumed gives -1 when it can't tell the offset, hence the floor of zero. The offset
    // lies past the tag's start, so the loop below walks back to the "<"; a raw "<" can't stand
    // inside an attribute value, so the first one met opens this tag.
    auto offset = static_cast<std::size_t>(std::max(0L, xmlByteConsumed(ctxt)));
    std::size_t lt = std::min(offset, text_.size() - 1);
    while (lt > 0 && text_[lt] != '<') --lt;
    // Resumes where the last tag left off, so each byte is checked for a newline only once in the
    // whole parse.
    for (; scanned_ < lt; ++scanned_) {
      if (text_[scanned_] == '\n') {
        ++line_;
        line_start_ = scanned_ + 1;
      }
    }
    std::int64_t column = 1;
    for (std::size_t i = line_start_; i < lt; ++i) {
      // Skips UTF-8 continuation bytes (10xxxxxx), so "é", two bytes long, moves the column by
      // one.
      if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
    }
    totals_.Start(name, line_, column);
  }
  void Text(std::string_view text) { totals_.Text(text); }
  void EndElement(std::string_view name) { totals_.End(name); }

 private:
  std::string_view text_;
  ControlTotals& totals_;
  std::size_t scanned_ = 0;
  std::size_t line_start_ = 0;
  std::int64_t line_ = 1;
};

Feeder& Of(void* ctx) {
  return *static_cast<Feeder*>(ctx);
}

void OnStart(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar*, int,
             const xmlChar**, int, int, const xmlChar**) {
  Of(ctx).StartElement(View(localname));
}
void OnEnd(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar*) {
  Of(ctx).EndElement(View(localname));
}
// The parser's buffer is not null-terminated, so the length must be used.
void OnText(void* ctx, const xmlChar* ch, int len) {
  Of(ctx).Text(std::string_view(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len)));
}

}  // namespace

std::vector<Finding> CheckTotals(std::string_view xml) {
  std::vector<Finding> findings;
  ControlTotals totals(findings);
  Feeder feeder(xml, totals);

  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  // Without this mark libxml2 ignores the namespace-aware start and end callbacks.
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = OnStart;
  sax.endElementNs = OnEnd;
  sax.characters = OnText;
  // CDATA and whitespace between elements take the same path as plain text, so none of the
  // character data is lost.
  sax.cdataBlock = OnText;
  sax.ignorableWhitespace = OnText;

  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(xml.data(), static_cast<int>(xml.size()));
  if (ctxt == nullptr) {
    ADD_FAILURE() << "libxml2 could not start";
    return findings;
  }
  // Copies the handlers into the context's own structure, which stays the context's to free; the
  // local one can go out of scope.
  std::memcpy(ctxt->sax, &sax, sizeof sax);
  ctxt->userData = &feeder;
  feeder.ctxt = ctxt;
  xmlParseDocument(ctxt);
  // Read before the context is freed. A document attached to the context is freed separately, as
  // xmlFreeParserCtxt leaves it alone.
  const bool well_formed = ctxt->wellFormed != 0;
  if (ctxt->myDoc != nullptr) xmlFreeDoc(ctxt->myDoc);
  xmlFreeParserCtxt(ctxt);
  EXPECT_TRUE(well_formed) << "the test text is not well-formed XML";
  totals.Finish();
  return findings;
}

std::string ReadSampleAsUtf8(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), {}};
  if (bytes.empty()) return bytes;
  std::size_t declaration_end = bytes.find("?>");
  std::string declaration = bytes.substr(0, declaration_end);
  // Lowercasing keeps the length, so a position found in this copy is valid in the original bytes
  // too.
  std::string lower = declaration;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::size_t encoding = lower.find("windows-1252");
  if (encoding == std::string::npos) return bytes;
  std::string utf8 = bytes.substr(0, encoding) + "UTF-8";
  // 12 is the length of "windows-1252". Decoding resumes at the closing quote, right after the new
  // name.
  AppendCp1252AsUtf8(utf8, std::string_view(bytes).substr(encoding + 12));
  return utf8;
}

}  // namespace verifax::schema::testing
