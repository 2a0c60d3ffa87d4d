// The schema check in the main window, driven as a user would: "Verificar" on a file, the
// verdict in its colour, each finding with its line, copying the rows, cancelling a check
// under way, and the check that follows every run reading the text the run ended with.

#include "app/check_panel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <memory>
#include <string>

#include "app/background_check.h"
#include "app/main_form.h"
#include "app/message_box.h"
#include "dialogs/qt_text.h"
#include "inspection/document.h"
#include "qt_support/modal_driver.h"
#include "schema/schema_check.h"
#include "settings/qt_placement.h"

namespace verifax {
namespace {

using testing::ModalDriver;

// Each case drives a shown TMainFRM, or a bare CheckPanel in the last two, over fixtures, most of
// them copied into a temporary folder, and reads back labels, colours, rows and the clipboard.
// Expected findings come mostly from CheckOf, which runs the schema check directly on the same
// bytes, so the panel is measured against the engine. A check ends in the background: a case
// starts it, waits in CheckEnds, and only then reads the result. The hold in BackgroundCheck is
// static, so Held must exist before the check it is to stop. Answers to modal boxes are likewise
// arranged before the click that opens them.
const QColor kGreen(204, 255, 204);
// Expected both for a file with problems and for one that could not be checked at all. Before a
// check, and after a cancelled one, the verdict has no colour.
const QColor kOrange(255, 204, 102);

// QVERIFY returns without a value, so it can't be used in a function that returns bytes; qFatal
// ends the whole test program instead. The file is opened without the Text flag, so line endings
// are compared byte for byte.
QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
  return file.readAll();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // A short write counts as a failure too. The QFile closes when the function returns, so the
  // bytes are written out before a window is pointed at the path.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
    qFatal("cannot write %s", qPrintable(path));
}

// VERIFAX_FIXTURES must be a string literal, because it is joined to the "/" beside it at compile
// time. The name is relative to that folder and may hold a subfolder, as in "schema/valid.xml".
QByteArray Fixture(const char* name) {
  return ReadBytes(QStringLiteral(VERIFAX_FIXTURES "/") + QLatin1String(name));
}

// The valid fixture with a long comment after its declaration: still valid, and long
// enough for the check to report its progress several times.
QByteArray LongValid() {
  QByteArray bytes = Fixture("schema/valid.xml");
  // The comment goes right behind the "?>", since an XML declaration must stay at the very start
  // of the text. The fixture needs that declaration: without it indexOf gives -1 and the insertion
  // would land at offset 1, inside the first tag.
  bytes.insert(bytes.indexOf("?>") + 2, "\n<!--" + QByteArray(1024 * 1024, 'x') + "-->");
  return bytes;
}

// Gives the expected result on the test's own thread, with no panel involved. The view only
// borrows the bytes, which stay alive for the length of the call.
schema::CheckResult CheckOf(const QByteArray& bytes) {
  return schema::CheckBytes(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

// Searches by object name and type through all levels below the parent, which keeps ownership. A
// renamed control stops the program with its name in the message, rather than crashing later on a
// null pointer.
template <class T>
T* Child(QWidget* parent, const char* name) {
  T* child = parent->findChild<T*>(QLatin1String(name));
  if (child == nullptr) qFatal("no control %s", name);
  return child;
}

// Reads the model, not the painted cell, so the text is whole even where the view would cut it
// short.
QString Cell(const QTreeView* list, int row, int column) {
  return list->model()->index(row, column).data().toString();
}

// The hold at the first progress report, for one test: a check stays under way until the
// test cancels or releases it.
class Held {
 public:
  // Tied to the scope because a failed QVERIFY returns early: the destructor still lifts the hold,
  // and the next test does not start with its checks stopped.
  Held() { BackgroundCheck::HoldAtFirstReport(true); }
  ~Held() { BackgroundCheck::HoldAtFirstReport(false); }
  // No copies, as the end of a copy would lift the hold while the first object still counts on it.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  // Waits until a check is held (at most ten seconds).
  static bool Reached() {
    // qWait runs the event loop for 10 ms a turn, so the window keeps working while the check gets
    // to its first report. The loop ends as soon as one is held.
    for (int i = 0; i < 1000 && BackgroundCheck::held() == 0; ++i) QTest::qWait(10);
    return BackgroundCheck::held() > 0;
  }
};

// Waits until the panel's check has ended (at most twenty seconds).
bool CheckEnds(CheckPanel* panel) {
  // A check that has already ended sends no further signal, and waiting for one would use up the
  // whole timeout. After the signal the state is asked again, so that an end followed at once by
  // another check is not taken for rest.
  if (!panel->checking()) return true;
  QSignalSpy ended(panel, &CheckPanel::checkEnded);
  return ended.wait(20000) && !panel->checking();
}

// A shown main window and the controls of its check.
struct Window {
  // The form owns the controls; the pointers below only refer to them and are good for as long as
  // this object lives.
  TMainFRM form;
  QLineEdit* file;
  QPushButton* check;
  QPushButton* inspect;
  CheckPanel* panel;
  QLabel* verdict;
  QTreeView* list;
  QProgressBar* progress;
  QPushButton* cancel;

  Window() {
    // Shown before anything is tested, because isVisible is false for every control of a hidden
    // window, whatever its own state.
    form.show();
    file = Child<QLineEdit>(&form, "ESAFTFile");
    check = Child<QPushButton>(&form, "BTN_Check");
    inspect = Child<QPushButton>(&form, "BTN_Inspect");
    panel = Child<CheckPanel>(&form, "PCheck");
    verdict = Child<QLabel>(&form, "LCheckVerdict");
    list = Child<QTreeView>(&form, "LVCheck");
    progress = Child<QProgressBar>(&form, "PBCheck");
    cancel = Child<QPushButton>(&form, "BTN_CheckCancel");
  }
  // A palette has a Window colour even when the label does not paint it, so an unfilled label
  // gives an invalid QColor. Tests recognise "no colour" by isValid().
  QColor VerdictColour() const {
    return verdict->autoFillBackground() ? verdict->palette().color(QPalette::Window) : QColor();
  }
  int Rows() const { return list->model()->rowCount(); }
  QAction* Action(const char* name) const { return Child<QAction>(list, name); }
};

}  // namespace

// Qt Test runs the private slots in the order declared: initTestCase once, init before each test
// and each data row. The slot ending in _data fills the table for the test of the same name.
class CheckPanelTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void checkButtonFollowsTheFileField();
  void verdictAndRowsShowWhatTheCheckFound_data();
  void verdictAndRowsShowWhatTheCheckFound();
  void rowsAreCopied();
  void checkUnderWayShowsProgressAndCanBeCancelled();
  void missingFileIsNotChecked();
  void runIsFollowedByTheCheckOfTheTextItWrote();
  void confirmedRunEndsTheCheckUnderWay();
  void declinedRunLeavesTheListAsItWas();
  void checkTextChecksTheTextGiven();
  void longLineNumbersAndNamesAreShownWhole();

 private:
  QTemporaryDir settings_dir_;
  // Raised before each use, so the names run verifax-1.ini, verifax-2.ini and so on.
  int settings_files_ = 0;
};

void CheckPanelTest::initTestCase() {
  // Windows come and go with each test. Closing the last one would otherwise ask the application
  // to quit, which could cut short the event loops later tests wait in.
  QApplication::setQuitOnLastWindowClosed(false);
}

void CheckPanelTest::init() {
  // A fresh file name for each test, set before its window is made, so that settings saved in one
  // test are not found by the next.
  SetProgramSettingsFile(
      settings_dir_.filePath(QStringLiteral("verifax-%1.ini").arg(++settings_files_))
          .toStdString());
}

void CheckPanelTest::checkButtonFollowsTheFileField() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("saft.xml"));
  WriteBytes(path, Fixture("schema/valid.xml"));
  Window window;
  QVERIFY(!window.check->isEnabled());
  QCOMPARE(window.check->text(), QStringLiteral("&Verificar"));
  QCOMPARE(window.verdict->text(),
           QStringLiteral("Ainda sem verificação: \"Verificar\" diz se a AT aceita o ficheiro."));
  QVERIFY(!window.VerdictColour().isValid());
  QVERIFY(!window.progress->isVisible());
  window.file->setText(path);
  QVERIFY(window.check->isEnabled());
  // One letter more names a file that doesn't exist. The button must follow the change of text
  // alone, without Enter or a change of focus.
  window.file->setText(path + QLatin1Char('x'));
  QVERIFY(!window.check->isEnabled());
  window.file->setText(dir.path());  // a folder is no file
  QVERIFY(!window.check->isEnabled());
}

