/*
 * Turns the text of a failed run into a longer Portuguese explanation with advice, and pulls the
 * short code out of messages that carry one. All of it rests on constant tables and compares
 * message text byte for byte, so no call depends on an earlier one. A lookup walks the rows from
 * the top and takes the first whose message begins the given text; an empty document is handled
 * before that walk, because it shares its message with a row that explains something else. A
 * message whose wording no longer agrees with its row raises no error here: it simply gets no
 * explanation.
 */
#include "inspection/failure_help.h"

namespace verifax {

namespace {

// The fixed part in front of a code, up to and including the opening parenthesis. Its size()
// counts bytes, not characters: in UTF-8 the "á" takes two, which makes 26. FailureCode finds the
// letter and the digit by that size, while the rows below spell the same words out in full, so a
// change of wording has to be made in both places.
constexpr std::string_view kInvalidFile = "Ficheiro SAFT inválido! (";

// Checked in order; the first whose message starts the failure's message explains it.
constexpr FailureHelp kTable[] = {
    // The header.
    {"Ficheiro SAFT inválido! (h0)",
     "O fim do cabeçalho (</Header>) não aparece nos primeiros 100 000 caracteres do "
     "ficheiro: o ficheiro não é um SAF-T, está cortado, ou as etiquetas levam um prefixo "
     "(como <saft:Header>). Exporte o ficheiro de novo no programa de faturação."},
    {"Ficheiro SAFT inválido! (h1)",
     "O cabeçalho não abre (<Header>) antes de fechar, ou a etiqueta de abertura tem "
     "atributos. Exporte o ficheiro de novo no programa de faturação."},
    {"Ficheiro SAFT inválido! (h2)",
     "O cabeçalho (Header) está vazio. Exporte o ficheiro de novo no programa de faturação."},
    {"Ficheiro SAFT inválido! (h3)",
     "Falta no cabeçalho o número de certificado do programa de faturação "
     "(SoftwareCertificateNumber). Peça ao fornecedor do programa um ficheiro que o traga."},
    {"Ficheiro SAFT inválido! (h4)",
     "O programa que fez o ficheiro tem um número de certificado (SoftwareCertificateNumber) "
     "que esta ferramenta não aceita: só aceita 3301/AT, 3302/AT, 3304/AT e 5817/AT, escritos "
     "sem espaços à volta. Um ficheiro de outro programa não pode ser corrigido aqui."},
    {"Ficheiro SAFT inválido! (h5)",
     "Falta no cabeçalho a cidade da empresa (City). Complete a morada da empresa no "
     "programa de faturação e exporte o ficheiro de novo."},
    {"Ficheiro SAFT inválido! (h6)",
     "Falta no cabeçalho o código postal da empresa (PostalCode). Complete a morada da "
     "empresa no programa de faturação e exporte o ficheiro de novo."},
    {"Ficheiro SAFT inválido! (h7)",
     "Falta no cabeçalho o país da empresa (Country). Complete a morada da empresa no "
     "programa de faturação e exporte o ficheiro de novo."},
    {"Ficheiro SAFT inválido! (h8)",
     "Falta no cabeçalho o número de contribuinte da empresa (TaxRegistrationNumber). "
     "Complete os dados da empresa no programa de faturação e exporte o ficheiro de novo."},
    // The customers.
    {"Ficheiro SAFT inválido! (c0)",
     "Um cliente (Customer) não tem código de cliente (CustomerID), ou tem-no em branco. "
     "Corrija a ficha do cliente no programa de faturação e exporte o ficheiro de novo."},
    {"Ficheiro SAFT inválido! (c1)",
     "A um cliente falta o nome (CompanyName) ou a cidade (City). Complete a ficha do "
     "cliente no programa de faturação e exporte o ficheiro de novo."},
    {"Ficheiro SAFT inválido! (c2)",
     "A um cliente falta o código postal (PostalCode) ou o número de contribuinte "
     "(CustomerTaxID). Complete a ficha do cliente no programa de faturação e exporte o "
     "ficheiro de novo."},
    {"Ficheiro SAFT inválido! (c3)",
     "A um cliente falta o país (Country). Complete a morada do cliente no programa de "
     "faturação e exporte o ficheiro de novo."},
    // The tax table.
    {"Ficheiro SAFT inválido! (t0)",
     "Uma taxa da tabela de impostos (TaxTableEntry) não tem descrição (Description), ou "
     "tem-na em branco. Corrija a taxa no programa de faturação e exporte o ficheiro de novo."},
    {"Ficheiro SAFT inválido! (t1)",
     "Uma taxa da tabela de impostos não tem tipo de imposto (TaxType), ou o tipo não é "
     "IVA nem IS (em maiúsculas). Corrija a taxa no programa de faturação e exporte o "
     "ficheiro de novo."},
    {"Ficheiro SAFT inválido! (t2)",
     "Uma taxa da tabela de impostos não tem país ou região (TaxCountryRegion), ou tem um "
     "que não é aceite: um código de país de duas letras em maiúsculas, PT-AC ou PT-MA. "
     "Corrija a taxa no programa de faturação e exporte o ficheiro de novo."},
    {"Ficheiro SAFT inválido! (t3)",
     "Uma taxa portuguesa da tabela de impostos não tem percentagem (TaxPercentage). "
     "Corrija a taxa no programa de faturação e exporte o ficheiro de novo."},
    {"Ficheiro SAFT inválido! (t4)",
     "Uma taxa portuguesa da tabela de impostos não tem código (TaxCode). Corrija a taxa "
     "no programa de faturação e exporte o ficheiro de novo."},
    // The invoices.
    {"Ficheiro SAFT inválido! (i0)",
     "Uma fatura (Invoice) não tem número (InvoiceNo), ou tem-no em branco. Exporte o "
     "ficheiro de novo no programa de faturação."},
    {"Ficheiro SAFT inválido! (i1)",
     "Uma linha de fatura não tem o elemento da unidade de medida (<UnitOfMeasure>…"
     "</UnitOfMeasure>; escrito como <UnitOfMeasure/> também falta). Exporte o ficheiro de "
     "novo no programa de faturação."},
    {"Ficheiro SAFT inválido! (l0)",
     "Uma linha de fatura (Line) não tem número de linha (LineNumber), ou tem-no em branco. "
     "Exporte o ficheiro de novo no programa de faturação."},
    // The guards: an element at the very start of the text, where the header must be.
    {"Erro ao processar cliente! (",
     "O ficheiro começa logo por um cliente (<Customer>), sem declaração XML nem "
     "cabeçalho antes: não é um ficheiro SAF-T completo. Exporte-o de novo."},
    {"Erro ao processar taxa de iva! (",
     "O ficheiro começa logo por uma taxa (<TaxTableEntry>), sem declaração XML nem "
     "cabeçalho antes: não é um ficheiro SAF-T completo. Exporte-o de novo."},
    {"Erro ao processar documento! (",
     "O ficheiro começa logo por uma fatura (<Invoice>), sem declaração XML nem cabeçalho "
     "antes: não é um ficheiro SAF-T completo. Exporte-o de novo."},
    {"Erro ao processar linha! (",
     "Uma linha de fatura foi encontrada num sítio onde não pode estar. Não devia "
     "acontecer com nenhum ficheiro: comunique-o, com o ficheiro, a quem lhe deu esta "
     "ferramenta."},
    // The questions.
    {"Não foi atualizada qualquer informação!",
     "Uma pergunta sobre os dados da empresa ou sobre o código de uma taxa ficou sem "
     "resposta (a janela foi cancelada). O ficheiro não foi alterado. Inspecione-o de novo "
     "e responda; na linha de comandos, com --city, --postal-code, --nif ou --tax-code."},
    {"Informações introduzidas estão incorrectas! (Cód. Postal / Cidade)",
     "O código postal indicado não tem a forma 0000-000, ou a cidade ficou em branco. O "
     "ficheiro não foi alterado."},
    {"Informações introduzidas estão incorrectas! (NIF)",
     "O número de contribuinte indicado não é válido. O ficheiro não foi alterado."},
    // The files.
    {"Ficheiro SAF-T não existe!",
     "Não há nenhum ficheiro com esse nome: foi apagado, mudado de sítio, ou o nome está "
     "mal escrito."},
    {"Erro ao efetuar backup do ficheiro SAFT!",
     "Não foi possível fazer a cópia de segurança ao lado do ficheiro (a pasta não deixa "
     "criar ficheiros, ou o disco está cheio). Sem cópia, o ficheiro não foi alterado."},
    {"Erro ao guardar o novo ficheiro SAFT!",
     "O ficheiro corrigido desapareceu logo depois de gravado. A cópia de segurança ao "
     "lado guarda o ficheiro original."},
    {"Cannot open file",
     "Não foi possível abrir o ficheiro para leitura (sem permissão, ou bloqueado por outro "
     "programa). O ficheiro não foi alterado."},
    {"Cannot read file",
     "Outro programa alterou o ficheiro enquanto era inspecionado. O ficheiro não foi "
     "alterado por esta ferramenta; inspecione-o de novo quando o outro programa terminar."},
    {"Cannot create file",
     "Não foi possível gravar o ficheiro corrigido (só de leitura, sem permissão, ou "
     "bloqueado por outro programa). O ficheiro ficou como estava e a cópia de segurança "
     "ao lado também o guarda."},
    {"Cannot write file",
     "A gravação do ficheiro corrigido falhou (por exemplo, disco cheio). O ficheiro ficou "
     "como estava e a cópia de segurança ao lado também o guarda."},
    {"Out of memory",
     "Faltou memória para inspecionar o ficheiro. O ficheiro não foi alterado. Feche "
     "outros programas e tente de novo."},
};

// Kept out of kTable because its message is the same as that of the first row: placed after that
// row it would never be reached, and placed before it, it would also answer for files that have
// content but no header end within the limit. The message alone cannot tell the two cases apart,
// so the caller has to say which one it is.
constexpr FailureHelp kEmptyFile = {
    "Ficheiro SAFT inválido! (h0)",
    "O ficheiro está vazio: não tem nenhum conteúdo, ou só espaços e mudanças de linha. A "
    "exportação no programa de faturação falhou ou não terminou, ou o ficheiro foi copiado "
    "antes de estar completo. Exporte o ficheiro de novo no programa de faturação."};

}  // namespace

// The span refers to the constant table itself, which lives as long as the program, so the caller
// may keep it. The explanation for an empty file is not among these rows; EmptyFileHelp gives that
// one.
std::span<const FailureHelp> FailureHelpTable() {
  return kTable;
}

// Gives the two-character code, such as "h0", or an empty string for a message of another form.
// The length is tested first, and the || chain stops there, so back() and the two index reads
// below never go past the end of a short or empty message. With a prefix of 26 bytes a match is
// exactly 29 bytes long: letter at 26, digit at 27, closing parenthesis at 28. Text after the
// parenthesis therefore means no code, although ExplainFailure would still accept it.
std::string FailureCode(std::string_view message) {
  // "Ficheiro SAFT inválido! (" + a pass letter + a digit + ")", and nothing more.
  if (message.size() != kInvalidFile.size() + 3 || !message.starts_with(kInvalidFile) ||
      message.back() != ')')
    return std::string();
  const char letter = message[kInvalidFile.size()];
  const char digit = message[kInvalidFile.size() + 1];
  // The set of letters is closed, but any digit passes: "h9" counts as a code even though kTable
  // has no row for it. A new pass letter must be added to this string, or its messages will yield
  // no code.
  if (std::string_view("hctil").find(letter) == std::string_view::npos || digit < '0' ||
      digit > '9')
    return std::string();
  // The braces matter: they build a string from a list of two characters. With parentheses the
  // count-and-character constructor would be chosen, and 'h' and '0' would give 104 zeros.
  return std::string{letter, digit};
}

// Compares beginnings, not whole messages, so that a row can cover messages with a variable tail:
// "Cannot read file" matches what FileChangedMessage builds, whatever path follows. Should one
// row's message ever be the beginning of another's, the longer one has to stand first, or it is
// never reached.
std::string_view ExplainFailure(std::string_view message) {
  for (const FailureHelp& help : kTable)
    if (message.starts_with(help.message)) return help.explanation;
  // Reached for an unknown message and for an empty one, since no row has an empty message.
  // Callers must be ready for an empty result.
  return {};
}

FailureHelp EmptyFileHelp() {
  return kEmptyFile;
}

// The flag counts only together with the exact message of kEmptyFile. An empty file that failed
// for another reason, say "Cannot open file", still gets the explanation of its own row, and
// without the flag the same h0 message gets the row about the missing header end.
std::string_view ExplainFailure(std::string_view message, bool empty_file) {
  if (empty_file && message == kEmptyFile.message) return kEmptyFile.explanation;
  return ExplainFailure(message);
}

}  // namespace verifax
