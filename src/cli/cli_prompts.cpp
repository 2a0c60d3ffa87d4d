/*
 * Answers the questions an inspection run asks, first from the command line options and else by
 * reading lines from the input stream, and writes prompts to the error stream. A company or tax
 * question fills a dialog model, puts the answer into it and lets the model decide whether it is
 * acceptable, so that options and typed lines meet the same checks. A question that fails adds
 * notes to a list shared by both kinds of question, which TakeUnanswered hands over and empties.
 * The text helpers bring values from the file onto one readable line and compare percentages by
 * value.
 */
#include "cli/cli_prompts.h"

#include <cstddef>
#include <optional>
#include <string_view>

#include "inspection/text_codec.h"
#include "inspection/text_util.h"
#include "inspection/validators.h"
#include "inspection/xml_text.h"

namespace verifax {

namespace {

// The run's texts use CR LF; the terminal gets "\n".
std::string ForTerminal(std::string_view text) {
  std::string out = Wtf8ToUtf8(text);
  std::string result;
  result.reserve(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Only a CR directly before an LF is dropped; a lone CR stays in the text.
    if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') continue;
    result += out[i];
  }
  return result;
}

std::string Quoted(std::string_view value) {
  return "\"" + OneLine(value) + "\"";
}

// The value as the notes show it, between single quotes.
std::string Shown(std::string_view value) {
  return "'" + OneLine(value) + "'";
}

// The length of the UTF-8 sequence that starts `text`; 0 when it is none (a stray byte).
std::size_t SequenceLength(std::string_view text) {
  // Reads the first byte unconditionally, so the text must not be empty; OneLine's loop condition
  // sees to that.
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  // The lead byte gives the length: 0x41 is 1, 0xC3 is 2, 0xE2 is 3. Continuation bytes (0x80 to
  // 0xBF) and the leads 0xC0, 0xC1 and 0xF5 upwards give 0.
  std::size_t length = lead < 0x80                   ? 1
                       : lead >= 0xC2 && lead < 0xE0 ? 2
                       : lead >= 0xE0 && lead < 0xF0 ? 3
                       : lead >= 0xF0 && lead < 0xF5 ? 4
                                                     : 0;
  // A sequence cut off by the end of the text counts as none, which also keeps the loop below
  // within bounds.
  if (length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) return 0;
  return length;
}

// Fills from the last digit backwards, four bits at a time, so short values keep their leading
// zeros: 0x85 with 4 digits gives "0085". Bits beyond the asked digits are dropped.
std::string Hex(unsigned value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(static_cast<std::size_t>(digits), '0');
  for (int k = digits - 1; k >= 0; --k, value >>= 4)
    out[static_cast<std::size_t>(k)] = kDigits[value & 15];
  return out;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Why the company data dialog refuses a city.
std::string CityRejectionReason(std::string_view city) {
  // Meant for a city already found unacceptable: anything not blank is put down to a control
  // character.
  return IsBlank(city) ? "está em branco" : "tem uma quebra de linha ou outro carácter de controlo";
}

// A trimmed number in the form SamePercentage takes, brought to a canonical text (sign,
// integer part without leading zeros, "." and the fraction without trailing zeros);
// empty when the text is no such number.
std::string CanonicalNumber(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  std::size_t i = 0;
  while (i < text.size() && IsDigit(text[i])) ++i;
  std::string_view whole = text.substr(0, i);
  std::string_view fraction;
  // At least one digit must come before the separator, so ".5" is no number here; nor is "13.", by
  // the empty fraction check below.
  if (whole.empty()) return std::string();
  if (i < text.size()) {
    if (text[i] != '.' && text[i] != ',') return std::string();
    fraction = text.substr(i + 1);
    if (fraction.empty()) return std::string();
    for (char c : fraction)
      if (!IsDigit(c)) return std::string();
  }
  while (whole.size() > 1 && whole[0] == '0') whole.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  if (whole == "0" && fraction.empty()) negative = false;  // -0 = 0
  // The "." is written even without a fraction, so "13", "13,0" and "+13.00" all become "13.", and
  // "007.50" becomes "7.5". A number therefore never yields the empty text that stands for "no
  // number".
  return (negative ? "-" : "") + std::string(whole) + "." + std::string(fraction);
}

}  // namespace

std::string OneLine(std::string_view text) {
  const std::string utf8 = Wtf8ToUtf8(text);
  std::string_view rest = utf8;
  std::string out;
  for (std::size_t shown = 0; !rest.empty(); ++shown) {
    // Counts characters, not bytes, and an escape such as \n counts as one. The check runs only
    // while text remains, so a value of exactly kShownValueLength characters gets no "…".
    if (shown == kShownValueLength) {
      out += "…";
      break;
    }
    const std::size_t length = SequenceLength(rest);
    const unsigned char c = static_cast<unsigned char>(rest[0]);
    if (length == 0) {
      out += "\\x" + Hex(c, 2);  // cannot be: Wtf8ToUtf8 leaves none
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x" + Hex(c, 2);
    } else if (c == 0xC2 && static_cast<unsigned char>(rest[1]) < 0xA0) {
      out += "\\u" + Hex(static_cast<unsigned char>(rest[1]), 4);  // U+0080 to U+009F
    } else {
      out += rest.substr(0, length);
    }
    // A stray byte has length 0 but must still be consumed, or the loop would never end.
    rest.remove_prefix(length == 0 ? 1 : length);
  }
  return out;
}

bool SamePercentage(std::string_view option, std::string_view percentage) {
  const std::string a = CanonicalNumber(option);
  const std::string b = CanonicalNumber(percentage);
  // Comparing canonical texts avoids floating-point rounding. If just one side is a number, the
  // comparison falls through to text, so "13" does not match "13%".
  if (!a.empty() && !b.empty()) return a == b;
  return AsciiUpper(Trim(option)) == AsciiUpper(Trim(percentage));
}

// Presumes the number was rejected: whatever passes the first two tests is blamed on the control
// digit, without computing it.
std::string NifRejectionReason(std::string_view nif) {
  nif = Trim(nif);
  bool digits = nif.size() == 9;
  for (char c : nif) digits = digits && IsDigit(c);
  // Returning here for every length but 9 also keeps nif[0] below from reading an empty text.
  if (!digits) return "não tem 9 dígitos";
  if (std::string_view("0347").find(nif[0]) != std::string_view::npos)
    return "não pode começar por 0, 3, 4 ou 7";
  return "o dígito de controlo não confere";
}

std::vector<UnansweredQuestion> CliPrompts::TakeUnanswered() {
  std::vector<UnansweredQuestion> unanswered;
  // The swap leaves the member empty, so a second call without new questions returns nothing.
  unanswered.swap(unanswered_);
  return unanswered;
}

void CliPrompts::NoteUnansweredCompany(const TCompany& question, const CompanyInfoModel& model,
                                       bool options_applied, int answered_on_terminal) {
  // The fields in the order they are asked.
  struct Field {
    const char* element;
    const char* option;
    // The references point into options_ and the question, so a Field is usable only during this
    // call.
    const std::optional<std::string>& given;
    const std::string& value;
    bool asked;
    bool valid_in_model;
    bool valid_in_file;
    std::string in_file;     // the value in the file, as the note names it
    std::string refused;     // why an answer is not taken
    std::string file_fault;  // what is wrong with the file's value
  };
  // The order must stay that of AskCompanyInfo (postal code, city, tax number), because
  // answered_on_terminal is a bare count and is matched to fields by position.
  const Field fields[] = {
      {"PostalCode", "--postal-code", options_.postal_code, question.postalcode,
       question.edit_address, model.postal_code_colour() == FieldColour::kGreen,
       IsPostalCodeValid(question.postalcode), "o código postal do ficheiro",
       "não tem a forma 0000-000", "não tem a forma 0000-000"},
      {"City", "--city", options_.city, question.city, question.edit_address,
       model.city_colour() == FieldColour::kGreen,
       !IsBlank(question.city) && !HasControlCharacter(question.city), "a cidade do ficheiro",
       options_.city ? CityRejectionReason(*options_.city) : std::string(),
       CityRejectionReason(question.city)},
      {"TaxRegistrationNumber", "--nif", options_.nif, question.nif, question.edit_nif,
       model.nif_colour() == FieldColour::kGreen, IsNIFValid(question.nif, "PT", true),
       "o número de contribuinte do ficheiro",
       options_.nif ? NifRejectionReason(*options_.nif) : std::string(),
       "não é válido (" + NifRejectionReason(question.nif) + ")"},
  };
  // The two empty members are those that NoteUnansweredTax fills with the percentage and
  // description. `given` is set only for an option's value that was refused.
  auto note = [&](const Field& field, std::optional<std::string> given, std::string text) {
    unanswered_.push_back(UnansweredQuestion{"company", field.element, field.option, field.value,
                                             std::move(given), std::nullopt, std::nullopt,
                                             std::move(text)});
  };
  const Field* cancelled_at = nullptr;  // the field asked on the terminal when it ended
  int asked = 0;
  for (const Field& field : fields) {
    if (!field.asked) continue;
    // With all three fields asked and a count of 1, the postal code is answered and the city
    // becomes cancelled_at. With -1 no field is answered, and the test for >= 0 below keeps
    // cancelled_at null.
    const bool answered = asked++ < answered_on_terminal;
    if (!answered && cancelled_at == nullptr && answered_on_terminal >= 0) cancelled_at = &field;
    if (options_applied && field.given) {
      if (!field.valid_in_model) {
        note(field, *field.given,
             std::string("valor recusado para ") + field.option + ": " + Shown(*field.given) +
                 " (" + field.refused + ")");
      }
      // An option's value the model accepted needs no note, whatever the file holds.
      continue;
    }
    if (answered) continue;
    // With other answers given as options, a field keeps the file's value as the dialog
    // shows it; with none, nothing was answered and the file's own value counts.
    if (options_applied ? field.valid_in_model : field.valid_in_file) continue;
    note(field, std::nullopt,
         std::string("falta ") + field.option + ": " + field.in_file + ", " + Shown(field.value) +
             ", " + field.file_fault);
  }
  // Cancelled on the terminal at a field whose value the file has right.
  if (unanswered_.empty() && cancelled_at != nullptr) {
    // Say the bad postal code was answered and an empty line then cancelled at a city that is
    // right in the file: the loop above notes nothing, and without this the cancelled question
    // would leave no trace.
    note(*cancelled_at, std::nullopt,
         std::string("falta ") + cancelled_at->option + ": " + cancelled_at->in_file + ", " +
             Shown(cancelled_at->value) + ", ficou sem resposta");
  }
}

void CliPrompts::NoteUnansweredTax(const TTax& question) {
  const std::string rate = Shown(question.percentage) + " (" + OneLine(question.description) + ")";
  // Spells out the option to give: a percentage of "23" yields "--tax-code 23=CÓDIGO".
  const std::string answer = "indique --tax-code " + OneLine(Trim(question.percentage)) + "=CÓDIGO";
  std::string text = options_.tax_codes.empty()
                         ? "falta --tax-code: o código " + Shown(question.code) + " da taxa " +
                               rate + " não é aceite: " + answer
                         : "nenhuma --tax-code é para a taxa " + rate + ": " + answer;
  unanswered_.push_back(UnansweredQuestion{"tax_code", "TaxCode", "--tax-code", question.code,
                                           std::nullopt, question.percentage, question.description,
                                           std::move(text)});
}

void SetPostalCode(CompanyInfoModel& model, std::string_view postal_code) {
  postal_code = Trim(postal_code);
  if (IsPostalCodeValid(postal_code)) {
    // For "1234-567" the fields become "1234" and "567"; position 4 is the hyphen and is skipped.
    // The validity check guarantees that substr(5) is within the text.
    model.SetPostalCode4(postal_code.substr(0, 4));
    model.SetPostalCode3(postal_code.substr(5));
  } else {
    // No part of it is taken for a postal code: with its second field empty, the dialog
    // refuses it.
    model.SetPostalCode4(postal_code);
    model.SetPostalCode3("");
  }
}

bool CliPrompts::ConfirmInspection() {
  if (options_.yes) return true;
  // A dry run makes no backup: the confirmation says what will happen instead.
  const std::string text =
      ForTerminal(options_.dry_run ? kDryRunConfirmationText : kConfirmationText);
  // The last line of the text, used alone when asking again. If there were no line break, rfind
  // gives npos, npos + 1 wraps to 0 and the whole text is used.
  const std::string question = text.substr(text.rfind('\n') + 1) + " [s/N] ";
  err_ << text << " [s/N] " << std::flush;
  for (;;) {
    std::string line;
    const bool read = static_cast<bool>(std::getline(in_, line));
    // At the end of input no line break was typed: end the prompt's line here.
    if (in_.eof()) err_ << "\n" << std::flush;
    // Fails only when nothing could be read: a final "s" without a line break still counts as an
    // answer.
    if (!read) return false;
    // AsciiUpper leaves "ã" as it is, so a typed "não" becomes "NãO"; that is why both spellings
    // are compared below.
    const std::string reply = AsciiUpper(Trim(line));
    if (reply == "S" || reply == "SIM" || reply == "Y" || reply == "YES") return true;
    // An empty line takes the default, No.
    if (reply.empty() || reply == "N" || reply == "NAO" || reply == "NãO" || reply == "NÃO" ||
        reply == "NO")
      return false;
    // An unknown answer on the last line is No, since there is nothing left to read.
    if (in_.eof()) return false;
    err_ << "Responda s (sim) ou n (não).\n" << question << std::flush;
  }
}

bool CliPrompts::ReadAnswer(const std::string& prompt, std::string& line) {
  err_ << prompt << std::flush;
  std::string raw;
  const bool read = static_cast<bool>(std::getline(in_, raw));
  // At the end of input no line break was typed: end the prompt's line here.
  if (in_.eof()) err_ << "\n";
  if (!read) return false;
  line = std::string(Trim(raw));
  // A blank line and the end of input both return false, which the callers treat as cancelling.
  return !line.empty();
}

bool CliPrompts::EditCompanyInfo(const TCompany& question, TCompany& answer) {
  CompanyInfoModel model;
  // Filled first, so that a field without an option keeps the file's value when the model is
  // verified.
  model.Fill(question);
  bool applied = false;
  if (question.edit_address) {
    if (options_.postal_code) {
      SetPostalCode(model, *options_.postal_code);
      applied = true;
    }
    if (options_.city) {
      model.SetCity(*options_.city);
      applied = true;
    }
  }
  if (question.edit_nif && options_.nif) {
    model.SetNif(*options_.nif);
    applied = true;
  }
  bool ok;
  int answered_on_terminal = -1;  // not asked there
  // One applied option is enough to skip the terminal, even when interactive: fields still wrong
  // are then noted, not asked.
  if (applied) {
    ok = model.VerifyCompanyInfo();
  } else if (interactive_) {
    answered_on_terminal = 0;
    ok = AskCompanyInfo(question, model, answered_on_terminal);
  } else {
    ok = false;
  }
  if (!ok) NoteUnansweredCompany(question, model, applied, answered_on_terminal);
  answer = model.CollectAnswer();
  return ok;
}

bool CliPrompts::AskCompanyInfo(const TCompany& question, CompanyInfoModel& model, int& answered) {
  err_ << "\nInformação Empresa: os dados da empresa no ficheiro estão em falta ou inválidos.\n";
  if (question.edit_address) {
    err_ << "  Código Postal: " << Quoted(question.postalcode) << "\n"
         << "  Cidade: " << Quoted(question.city) << "\n";
  }
  if (question.edit_nif) err_ << "  Nº Contribuinte: " << Quoted(question.nif) << "\n";
  err_ << "Indique os valores corretos (linha vazia cancela).\n";

  std::string line;
  if (question.edit_address) {
    for (;;) {
      // Returning early leaves `answered` at the number of fields completed so far, which tells
      // NoteUnansweredCompany where the question was cancelled.
      if (!ReadAnswer("Código Postal (0000-000): ", line)) return false;
      SetPostalCode(model, line);
      // The overall result is ignored here because fields not yet asked may still be wrong; only
      // this field's colour decides whether to go on.
      model.VerifyCompanyInfo();
      if (model.postal_code_colour() == FieldColour::kGreen) break;
      err_ << "Código postal inválido: escreva quatro algarismos, um hífen e três algarismos "
              "(0000-000).\n";
    }
    ++answered;
    for (;;) {
      if (!ReadAnswer("Cidade: ", line)) return false;
      model.SetCity(line);
      model.VerifyCompanyInfo();
      if (model.city_colour() == FieldColour::kGreen) break;
      err_ << "Cidade inválida: não pode ter quebras de linha, tabulações nem outros "
              "caracteres de controlo.\n";
    }
    ++answered;
  }
  if (question.edit_nif) {
    for (;;) {
      if (!ReadAnswer("Nº Contribuinte: ", line)) return false;
      model.SetNif(line);
      model.VerifyCompanyInfo();
      if (model.nif_colour() == FieldColour::kGreen) break;
      err_ << "Número de contribuinte inválido.\n";
    }
    ++answered;
  }
  return model.VerifyCompanyInfo();
}

bool CliPrompts::EditTaxInfo(const TTax& question, TTax& answer) {
  TaxInfoModel model;
  model.Fill(question);
  const TaxCodeOption* match = nullptr;
  for (const TaxCodeOption& option : options_.tax_codes) {
    if (SamePercentage(option.percent, question.percentage)) {
      match = &option;
      break;
    }
  }
  bool ok;
  if (match != nullptr) {
    // The index is not checked here, unlike on the terminal; VerifyTaxInfo gives the verdict.
    model.Select(TaxInfoModel::IndexOfCode(match->code));
    ok = model.VerifyTaxInfo();
  } else if (interactive_) {
    ok = AskTaxInfo(question, model);
  } else {
    ok = false;
  }
  if (!ok) NoteUnansweredTax(question);
  answer = model.CollectAnswer();
  return ok;
}

bool CliPrompts::AskTaxInfo(const TTax& question, TaxInfoModel& model) {
  err_ << "\nInformação Taxa: o código de IVA desta taxa não é aceite.\n"
       << "  Código: " << Quoted(question.code) << "\n"
       << "  Descrição: " << Quoted(question.description) << "\n"
       << "  Valor: " << Quoted(question.percentage) << "\n"
       << "Códigos:\n";
  for (std::string_view item : TaxInfoModel::Items()) {
    // Each item needs at least three characters, as substr throws when its start lies past the
    // end.
    err_ << "  " << TaxInfoModel::ItemCode(item) << " " << Trim(item.substr(3)) << "\n";
  }
  std::string line;
  for (;;) {
    if (!ReadAnswer("Código (linha vazia cancela): ", line)) return false;
    // A negative index means no such code, and the question is repeated without touching the
    // model's selection.
    int index = TaxInfoModel::IndexOfCode(line);
    if (index >= 0) {
      model.Select(index);
      return model.VerifyTaxInfo();
    }
    err_ << "Código inválido.\n";
  }
}

}  // namespace verifax
