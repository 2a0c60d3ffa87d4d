#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace verifax {

/// The pass that made a repair.
enum class RepairPass { kHeader, kCustomer, kTaxTable, kInvoice };

struct RepairView;

/// One repair as data, next to its numbered line in the results pane: what the line
/// says, field by field, and where the new value stands in the written file. Strings are
/// UTF-8 (WTF-8 for text read from a UTF-16 file), whatever the file's encoding.
struct RepairRecord {
  int number = 0;  ///< the repair's number in the pane (error_cnt after it)
  RepairPass pass = RepairPass::kHeader;
  /// The element whose value was replaced, as SAF-T spells it: "Country", "City",
  /// "PostalCode", "TaxRegistrationNumber", "CompanyName", "TaxCode" or "UnitOfMeasure".
  std::string element;
  /// Where it is, as the pane line names it: "Empresa", "Cliente #C1",
  /// "Taxa \"Taxa Normal (23)\"", "Taxa #Selo", "Doc. #FT A/15  Linha #2".
  std::string where;
  /// The parts of `where` one by one; empty where the pass has none: the customer's id;
  /// the tax entry's description and percentage; the invoice's number and line number.
  std::string customer_id;
  std::string tax_description;
  std::string tax_percentage;
  std::string document;
  std::string document_line;
  std::string old_value;  ///< as it stood, untrimmed
  std::string new_value;  ///< as it was put in
  std::string text;       ///< the pane line itself, number included
  /// The line of the written file (counted from 1) on which the new value starts; for a
  /// dry run, the line it would have. 0 when the run does not work lines out.
  std::int64_t line = 0;

  RepairRecord() = default;
  explicit RepairRecord(const RepairView& view);
};

/// A repair's fields seen where they lie (RepairRecord's, without a copy of its texts): a
/// run that makes a great many repairs hands them over so, each while its texts are there.
struct RepairView {
  int number = 0;
  RepairPass pass = RepairPass::kHeader;
  std::int64_t line = 0;
  std::string_view element, where, customer_id, tax_description, tax_percentage, document,
      document_line, old_value, new_value, text;

  RepairView() = default;
  RepairView(const RepairRecord& r)  // NOLINT: seen as a view, as a string is
      : number(r.number),
        pass(r.pass),
        line(r.line),
        element(r.element),
        where(r.where),
        customer_id(r.customer_id),
        tax_description(r.tax_description),
        tax_percentage(r.tax_percentage),
        document(r.document),
        document_line(r.document_line),
        old_value(r.old_value),
        new_value(r.new_value),
        text(r.text) {}
};

inline RepairRecord::RepairRecord(const RepairView& v)
    : number(v.number),
      pass(v.pass),
      element(v.element),
      where(v.where),
      customer_id(v.customer_id),
      tax_description(v.tax_description),
      tax_percentage(v.tax_percentage),
      document(v.document),
      document_line(v.document_line),
      old_value(v.old_value),
      new_value(v.new_value),
      text(v.text),
      line(v.line) {}

}  // namespace verifax
