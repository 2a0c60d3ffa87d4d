/*
 * Turns the state and result of a schema check into the verdict, colour, rows and copied text of
 * the check list. Wait, Start and Fail each reset the object before they store a new state and
 * path, while Finish keeps the path already stored and so belongs after Start. The verdict, the
 * colour and the copied texts are worked out from the stored state at each call. Nothing here
 * locks, so calls from several threads would need ordering from outside.
 */
#include "app/check_list_model.h"

#include <algorithm>
#include <utility>

namespace verifax {
namespace {

// Only ASCII counts: a colon, a space or a byte of an accented UTF-8 letter ends a word.
bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-';
}

// Whether `message` names `element` as a whole word ("Line" is not named by "CreditLine").
bool NamesElement(std::string_view message, std::string_view element) {
  // With no element there is nothing to put before the message, so RowText adds no bare ": ".
  if (element.empty()) return true;
  // A rejected match moves the search on by one byte. For "Line" in "CreditLine: Line", the match
  // at 6 follows a "t" and fails; the one at 12 follows a space and ends the message, so it
  // counts.
  for (std::size_t at = message.find(element); at != std::string_view::npos;
       at = message.find(element, at + 1)) {
    const std::size_t end = at + element.size();
    if ((at == 0 || !IsNameChar(message[at - 1])) &&
        (end == message.size() || !IsNameChar(message[end]))) {
      return true;
    }
  }
  return false;
}

std::string Counted(std::int64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string Quoted(std::string_view path) {
  return "\"" + std::string(CheckListModel::FileName(path)) + "\"";
}

// The engine's messages may hold CR LF; the verdict is one line.
std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // "a\r\nb" becomes "a b": dropping the CR keeps the pair from giving two spaces.
    if (c == '\r') continue;
    out += c == '\n' ? ' ' : c;
  }
  return out;
}

}  // namespace

std::string_view CheckListModel::FileName(std::string_view path) {
  // Both separators count on every platform. A path that ends in one gives an empty name, and the
  // result is a view into `path`.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void CheckListModel::Clear() {
  *this = CheckListModel();
}

void CheckListModel::Wait(std::string_view path) {
  Clear();
  state_ = State::kWaiting;
  path_ = std::string(path);
}

void CheckListModel::Start(std::string_view path) {
  Clear();
  state_ = State::kChecking;
  path_ = std::string(path);
}

bool CheckListModel::Progress(int percent) {
  percent = std::clamp(percent, 0, 100);
  // A report outside a running check is ignored. Start leaves the percentage at 0, so a first
  // report of 0 changes nothing either.
  if (state_ != State::kChecking || percent == percent_) return false;
  percent_ = percent;
  return true;
}

void CheckListModel::Finish(schema::CheckResult result) {
  state_ = State::kDone;
  result_ = std::move(result);
  rows_.clear();
  if (!result_.checked) return;  // stopped: what it found so far is no verdict
  rows_.reserve(result_.problems.size() + result_.warnings.size());
  for (const auto* list : {&result_.problems, &result_.warnings}) {
    for (const schema::Finding& finding : *list) {
      Row row;
      row.severity = finding.severity;
      row.line = finding.line;
      row.element = finding.element;
      row.path = finding.path;
      std::string_view message = finding.message;
      // The length test keeps a message that is nothing but the prefix, so no row is left blank.
      // For "Line", "Line: falta TaxPointDate" loses six characters and becomes "falta
      // TaxPointDate".
      if (!finding.element.empty() && message.size() > finding.element.size() + 2 &&
          message.starts_with(finding.element) &&
          message.substr(finding.element.size(), 2) == ": ") {
        message.remove_prefix(finding.element.size() + 2);
      }
      row.message = std::string(message);
      row.check_message = finding.message;
      rows_.push_back(std::move(row));
    }
  }
}

// `path` must not be a view of this object's own path_, which Clear replaces before it is copied;
// CheckPanel::Stop passes a copy.
void CheckListModel::Fail(std::string_view path, std::string_view message) {
  Clear();
  state_ = State::kNotChecked;
  path_ = std::string(path);
  failure_ = OneLine(message);
}

