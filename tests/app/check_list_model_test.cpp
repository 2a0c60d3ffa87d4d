// The main window's check list without its widgets: the verdict line in every state, its
// colour, the rows (problems first, each with its line), and the text that copying gives.

#include "app/check_list_model.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace verifax {
namespace {

using schema::Finding;
using schema::Severity;

// Column and rule are the same in every finding, as no test here looks at them. The path is built
// from the element: "Line" gives "/AuditFile/Line", which the rows test expects back.
Finding Found(Severity severity, std::int64_t line, std::string_view element,
              std::string_view message) {
  Finding f;
  f.severity = severity;
  f.line = line;
  f.column = 5;
  f.element = element;
  f.path = "/AuditFile/" + std::string(element);
  f.rule = "content";
  f.message = message;
  return f;
}

Finding Problem(std::int64_t line, std::string_view element, std::string_view message) {
  return Found(Severity::kProblem, line, element, message);
}

Finding Warning(std::int64_t line, std::string_view element, std::string_view message) {
  return Found(Severity::kWarning, line, element, message);
}

schema::CheckResult Result(std::vector<Finding> problems, std::vector<Finding> warnings) {
  schema::CheckResult r;
  r.checked = true;
  r.version = "1.04_01";
  // The counts are taken before the lists are moved from. They are fields of their own because a
  // check can count more findings than it lists, which the verdict test imitates by raising them
  // afterwards.
  r.problem_count = static_cast<std::int64_t>(problems.size());
  r.warning_count = static_cast<std::int64_t>(warnings.size());
  r.problems = std::move(problems);
  r.warnings = std::move(warnings);
  return r;
}

// Takes a model through Start and Finish, the way to a finished check. The default path is a
// Windows one, so the verdicts expected below also show that the folder is dropped on any
// platform.
CheckListModel Finished(schema::CheckResult result, std::string_view path = "C:\\dados\\saft.xml") {
  CheckListModel model;
  model.Start(path);
  model.Finish(std::move(result));
  return model;
}

TEST(CheckListModelTest, VerdictAndColourFollowTheCheck) {
  struct Case {
    const char* what;
    CheckListModel model;
    std::string verdict;
    FieldColour colour;
  };
  CheckListModel waiting;
  // Wait announces a check that is still to come; Start below means that it is running, at 0 %
  // until progress is reported.
  waiting.Wait("/home/ana/saft.xml");
  CheckListModel checking;
  checking.Start("/home/ana/saft.xml");
  CheckListModel progressed;
  progressed.Start("saft.xml");
  EXPECT_TRUE(progressed.Progress(42));
  EXPECT_FALSE(progressed.Progress(42));  // no change, nothing to show anew
  CheckListModel not_read;
  // The line break inside the message has to become one space, since the verdict is a single line.
  not_read.Fail("C:\\dados\\saft.xml", "Cannot open file \"C:\\dados\\saft.xml\".\r\nAcesso negado");
  schema::CheckResult stopped_result;  // checked false: stopped half-way
  stopped_result.problems.push_back(Problem(3, "Header", "Header: falta AuditFileVersion"));
  // A problem is already counted, yet the verdict must say "interrupted", not "does not pass":
  // `checked` decides before the counts do.
  stopped_result.problem_count = 1;
  schema::CheckResult cut = Result({Problem(7, "Header", "Header: x"), Problem(8, "Header", "Header: y")},
                                   {Warning(9, "Line", "Line: z")});
  // Counts above the lengths of the lists, 12000 against 2 and 10001 against 1, make the verdict
  // add a sentence for each list that is cut short.
  cut.problem_count = 12000;
  cut.warning_count = 10001;

  // Green stands for a pass, with or without warnings, and orange for problems or a file that
  // could not be read. States without a verdict keep the window's own colour. The cases also cover
  // singular and plural: "1 aviso" but "2 avisos".
  Case cases[] = {
      {"nothing checked", CheckListModel(),
       "Ainda sem verificação: \"Verificar\" diz se a AT aceita o ficheiro.", FieldColour::kWindow},
      {"waiting for the run", waiting, "\"saft.xml\" é verificado quando a inspeção terminar.",
       FieldColour::kWindow},
      {"checking", checking, "A verificar \"saft.xml\"… 0 %", FieldColour::kWindow},
      {"checking, later", progressed, "A verificar \"saft.xml\"… 42 %", FieldColour::kWindow},
      {"not read", not_read,
       "Não foi possível verificar \"saft.xml\": Cannot open file \"C:\\dados\\saft.xml\". "
       "Acesso negado",
       FieldColour::kOrange},
      {"stopped", Finished(stopped_result), "A verificação de \"saft.xml\" foi interrompida.",
       FieldColour::kWindow},
      {"passes", Finished(Result({}, {})), "\"saft.xml\" passa na validação da AT.",
       FieldColour::kGreen},
      {"passes, one warning", Finished(Result({}, {Warning(4, "Line", "Line: a")})),
       "\"saft.xml\" passa na validação da AT, com 1 aviso.", FieldColour::kGreen},
      {"passes, two warnings",
       Finished(Result({}, {Warning(4, "Line", "Line: a"), Warning(5, "Line", "Line: b")})),
       "\"saft.xml\" passa na validação da AT, com 2 avisos.", FieldColour::kGreen},
      {"one problem", Finished(Result({Problem(3, "Header", "Header: a")}, {})),
       "\"saft.xml\" não passa na validação da AT: 1 problema por corrigir.",
       FieldColour::kOrange},
      {"problems and a warning",
       Finished(Result({Problem(3, "Header", "Header: a"), Problem(4, "Header", "Header: b")},
                       {Warning(4, "Line", "Line: a")})),
       "\"saft.xml\" não passa na validação da AT: 2 problemas por corrigir e 1 aviso.",
       FieldColour::kOrange},
      {"more than the list holds", Finished(cut),
       "\"saft.xml\" não passa na validação da AT: 12000 problemas por corrigir e 10001 "
       "avisos. A lista mostra 2 dos 12000 problemas. A lista mostra 1 dos 10001 avisos.",
       FieldColour::kOrange},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.model.Verdict(), c.verdict) << c.what;
    EXPECT_EQ(c.model.VerdictColour(), c.colour) << c.what;
  }
  // stopped_result does hold a problem, so the empty list shows that Finish leaves out the
  // findings of a stopped check.
  EXPECT_TRUE(Finished(stopped_result).rows().empty()) << "a stopped check lists nothing";
}

