/*
 * Walks every tax entry of the document, stops with an exception on an invalid one, and repairs
 * the tax code of Portuguese entries in place. For each entry the scan calls InspectTaxEntry,
 * which reads the values from the entry's block, writes any new code to both document and block,
 * logs it, and returns how far the scan should move. Codes for "IVA" come from the list in the
 * context or from the user, and an answer joins that list so later entries with the same
 * percentage reuse it. Codes for "IS" are compared with the percentage as numbers, read with the
 * regional decimal separator.
 */
#include <charconv>
#include <cmath>

#include "inspection/accepted_values.h"
#include "inspection/errors.h"
#include "inspection/passes.h"
#include "inspection/tag_scan.h"
#include "inspection/text_util.h"

namespace verifax {

// Rewrites the text into the form std::from_chars takes, then converts it. With "," as separator,
// "+12,50" becomes "+12.50" and gives 12.5, while "1.234,5" is refused because grouping marks are
// not recognised.
bool ConvertRegionalNumber(std::string_view text, const NumberFormat& format, double& value) {
  text = Trim(text);
  std::string normalized;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) normalized += text[i++];
  bool digits = false;
  auto take_digits = [&] {
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      normalized += text[i++];
      digits = true;
    }
  };
  take_digits();
  const std::string& separator = format.decimal_separator;
  // The separator is compared as a whole string, so it may be longer than one byte. At the end of
  // the text substr gives an empty view, which cannot equal it.
  if (!separator.empty() && text.substr(i, separator.size()) == separator) {
    i += separator.size();
    normalized += '.';
    take_digits();
  }
  // Digits on one side of the separator are enough: "5," and ",5" pass here, but a lone sign or
  // separator does not.
  if (!digits) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    normalized += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) normalized += text[i++];
    std::size_t before = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') normalized += text[i++];
    if (i == before) return false;
  }
  if (i != text.size()) return false;
  const char* first = normalized.data();
  const char* last = first + normalized.size();
  // A digit was seen, so something still follows the skipped sign. A plus sign in the exponent may
  // stay, since from_chars accepts it there.
  if (*first == '+') ++first;  // from_chars takes no plus sign
  auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc() && end == last && std::isfinite(value);
}

namespace {

// A number brought to two decimals, ties to the even neighbour; -1 when it does not
// convert.
double TwoDecimals(std::string_view text, const NumberFormat& format) {
  double value = 0;
  if (!ConvertRegionalNumber(text, format, value)) return -1;
  // Both sides of a later comparison go through this same rounding, so "23" and "23.004" (with "."
  // as separator) give exactly the same double, 23.
  return std::nearbyint(value * 100) / 100;
}

}  // namespace

void InspectTaxTable(InspectionContext& ctx) {
  ScanElements(
      ctx.doc, 0, [&] { return ctx.doc.size(); }, kTaxEntryOpening,
      [&](std::int64_t offset) { return InspectTaxEntry(ctx, offset); });
}