void CheckPanelTest::verdictAndRowsShowWhatTheCheckFound_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<QString>("verdict");
  QTest::addColumn<QColor>("colour");
  QTest::newRow("valid") << QStringLiteral("schema/valid.xml")
                         << QStringLiteral("\"saft.xml\" passa na validação da AT.") << kGreen;
  // The number 11 is written out, not taken from CheckOf, so a change in what the engine finds in
  // this fixture shows up here. Both verdicts name "saft.xml" because the fixture is copied under
  // that name.
  QTest::newRow("invalid") << QStringLiteral("cli_blank_unit.xml")
                           << QStringLiteral("\"saft.xml\" não passa na validação da AT: 11 "
                                             "problemas por corrigir.")
                           << kOrange;
}

void CheckPanelTest::verdictAndRowsShowWhatTheCheckFound() {
  QFETCH(QString, fixture);
  QFETCH(QString, verdict);
  QFETCH(QColor, colour);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("saft.xml"));
  const QByteArray bytes = Fixture(fixture.toUtf8().constData());
  WriteBytes(path, bytes);
  Window window;
  window.file->setText(path);

  window.check->click();
  // The click only starts the check and returns while it is still under way.
  QVERIFY(window.panel->checking());
  QVERIFY(CheckEnds(window.panel));
  QCOMPARE(window.verdict->text(), verdict);
  QCOMPARE(window.VerdictColour(), colour);
  QVERIFY(!window.progress->isVisible());
  QCOMPARE(ReadBytes(path), bytes);  // checked only: nothing written
  QVERIFY(QDir(dir.path()).entryList({QStringLiteral("*.bak_xml")}).isEmpty());

  // A row per problem and warning, as the check found them: line, element, message.
  QCOMPARE(window.list->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Linha"));
  QCOMPARE(window.list->model()->headerData(1, Qt::Horizontal).toString(),
           QStringLiteral("Elemento"));
  QCOMPARE(window.list->model()->headerData(2, Qt::Horizontal).toString(),
           QStringLiteral("Mensagem"));
  const schema::CheckResult expected = CheckOf(bytes);
  // Problems come first and warnings after them, so in the loop below a row's number is also the
  // index of its problem.
  QCOMPARE(window.Rows(), int(expected.problems.size() + expected.warnings.size()));
  for (int row = 0; row < int(expected.problems.size()); ++row) {
    const schema::Finding& f = expected.problems[std::size_t(row)];
    QCOMPARE(Cell(window.list, row, 0), QString::number(f.line));
    QCOMPARE(Cell(window.list, row, 1), FromEngineText(f.element));
    // The cell may leave out the beginning of the engine's message, so only the ending is
    // compared. The element's full path is in the tooltip.
    QVERIFY(FromEngineText(f.message).endsWith(Cell(window.list, row, 2)));
    QCOMPARE(window.list->model()->index(row, 1).data(Qt::ToolTipRole).toString(),
             FromEngineText(f.path));
  }
  if (fixture == QLatin1String("cli_blank_unit.xml")) {
    // The unit of measure the run would repair, at its line.
    const auto rows = window.list->model()->match(window.list->model()->index(0, 1),
                                                  Qt::DisplayRole, QStringLiteral("UnitOfMeasure"));
    // By default match stops at its first hit and compares the start of the text, so 1 means the
    // element is listed and 0 that it is not.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(Cell(window.list, rows[0].row(), 0), QStringLiteral("81"));
  }
}

