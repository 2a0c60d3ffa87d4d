// libxml2 as the schema check uses it, on every system the programs are built for: the SAX2
// push parser fed UTF-8 text in pieces (characters, namespaces, lines, and the line and
// column of the first error), and XSD regular expressions compiled and matched. On Linux
// it is Debian's libxml2; in the Windows build the one compiled from Debian's source into
// the programs (cmake/libxml2.cmake).

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlregexp.h>
#include <libxml/xmlversion.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace verifax {
namespace {

const xmlChar* Xml(const char* text) {
  return reinterpret_cast<const xmlChar*>(text);
}
std::string Str(const xmlChar* text) {
  return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

struct ParseError {
  int code = 0;
  int line = 0;
  int column = 0;
};

/// What the SAX2 callbacks saw: one entry per element, "line:{namespace}name" when it
/// starts, "name=text" when it ends holding text other than blanks; and the errors.
struct Recorder {
  xmlParserCtxtPtr context = nullptr;
  std::vector<std::string> events;
  std::vector<std::string> open_texts;
  std::vector<ParseError> errors;

  static void Start(void* self, const xmlChar* name, const xmlChar* /*prefix*/, const xmlChar* uri,
                    int /*namespaces*/, const xmlChar** /*ns*/, int /*attributes*/,
                    int /*defaulted*/, const xmlChar** /*attrs*/) {
    auto& r = *static_cast<Recorder*>(self);
    r.events.push_back(std::to_string(xmlSAX2GetLineNumber(r.context)) + ":{" + Str(uri) + "}" +
                       Str(name));
    r.open_texts.emplace_back();
  }
  static void End(void* self, const xmlChar* name, const xmlChar* /*prefix*/,
                  const xmlChar* /*uri*/) {
    auto& r = *static_cast<Recorder*>(self);
    const std::string text = r.open_texts.back();
    r.open_texts.pop_back();
    if (text.find_first_not_of(" \t\r\n") != std::string::npos) {
      r.events.push_back(Str(name) + "=" + text);
    }
  }
  static void Characters(void* self, const xmlChar* text, int length) {
    auto& r = *static_cast<Recorder*>(self);
    if (!r.open_texts.empty())
      r.open_texts.back().append(reinterpret_cast<const char*>(text),
                                 static_cast<std::size_t>(length));
  }
  static void Error(void* self, xmlErrorPtr error) {
    auto& r = *static_cast<Recorder*>(self);
    // A parser error carries its column in int2.
    r.errors.push_back({error->code, error->line, error->int2});
  }
};

/// Parses `document` with the SAX2 push parser, handing it `chunk` bytes at a time (so that
/// multi-byte characters are cut between pieces), with the parser options `options`.
/// Returns the parser's verdict: 0 for a well-formed document.
int PushParse(std::string_view document, std::size_t chunk, int options, Recorder& recorder) {
  xmlSAXHandler sax{};
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = &Recorder::Start;
  sax.endElementNs = &Recorder::End;
  sax.characters = &Recorder::Characters;
  sax.serror = &Recorder::Error;
  xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&sax, &recorder, nullptr, 0, "saft.xml");
  if (context == nullptr) return -1;
  recorder.context = context;
  xmlCtxtUseOptions(context, options | XML_PARSE_NONET);
  int status = 0;
  for (std::size_t at = 0; at < document.size() && status == 0; at += chunk) {
    const std::size_t size = std::min(chunk, document.size() - at);
    status = xmlParseChunk(context, document.data() + at, static_cast<int>(size), 0);
  }
  if (status == 0) status = xmlParseChunk(context, nullptr, 0, 1);
  const int well_formed = context->wellFormed;
  xmlFreeParserCtxt(context);
  recorder.context = nullptr;
  return well_formed ? status : (status != 0 ? status : -1);
}

// Line 1 is the declaration; the text holds characters of two and three bytes in UTF-8.
constexpr std::string_view kDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<AuditFile xmlns=\"urn:OECD:StandardAuditFile-Tax:PT_1.04_01\">\r\n"
    "  <Header>\r\n"
    "    <CompanyName>Pão de Ló &amp; Companhia, Lda.</CompanyName>\r\n"
    "    <City>Angra do Heroísmo</City>\r\n"
    "  </Header>\r\n"
    "  <x:Note xmlns:x=\"urn:verifax:test\">Preço 4,50 €</x:Note>\r\n"
    "</AuditFile>\r\n";

const std::vector<std::string> kDocumentEvents = {
    "2:{urn:OECD:StandardAuditFile-Tax:PT_1.04_01}AuditFile",
    "3:{urn:OECD:StandardAuditFile-Tax:PT_1.04_01}Header",
    "4:{urn:OECD:StandardAuditFile-Tax:PT_1.04_01}CompanyName",
    "CompanyName=Pão de Ló & Companhia, Lda.",
    "5:{urn:OECD:StandardAuditFile-Tax:PT_1.04_01}City",
    "City=Angra do Heroísmo",
    "7:{urn:verifax:test}Note",
    "Note=Preço 4,50 €",
};

TEST(Libxml2PushParserTest, DeliversUtf8TextNamespacesAndLinesWhateverThePieces) {
  for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{7}, kDocument.size()}) {
    SCOPED_TRACE("pieces of " + std::to_string(chunk) + " bytes");
    Recorder recorder;
    EXPECT_EQ(PushParse(kDocument, chunk, 0, recorder), 0);
    EXPECT_EQ(recorder.events, kDocumentEvents);
    EXPECT_TRUE(recorder.errors.empty());
  }
}

