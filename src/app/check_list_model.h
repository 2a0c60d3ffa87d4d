#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/field_colour.h"
#include "schema/schema_check.h"

namespace verifax {

/// The main window's check list without its widgets: the verdict line over the list, a
/// row per problem and warning, and the text that copying the rows gives.
///
/// The list shows the problems first and then the warnings, each in the order of the text:
/// the problems are what keeps the authority from accepting the file, and warnings never
/// do.
class CheckListModel {
 public:
  enum class State {
    kEmpty,       ///< nothing checked yet
    kWaiting,     ///< an inspection run is under way; its text is checked when it ends
    kChecking,    ///< a check is under way
    kDone,        ///< a check ended (result().checked false: it was stopped)
    kNotChecked,  ///< the text could not be read or checked
  };

  /// One row: where, which element, what.
  struct Row {
    schema::Severity severity = schema::Severity::kProblem;
    std::int64_t line = 0;  ///< 0: the check gave no line
    std::string element;
    std::string path;  ///< the element's path from the root: "/AuditFile/Header"
    /// The check's message without the element's name that it starts with, which the row
    /// shows in its own column.
    std::string message;
    /// The check's message as it wrote it.
    std::string check_message;
  };

  /// Nothing checked.
  void Clear();
  /// The run on `path` has begun; the list waits for the text it ends with.
  void Wait(std::string_view path);
  /// A check of `path` (the file field's text) has begun, at 0 %.
  void Start(std::string_view path);
  /// The check has read `percent` of the text; true when that changes what the list shows.
  bool Progress(int percent);
  /// The check has ended with `result`.
  void Finish(schema::CheckResult result);
  /// The text of `path` could not be checked, for the reason `message` (the engine's text:
  /// "Cannot open file ...", or "Ficheiro SAF-T não existe!").
  void Fail(std::string_view path, std::string_view message);

  State state() const { return state_; }
  int percent() const { return percent_; }
  const std::string& path() const { return path_; }
  const schema::CheckResult& result() const { return result_; }

  /// The verdict line: what is under way, whether the file passes, and how many problems
  /// and warnings are left.
  std::string Verdict() const;
  /// Green when the file passes, orange when it does not or could not be checked, the
  /// window's colour otherwise.
  FieldColour VerdictColour() const;

  const std::vector<Row>& rows() const { return rows_; }

  /// A row as one line of text, as verifax-cli lists the findings and as a person reads
  /// it in an e-mail: "linha 91: Line: falta TaxPointDate antes de CreditAmount"; a
  /// warning says so after its line ("linha 13: aviso: ..."). The element is put before
  /// the message where the message does not name it.
  std::string RowText(std::size_t row) const;
  /// The rows `selected` (any order, out-of-range indices ignored) in the order of the
  /// list, one line each, joined by "\n".
  std::string CopyText(std::vector<std::size_t> selected) const;
  /// The verdict line and then every row, one line each.
  std::string CopyAllText() const;

  /// The last part of a path as the user typed it, after its last "/" or "\".
  static std::string_view FileName(std::string_view path);

 private:
  State state_ = State::kEmpty;
  int percent_ = 0;
  std::string path_;
  std::string failure_;
  schema::CheckResult result_;
  std::vector<Row> rows_;
};

}  // namespace verifax