void CheckPanelTest::rowsAreCopied() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("saft.xml"));
  WriteBytes(path, Fixture("cli_blank_unit.xml"));
  Window window;
  window.file->setText(path);
  QAction* copy = window.Action("ACopy");
  QAction* copy_all = window.Action("ACopyAll");
  QVERIFY(!copy->isEnabled());     // nothing chosen
  QVERIFY(!copy_all->isEnabled());  // nothing checked
  window.check->click();
  QVERIFY(CheckEnds(window.panel));
  // Rows 0, 1 and 2 are used below.
  QVERIFY(window.Rows() >= 3);
  const CheckListModel& model = window.panel->model();

  // The context menu offers the copies.
  QCOMPARE(window.list->contextMenuPolicy(), Qt::ActionsContextMenu);
  QVERIFY(window.list->actions().contains(copy));
  QVERIFY(window.list->actions().contains(copy_all));
  QCOMPARE(copy->text(), QStringLiteral("&Copiar"));
  QCOMPARE(copy->shortcut(), QKeySequence(QKeySequence::Copy));

  // Ctrl+C on the list copies the chosen rows, in the list's order.
  window.form.activateWindow();
  // A shortcut fires only in the active window, and the key press is meant for the list, hence the
  // wait and then the focus.
  QVERIFY(QTest::qWaitForWindowActive(&window.form));
  window.list->setFocus();
  auto* selection = window.list->selectionModel();
  // Row 2 is chosen before row 0, while the expected text has row 0 first: the copy must follow
  // the list, not the order of choosing.
  selection->select(window.list->model()->index(2, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  selection->select(window.list->model()->index(0, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QVERIFY(copy->isEnabled());
  // Emptied first, so that a text left from before can't pass for a fresh copy.
  QApplication::clipboard()->clear();
  QTest::keyClick(window.list, Qt::Key_C, Qt::ControlModifier);
  const QString two_rows = FromEngineText(model.RowText(0) + "\n" + model.RowText(2));
  QCOMPARE(QApplication::clipboard()->text(), two_rows);
  // The comparison above builds its expected text with RowText itself; this line pins the actual
  // wording and the line number.
  QVERIFY(two_rows.startsWith(QStringLiteral("linha 22: SoftwareCertificateNumber: ")));

  // The menu's "Copiar" does the same; "Copiar tudo" takes the verdict and every row.
  selection->clearSelection();
  QVERIFY(!copy->isEnabled());
  selection->select(window.list->model()->index(1, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QApplication::clipboard()->clear();
  copy->trigger();
  QCOMPARE(QApplication::clipboard()->text(), FromEngineText(model.RowText(1)));
  QVERIFY(copy_all->isEnabled());
  copy_all->trigger();
  const QStringList all = QApplication::clipboard()->text().split(QLatin1Char('\n'));
  // One line for the verdict and one for each row, so 11 rows would give 12 lines. This also
  // requires that no row's text contains a line break.
  QCOMPARE(all.size(), 1 + window.Rows());
  QCOMPARE(all.front(), window.verdict->text());
  QCOMPARE(all.back(), FromEngineText(model.RowText(std::size_t(window.Rows() - 1))));
}

void CheckPanelTest::checkUnderWayShowsProgressAndCanBeCancelled() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("saft.xml"));
  WriteBytes(path, LongValid());
  Window window;
  window.file->setText(path);
  {
    // Must come before the click, or the check could pass its first report unheld. The end of the
    // block lifts the hold for the second check.
    const Held held;
    window.check->click();
    QVERIFY(Held::Reached());
    QVERIFY(window.panel->checking());
    QVERIFY(window.progress->isVisible());
    QVERIFY(window.cancel->isVisible());
    QCOMPARE(window.cancel->text(), QStringLiteral("Cancelar"));
    QVERIFY(window.verdict->text().startsWith(QStringLiteral("A verificar \"saft.xml\"… ")));
    QVERIFY(window.check->isEnabled());  // the window stays responsive

    QTest::mouseClick(window.cancel, Qt::LeftButton);
    // Asked right after the click with no wait between: cancelling takes effect at once and leaves
    // no check held.
    QVERIFY(!window.panel->checking());
    QCOMPARE(BackgroundCheck::held(), 0);
  }
  QCOMPARE(window.verdict->text(), QStringLiteral("A verificação de \"saft.xml\" foi interrompida."));
  QVERIFY(!window.VerdictColour().isValid());
  QCOMPARE(window.Rows(), 0);
  QVERIFY(!window.progress->isVisible());
  QVERIFY(!window.cancel->isVisible());

  // The next check goes to its end, its progress shown on the way.
  QSignalSpy ended(window.panel, &CheckPanel::checkEnded);
  QList<int> values;
  connect(window.progress, &QProgressBar::valueChanged, this, [&values](int v) { values << v; });
  window.check->click();
  QVERIFY(CheckEnds(window.panel));
  QCOMPARE(window.verdict->text(), QStringLiteral("\"saft.xml\" passa na validação da AT."));
  // valueChanged is sent only when the value differs from the last, so two entries prove real
  // movement. The last one must be 100.
  QVERIFY2(values.size() >= 2, "the bar moved");
  QCOMPARE(values.back(), 100);
}

void CheckPanelTest::missingFileIsNotChecked() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("saft.xml"));
  WriteBytes(path, Fixture("schema/valid.xml"));
  Window window;
  window.file->setText(path);
  // Removed only after the field was set, because the button would be disabled for a path that
  // doesn't exist and the click would do nothing.
  QFile::remove(path);  // gone after it was chosen

  ModalDriver driver;
  // Arranged before the click, since the modal box keeps click() from returning until it is
  // closed. That is also why done() can be asked straight after it.
  driver.Then<QMessageBox>([](QMessageBox* box) {
    QCOMPARE(box->windowTitle(), QStringLiteral("Erro"));
    QCOMPARE(box->text(), QStringLiteral("Ficheiro SAF-T não existe!"));
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  });
  window.check->click();
  QVERIFY(driver.done());
  QVERIFY2(driver.surprises().isEmpty(), qPrintable(driver.surprises().join(", ")));
  QVERIFY(!window.panel->checking());
  QCOMPARE(window.verdict->text(),
           QStringLiteral("Não foi possível verificar \"saft.xml\": Ficheiro SAF-T não existe!"));
  QCOMPARE(window.VerdictColour(), kOrange);
  QCOMPARE(window.Rows(), 0);
}

void CheckPanelTest::runIsFollowedByTheCheckOfTheTextItWrote() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("saft.xml"));
  WriteBytes(path, Fixture("cli_blank_unit.xml"));
  Window window;
  window.file->setText(path);
  window.check->click();
  QVERIFY(CheckEnds(window.panel));
  const int before = window.Rows();
  QCOMPARE(window.list->model()
               ->match(window.list->model()->index(0, 1), Qt::DisplayRole,
                       QStringLiteral("UnitOfMeasure"))
               .size(),
           1);

  // The run repairs the blank unit of measure and writes the file; the check that follows
  // reads the text it wrote, without the unit's problem.
  ModalDriver driver;
  // Answers the run's confirmation in advance. The driver expects no box here, so one that appears
  // is reported among its surprises.
  AppMessageBox::SetNextAnswer(QMessageBox::Yes);
  window.inspect->click();
  QVERIFY2(driver.surprises().isEmpty(), qPrintable(driver.surprises().join(", ")));
  // The run itself is finished when click() returns, and the check of its text has already begun.
  QVERIFY(window.panel->checking());
  QVERIFY(CheckEnds(window.panel));
  QCOMPARE(ReadBytes(path), Fixture("cli_blank_unit.repaired.xml"));
  const schema::CheckResult expected = CheckOf(Fixture("cli_blank_unit.repaired.xml"));
  QCOMPARE(window.Rows(), int(expected.problems.size() + expected.warnings.size()));
  // The repair removes exactly one finding, the blank unit, and adds none.
  QCOMPARE(window.Rows(), before - 1);
  QCOMPARE(window.list->model()
               ->match(window.list->model()->index(0, 1), Qt::DisplayRole,
                       QStringLiteral("UnitOfMeasure"))
               .size(),
           0);
  QCOMPARE(window.verdict->text(),
           QStringLiteral("\"saft.xml\" não passa na validação da AT: %1 problemas por corrigir.")
               .arg(expected.problem_count));
}