TEST(CheckListModelTest, ProgressCountsOnlyWhileChecking) {
  CheckListModel model;
  // No check has started, so the report is refused.
  EXPECT_FALSE(model.Progress(10));
  model.Start("saft.xml");
  // A value beyond the range is accepted but held to 100.
  EXPECT_TRUE(model.Progress(150));
  EXPECT_EQ(model.percent(), 100);
  model.Finish(Result({}, {}));
  // A report that arrives after the end must neither be shown nor take the model back to the
  // checking state.
  EXPECT_FALSE(model.Progress(20));
  EXPECT_EQ(model.state(), CheckListModel::State::kDone);
  // A new check starts from nothing.
  model.Start("outro.xml");
  // The percentage had reached 100 and the path was another, so these show that Start resets what
  // the earlier check left.
  EXPECT_EQ(model.percent(), 0);
  EXPECT_TRUE(model.rows().empty());
  EXPECT_EQ(model.path(), "outro.xml");
}

TEST(CheckListModelTest, RowsListProblemsFirstEachWithItsLine) {
  const CheckListModel model = Finished(Result(
      {Problem(91, "Line", "Line: falta TaxPointDate antes de CreditAmount"),
       Problem(170, "CustomerID", "CustomerID: o cliente 'CA3' da fatura FT A/5 não existe em MasterFiles")},
      {Warning(13, "AuditFile", "o ficheiro declara Windows-1252 mas os seus bytes são UTF-8")}));
  // ASSERT, because the lines below index three rows.
  ASSERT_EQ(model.rows().size(), 3u);
  const auto& rows = model.rows();
  EXPECT_EQ(rows[0].line, 91);
  EXPECT_EQ(rows[0].element, "Line");
  EXPECT_EQ(rows[0].path, "/AuditFile/Line");
  // The element has its own column: the message does not repeat it.
  EXPECT_EQ(rows[0].message, "falta TaxPointDate antes de CreditAmount");
  // The check's full message is kept beside the shortened one; copied text is built from it, as
  // the next test shows.
  EXPECT_EQ(rows[0].check_message, "Line: falta TaxPointDate antes de CreditAmount");
  EXPECT_EQ(rows[1].line, 170);
  EXPECT_EQ(rows[1].message, "o cliente 'CA3' da fatura FT A/5 não existe em MasterFiles");
  // Warnings after the problems, though earlier in the text.
  EXPECT_EQ(rows[2].severity, Severity::kWarning);
  EXPECT_EQ(rows[2].line, 13);
  EXPECT_EQ(rows[2].message, "o ficheiro declara Windows-1252 mas os seus bytes são UTF-8");
}