std::string CheckListModel::Verdict() const {
  switch (state_) {
    case State::kEmpty:
      return "Ainda sem verificação: \"Verificar\" diz se a AT aceita o ficheiro.";
    case State::kWaiting:
      return Quoted(path_) + " é verificado quando a inspeção terminar.";
    case State::kChecking:
      return "A verificar " + Quoted(path_) + "… " + std::to_string(percent_) + " %";
    case State::kNotChecked:
      return "Não foi possível verificar " + Quoted(path_) + ": " + failure_;
    case State::kDone:
      break;
  }
  if (!result_.checked) return "A verificação de " + Quoted(path_) + " foi interrompida.";
  std::string verdict;
  // The counts decide, not the list sizes, because the lists may hold fewer findings than were
  // counted.
  if (result_.problem_count == 0) {
    verdict = Quoted(path_) + " passa na validação da AT";
    if (result_.warning_count > 0) {
      verdict += ", com " + Counted(result_.warning_count, "aviso", "avisos");
    }
  } else {
    verdict = Quoted(path_) + " não passa na validação da AT: " +
              Counted(result_.problem_count, "problema", "problemas") + " por corrigir";
    if (result_.warning_count > 0) {
      verdict += " e " + Counted(result_.warning_count, "aviso", "avisos");
    }
  }
  verdict += ".";
  // The check keeps a bounded number of findings; the rest are only counted.
  const auto shown_problems = static_cast<std::int64_t>(result_.problems.size());
  const auto shown_warnings = static_cast<std::int64_t>(result_.warnings.size());
  // With 100 problems kept of 250 counted, this adds "A lista mostra 100 dos 250 problemas."
  if (shown_problems < result_.problem_count) {
    verdict += " A lista mostra " + std::to_string(shown_problems) + " dos " +
               std::to_string(result_.problem_count) + " problemas.";
  }
  if (shown_warnings < result_.warning_count) {
    verdict += " A lista mostra " + std::to_string(shown_warnings) + " dos " +
               std::to_string(result_.warning_count) + " avisos.";
  }
  return verdict;
}

FieldColour CheckListModel::VerdictColour() const {
  switch (state_) {
    case State::kNotChecked:
      return FieldColour::kOrange;
    case State::kDone:
      if (!result_.checked) return FieldColour::kWindow;
      // Warnings alone leave the verdict green.
      return result_.problem_count == 0 ? FieldColour::kGreen : FieldColour::kOrange;
    default:
      return FieldColour::kWindow;
  }
}

std::string CheckListModel::RowText(std::size_t index) const {
  // An index past the end throws std::out_of_range; CopyText filters its indices before it calls
  // this.
  const Row& row = rows_.at(index);
  const bool warning = row.severity == schema::Severity::kWarning;
  std::string text;
  if (row.line > 0) text = "linha " + std::to_string(row.line) + ": ";
  if (warning) text += "aviso: ";
  // The check's messages name the element they are about first; one about the file as a
  // whole (its version, its encoding) gets the element's name put before it.
  if (!NamesElement(row.check_message, row.element)) text += row.element + ": ";
  return text + row.check_message;
}

std::string CheckListModel::CopyText(std::vector<std::size_t> selected) const {
  // std::unique removes only neighbouring duplicates, so the sort must come first: {4, 1, 4}
  // becomes {1, 4}, which is also list order.
  std::sort(selected.begin(), selected.end());
  selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
  std::string text;
  for (std::size_t row : selected) {
    if (row >= rows_.size()) continue;
    // The break goes before each row but the first, so skipped indices leave no blank lines and
    // the text has no trailing one.
    if (!text.empty()) text += '\n';
    text += RowText(row);
  }
  return text;
}

std::string CheckListModel::CopyAllText() const {
  std::string text = Verdict();
  for (std::size_t row = 0; row < rows_.size(); ++row) text += "\n" + RowText(row);
  return text;
}

}  // namespace verifax