void CheckPanelTest::confirmedRunEndsTheCheckUnderWay() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("saft.xml"));
  WriteBytes(path, Fixture("cli_blank_unit.xml"));
  Window window;
  window.file->setText(path);
  {
    const Held held;
    window.check->click();
    QVERIFY(Held::Reached());
    // While the run is under way (here, at its confirmation), the list waits for its text:
    // the check of the file as it was has ended, so that nothing reads the file the run
    // writes.
    ModalDriver driver;
    driver.Then<QMessageBox>([&window](QMessageBox* box) {
      QVERIFY(window.panel->checking());  // asked first; the answer Yes ends the check
      QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    window.inspect->click();
    QVERIFY(driver.done());
    QVERIFY2(driver.surprises().isEmpty(), qPrintable(driver.surprises().join(", ")));
    // The hold is still on, so the check started after the run stops at its first report as well.
    QVERIFY(Held::Reached());  // the check of the run's text, held in its turn
    QVERIFY(window.panel->checking());
  }
  // The second check was held inside the block above; it is released before its end is waited for.
  BackgroundCheck::ReleaseHeld();
  QVERIFY(CheckEnds(window.panel));
  // Warnings are left out of the count, which fits only while the repaired fixture yields none.
  QCOMPARE(window.Rows(), int(CheckOf(Fixture("cli_blank_unit.repaired.xml")).problems.size()));
}

void CheckPanelTest::declinedRunLeavesTheListAsItWas() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("saft.xml"));
  WriteBytes(path, Fixture("schema/valid.xml"));
  Window window;
  window.file->setText(path);
  window.check->click();
  QVERIFY(CheckEnds(window.panel));
  const QString verdict = window.verdict->text();
  QCOMPARE(window.VerdictColour(), kGreen);

  AppMessageBox::SetNextAnswer(QMessageBox::No);
  window.inspect->click();
  // After No the click starts no check, so the earlier verdict and its colour must still stand.
  QVERIFY(!window.panel->checking());
  QCOMPARE(window.verdict->text(), verdict);
  QCOMPARE(window.VerdictColour(), kGreen);
}

