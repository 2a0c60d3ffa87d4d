/*
 * Holds the user help for the check's rules as one constant table, and hands it out whole or one
 * row at a time. Each row joins a rule id constant to the severity it can have, a Portuguese
 * explanation of what is wrong, and advice on what to do. The severity text is "problema", "aviso"
 * or "problema ou aviso", the last for ids reported at either level, such as a total that is off
 * merely by rounding. The table is built at compile time and never changes, so both functions can
 * be called at any moment, in any order and from several threads.
 */
#include "schema/rules.h"

namespace verifax::schema {

namespace {

// What each rule id means for the user and what they can do about it. docs/checks.md
// shows this table (a test keeps the two equal).
constexpr RuleHelp kRules[] = {
    {rule::kWellFormed, "problema",
     "O ficheiro não é XML bem formado: uma etiqueta sem fecho ou mal fechada, um «&» ou «<» "
     "solto no texto, um carácter que o XML não admite, ou o ficheiro cortado a meio. A AT "
     "recusa-o sem ler mais nada. A verificação mostra o primeiro erro, na linha onde está, e "
     "não continua.",
     "Exporte o ficheiro de novo no programa de faturação. Se o erro se repetir, envie a linha "
     "indicada a quem fez o programa. No texto, um «&» escreve-se &amp; e um «<» &lt;."},
    {rule::kEncoding, "problema ou aviso",
     "A codificação do texto não é a que o ficheiro declara na primeira linha. É um problema "
     "quando o ficheiro declara UTF-8 (ou não declara nada) e tem bytes que não são UTF-8. É um "
     "aviso quando declara Windows-1252 mas o texto está em UTF-8 (a AT lê «Ã³» onde está «ó»), "
     "quando declara uma codificação que a verificação não conhece (o texto é lido como "
     "Windows-1252) e quando começa por uma marca de UTF-8 ou UTF-16 (BOM) que contradiz a "
     "declaração.",
     "Declare a codificação em que o ficheiro está de facto escrito (encoding=\"UTF-8\" ou "
     "encoding=\"Windows-1252\"), ou exporte-o de novo."},
    {rule::kNamespace, "problema",
     "O elemento de topo não é AuditFile no namespace urn:OECD:StandardAuditFile-Tax:PT_1.04_01: "
     "é outra versão do SAF-T (PT), como a 1.03_01, que a AT já não aceita, ou um ficheiro que "
     "não é um SAF-T. Nada mais do ficheiro é verificado.",
     "Exporte o ficheiro de novo, na versão 1.04_01, num programa de faturação atualizado."},
    {rule::kContent, "problema",
     "Um elemento não tem os elementos que o esquema pede, pela ordem que pede: falta um "
     "obrigatório, há um repetido, fora de ordem ou com um nome que o esquema não tem, texto "
     "entre elementos, ou um atributo que não existe. A linha é a do elemento cujo conteúdo "
     "está errado, e a mensagem diz o que falta ou sobra.",
     "Corrija no programa de faturação o registo indicado (cliente, produto, documento) e "
     "exporte de novo. Se for o programa que escreve o elemento assim, envie a linha a quem o "
     "fez."},
    {rule::kType, "problema",
     "O valor de um elemento não é do tipo que o esquema pede: vazio ou comprido demais, um "
     "número mal escrito (o separador decimal é o ponto) ou negativo, fora do intervalo, uma "
     "data que não existe (como 29 de fevereiro de um ano comum), ou um código que não está "
     "na lista ou não tem a forma pedida. Números e datas podem ter espaços à volta; os textos "
     "contam-nos.",
     "Corrija o valor no registo indicado e exporte o ficheiro de novo."},
    {rule::kUnique, "problema",
     "Um código que tem de ser único repete-se: dois clientes, produtos, fornecedores ou "
     "contas com o mesmo código, ou dois documentos com o mesmo número. A linha é a da "
     "repetição; a mensagem diz onde aparece o primeiro.",
     "Dê a cada registo o seu código, ou retire o registo duplicado, e exporte de novo."},
    {rule::kKeyref, "problema",
     "Um documento refere um cliente, produto, fornecedor ou conta que não está no ficheiro "
     "(em MasterFiles ou em GeneralLedgerAccounts). A referência pode vir antes do registo a "
     "que se refere: só conta o que falta no ficheiro todo. A linha é a da referência.",
     "Exporte o ficheiro com os registos em falta (muitas vezes é preciso pedir a exportação "
     "completa dos ficheiros mestre) ou corrija o código no documento."},
    {rule::kAssert, "problema",
     "Uma regra do esquema que relaciona elementos do mesmo registo não se cumpre: uma linha "
     "com imposto a 0 % sem motivo de isenção, ou com motivo sem código, uma conta de "
     "movimento (GM) sem código de taxonomia, um recibo de IVA de caixa (RC) sem imposto nas "
     "linhas, e outras. Os valores comparam-se como números: 0 e 0.00 são iguais.",
     "Complete ou corrija o registo indicado no programa de faturação e exporte de novo."},
    {rule::kAssertScope, "aviso",
     "Uma regra do esquema que olha para fora do elemento onde está: a da linha de um recibo "
     "olha para o tipo do recibo. A validação do esquema (XML Schema 1.1) nunca a vê falhar, "
     "por isso a AT não recusa o ficheiro por ela; o aviso diz o que a regra quer: num recibo "
     "do regime de IVA de caixa (RC), cada linha indica o imposto (Tax).",
     "Nada impede o envio. Para cumprir o que a regra quer, indique o imposto em cada linha dos "
     "recibos RC."},
    {rule::kControlTotalEntries, "problema",
     "O número de documentos declarado (NumberOfEntries) não é o número de documentos da "
     "tabela (faturas, documentos de conferência, recibos ou transações do razão), anulados "
     "incluídos; a mensagem mostra os dois números.",
     "Exporte o ficheiro de novo; se o número continuar errado, envie a mensagem a quem fez o "
     "programa de faturação."},
    {rule::kControlTotalLines, "problema",
     "O número de linhas declarado (NumberOfMovementLines) não é o número de linhas dos "
     "documentos de movimentação de mercadorias, anulados incluídos; a mensagem mostra os "
     "dois números.",
     "Exporte o ficheiro de novo; se o número continuar errado, envie a mensagem a quem fez o "
     "programa de faturação."},
    {rule::kControlTotalQuantity, "problema ou aviso",
     "A quantidade declarada (TotalQuantityIssued) não é a soma das quantidades das linhas "
     "dos documentos de movimentação não anulados; a mensagem mostra os dois valores. É um "
     "aviso quando a diferença é só o arredondamento da soma às casas decimais declaradas.",
     "Exporte o ficheiro de novo; se o total continuar errado, envie a mensagem a quem fez o "
     "programa de faturação."},
    {rule::kControlTotalDebit, "problema ou aviso",
     "O total a débito declarado (TotalDebit) não é a soma dos valores a débito das linhas, "
     "sem os documentos anulados (e, nas faturas, sem os faturados); a mensagem mostra os dois "
     "valores. É um aviso quando a diferença é só o arredondamento da soma às casas decimais "
     "declaradas.",
     "Exporte o ficheiro de novo; se o total continuar errado, envie a mensagem a quem fez o "
     "programa de faturação."},
    {rule::kControlTotalCredit, "problema ou aviso",
     "O total a crédito declarado (TotalCredit) não é a soma dos valores a crédito das "
     "linhas, sem os documentos anulados (e, nas faturas, sem os faturados); a mensagem "
     "mostra os dois valores. É um aviso quando a diferença é só o arredondamento da soma às "
     "casas decimais declaradas.",
     "Exporte o ficheiro de novo; se o total continuar errado, envie a mensagem a quem fez o "
     "programa de faturação."},
};

}  // namespace

// Gives a view of the table itself, with no copy. The rows have static storage, so the span and
// the text it leads to stay valid for the whole run and the caller owns nothing. Rows come in the
// order they are written above, which makes that order visible to whoever lists them. The span
// takes its length from the array, whose size is deduced from its rows, so a new rule needs only a
// new row and no count to update here.
std::span<const RuleHelp> RuleHelpTable() {
  return kRules;
}

// Looks a row up by comparing the id's characters exactly, upper and lower case included, so the
// argument may be a view into a longer string and need not end in a null character. The scan is
// linear, which suits a table of fourteen rows read for display; code that asks for the same id
// very often can keep the pointer, as it stays valid for the whole run and must not be deleted.
const RuleHelp* FindRuleHelp(std::string_view id) {
  // The reference matters: the address returned below must be that of the table's own row, and a
  // loop over copies would return a pointer to a local that is gone once the function ends. The
  // first match wins, so a second row with the same id would never be found here, though
  // RuleHelpTable would still list it.
  for (const RuleHelp& r : kRules) {
    if (r.id == id) return &r;
  }
  // An id without a row is an ordinary outcome, answered with null and not with an error, so
  // callers must test the pointer before reading the help text. A new rule id therefore gives null
  // here until its row is added to the table.
  return nullptr;
}

}  // namespace verifax::schema
