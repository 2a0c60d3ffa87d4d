/*
 * Turns the command line into options, a text to print, or a usage error. One pass reads the
 * arguments from left to right, looking long names up in a table and sending long and short
 * options alike through one function that tests and stores them. Rules that join several options,
 * or need the list of files, are tested after the pass, because options and files may come in any
 * order. Nothing is printed here: the caller gets a status and a text and decides where they go.
 */
#include "cli/cli_options.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "inspection/text_util.h"
#include "inspection/validators.h"
#include "inspection/xml_text.h"

namespace verifax {

namespace {

constexpr std::string_view kProgram = "verifax-cli";
// In capitals, because ParseTaxCode raises the typed code to capitals before comparing. The help
// text and the usage error name the same codes by hand, so a change here has to be made there too.
constexpr std::string_view kTaxCodes[] = {"ISE", "RED", "INT", "NOR", "OUT"};

enum class Option {
  kYes,
  kDryRun,
  kNoInput,
  kCity,
  kPostalCode,
  kNif,
  kTaxCode,
  kReport,
  kCheck,
  kCheckOnly,
  kHelp,
  kVersion
};

// `name` is without its leading dashes. `takes_value` decides both ways: a missing value is an
// error when it is true, and a value given with "=" is one when it is false.
struct LongOption {
  std::string_view name;
  Option option;
  bool takes_value;
};

// A new long option needs a row here, a case in ParseArguments' switch and its lines in HelpText.
// The short -y and -n are not looked up here; the argument loop knows them itself.
constexpr LongOption kLongOptions[] = {
    {"yes", Option::kYes, false},
    {"dry-run", Option::kDryRun, false},
    {"no-input", Option::kNoInput, false},
    {"city", Option::kCity, true},
    {"postal-code", Option::kPostalCode, true},
    {"nif", Option::kNif, true},
    {"tax-code", Option::kTaxCode, true},
    {"report", Option::kReport, true},
    {"check", Option::kCheck, false},
    {"check-only", Option::kCheckOnly, false},
    {"help", Option::kHelp, false},
    {"version", Option::kVersion, false},
};

// Ends the text with the hint about --help and a line end, so `message` comes without either.
// RunCli prints it to the error stream and returns kUsageExitCode.
ParseResult UsageError(const std::string& message) {
  ParseResult result;
  result.status = ParseStatus::kUsageError;
  result.text = std::string(kProgram) + ": " + message + "\nUse '" + std::string(kProgram) +
                " --help' para ver as opções.\n";
  return result;
}

// For a request that is answered by text alone: RunCli prints it to standard output as it is and
// returns kExitClean without running anything.
ParseResult Exit(std::string text) {
  ParseResult result;
  result.status = ParseStatus::kExit;
  result.text = std::move(text);
  return result;
}

// The PERCENT of PERCENT=CODE without the percent sign that may end it ("23%", "23 %"):
// the file's TaxPercentage never holds one.
std::string_view WithoutPercentSign(std::string_view percent) {
  // The pointer subtraction below relies on Trim giving a view into the same characters as
  // `percent`, not a copy.
  std::string_view trimmed = Trim(percent);
  if (!trimmed.ends_with('%')) return percent;
  trimmed.remove_suffix(1);
  // Cuts the sign and whatever follows it, but keeps the spaces before the number. For " 23 %" the
  // trimmed view is "23 " at offset 1, so the first 1 + 3 characters stay: " 23 ".
  return percent.substr(0,
                        static_cast<std::size_t>(trimmed.data() - percent.data()) + trimmed.size());
}

// A "%" in PERCENT other than one at its end: such a rate could never match.
bool MisplacedPercentSign(std::string_view value) {
  // Splits as ParseTaxCode does, so both look at the same PERCENT. "23%=NOR" is fine, while
  // "%23=NOR" and "23%%=NOR" still hold a sign after the last one is taken off. Without "=" the
  // answer is false, which leaves the complaint to ParseTaxCode.
  std::size_t eq = value.rfind('=');
  if (eq == std::string_view::npos) return false;
  return WithoutPercentSign(value.substr(0, eq)).find('%') != std::string_view::npos;
}

// PERCENT=CODE, split at the last "=" so that the code is always what follows it.
bool ParseTaxCode(std::string_view value, TaxCodeOption& out) {
  std::size_t eq = value.rfind('=');
  if (eq == std::string_view::npos) return false;
  // "13=nor" gives NOR. The code is not trimmed, so a space beside it makes the match fail.
  std::string code = AsciiUpper(value.substr(eq + 1));
  std::string_view percent = WithoutPercentSign(value.substr(0, eq));
  for (std::string_view accepted : kTaxCodes) {
    if (code == accepted) {
      // `out` is filled only once the code has matched; on failure it stays as the caller passed
      // it.
      out.percent = std::string(percent);
      out.code = std::move(code);
      return true;
    }
  }
  return false;
}

// --check-only runs nothing, so nothing is asked: answers to a run's questions given with
// it would be silently left unused.
std::optional<ParseResult> CheckOnlyWithAnswers(const CliOptions& options) {
  std::vector<std::string> given;
  if (options.city) given.push_back("--city");
  if (options.postal_code) given.push_back("--postal-code");
  if (options.nif) given.push_back("--nif");
  if (!options.tax_codes.empty()) given.push_back("--tax-code");
  if (given.empty()) return std::nullopt;
  std::string names;
  // Joins the names as a Portuguese list, with " e " before the last: three names give "--city,
  // --postal-code e --nif", two give "--city e --nif", and one stands alone.
  for (std::size_t k = 0; k < given.size(); ++k)
    names += (k == 0 ? "" : k + 1 == given.size() ? " e " : ", ") + given[k];
  const bool one = given.size() == 1;
  return UsageError(names + (one ? " responde" : " respondem") +
                    " a perguntas da inspeção, que --check-only não faz: não se " +
                    (one ? "usa" : "usam") + " com ela");
}

// Why an answer given as an option cannot be taken as it stands; nothing when it can or
// the option is no answer. An answer is never cut nor padded to make it fit.
std::optional<std::string> AnswerRejection(Option option, const std::string& value) {
  if (option != Option::kCity && option != Option::kPostalCode && option != Option::kNif &&
      option != Option::kTaxCode)
    return std::nullopt;
  // Tested first, and told without quoting the value, so that a line break in it does not get into
  // the message.
  if (HasControlCharacter(value)) return "tem uma quebra de linha ou outro carácter de controlo";
  // Spaces around the code do not count against it, but the option is stored as it was typed.
  if (option == Option::kPostalCode && !IsPostalCodeValid(Trim(value)))
    return "'" + value + "' (esperado 0000-000: quatro algarismos, um hífen e três algarismos)";
  return std::nullopt;
}

}  // namespace

// Written by hand, apart from the option table and the exit status constants, so a change to
// either has to be repeated here.
std::string HelpText() {
  return "Utilização: verifax-cli [opções] FICHEIRO\n"
         "            verifax-cli [opções] FICHEIRO|PASTA...\n"
         "            verifax-cli --check-only FICHEIRO|PASTA...\n"
         "\n"
         "Inspeciona e corrige ficheiros SAF-T (PT). Antes de gravar as correções de um\n"
         "ficheiro, guarda uma cópia de segurança do original na mesma pasta.\n"
         "\n"
         "A verificação (--check, --check-only) diz se o ficheiro passa na validação da AT:\n"
         "o esquema SAF-T (PT) 1.04_01 e os totais de controlo; cada problema com a linha.\n"
         "\n"
         "Uma PASTA vale pelos ficheiros .xml (maiúsculas ou minúsculas) que estão nela,\n"
         "por ordem do nome; as subpastas não são percorridas. Com mais de um ficheiro,\n"
         "cada um é inspecionado à vez, com o seu nome por cima, e no fim vem um resumo.\n"
         "\n"
         "Opções:\n"
         "  -y, --yes                responde Sim à confirmação\n"
         "  -n, --dry-run            inspeciona sem cópia de segurança e sem gravar\n"
         "      --no-input           não pergunta nada no terminal (só com --yes)\n"
         "      --city TEXTO         cidade da empresa\n"
         "      --postal-code TEXTO  código postal da empresa (0000-000)\n"
         "      --nif TEXTO          número de contribuinte da empresa\n"
         "                           (estas três só com um FICHEIRO, que não seja PASTA)\n"
         "      --tax-code TAXA=CÓDIGO\n"
         "                           código de IVA para a taxa indicada: ISE, RED, INT,\n"
         "                           NOR ou OUT (pode repetir-se; a taxa vale pelo\n"
         "                           valor: 13 = 13.00 = 13,0 = 13%)\n"
         "      --report FICHEIRO    grava um relatório JSON de todos os ficheiros;\n"
         "                           com - vai para a saída padrão (e o resto para stderr)\n"
         "      --check              verifica cada ficheiro depois da inspeção: o texto\n"
         "                           gravado (com --dry-run, o que seria gravado)\n"
         "      --check-only         só verifica: não inspeciona, não pergunta, não grava\n"
         "      --help               mostra esta ajuda\n"
         "      --version            mostra a versão\n"
         "\n"
         "Uma pergunta sem resposta nas opções é feita no terminal; sem terminal, ou com\n"
         "--no-input, a inspeção desse ficheiro é cancelada e passa-se ao seguinte; a\n"
         "saída de erro diz então que opção responderia à pergunta.\n"
         "\n"
         "Saída: 0 sem correções, 1 ficheiro corrigido, 2 erro ou inspeção cancelada\n"
         "(em algum ficheiro), 3 a verificação encontrou problemas (e nada falhou),\n"
         "64 utilização incorreta. Com --check-only: 0 todos passam, 3 algum não passa,\n"
         "2 algum não pôde ser lido.\n";
}

// Expects at least one of the three answers to be set; with none the sentence would have no
// subject. ParseArguments uses it for several FILEs, and RunCli for a single FILE that turns out
// to be a folder.
ParseResult CompanyAnswersUsageError(const CliOptions& options) {
  std::vector<std::string> given;
  if (options.city) given.push_back("--city");
  if (options.postal_code) given.push_back("--postal-code");
  if (options.nif) given.push_back("--nif");
  std::string names;
  for (std::size_t k = 0; k < given.size(); ++k)
    names += (k == 0 ? "" : k + 1 == given.size() ? " e " : ", ") + given[k];
  const bool one = given.size() == 1;
  return UsageError(names + (one ? " responde" : " respondem") +
                    " pelos dados de uma só empresa: não se " + (one ? "usa" : "usam") +
                    " com mais de um FICHEIRO nem com uma PASTA");
}

// The first error, --help or --version met ends the parse, so "--help --foo" shows the help while
// "--foo --help" is an error. A repeated option with a value replaces the earlier one, except
// --tax-code, which adds to the list.
ParseResult ParseArguments(const std::vector<std::string>& args) {
  ParseResult result;
  CliOptions& options = result.options;
  std::vector<std::string> files;

  // Applies one option; `value` is only read for options that take one.
  auto apply = [&](Option option, const std::string& value,
                   const std::string& shown) -> std::optional<ParseResult> {
    // Comes before the switch, so a rejected answer does not reach `options`.
    if (auto rejection = AnswerRejection(option, value))
      return UsageError("valor inválido para " + shown + ": " + *rejection);
    switch (option) {
      case Option::kYes:
        options.yes = true;
        break;
      case Option::kDryRun:
        options.dry_run = true;
        break;
      case Option::kNoInput:
        options.no_input = true;
        break;
      case Option::kCity:
        options.city = value;
        break;
      case Option::kPostalCode:
        options.postal_code = value;
        break;
      case Option::kNif:
        options.nif = value;
        break;
      case Option::kTaxCode: {
        TaxCodeOption tax;
        // Has to precede ParseTaxCode, which looks only at the code and would accept "%23=NOR" as
        // it is.
        if (MisplacedPercentSign(value)) {
          return UsageError("valor inválido para " + shown + ": '" + value +
                            "' (o sinal % só pode vir no fim da TAXA, como em 23%=NOR)");
        }
        if (!ParseTaxCode(value, tax)) {
          return UsageError("valor inválido para " + shown + ": '" + value +
                            "' (esperado TAXA=CÓDIGO, com CÓDIGO ISE, RED, INT, NOR ou OUT)");
        }
        options.tax_codes.push_back(std::move(tax));
        break;
      }
      case Option::kReport:
        options.report = value;
        break;
      case Option::kCheck:
        options.check = true;
        break;
      case Option::kCheckOnly:
        options.check_only = true;
        break;
      case Option::kHelp:
        // Returning from inside the pass lets --help and --version work without a FILE, which is
        // only asked for after the loop.
        return Exit(HelpText());
      case Option::kVersion:
        return Exit(std::string(kProgram) + " " + VERIFAX_VERSION + "\n");
    }
    return std::nullopt;
  };

  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument also counts as a file name here, and after "--" so does one that begins
    // with a dash.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      files.push_back(arg);  // "-" alone is a file name, as usual
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg[1] == '-') {
      // The first "=" ends the name, so "--tax-code=13=NOR" gives the value "13=NOR", which
      // ParseTaxCode then splits at its own last "=".
      std::size_t eq = arg.find('=');
      // Leaves out the two dashes: in "--city=Porto" the "=" is at 6, so 4 characters from
      // position 2 make "city".
      std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      const LongOption* found = nullptr;
      for (const LongOption& candidate : kLongOptions) {
        // Names must match in full; a shortened one such as "--rep" is unknown.
        if (candidate.name == name) found = &candidate;
      }
      std::string shown = "--" + name;
      if (found == nullptr) return UsageError("opção desconhecida: " + shown);
      std::string value;
      if (found->takes_value) {
        if (eq != std::string::npos) {
          value = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
          // The next argument is taken whatever it looks like, which lets "--report -" through.
          // Advancing `i` keeps the loop from reading it again as a file or an option.
          value = args[++i];
        } else {
          return UsageError("a opção " + shown + " requer um valor");
        }
      } else if (eq != std::string::npos) {
        return UsageError("a opção " + shown + " não aceita valor");
      }
      if (auto stop = apply(found->option, value, shown)) return *stop;
      continue;
    }
    // Short options may be joined: "-yn" sets both yes and dry_run.
    for (std::size_t k = 1; k < arg.size(); ++k) {
      Option option;
      if (arg[k] == 'y') {
        option = Option::kYes;
      } else if (arg[k] == 'n') {
        option = Option::kDryRun;
      } else {
        // Show the whole (possibly multi-byte) character rather than a lone byte.
        std::size_t end = k + 1;
        while (end < arg.size() && (static_cast<unsigned char>(arg[end]) & 0xC0) == 0x80) ++end;
        // For "-é", whose letter is two bytes in UTF-8, `end` stops at 3 and both bytes are shown.
        return UsageError("opção desconhecida: -" + arg.substr(k, end - k));
      }
      // The result can be dropped: neither of the two options is an answer to reject, and their
      // cases do not stop the parse.
      apply(option, std::string(), std::string());
    }
  }

  if (files.empty()) return UsageError("falta o FICHEIRO");
  // "--report=" gets this far with an empty value, since the loop only asks that a value be there.
  if (options.report && options.report->empty())
    return UsageError("a opção --report requer um valor");
  if (options.check_only) {
    if (auto answers = CheckOnlyWithAnswers(options)) return *answers;
  }
  // Nothing may be asked, the confirmation included: it has to be answered beforehand.
  if (options.no_input && !options.yes && !options.check_only)
    return UsageError("--no-input não deixa perguntar nada: a confirmação tem de vir de --yes");
  // Copied before the list is moved away on the next line; the test above made sure there is a
  // first one.
  options.file = files[0];
  options.files = std::move(files);
  // Only the number of FILEs is known at this point. Whether a single one is a folder shows when
  // RunCli lists the files, so it tests again.
  if (options.files.size() > 1 && options.has_company_answers())
    return CompanyAnswersUsageError(options);
  return result;
}

}  // namespace verifax