void CheckPanelTest::checkTextChecksTheTextGiven() {
  // A text that no file holds: the panel checks what it is given, not what is on disk.
  CheckPanel panel;
  panel.show();
  QByteArray bytes = Fixture("schema/valid.xml");
  // Taking out this element makes the valid text fail. Should the fixture's wording change,
  // replace would alter nothing, and the test for problem_count > 0 below would show it.
  bytes.replace("<AuditFileVersion>1.04_01</AuditFileVersion>", "");
  // The path only supplies the name in the verdict, "aqui.xml"; nothing exists there to be read.
  const QString nowhere = QDir::temp().filePath(QStringLiteral("ninguem/aqui.xml"));
  QVERIFY(!QFile::exists(nowhere));
  panel.CheckText(std::make_shared<const Document>(Document::FromBytes(
                      std::string_view(bytes.constData(), std::size_t(bytes.size())))),
                  nowhere);
  QVERIFY(CheckEnds(&panel));
  const schema::CheckResult expected = CheckOf(bytes);
  // Together with the equal counts below, this makes sure there is a first problem before front()
  // is called.
  QVERIFY(expected.problem_count > 0);
  QCOMPARE(panel.model().state(), CheckListModel::State::kDone);
  QCOMPARE(panel.model().result().problem_count, expected.problem_count);
  QCOMPARE(panel.model().rows().front().line, expected.problems.front().line);
  QVERIFY(FromEngineText(panel.model().Verdict())
              .startsWith(QStringLiteral("\"aqui.xml\" não passa na validação da AT")));
}

