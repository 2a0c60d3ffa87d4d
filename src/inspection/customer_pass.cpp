/*
 * Checks each customer element of the document and overwrites unusable fields with a fixed
 * placeholder. A scan hands over the offset of each opening tag; the inspection bounds the
 * element, reads its fields in turn and answers how far to advance. A missing field throws, while
 * a blank or unacceptable one is replaced in the document and logged. Repairs made before a throw
 * are not undone here.
 */
#include "inspection/accepted_values.h"
#include "inspection/errors.h"
#include "inspection/passes.h"
#include "inspection/tag_scan.h"
#include "inspection/text_util.h"
#include "inspection/validators.h"

namespace verifax {

namespace {

constexpr std::string_view kUnknown = "Desconhecido";

void Repair(InspectionContext& ctx, WorkingBlock& block, std::string_view name,
            std::string_view element, const std::string& customer_id, std::string_view label,
            const std::string& old_value) {
  std::int64_t at = ReplaceTagValue(name, block, ctx.doc, kUnknown);
  RepairRecord repair;
  repair.pass = RepairPass::kCustomer;
  repair.element = element;
  repair.where = "Cliente #" + customer_id;
  repair.customer_id = customer_id;
  repair.old_value = old_value;
  repair.new_value = kUnknown;
  ctx.LogRepair("> Cliente #" + customer_id + std::string(label) + "\"" + old_value + "\" -> \"" +
                    std::string(kUnknown) + "\"",
                std::move(repair), at);
}

}  // namespace

void InspectCustomers(InspectionContext& ctx) {
  // The end is a lambda, not a number, because repairs change the document's length during the
  // scan.
  ScanElements(
      ctx.doc, 0, [&] { return ctx.doc.size(); }, kCustomerOpening,
      [&](std::int64_t offset) { return InspectCustomer(ctx, offset); });
}

std::int64_t InspectCustomer(InspectionContext& ctx, std::int64_t offset) {
  Document& doc = ctx.doc;
  if (offset <= 0) throw InspectionError("Erro ao processar cliente! (" + ToDecimal(offset) + ")");

  const std::string_view kClosing = "</CUSTOMER>";
  std::int64_t closing = FindClosingTag(doc, offset, kClosing);
  // Without a closing tag the advance covers the rest of the document, and nothing in it is
  // checked.
  if (closing < 0) return doc.size() - offset;
  // The advance is measured to the closing tag, which repairs inside the customer move.
  Document::Anchor closing_anchor(doc, closing);
  WorkingBlock block = WorkingBlock::Of(offset, closing + std::int64_t(kClosing.size()));

  auto id = TagValue(doc, block, "CUSTOMERID");
  if (!id || IsBlank(*id)) throw InspectionError(InvalidFileMessage("c0"));

  auto name = TagValue(doc, block, "COMPANYNAME");
  if (!name) throw InspectionError(InvalidFileMessage("c1"));
  if (IsBlank(*name))
    Repair(ctx, block, "COMPANYNAME", "CompanyName", *id, " (companyname): ", *name);

  auto city = TagValue(doc, block, "CITY");
  if (!city) throw InspectionError(InvalidFileMessage("c1"));
  if (IsBlank(*city)) Repair(ctx, block, "CITY", "City", *id, " (cidade): ", *city);

  auto postalcode = TagValue(doc, block, "POSTALCODE");
  if (!postalcode) throw InspectionError(InvalidFileMessage("c2"));
  // The placeholder is let through first, so a postal code that already holds it is not repaired
  // and logged again.
  if (*postalcode != kUnknown && !IsPostalCodeValid(*postalcode))
    Repair(ctx, block, "POSTALCODE", "PostalCode", *id, " (cód. postal): ", *postalcode);

  // A bad tax number is neither repaired nor reported here; it only weighs on the country below.
  bool tax_id_valid = true;
  auto tax_id = TagValue(doc, block, "CUSTOMERTAXID");
  if (!tax_id) throw InspectionError(InvalidFileMessage("c2"));
  if (*tax_id != "999999990" && !IsNIFValid(*tax_id, "PT", false)) tax_id_valid = false;

  auto country = TagValue(doc, block, "COUNTRY");
  if (!country) throw InspectionError(InvalidFileMessage("c3"));
  // The last alternative ignores both the list and the tax number's validity: "ES123" with country
  // "ES" is kept.
  bool keep = *country == kUnknown ||
              (!IsBlank(*country) && tax_id_valid && InList(CountriesAllowed(), *country)) ||
              Utf16Left(*tax_id, 2) == *country;
  if (!keep) Repair(ctx, block, "COUNTRY", "Country", *id, " (país): ", *country);

  // With offset 100 and the closing tag moved from 400 to 412 by a repair, this gives 313, one
  // character into that tag.
  return closing_anchor.pos() + 1 - offset;
}

}  // namespace verifax
