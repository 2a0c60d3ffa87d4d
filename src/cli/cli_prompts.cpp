#include "cli/cli_prompts.h"

#include <cstddef>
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
    if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') continue;
    result += out[i];
  }
  return result;
}

std::string Quoted(std::string_view value) {
  return "\"" + ForTerminal(value) + "\"";
}

// The value as the notes show it, between single quotes.
std::string Shown(std::string_view value) {
  return "'" + ForTerminal(value) + "'";
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Why the company data dialog refuses a city.
std::string CityRejectionReason(std::string_view city) {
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
  return (negative ? "-" : "") + std::string(whole) + "." + std::string(fraction);
}

}  // namespace

bool SamePercentage(std::string_view option, std::string_view percentage) {
  const std::string a = CanonicalNumber(option);
  const std::string b = CanonicalNumber(percentage);
  if (!a.empty() && !b.empty()) return a == b;
  return AsciiUpper(Trim(option)) == AsciiUpper(Trim(percentage));
}

std::string NifRejectionReason(std::string_view nif) {
  nif = Trim(nif);
  bool digits = nif.size() == 9;
  for (char c : nif) digits = digits && IsDigit(c);
  if (!digits) return "não tem 9 dígitos";
  if (std::string_view("0347").find(nif[0]) != std::string_view::npos)
    return "não pode começar por 0, 3, 4 ou 7";
  return "o dígito de controlo não confere";
}

std::vector<std::string> CliPrompts::TakeNotes() {
  std::vector<std::string> notes;
  notes.swap(notes_);
  return notes;
}

void CliPrompts::NoteRejectedFields(const TCompany& question, const CompanyInfoModel& model) {
  const std::string program = "verifax-cli: ";
  if (question.edit_address && model.postal_code_colour() != FieldColour::kGreen) {
    const std::string reason = "não tem a forma 0000-000";
    notes_.push_back(program + (options_.postal_code
                                    ? "valor recusado para --postal-code: " +
                                          Shown(*options_.postal_code) + " (" + reason + ")"
                                    : "falta --postal-code: o código postal do ficheiro, " +
                                          Shown(question.postalcode) + ", " + reason));
  }
  if (question.edit_address && model.city_colour() != FieldColour::kGreen) {
    notes_.push_back(program + (options_.city ? "valor recusado para --city: " +
                                                    Shown(*options_.city) + " (" +
                                                    CityRejectionReason(*options_.city) + ")"
                                              : "falta --city: a cidade do ficheiro, " +
                                                    Shown(question.city) + ", " +
                                                    CityRejectionReason(question.city)));
  }
  if (question.edit_nif && model.nif_colour() != FieldColour::kGreen) {
    notes_.push_back(program + (options_.nif
                                    ? "valor recusado para --nif: " + Shown(*options_.nif) + " (" +
                                          NifRejectionReason(*options_.nif) + ")"
                                    : "falta --nif: o número de contribuinte do "
                                      "ficheiro, " +
                                          Shown(question.nif) + ", não é válido (" +
                                          NifRejectionReason(question.nif) + ")"));
  }
}

void SetPostalCode(CompanyInfoModel& model, std::string_view postal_code) {
  postal_code = Trim(postal_code);
  if (IsPostalCodeValid(postal_code)) {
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
  err_ << ForTerminal(kConfirmationText) << " [s/N] " << std::flush;
  std::string line;
  if (!std::getline(in_, line)) return false;
  std::string reply = AsciiUpper(Trim(line));
  return reply == "S" || reply == "SIM" || reply == "Y" || reply == "YES";
}

bool CliPrompts::ReadAnswer(const std::string& prompt, std::string& line) {
  err_ << prompt << std::flush;
  std::string raw;
  if (!std::getline(in_, raw)) {
    err_ << "\n";
    return false;
  }
  line = std::string(Trim(raw));
  return !line.empty();
}

bool CliPrompts::EditCompanyInfo(const TCompany& question, TCompany& answer) {
  CompanyInfoModel model;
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
  if (applied) {
    ok = model.VerifyCompanyInfo();
    if (!ok) NoteRejectedFields(question, model);
  } else if (interactive_) {
    ok = AskCompanyInfo(question, model);
  } else {
    ok = false;
  }
  answer = model.CollectAnswer();
  return ok;
}

bool CliPrompts::AskCompanyInfo(const TCompany& question, CompanyInfoModel& model) {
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
      if (!ReadAnswer("Código Postal (0000-000): ", line)) return false;
      SetPostalCode(model, line);
      model.VerifyCompanyInfo();
      if (model.postal_code_colour() == FieldColour::kGreen) break;
      err_ << "Código postal inválido: escreva quatro algarismos, um hífen e três algarismos "
              "(0000-000).\n";
    }
    for (;;) {
      if (!ReadAnswer("Cidade: ", line)) return false;
      model.SetCity(line);
      model.VerifyCompanyInfo();
      if (model.city_colour() == FieldColour::kGreen) break;
      err_ << "Cidade inválida: não pode ter quebras de linha, tabulações nem outros "
              "caracteres de controlo.\n";
    }
  }
  if (question.edit_nif) {
    for (;;) {
      if (!ReadAnswer("Nº Contribuinte: ", line)) return false;
      model.SetNif(line);
      model.VerifyCompanyInfo();
      if (model.nif_colour() == FieldColour::kGreen) break;
      err_ << "Número de contribuinte inválido.\n";
    }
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
    model.Select(TaxInfoModel::IndexOfCode(match->code));
    ok = model.VerifyTaxInfo();
  } else if (interactive_) {
    ok = AskTaxInfo(question, model);
  } else {
    ok = false;
    if (!options_.tax_codes.empty()) {
      notes_.push_back("verifax-cli: nenhuma --tax-code é para a taxa " +
                       Shown(question.percentage) + " (" + ForTerminal(question.description) +
                       "): indique --tax-code " + ForTerminal(Trim(question.percentage)) +
                       "=CÓDIGO");
    }
  }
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
    err_ << "  " << TaxInfoModel::ItemCode(item) << " " << Trim(item.substr(3)) << "\n";
  }
  std::string line;
  for (;;) {
    if (!ReadAnswer("Código (linha vazia cancela): ", line)) return false;
    int index = TaxInfoModel::IndexOfCode(line);
    if (index >= 0) {
      model.Select(index);
      return model.VerifyTaxInfo();
    }
    err_ << "Código inválido.\n";
  }
}

}  // namespace verifax
