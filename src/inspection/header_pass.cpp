/*
 * Numbers, counts and logs the repairs of a run, and checks and corrects the document's header. A
 * repair line is started in the context's shared line_room with the next number, completed by its
 * text, then logged; only logging raises error_cnt. Where repairs are kept as data, the same step
 * marks the new value's place in the document and hands the repair to the sink, the vector or
 * both. InspectHeader throws an InspectionError for a header it cannot work with, sets the country
 * itself and asks the user for a bad address or tax number.
 */
#include <charconv>

#include "inspection/errors.h"
#include "inspection/passes.h"
#include "inspection/tag_scan.h"
#include "inspection/text_util.h"
#include "inspection/validators.h"
#include "inspection/xml_text.h"

namespace verifax {

const char* const kNothingUpdatedMessage =
    "Não foi atualizada qualquer informação!\r\nO ficheiro SAFT continua inválido.";

// The buffer is reused, so a started line must be logged before the next one is started. With
// error_cnt at 4 the line begins with "5", while the count stays 4 until the line is logged.
std::string& InspectionContext::StartRepairLine() {
  char digits[16];
  const auto number = std::to_chars(digits, digits + sizeof digits, error_cnt + 1);
  line_room.assign(digits, number.ptr);
  return line_room;
}

void InspectionContext::LogStartedLine() { LogBuiltLine(line_room); }

// The line must already carry its number, since the count is raised only now: a line begun with
// "5" brings error_cnt from 4 to 5.
void InspectionContext::LogBuiltLine(std::string_view line) {
  ++error_cnt;
  log.Log(line);
}

void InspectionContext::LogRepair(std::string_view text) {
  StartRepairLine().append(text);
  LogStartedLine();
}

// The repair is taken by value because `seen` only views its strings, which must live until the
// line has been logged and handed on.
void InspectionContext::LogRepair(std::string_view text, RepairRecord repair,
                                  std::int64_t value_at) {
  RepairView seen(repair);
  LogRepairSeen(text, seen, value_at);
}

void InspectionContext::LogRepairSeen(std::string_view text, RepairView& repair,
                                      std::int64_t value_at) {
  const char* const message = text.data();
  std::string& line_text = StartRepairLine();
  line_text.append(text);
  // line_room holds the number, then `text`: what lies in the one is seen in the other.
  const char* const line = line_text.data() + (line_text.size() - text.size());
  // Fields that point into `text` are moved to the same characters in line_room; fields held
  // elsewhere stay as they are. With the number "12" in front, a field at offset 5 of `text` is at
  // offset 7 of the line. The line's address is taken after the append, which may have moved the
  // buffer.
  for (std::string_view* field : {&repair.element, &repair.where, &repair.customer_id,
                                  &repair.tax_description, &repair.tax_percentage, &repair.document,
                                  &repair.document_line, &repair.old_value, &repair.new_value}) {
    const char* const at = field->data();
    if (at >= message && at < message + text.size())
      *field = std::string_view(line + (at - message), field->size());
  }
  LogStartedLineSeen(repair, value_at);
}

void InspectionContext::LogStartedLineSeen(RepairView& repair, std::int64_t value_at) {
  LogBuiltLineSeen(line_room, repair, value_at);
}

void InspectionContext::LogBuiltLineSeen(std::string_view line, RepairView& repair,
                                         std::int64_t value_at) {
  ++error_cnt;
  // The sink takes the line as the repair's text below.
  if (repair_sink)
    log.LogRepairLine(line);
  else
    log.Log(line);
  if (!keeps_repairs()) return;
  repair.number = error_cnt;
  repair.text = line;
  repair.line = 0;
  // A negative position means that the new value has no known place. The repair's index from 0 is
  // noted instead of a mark, so the third repair is noted as 2; the indexes rise, which
  // RunInspection relies on when it puts the lines together.
  if (value_at < 0)
    unmarked_repairs.push_back(kept_repairs);
  else
    doc.Mark(value_at, &repair.line);
  ++kept_repairs;
  if (repair_sink) repair_sink->Repair(repair);
  if (repairs) repairs->push_back(RepairRecord(repair));
}

namespace {

// The header must close within the first 100000 characters of the text.
constexpr std::int64_t kHeaderBound = 100000;

// Compares exactly, capitals included, so the caller passes the number in upper case: "3301/at" is
// accepted.
bool IsAcceptedCertificate(std::string_view number) {
  return number == "3301/AT" || number == "3302/AT" || number == "3304/AT" || number == "5817/AT";
}

std::string Quoted(std::string_view old_value, std::string_view new_value) {
  return "\"" + std::string(old_value) + "\" -> \"" + std::string(new_value) + "\"";
}

// Replaces the value of the header element `name` (upper case) with the text `new_value`
// (an answer, as typed) and logs the repair, whose pane line shows `label`.
void Repair(InspectionContext& ctx, WorkingBlock& block, std::string_view name,
            std::string_view element, std::string_view label, const std::string& old_value,
            const std::string& new_value) {
  // The value goes in before the repair is logged, because the log needs the position of the new
  // text for its mark. The document gets the escaped text, while the record and the pane line keep
  // the answer as typed.
  std::int64_t at = ReplaceTagValue(name, block, ctx.doc, EscapeMarkup(new_value));
  RepairRecord repair;
  repair.pass = RepairPass::kHeader;
  repair.element = element;
  repair.where = "Empresa";
  repair.old_value = old_value;
  repair.new_value = new_value;
  ctx.LogRepair("> Empresa (" + std::string(label) + "): " + Quoted(old_value, new_value),
                std::move(repair), at);
}

}  // namespace

void InspectHeader(InspectionContext& ctx) {
  Document& doc = ctx.doc;
  const std::string_view kClosing = "</HEADER>";

  // A closing tag that starts at one of the first kHeaderBound character offsets.
  std::int64_t limit = doc.OffsetOfUtf16Unit(kHeaderBound);
  // The search range reaches past the limit by the tag's length less one, so that a tag starting
  // at the last allowed offset still fits whole. With a limit of 100000, a tag at 99999 ends at
  // 100008.
  std::int64_t closing = doc.FindTag(0, limit - 1 + std::int64_t(kClosing.size()), kClosing);
  if (closing < 0 || closing >= limit) throw InspectionError(InvalidFileMessage("h0"));

  // The block stops right after the closing tag, which keeps the lookups below from finding a CITY
  // or COUNTRY further on in the document.
  WorkingBlock block = WorkingBlock::Materialized(doc, 0, closing + std::int64_t(kClosing.size()));

  TagPair header = FindTagPair(doc, block, "HEADER");
  if (!header.usable()) throw InspectionError(InvalidFileMessage("h1"));
  if (IsBlank(doc.Text(header.value_start, header.close)))
    throw InspectionError(InvalidFileMessage("h2"));

  auto certificate = TagValue(doc, block, "SOFTWARECERTIFICATENUMBER");
  if (!certificate) throw InspectionError(InvalidFileMessage("h3"));
  if (!IsAcceptedCertificate(AsciiUpper(*certificate)))
    throw InspectionError(InvalidFileMessage("h4"));

  // All four values are read before anything is changed, so a missing element fails the run before
  // the first repair or question. The order of the checks decides which code is reported when
  // several are missing.
  auto old_city = TagValue(doc, block, "CITY");
  if (!old_city) throw InspectionError(InvalidFileMessage("h5"));
  auto old_postalcode = TagValue(doc, block, "POSTALCODE");
  if (!old_postalcode) throw InspectionError(InvalidFileMessage("h6"));
  auto old_country = TagValue(doc, block, "COUNTRY");
  if (!old_country) throw InspectionError(InvalidFileMessage("h7"));
  auto old_nif = TagValue(doc, block, "TAXREGISTRATIONNUMBER");
  if (!old_nif) throw InspectionError(InvalidFileMessage("h8"));

  // The comparison ignores case, so "pt" stays as it is; any other value is replaced without a
  // question.
  if (AsciiUpper(*old_country) != "PT")
    Repair(ctx, block, "COUNTRY", "Country", "país", *old_country, "PT");

  // The question shows the values as they read, the answers' text is written escaped.
  TCompany question;
  question.city = ContentText(*old_city);
  question.postalcode = ContentText(*old_postalcode);
  question.nif = ContentText(*old_nif);
  // City and postal code are asked for together, even when only one of them is bad.
  question.edit_address = IsBlank(*old_city) || !IsPostalCodeValid(*old_postalcode);
  question.edit_nif = !IsNIFValid(*old_nif, "PT", true);
  if (!question.edit_address && !question.edit_nif) return;

  TCompany answer;
  // This type, unlike a plain InspectionError, makes RunInspection report the run as cancelled.
  if (!ctx.prompts.EditCompanyInfo(question, answer))
    throw QuestionCancelled(kNothingUpdatedMessage);

  // Both values are checked before either is written. Two repairs are then logged even if one
  // value stays the same, so a bad postal code alone adds 2 to error_cnt.
  if (question.edit_address) {
    if (IsBlank(Trim(answer.city)) || HasControlCharacter(answer.city) ||
        !IsPostalCodeValid(answer.postalcode))
      throw InspectionError("Informações introduzidas estão incorrectas! (Cód. Postal / Cidade)");
    // Each line is logged once its value is in: the lines and their order are those of
    // the two values put in one after the other.
    Repair(ctx, block, "CITY", "City", "Cidade", *old_city, answer.city);
    Repair(ctx, block, "POSTALCODE", "PostalCode", "Cód. Postal", *old_postalcode,
           answer.postalcode);
  }
  if (question.edit_nif) {
    // The address may already be replaced when this fails; that change is only in memory, and the
    // failed run never saves it.
    if (!IsNIFValid(answer.nif, "PT", true) || HasControlCharacter(answer.nif))
      throw InspectionError("Informações introduzidas estão incorrectas! (NIF)");
    Repair(ctx, block, "TAXREGISTRATIONNUMBER", "TaxRegistrationNumber", "NIF", *old_nif,
           answer.nif);
  }
}

}  // namespace verifax