void CheckPanelTest::longLineNumbersAndNamesAreShownWhole() {
  // A finding past line ten million, about an element with a long name.
  QByteArray bytes = Fixture("schema/valid.xml");
  bytes.insert(bytes.indexOf("?>") + 2, QByteArray(10'000'000, '\n'));
  // Letters where a number belongs give the list its single finding.
  bytes.replace("<SoftwareCertificateNumber>1234<", "<SoftwareCertificateNumber>abc<");
  CheckPanel panel;
  panel.resize(900, 300);
  panel.show();
  panel.CheckText(std::make_shared<const Document>(Document::FromBytes(
                      std::string_view(bytes.constData(), std::size_t(bytes.size())))),
                  QStringLiteral("saft.xml"));
  QVERIFY(CheckEnds(&panel));
  auto* list = Child<QTreeView>(&panel, "LVCheck");
  QCOMPARE(list->model()->rowCount(), 1);
  const QString line = Cell(list, 0, 0);
  QVERIFY2(line.size() == 8, qPrintable(line));
  QCOMPARE(Cell(list, 0, 1), QStringLiteral("SoftwareCertificateNumber"));
  const QFontMetrics metrics = list->fontMetrics();
  const int icon = list->style()->pixelMetric(QStyle::PM_SmallIconSize);
  // The first column has to hold an icon beside the number, so its width must cover both; the
  // second is measured by its text alone.
  QVERIFY(list->columnWidth(0) >= icon + metrics.horizontalAdvance(line));
  QVERIFY(list->columnWidth(1) >= metrics.horizontalAdvance(QStringLiteral("SoftwareCertificateNumber")));
}

}  // namespace verifax

QTEST_MAIN(verifax::CheckPanelTest)
#include "check_panel_test.moc"