TEST(Libxml2PushParserTest, ReadsUtf8TextWhoseDeclarationNamesAnotherEncoding) {
  // The engine decodes every file and hands the parser UTF-8, whatever the declaration
  // says; the Windows build has no iconv to read Windows-1252 with.
  std::string document(kDocument);
  document.replace(document.find("UTF-8"), 5, "Windows-1252");
  for (std::size_t chunk : {std::size_t{3}, document.size()}) {
    SCOPED_TRACE("pieces of " + std::to_string(chunk) + " bytes");
    Recorder recorder;
    EXPECT_EQ(PushParse(document, chunk, XML_PARSE_IGNORE_ENC, recorder), 0);
    EXPECT_EQ(recorder.events, kDocumentEvents);
    EXPECT_TRUE(recorder.errors.empty());
  }
}

TEST(Libxml2PushParserTest, ReportsTheLineAndColumnOfTheFirstError) {
  // Columns count characters, not bytes: "Ação" and "Acao" put an error at one column.
  struct {
    const char* name;
    const char* document;
    int code;
    int line;
    int column;
  } cases[] = {
      {"end tag of another element", "<a>\n<b>x</c>\n</a>", XML_ERR_TAG_NAME_MISMATCH, 2, 9},
      {"after ASCII text", "<a>\n<b>Acao</c>\n</a>", XML_ERR_TAG_NAME_MISMATCH, 2, 12},
      {"after non-ASCII text", "<a>\n<b>Ação</c>\n</a>", XML_ERR_TAG_NAME_MISMATCH, 2, 12},
      {"after euro signs", "<a>\n<b>€€€€</c>\n</a>", XML_ERR_TAG_NAME_MISMATCH, 2, 12},
      {"undeclared entity", "<a>\r\n\r\n  <b>P&atilde;o</b></a>", XML_ERR_UNDECLARED_ENTITY, 3, 15},
      {"less-than sign in text", "<a>\n <b>1 < 2</b>\n</a>", XML_ERR_NAME_REQUIRED, 2, 8},
      // The push parser learns that the root stays open only at the end of the input, and
      // reports it after the last element it read.
      {"unclosed root", "<a>\n<b>Olá</b>\n", XML_ERR_DOCUMENT_END, 2, 11},
  };
  for (const auto& c : cases) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{64}}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(chunk) + " bytes");
      Recorder recorder;
      EXPECT_NE(PushParse(c.document, chunk, 0, recorder), 0);
      ASSERT_FALSE(recorder.errors.empty());
      EXPECT_EQ(recorder.errors.front().code, c.code);
      EXPECT_EQ(recorder.errors.front().line, c.line);
      EXPECT_EQ(recorder.errors.front().column, c.column);
    }
  }

  // Bytes that are not UTF-8 (the engine hands the parser none: it decodes every file
  // first). Given in one piece they are named as such; a piece that ends on one gets a
  // vaguer internal error at the same place.
  Recorder recorder;
  EXPECT_NE(PushParse("<a>\n<b>P\xE3o</b></a>", 64, 0, recorder), 0);
  ASSERT_FALSE(recorder.errors.empty());
  EXPECT_EQ(recorder.errors.front().code, XML_ERR_INVALID_CHAR);
  EXPECT_EQ(recorder.errors.front().line, 2);
  EXPECT_EQ(recorder.errors.front().column, 5);
}

/// Matches `value` against the XSD regular expression `pattern` (the whole value, as XSD
/// patterns match): 1 matches, 0 does not, -2 the pattern does not compile.
int XsdMatch(const char* pattern, const std::string& value) {
  xmlRegexpPtr regexp = xmlRegexpCompile(Xml(pattern));
  if (regexp == nullptr) return -2;
  const int result = xmlRegexpExec(regexp, Xml(value.c_str()));
  xmlRegFreeRegexp(regexp);
  return result;
}

void IgnoreError(void*, xmlErrorPtr) {}