// Returns the distance from `offset` to where the scan goes on. The checks run in a fixed order,
// so an entry with several faults reports the first one, from "t0" to "t4".
std::int64_t InspectTaxEntry(InspectionContext& ctx, std::int64_t offset) {
  Document& doc = ctx.doc;
  if (offset <= 0)
    throw InspectionError("Erro ao processar taxa de iva! (" + ToDecimal(offset) + ")");

  const std::string_view kClosing = "</TAXTABLEENTRY>";
  std::int64_t closing = FindClosingTag(doc, offset, kClosing);
  // Without a closing tag the advance reaches the end of the document, which ends the scan without
  // an error.
  if (closing < 0) return doc.size() - offset;
  Document::Anchor closing_anchor(doc, closing);
  WorkingBlock block = WorkingBlock::Of(offset, closing + std::int64_t(kClosing.size()));
  // Evaluated on return, after any repair, so it uses the anchor's position at that moment. An
  // anchor at 180 for an entry at 100 gives 81, and the scan resumes just past the '<' of the
  // closing tag.
  auto advance = [&] { return closing_anchor.pos() + 1 - offset; };

  auto description = TagValue(doc, block, "DESCRIPTION");
  if (!description || IsBlank(*description)) throw InspectionError(InvalidFileMessage("t0"));

  auto type = TagValue(doc, block, "TAXTYPE");
  if (!type) throw InspectionError(InvalidFileMessage("t1"));
  std::string_view trimmed_type = Trim(*type);
  if (trimmed_type != "IVA" && trimmed_type != "IS")
    throw InspectionError(InvalidFileMessage("t1"));

  auto region = TagValue(doc, block, "TAXCOUNTRYREGION");
  if (!region || !InList(TaxCountriesAllowed(), *region))
    throw InspectionError(InvalidFileMessage("t2"));
  // Entries of other regions end here, so a missing percentage or code is no error for them.
  if (region->find("PT") == std::string::npos) return advance();

  auto percentage = TagValue(doc, block, "TAXPERCENTAGE");
  if (!percentage) throw InspectionError(InvalidFileMessage("t3"));
  auto code = TagValue(doc, block, "TAXCODE");
  if (!code) throw InspectionError(InvalidFileMessage("t4"));

  // `code` is a copy read before any replacement, so the record keeps the old value even though it
  // is built afterwards.
  auto record = [&](std::string where, const std::string& new_value) {
    RepairRecord repair;
    repair.pass = RepairPass::kTaxTable;
    repair.element = "TaxCode";
    repair.where = std::move(where);
    repair.tax_description = *description;
    repair.tax_percentage = *percentage;
    repair.old_value = *code;
    repair.new_value = new_value;
    return repair;
  };
  // Puts `new_code` in and logs line A.
  auto choose_code = [&](const std::string& new_code) {
    // The replacement comes first because the log entry needs the position it returns.
    std::int64_t at = ReplaceTagValue("TAXCODE", block, doc, new_code);
    std::string where = "Taxa \"" + *description + " (" + *percentage + ")\"";
    ctx.LogRepair("> " + where + " (código): \"" + *code + "\" -> \"" + new_code + "\"",
                  record(where, new_code), at);
  };

  if (!InList(TaxCodesAllowed(), *code) && *type == "IVA") {
    std::string key = AsciiUpper(Trim(*percentage));
    for (const TTax& known : ctx.tax_info) {
      // Percentages are compared as text, so "23" and "23.00" count as different. The first match
      // in the list wins.
      if (AsciiUpper(Trim(known.percentage)) == key) {
        choose_code(std::string(Trim(known.code)));
        return advance();
      }
    }
    TTax question{*code, *description, *percentage};
    TTax answer;
    if (!ctx.prompts.EditTaxInfo(question, answer)) throw QuestionCancelled(kNothingUpdatedMessage);
    std::string new_code(Trim(answer.code));
    // The answer is checked before anything is written, so a refused code leaves this entry as it
    // was.
    if (!InList(TaxCodesAllowed(), new_code)) throw InspectionError(kNothingUpdatedMessage);
    choose_code(new_code);
    ctx.tax_info.push_back(TTax{answer.code, *description, *percentage});
  } else if (*type == "IS") {
    double percentage_number = TwoDecimals(*percentage, ctx.number_format);
    double code_number = TwoDecimals(*code, ctx.number_format);
    // A failed conversion gives -1. Without the two sign tests, two unreadable values would
    // compare equal and the code would be left alone.
    if (percentage_number < 0 || code_number < 0 || percentage_number != code_number) {
      std::int64_t at = ReplaceTagValue("TAXCODE", block, doc, *percentage);
      ctx.LogRepair(
          "> Taxa #" + *description + " (código): \"" + *code + "\" -> \"" + *percentage + "\"",
          record("Taxa #" + *description, *percentage), at);
    }
  }
  return advance();
}

}  // namespace verifax