TEST(CheckListModelTest, RowTextIsTheLineAndTheCheckMessage) {
  struct Case {
    Finding finding;
    std::string text;
  };
  // A row's text is "linha N: " when there is a line, then "aviso: " for a warning, then the
  // check's message. The element's name goes in front only when the message does not hold it as a
  // whole word: "CreditLine: x" gets "Line: " added, while "falta Line em CreditLine" does not.
  const Case cases[] = {
      {Problem(91, "Line", "Line: falta TaxPointDate antes de CreditAmount"),
       "linha 91: Line: falta TaxPointDate antes de CreditAmount"},
      {Warning(13, "Line", "Line: sem Tax num recibo RC"), "linha 13: aviso: Line: sem Tax num recibo RC"},
      // A message about the file as a whole gets the element's name before it.
      {Problem(2, "AuditFile", "o espaço de nomes é o da versão 1.03_01"),
       "linha 2: AuditFile: o espaço de nomes é o da versão 1.03_01"},
      // Named as a whole word: "CreditLine" does not name "Line".
      {Problem(5, "Line", "CreditLine: x"), "linha 5: Line: CreditLine: x"},
      {Problem(6, "Line", "falta Line em CreditLine"), "linha 6: falta Line em CreditLine"},
      // Without a line.
      {Problem(0, "AuditFile", "AuditFile: vazio"), "AuditFile: vazio"},
      {Warning(0, "AuditFile", "AuditFile: vazio"), "aviso: AuditFile: vazio"},
  };
  for (const Case& c : cases) {
    // The finding goes into the list that its severity belongs to; as the only one there, it is
    // row 0 either way.
    const CheckListModel model =
        c.finding.severity == Severity::kProblem ? Finished(Result({c.finding}, {}))
                                                  : Finished(Result({}, {c.finding}));
    EXPECT_EQ(model.RowText(0), c.text) << c.finding.message;
  }
}

TEST(CheckListModelTest, CopyGivesTheChosenRowsInTheListsOrder) {
  const CheckListModel model =
      Finished(Result({Problem(10, "Header", "Header: a"), Problem(20, "Header", "Header: b")},
                      {Warning(5, "Line", "Line: c")}),
               "/tmp/saft.xml");
  // The indexes are given as 2, 0 but the text comes in list order, so the order of selection does
  // not matter. Lines are joined by a line break, with none after the last.
  EXPECT_EQ(model.CopyText({2, 0}), "linha 10: Header: a\nlinha 5: aviso: Line: c");
  // Index 7 lies beyond the three rows and is passed over instead of being an error, and the
  // repeated 1 gives its line once.
  EXPECT_EQ(model.CopyText({1, 1, 7}), "linha 20: Header: b");  // repeats and strays ignored
  EXPECT_EQ(model.CopyText({}), "");
  // Copying everything puts the verdict above the rows, so the pasted text says which file it is
  // about.
  EXPECT_EQ(model.CopyAllText(),
            "\"saft.xml\" não passa na validação da AT: 2 problemas por corrigir e 1 aviso.\n"
            "linha 10: Header: a\n"
            "linha 20: Header: b\n"
            "linha 5: aviso: Line: c");
}

TEST(CheckListModelTest, FileNameIsTheLastPartOfEitherKindOfPath) {
  // Both separators count whatever platform the test runs on, since a path is plain text to the
  // model. In the mixed path below, the last separator of either kind decides.
  EXPECT_EQ(CheckListModel::FileName("C:\\dados\\saft.xml"), "saft.xml");
  EXPECT_EQ(CheckListModel::FileName("/home/ana/saft.xml"), "saft.xml");
  EXPECT_EQ(CheckListModel::FileName("C:/dados\\sub/saft.xml"), "saft.xml");
  EXPECT_EQ(CheckListModel::FileName("saft.xml"), "saft.xml");
  EXPECT_EQ(CheckListModel::FileName(""), "");
}

}  // namespace
}  // namespace verifax