std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(Libxml2RegexpTest, MatchesXsdPatternsOnNonAsciiText) {
  struct {
    const char* pattern;
    std::string value;
    int match;
  } cases[] = {
      // The document numbers of SAF-T (PT): type, series, "/", number.
      {"[^ ]+ [^/^ ]+/[0-9]+", "FT Série/12", 1},
      {"[^ ]+ [^/^ ]+/[0-9]+", "FT Série/12a", 0},
      {"[^ ]+ [^/^ ]+/[0-9]+", "FT Sé rie/12", 0},
      // Counted repetitions count characters: 30 letters of two bytes fit, 31 do not.
      {"[^ ]{1,30}", Repeat("ã", 30), 1},
      {"[^ ]{1,30}", Repeat("ã", 31), 0},
      {"[^ ]{1,20}", Repeat("€", 20), 1},
      {"[^ ]{1,20}", Repeat("€", 21), 0},
      // "^" is no anchor in XSD, and the match is always of the whole value.
      {"([^^]*)", "Conservatória", 1},
      {"([^^]*)", "Conserva^tória", 0},
      {"(([^^]*)|Desconhecido)", "", 1},
      {"1\\.04_01", "1.04_01", 1},
      {"1\\.04_01", "1x04_01", 0},
      {"1\\.04_01", "1.04_01 ", 0},
      {"RED|INT|NOR|ISE|OUT|([a-zA-Z0-9\\.])*|NS", "ISE", 1},
      {"RED|INT|NOR|ISE|OUT|([a-zA-Z0-9\\.])*|NS", "ISENÇÃO", 0},
      // Patterns that hold non-ASCII characters themselves.
      {"[A-Za-zÀ-ÿ ]+", "Angra do Heroísmo", 1},
      {"[A-Za-zÀ-ÿ ]+", "Angra do Heroísmo 2", 0},
      {"Preço [0-9]+,[0-9]{2} €", "Preço 4,50 €", 1},
      {"Preço [0-9]+,[0-9]{2} €", "Preco 4,50 €", 0},
      {"\\p{Lu}\\p{Ll}+", "Évora", 1},
      {"\\p{Lu}\\p{Ll}+", "évora", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XsdMatch(c.pattern, c.value), c.match)
        << "pattern " << c.pattern << ", value \"" << c.value << "\"";
  }
}

TEST(Libxml2RegexpTest, RefusesPatternsThatAreNotXsd) {
  xmlSetStructuredErrorFunc(nullptr, &IgnoreError);
  for (const char* pattern : {"[a-", "(ab", "[z-a]", "a**", "\\q", "\\p{Foo}"}) {
    EXPECT_EQ(XsdMatch(pattern, "a"), -2) << "pattern " << pattern;
  }
  xmlSetStructuredErrorFunc(nullptr, nullptr);
}

TEST(Libxml2BuildTest, HeadersDescribeTheLibraryLinked) {
  // Headers of one configuration over a library of another (say, the source tree's own
  // xmlversion.h found before the build's) would call functions that are not there.
  EXPECT_EQ(std::atoi(xmlParserVersion), LIBXML_VERSION);
  struct {
    const char* name;
    xmlFeature feature;
    bool in_headers;
  } features[] = {
#ifdef LIBXML_THREAD_ENABLED
      {"threads", XML_WITH_THREAD, true},
#else
      {"threads", XML_WITH_THREAD, false},
#endif
#ifdef LIBXML_PUSH_ENABLED
      {"push parser", XML_WITH_PUSH, true},
#else
      {"push parser", XML_WITH_PUSH, false},
#endif
#ifdef LIBXML_REGEXP_ENABLED
      {"regular expressions", XML_WITH_REGEXP, true},
#else
      {"regular expressions", XML_WITH_REGEXP, false},
#endif
#ifdef LIBXML_UNICODE_ENABLED
      {"Unicode", XML_WITH_UNICODE, true},
#else
      {"Unicode", XML_WITH_UNICODE, false},
#endif
#ifdef LIBXML_ICONV_ENABLED
      {"iconv", XML_WITH_ICONV, true},
#else
      {"iconv", XML_WITH_ICONV, false},
#endif
#ifdef LIBXML_ZLIB_ENABLED
      {"zlib", XML_WITH_ZLIB, true},
#else
      {"zlib", XML_WITH_ZLIB, false},
#endif
#ifdef LIBXML_HTTP_ENABLED
      {"HTTP", XML_WITH_HTTP, true},
#else
      {"HTTP", XML_WITH_HTTP, false},
#endif
  };
  for (const auto& f : features) {
    EXPECT_EQ(xmlHasFeature(f.feature) != 0, f.in_headers) << f.name;
  }
  // What the schema check needs, here as in Debian's build.
  for (xmlFeature needed : {XML_WITH_PUSH, XML_WITH_REGEXP, XML_WITH_UNICODE, XML_WITH_THREAD}) {
    EXPECT_NE(xmlHasFeature(needed), 0) << "feature " << needed;
  }
}

}  // namespace
}  // namespace verifax
