#include "inspection/accepted_values.h"

#include <string>

namespace verifax {

namespace {

// The tax regions list is the country list with the two autonomous regions appended, so
// both are served from one literal.
constexpr std::string_view kRegionsSuffix = "PT-AC|PT-MA|";
constexpr std::string_view kTaxCountries =
    "|AF|AX|AL|DZ|AS|AD|AO|AI|AQ|AG|AR|AM|AW|AU|AT|AZ|BS|BH|BD|BB|"
    "BY|BE|BZ|BJ|BM|BT|BO|BA|BW|BV|BR|IO|BN|BG|BF|BI|KH|CM|CA|CV|"
    "KY|CF|TD|CL|CN|CX|CC|CO|KM|CG|CD|CK|CR|CI|HR|CU|CY|CZ|DK|DJ|"
    "DM|DO|EC|EG|SV|GQ|ER|EE|ET|FK|FO|FJ|FI|FR|GF|PF|TF|GA|GM|GE|"
    "DE|GH|GI|GR|GL|GD|GP|GU|GT|GG|GN|GW|GY|HT|HM|VA|HN|HK|HU|IS|"
    "IN|ID|IR|IQ|IE|IM|IL|IT|JM|JP|JE|JO|KZ|KE|KI|KP|KR|KW|KG|LA|"
    "LV|LB|LS|LR|LY|LI|LT|LU|MO|MK|MG|MW|MY|MV|ML|MT|MH|MQ|MR|MU|"
    "YT|MX|FM|MD|MC|MN|ME|MS|MA|MZ|MM|NA|NR|NP|NL|AN|NC|NZ|NI|NE|"
    "NG|NU|NF|MP|NO|OM|PK|PW|PS|PA|PG|PY|PE|PH|PN|PL|PT|PR|QA|RE|"
    "RO|RU|RW|BL|SH|KN|LC|MF|PM|VC|WS|SM|ST|SA|SN|RS|SC|SL|SG|SK|"
    "SI|SB|SO|ZA|GS|ES|LK|SD|SR|SJ|SZ|SE|CH|SY|TW|TJ|TZ|TH|TL|TG|"
    "TK|TO|TT|TN|TR|TM|TC|TV|UG|UA|AE|GB|US|UM|UY|UZ|VU|VE|VN|VG|"
    "VI|WF|EH|YE|ZM|ZW|"
    "Desconhecido|"
    "PT-AC|PT-MA|";
// The suffix has no leading bar, so the cut leaves the one that closes "Desconhecido".
constexpr std::string_view kCountries =
    kTaxCountries.substr(0, kTaxCountries.size() - kRegionsSuffix.size());

static_assert(kTaxCountries.ends_with(kRegionsSuffix));
// One opening bar, 246 codes of three characters with their bar, and 13 for "Desconhecido|" make
// 752; a lost character stops the build.
static_assert(kCountries.size() == 752);

}  // namespace

std::string_view CountriesAllowed() {
  return kCountries;
}

std::string_view TaxCountriesAllowed() {
  return kTaxCountries;
}

std::string_view TaxCodesAllowed() {
  return "|RED|INT|NOR|ISE|OUT|";
}

bool InList(std::string_view list, std::string_view value) {
  // Looked for as `value` + "|" with a '|' before it: a search that starts from the '|'
  // stops at every entry of the list, one from the value's first character seldom does.
  // (Every customer's country is looked up.)
  if (value.empty()) return list.find("||") != std::string_view::npos;
  std::string entry;
  entry.reserve(value.size() + 1);
  entry += value;
  entry += '|';
  for (std::size_t at = list.find(entry, 1); at != std::string_view::npos;
       at = list.find(entry, at + 1))
    if (list[at - 1] == '|') return true;
  return false;
}

}  // namespace verifax
