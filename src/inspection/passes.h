#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/document.h"
#include "inspection/inspection_run.h"
#include "inspection/records.h"
#include "inspection/repair_record.h"

namespace verifax {

/// What the four passes share during one run.
struct InspectionContext {
  Document& doc;
  LogSink& log;
  UserPrompts& prompts;
  std::vector<TTax>& tax_info;
  NumberFormat number_format;
  int error_cnt = 0;
  /// Where the run keeps its repairs as data; null when it does not.
  std::vector<RepairRecord>* repairs = nullptr;
  /// Where the run hands its repairs over as data; null when it does not.
  RepairSink* repair_sink = nullptr;
  /// The repairs kept or handed over, and those among them (their indexes) that have no
  /// mark in the document; the others' marks (Document::Mark) are numbered in their order.
  std::int64_t kept_repairs = 0;
  std::vector<std::int64_t> unmarked_repairs{};
  /// Room in which LogRepair puts a line together, kept from one repair to the next.
  std::string line_room{};
  /// Tells the run's forecast of how many repairs it will have made in all, where someone
  /// asks (RepairSink::Expect); null otherwise.
  std::function<void(std::int64_t repairs)> expect{};

  bool keeps_repairs() const { return repairs != nullptr || repair_sink != nullptr; }

  /// Counts one repair and logs its line: the new count, then `text` ("> ...").
  void LogRepair(std::string_view text);

  /// The same for a repair whose new value starts at `value_at` in the document (-1:
  /// unknown). When the run keeps its repairs, `repair` is kept too, its number and text
  /// filled in, and its position followed through later repairs for its line.
  void LogRepair(std::string_view text, RepairRecord repair, std::int64_t value_at);

  /// The same with the record seen where its texts lie, as a pass that makes a great many
  /// repairs puts them together: handed over so, and copied only where the run keeps every
  /// record. Texts that lie in `text` are seen in the pane line instead.
  void LogRepairSeen(std::string_view text, RepairView& repair, std::int64_t value_at);

  /// For a pass that puts a repair's line together where it is logged from: line_room,
  /// holding the number the next repair will have, for the caller to add "> ..." to.
  std::string& StartRepairLine();
  /// Counts the repair and logs the line put together so (LogRepair's work).
  void LogStartedLine();
  /// The same, with the record seen where its texts lie (LogRepairSeen's work): its texts
  /// lie in the line or elsewhere, none in line_room's earlier text.
  void LogStartedLineSeen(RepairView& repair, std::int64_t value_at);
  /// LogStartedLine and LogStartedLineSeen for a line put together elsewhere than in
  /// line_room, the number the repair will have (error_cnt + 1) first.
  void LogBuiltLine(std::string_view line);
  void LogBuiltLineSeen(std::string_view line, RepairView& repair, std::int64_t value_at);
};

/// The elements the passes go through from one end of the document to the other.
inline constexpr std::string_view kCustomerOpening = "<CUSTOMER>";
inline constexpr std::string_view kTaxEntryOpening = "<TAXTABLEENTRY>";
inline constexpr std::string_view kInvoiceOpening = "<INVOICE>";
inline constexpr std::string_view kInvoiceClosing = "</INVOICE>";

/// "Não foi atualizada qualquer informação!" CR LF "O ficheiro SAFT continua inválido."
extern const char* const kNothingUpdatedMessage;

/// The header: certificate number, company address and tax number.
void InspectHeader(InspectionContext& ctx);

/// Every customer: id, name, city, postal code, tax id, country.
void InspectCustomers(InspectionContext& ctx);
std::int64_t InspectCustomer(InspectionContext& ctx, std::int64_t offset);

/// Every tax table entry: description, type, region; Portuguese codes.
void InspectTaxTable(InspectionContext& ctx);
std::int64_t InspectTaxEntry(InspectionContext& ctx, std::int64_t offset);

/// Whether the invoice pass shares its work with other threads, which plan the invoices a
/// region of kPlanRegion bytes at a time ahead of the pass. The outcome is the same.
enum class WalkAhead {
  kLargeDocuments,  ///< on documents of at least kWalkAheadSize bytes
  kAlways,          ///< with at least kLeastHelpersAlways threads, in regions of
                    ///< kPlanRegionAlways bytes, however small the document
  kNever,
};
inline constexpr std::int64_t kWalkAheadSize = std::int64_t(8) << 20;
inline constexpr std::int64_t kPlanRegion = std::int64_t(1) << 20;
inline constexpr std::int64_t kPlanRegionAlways = 300;
inline constexpr int kLeastHelpersAlways = 3;

/// Every invoice and its lines: numbers and units of measure.
void InspectInvoices(InspectionContext& ctx, WalkAhead walk_ahead = WalkAhead::kLargeDocuments);

/// Reads a number as the regional format does: after trimming, an optional sign, digits
/// with an optional decimal separator and fraction, an optional exponent. False for
/// anything else (thousands separators included) and for values out of range.
bool ConvertRegionalNumber(std::string_view text, const NumberFormat& format, double& value);

}  // namespace verifax
