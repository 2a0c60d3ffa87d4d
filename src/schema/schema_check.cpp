// The schema check's reading of the document: libxml2's SAX2 push parser (XML 1.0 with
// namespaces) fed the text piece by piece, its events handed to the Validator, and to
// whatever else reads the element stream.

#include "schema/schema_check.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "inspection/document.h"
#include "schema/control_totals.h"
#include "schema/element_consumer.h"
#include "schema/rules.h"
#include "schema/validator.h"
#include "schema/xml_input.h"

namespace verifax::schema {

namespace {

// A null pointer gives an empty view, which is how an element without a namespace URI reaches the
// validator. The view borrows libxml2's string, so it is good no longer than that string.
std::string_view View(const xmlChar* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

std::string Trimmed(const char* s) {
  std::string out = s ? s : "";
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// libxml2's error, as the user reads it: what is wrong and what is expected.
std::string WellFormednessMessage(const xmlError& e, std::string_view open_element,
                                  std::string_view& rule_id) {
  rule_id = rule::kWellFormed;
  const std::string str1 = e.str1 ? e.str1 : "";
  const std::string str2 = e.str2 ? e.str2 : "";
  const std::string what = Trimmed(e.message);
  switch (e.code) {
    case XML_ERR_DOCUMENT_EMPTY:
      return "o ficheiro está vazio ou não tem nenhum elemento";
    case XML_ERR_DOCUMENT_END:
    case XML_ERR_EXTRA_CONTENT:
      // The same two codes cover opposite mistakes: with an element still open the text was cut
      // short, and with none open something follows the root's end tag.
      if (!open_element.empty()) {
        // What the push parser says of a text that ends with elements still open.
        return "o ficheiro acaba antes de fechar <" + std::string(open_element) +
               ">: está cortado?";
      }
      return "há texto ou elementos depois do fim do elemento de topo: o ficheiro deve acabar "
             "com o fecho da raiz";
    case XML_ERR_TAG_NAME_MISMATCH:
      return "a etiqueta de fecho </" + str2 + "> não corresponde à de abertura <" + str1 +
             "> (linha " + std::to_string(e.int1) + ")";
    case XML_ERR_TAG_NOT_FINISHED:
      return "o ficheiro acaba antes de fechar <" + str1 + "> (linha " + std::to_string(e.int1) +
             "): está cortado?";
    case XML_ERR_LT_IN_ATTRIBUTE:
      return "'<' dentro do valor de um atributo: escreva &lt;";
    case XML_ERR_ENTITYREF_SEMICOL_MISSING:
      return "'&' sem ';' a fechar: escreva &amp; para um '&' no texto";
    case XML_ERR_UNDECLARED_ENTITY:
    case XML_WAR_UNDECLARED_ENTITY:
      return "entidade &" + str1 + "; desconhecida: escreva &amp; para um '&' no texto";
    case XML_ERR_NAME_REQUIRED:
      // One libxml2 code serves both a bare '&' and a bare '<', so the parser's own wording
      // decides which advice to give.
      if (what.find("EntityRef") != std::string::npos) {
        return "'&' solto no texto: escreva &amp;";
      }
      return "falta um nome de elemento depois de '<': escreva &lt; para um '<' no texto";
    case XML_ERR_GT_REQUIRED:
      return "falta '>' a fechar uma etiqueta";
    case XML_ERR_LTSLASH_REQUIRED:
      return "falta a etiqueta de fecho de um elemento";
    case XML_ERR_ATTRIBUTE_REDEFINED:
    case XML_NS_ERR_ATTRIBUTE_REDEFINED:
      return "o atributo " + str1 + " está repetido na mesma etiqueta";
    case XML_ERR_ATTRIBUTE_WITHOUT_VALUE:
    case XML_ERR_ATTRIBUTE_NOT_STARTED:
    case XML_ERR_ATTRIBUTE_NOT_FINISHED:
      return "atributo mal escrito: um atributo é nome=\"valor\"";
    case XML_ERR_INVALID_CHAR:
    case XML_ERR_INVALID_CHARREF:
    case XML_ERR_INVALID_DEC_CHARREF:
    case XML_ERR_INVALID_HEX_CHARREF:
      // Bad UTF-8 bytes can arrive under the same code as a forbidden control character. The words
      // of libxml2's message tell them apart, so this test depends on that wording.
      if (what.find("UTF-8") != std::string::npos) {
        rule_id = rule::kEncoding;
        return "o texto não é UTF-8 válido, como o ficheiro declara: declare a codificação em "
               "que está escrito (por exemplo encoding=\"Windows-1252\")";
      }
      return "carácter que o XML não admite (um carácter de controlo, por exemplo)";
    case XML_ERR_INVALID_ENCODING:
      rule_id = rule::kEncoding;
      return "o texto não é UTF-8 válido, como o ficheiro declara: declare a codificação em "
             "que está escrito (por exemplo encoding=\"Windows-1252\")";
    case XML_ERR_RESERVED_XML_NAME:
      return "declaração <?xml ...?> fora do início do ficheiro";
    case XML_ERR_COMMENT_NOT_FINISHED:
      return "comentário <!-- sem --> a fechar";
    case XML_ERR_HYPHEN_IN_COMMENT:
      return "'--' dentro de um comentário";
    case XML_ERR_CDATA_NOT_FINISHED:
      return "secção <![CDATA[ sem ]]> a fechar";
    case XML_ERR_MISPLACED_CDATA_END:
      return "']]>' no texto: escreva ]]&gt;";
    case XML_ERR_XMLDECL_NOT_FINISHED:
      return "a declaração <?xml ...?> está mal escrita";
    case XML_NS_ERR_UNDEFINED_NAMESPACE:
      return "prefixo de namespace não declarado (" + what + ")";
    default:
      return "XML mal formado: " + what;
  }
}

// The one reading of a document: parser, validator, other readers.
class Reading {
 public:
  // The validator and OnError write to the same finding list, so parse errors and schema findings
  // are counted together. The consumers are borrowed pointers and must outlive this object.
  Reading(const Model& model, FindingList& findings, std::span<ElementConsumer* const> consumers)
      : model_(model),
        findings_(findings),
        validator_(model, findings),
        consumers_(consumers.begin(), consumers.end()) {
    target_ = std::string(model.schema().target_namespace);
  }

  // Freeing the context also releases its name dictionary, into which open_names_, target_ptr_ and
  // symbol_cache_ point, so none of them may be used after the parser is gone.
  ~Reading() {
    if (ctxt_) xmlFreeParserCtxt(ctxt_);
  }

  // Reads the whole input; false when `progress` stopped it.
  bool Run(XmlInput& input, const CheckOptions& options) {
    // The handler can live on the stack because libxml2 copies it into the context. Zeroing it
    // leaves the callbacks not set here null, so comments and processing instructions are passed
    // over.
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof(sax));
    // Without this mark libxml2 would ignore the namespace-aware start and end callbacks and the
    // structured error callback.
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = &Reading::OnStart;
    sax.endElementNs = &Reading::OnEnd;
    // Plain text, CDATA and ignorable whitespace all go to OnText, so the validator sees an
    // element's whole content however it was written.
    sax.characters = &Reading::OnText;
    sax.cdataBlock = &Reading::OnText;
    sax.ignorableWhitespace = &Reading::OnText;
    sax.serror = &Reading::OnError;
    ctxt_ = xmlCreatePushParserCtxt(&sax, this, nullptr, 0, nullptr);
    if (ctxt_ == nullptr) throw std::bad_alloc();
    // The text comes as UTF-8 whatever the declaration names (the input decoded it); no
    // network, no external entities.
    xmlCtxtUseOptions(
        ctxt_, XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    bool stopped = false;
    constexpr std::int64_t kProgressStep = 256 * 1024;  // of text between two reports
    std::int64_t reported = 0;
    for (;;) {
      const std::string_view piece = input.Next();
      if (piece.empty()) break;
      xmlParseChunk(ctxt_, piece.data(), static_cast<int>(piece.size()), 0);
      if (failed_) break;
      const bool last = input.done() == input.total();
      // Throttles the reports to one per kProgressStep, plus one when the input is used up: with
      // pieces of 64 KiB that is every fourth piece.
      if (options.progress && (last || input.done() - reported >= kProgressStep)) {
        reported = input.done();
        const double fraction =
            static_cast<double>(input.done()) / static_cast<double>(input.total());
        if (!options.progress(fraction)) {
          stopped = true;
          break;
        }
      }
    }
    // Tells libxml2 that no more text comes, which is when a cut or empty document is reported.
    // After a stop it must be skipped, or the unread rest would look like a cut file. `complete`
    // is worked out afterwards because this call can still set failed_.
    if (!failed_ && !stopped) xmlParseChunk(ctxt_, nullptr, 0, 1);
    const bool complete = !failed_ && !stopped;
    validator_.Finish(complete);
    // The consumers finish only on a complete reading with an accepted root, since totals over
    // part of a document would mislead; the validator is told either way.
    if (complete && validator_.root_accepted()) {
      for (ElementConsumer* c : consumers_) c->Finish();
    }
    // A malformed text still returns true: it counts as checked, with the parse error as its
    // problem.
    return !stopped;
  }

  const std::string& version() const { return validator_.version(); }

 private:
  static Reading& Self(void* ctx) { return *static_cast<Reading*>(ctx); }

  // Where the element whose start tag the parser has just read starts: libxml2 stands at
  // the tag's '>' (or "/>"), which the tag's '<' precedes in its buffer.
  Position TagStart() const {
    // Counts back from the parser's position to the '<', skipping UTF-8 continuation bytes so that
    // columns count characters. For <Line> with its '>' at column 10, four characters lie between,
    // and 10 - 4 - 1 gives column 5.
    const xmlParserInputPtr in = ctxt_->input;
    const std::int64_t line = in->line;
    const std::int64_t col = in->col;
    const xmlChar* p = in->cur;
    const xmlChar* base = in->base;
    std::int64_t chars = 0;
    std::int64_t newlines = 0;
    while (p > base) {
      --p;
      // A raw '<' is not allowed in an attribute value, so the first one met going back opens this
      // tag.
      if (*p == '<') break;
      if (*p == '\n') ++newlines;
      if ((*p & 0xC0) != 0x80) ++chars;
    }
    if (*p != '<') return {line, std::max<std::int64_t>(1, col)};
    if (newlines == 0) return {line, std::max<std::int64_t>(1, col - chars - 1)};
    // The tag spans several lines, so the parser's column belongs to a later line. The column is
    // counted anew from the '<' back to the newline before it: two characters in between give 3.
    std::int64_t column = 1;
    for (const xmlChar* q = p; q > base && q[-1] != '\n';) {
      --q;
      if ((*q & 0xC0) != 0x80) ++column;
    }
    return {line - newlines, column};
  }

  Symbol SymbolOf(const xmlChar* local) {
    // Names come from the parser's dictionary, one pointer per name: a small cache by
    // pointer answers nearly every element.
    const std::uintptr_t key = reinterpret_cast<std::uintptr_t>(local);
    // Each pointer has one possible slot, and a clash overwrites it: names 8192 bytes apart share
    // a slot (8192 >> 3 is 1024). Unknown names are cached too, as kNoSymbol.
    SymbolCacheEntry& e = symbol_cache_[(key >> 3) % symbol_cache_.size()];
    if (e.name == local) return e.symbol;
    e.name = local;
    e.symbol = model_.SymbolOf(View(local));
    return e.symbol;
  }

  bool InTarget(const xmlChar* uri) {
    if (uri == nullptr) return false;
    // After the first match by text the URI's pointer is kept, so later elements with the same
    // dictionary string are settled without comparing characters.
    if (uri == target_ptr_) return true;
    if (View(uri) != target_) return false;
    target_ptr_ = uri;
    return true;
  }

  static void OnStart(void* ctx, const xmlChar* local, const xmlChar* /*prefix*/,
                      const xmlChar* uri, int /*nb_namespaces*/, const xmlChar** /*namespaces*/,
                      int nb_attributes, int /*nb_defaulted*/, const xmlChar** attributes) {
    Reading& r = Self(ctx);
    // Pushed for elements of any namespace, so that OnError can name the innermost open tag.
    r.open_names_.push_back(local);
    const Position at = r.TagStart();
    const bool in_target = r.InTarget(uri);
    const Symbol symbol = in_target ? r.SymbolOf(local) : kNoSymbol;
    std::span<const Attribute> list;
    if (nb_attributes > 0) {
      r.attributes_.resize(static_cast<std::size_t>(nb_attributes));
      for (int i = 0; i < nb_attributes; ++i) {
        // libxml2 gives five pointers per attribute: local name, prefix, URI, and the start and
        // end of the value, which has no terminating zero. The views built here are for use during
        // this callback.
        const xmlChar** a = attributes + 5 * i;
        r.attributes_[i] = {View(a[2]), View(a[0]),
                            std::string_view(reinterpret_cast<const char*>(a[3]),
                                             static_cast<std::size_t>(a[4] - a[3]))};
      }
      list = r.attributes_;
    }
    // The validator goes first because root_accepted() depends on what it has seen; while the root
    // is not accepted, the consumers get nothing.
    r.validator_.Start(symbol, View(local), View(uri), list, at);
    if (r.validator_.root_accepted()) {
      for (ElementConsumer* c : r.consumers_) c->Start(View(local), at.line, at.column);
    }
  }

  static void OnEnd(void* ctx, const xmlChar* local, const xmlChar* /*prefix*/,
                    const xmlChar* /*uri*/) {
    Reading& r = Self(ctx);
    if (!r.open_names_.empty()) r.open_names_.pop_back();
    r.validator_.End();
    if (r.validator_.root_accepted()) {
      for (ElementConsumer* c : r.consumers_) c->End(View(local));
    }
  }

  // libxml2 may split one element's text over several calls, at piece borders for instance, so
  // each receiver has to cope with partial text.
  static void OnText(void* ctx, const xmlChar* text, int length) {
    Reading& r = Self(ctx);
    const std::string_view utf8(reinterpret_cast<const char*>(text),
                                static_cast<std::size_t>(length));
    r.validator_.Text(utf8);
    if (r.validator_.root_accepted()) {
      for (ElementConsumer* c : r.consumers_) c->Text(utf8);
    }
  }

  static void OnError(void* ctx, xmlErrorPtr error) {
    Reading& r = Self(ctx);
    if (error == nullptr || error->level < XML_ERR_ERROR || r.failed_) return;
    // The first error ends the reading: one clear problem, not what follows from it.
    r.failed_ = true;
    std::string_view rule_id;
    const std::string_view open =
        r.open_names_.empty() ? std::string_view() : View(r.open_names_.back());
    std::string message = WellFormednessMessage(*error, open, rule_id);
    Finding f;
    f.severity = Severity::kProblem;
    // libxml2 carries the column in int2. Either number can be 0, while the finding's line and
    // column start at 1.
    f.line = std::max(1, error->line);
    f.column = std::max(1, error->int2);
    f.path = r.validator_.OpenPath();
    f.element = std::string(r.validator_.OpenName());
    f.rule = std::string(rule_id);
    f.message = std::move(message);
    r.findings_.Add(std::move(f));
    // Makes the parser drop what is left of the current piece; Run then leaves its loop on
    // failed_.
    xmlStopParser(r.ctxt_);
  }

  const Model& model_;
  FindingList& findings_;
  Validator validator_;
  std::vector<ElementConsumer*> consumers_;
  xmlParserCtxtPtr ctxt_ = nullptr;
  std::string target_;
  const xmlChar* target_ptr_ = nullptr;
  struct SymbolCacheEntry {
    const xmlChar* name = nullptr;
    Symbol symbol = kNoSymbol;
  };
  std::array<SymbolCacheEntry, 1024> symbol_cache_{};
  std::vector<Attribute> attributes_;
  std::vector<const xmlChar*> open_names_;  // the open elements' names (dictionary strings)
  bool failed_ = false;
};

// The other readers of the element stream, fed alongside the schema's rules, adding their
// findings to `findings`: the control totals.
std::vector<std::unique_ptr<ElementConsumer>> OtherReaders(std::vector<Finding>& findings) {
  std::vector<std::unique_ptr<ElementConsumer>> readers;
  readers.push_back(std::make_unique<ControlTotals>(findings));
  return readers;
}

}  // namespace

void PrepareCheck() {
  xmlInitParser();
  Model::SafTPt();
}

CheckResult CheckDocument(const Document& document, const CheckOptions& options) {
  PrepareCheck();
  const Model& model = Model::SafTPt();
  FindingList findings(options.max_findings);
  // Kept apart from `findings` until the reading ends, and declared before the consumers that are
  // built on it, so it outlives them.
  std::vector<Finding> other_findings;
  std::vector<std::unique_ptr<ElementConsumer>> others = OtherReaders(other_findings);
  std::vector<ElementConsumer*> consumers;
  for (auto& c : others) consumers.push_back(c.get());

  XmlInput input(document);
  CheckResult result;
  {
    Reading reading(model, findings, consumers);
    result.checked = reading.Run(input, options);
    result.version = reading.version();
  }
  if (result.checked) {
    // A stopped check gives no encoding warning; a malformed text, which counts as checked, still
    // can.
    if (auto warning = input.EncodingWarning()) findings.Add(std::move(*warning));
  }
  for (Finding& f : other_findings) findings.Add(std::move(f));
  result.problem_count = findings.problem_count();
  result.warning_count = findings.warning_count();
  result.problems = std::move(findings.problems());
  result.warnings = std::move(findings.warnings());
  // The control-total findings are added after the schema's, so both lists are sorted by line and
  // then column. The stable sort keeps findings of one place in the order they were added.
  auto by_place = [](const Finding& a, const Finding& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  };
  std::stable_sort(result.problems.begin(), result.problems.end(), by_place);
  std::stable_sort(result.warnings.begin(), result.warnings.end(), by_place);
  return result;
}

CheckResult CheckBytes(std::string_view file_bytes, const CheckOptions& options) {
  const Document document = Document::FromBytes(file_bytes);
  return CheckDocument(document, options);
}

}  // namespace verifax::schema
