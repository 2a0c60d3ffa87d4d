// The main window driven as a user would: the file field, the browse button, the
// confirmation, whole runs with their dialogs answered in code, failures, the keys that
// close the window, and what it remembers from one opening to the next.

#include "app/main_form.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "app/file_dialog.h"
#include "app/message_box.h"
#include "app/results_log.h"
#include "dialogs/company_info_form.h"
#include "dialogs/tax_info_form.h"
#include "inspection/failure_help.h"
#include "qt_support/modal_driver.h"
#include "settings/qt_placement.h"

namespace verifax {
namespace {

using testing::ModalDriver;

// Exact colours the form paints behind a field: green goes with a value it accepts, orange with
// one it refuses. They are compared by equality, so a new shade in the form needs the same change
// here.
const QColor kGreen(204, 255, 204);
const QColor kOrange(255, 204, 102);

// Reads the background colour from the palette, without rendering the widget. It sees a colour set
// through the palette's Base role, the one a line edit fills its background with.
QColor Base(const QWidget* field) {
  return field->palette().color(QPalette::Base);
}

// A file that can't be read ends the whole program through qFatal. QVERIFY can't be used here,
// because on failure it returns without a value.
QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
  return file.readAll();
}

// WriteOnly truncates, so an existing file is replaced. Without the Text flag the bytes go out as
// given, "\r\n" included, and the QFile closes on return, so a caller may start a run on the path
// at once.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
    qFatal("cannot write %s", qPrintable(path));
}

// The size is passed because a string_view need not end in a null character.
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// VERIFAX_FIXTURES is a macro holding a string literal, joined to the "/" at compile time. It has
// to come from the build settings.
QByteArray Fixture(const char* name) {
  return ReadBytes(QStringLiteral(VERIFAX_FIXTURES "/") + QLatin1String(name));
}

// overrideCursor() is null when no override is set, so that is asked before the shape is read.
bool WaitCursorOn() {
  return QApplication::overrideCursor() != nullptr &&
         QApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

// Searches by object name and type through all levels below the parent. The object names of the
// forms are therefore part of what these tests rely on: renaming a control there ends the program
// here.
template <class T>
T* Child(QWidget* parent, const char* name) {
  T* child = parent->findChild<T*>(QLatin1String(name));
  if (child == nullptr) qFatal("no control %s", name);
  return child;
}

// A shown main window and its controls.
struct Window {
  // Owns every control the pointers below refer to, so they are valid just as long as this struct
  // lives.
  TMainFRM form;
  QLineEdit* file;
  QToolButton* browse;
  QPushButton* inspect;
  QPlainTextEdit* results;

  // The form is built on the settings file in force at that moment. A test that wants stored
  // values must write them before it creates a Window.
  Window() {
    form.show();
    file = Child<QLineEdit>(&form, "ESAFTFile");
    browse = Child<QToolButton>(&form, "BTN_LoadSAFTFile");
    inspect = Child<QPushButton>(&form, "BTN_Inspect");
    results = Child<QPlainTextEdit>(&form, "MResults");
  }
  // Empty parts are kept, so blank log lines count as entries. An empty pane gives a list with one
  // empty string, not an empty list.
  QStringList Lines() const { return results->toPlainText().split(QLatin1Char('\n')); }
};

// The repaired file's backup beside it; empty when there is none or more than one.
QString Backup(const QTemporaryDir& dir) {
  // entryList returns bare names, so the caller's folder is put back in front with filePath.
  const QStringList names = QDir(dir.path()).entryList({QStringLiteral("*.bak_xml")});
  return names.size() == 1 ? dir.filePath(names[0]) : QString();
}

// The seven lines that end the log of a successful run, two blank ones first. The tests append
// them to the lines of their own repairs. The two-argument arg() fills both markers in one pass,
// so a "%2" inside the path would stay as it is.
QStringList SavedLines(const QString& path, const QString& backup) {
  return {QString(),
          QString(),
          QStringLiteral("Ficheiro SAFT (Backup): sucesso!"),
          QStringLiteral("     (\"%1\" -> \"%2\")").arg(path, backup),
          QString(),
          QStringLiteral("Ficheiro SAFT: novo ficheiro guardado com sucesso!"),
          QStringLiteral("     (%1)").arg(path)};
}

// A file that nobody may write while this lives. Root may write to any file, so for
// root the file is also made immutable, where the file system allows that.
class ReadOnlyFile {
 public:
  // The permissions go first, because an immutable file refuses a change of permissions, even from
  // root.
  explicit ReadOnlyFile(const QString& path) : path_(path) {
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
#ifdef __linux__
    if (::geteuid() == 0) immutable_ = SetImmutable(true);
#endif
  }
  // Undoes the constructor in reverse. The immutable flag has to go before the permissions can
  // change, and before the temporary folder can delete the file.
  ~ReadOnlyFile() {
#ifdef __linux__
    if (immutable_) SetImmutable(false);
#endif
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
  }
  // A copy would restore the file when it is destroyed, ending the protection while the other
  // object still counts on it.
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Tries to open the file rather than reading its permission bits, which say nothing about root.
  // Append matters: if the open succeeds, WriteOnly alone would empty the file being checked.
  bool Unwritable() const {
    QFile file(path_);
    return !file.open(QIODevice::WriteOnly | QIODevice::Append);
  }

 private:
#ifdef __linux__
  // Returns whether the flag was really changed. File systems without such flags refuse the ioctl,
  // and the result is then false.
  bool SetImmutable(bool on) const {
    // Opened for reading, which is enough for the ioctl. Opening for writing would fail on an
    // immutable file, so the flag could not be cleared again.
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      // Changes one bit of the flags just read. Writing FS_IMMUTABLE_FL or 0 alone would drop the
      // file's other flags.
      flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }
  // True once the flag has been set by this object, so the destructor leaves alone a file on which
  // setting it failed.
  bool immutable_ = false;
#endif
  QString path_;
};

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot ending in _data fills the rows for the slot of the same name, which then runs once per row,
// with init() before each row.
class MainFormTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void captionCarriesTheVersion();
  void fileFieldFollowsEveryKeystroke();
  void browseButtonFillsTheFieldUnlessCancelled();
  void declinedConfirmationChangesNothing();
  void runLogsTheRepairAndSavesTheFile();
  void answersAreAskedOnceAndTheTaxCodeIsKept();
  void utf8FileIsReadAndAnsweredInUtf8();
  void failedRunEmptiesThePaneAndShowsTheMessage();
  void errorBoxOffersTheExplanation_data();
  void errorBoxOffersTheExplanation();
  void resultsLogKeepsEveryLine();
  void enterAndEscClose_data();
  void enterAndEscClose();
  void reopensWithTheFileNameAndPlacement_data();
  void reopensWithTheFileNameAndPlacement();
  void readOnlySettingsFileStaysUnchanged();

 private:
  // Lives as long as the test object, so the settings files outlast every window that writes to
  // them, and are deleted together at the end.
  QTemporaryDir settings_dir_;
  // Raised before use, so the files are verifax-1.ini, verifax-2.ini and so on. Data rows get
  // their own too: the "maximized" row can't see what the "normal" row stored.
  int settings_files_ = 0;
};

void MainFormTest::initTestCase() {
  // Windows open and close all through; only the test ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
}

void MainFormTest::init() {
  // Each test starts without remembered state, and nothing is written beside the program.
  SetProgramSettingsFile(
      settings_dir_.filePath(QStringLiteral("verifax-%1.ini").arg(++settings_files_))
          .toStdString());
}

void MainFormTest::captionCarriesTheVersion() {
  Window window;
  QCOMPARE(window.form.windowTitle(), QStringLiteral("Verifax   (v" VERIFAX_VERSION ")"));
  // An empty version still leaves the "v" and the brackets: the caption is put together without a
  // special case for it.
  QCOMPARE(MainCaption(QString()), QStringLiteral("Verifax   (v)"));
}

void MainFormTest::fileFieldFollowsEveryKeystroke() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("saft.xml"));
  WriteBytes(path, Fixture("cli_clean.xml"));
  Window window;
  // The starting colour depends on the platform's palette, so it is read here and need only differ
  // from the two colours with a meaning.
  const QColor untouched = Base(window.file);
  QVERIFY(untouched != kGreen && untouched != kOrange);
  QVERIFY(!window.inspect->isEnabled());

  // Typed without its last letter the path ends in "saft.xm", which does not exist. Key events are
  // used so that the form's reaction to typing is what gets tested.
  QTest::keyClicks(window.file, path.chopped(1));
  QCOMPARE(Base(window.file), kOrange);
  QVERIFY(!window.inspect->isEnabled());
  QTest::keyClick(window.file, Qt::Key_L);  // completes the name
  QCOMPARE(Base(window.file), kGreen);
  QVERIFY(window.inspect->isEnabled());
  // Going past the name and back shows that the state is worked out anew from the current text. An
  // "x" too many turns the field orange, and Backspace makes it green again.
  QTest::keyClick(window.file, Qt::Key_X);
  QCOMPARE(Base(window.file), kOrange);
  QVERIFY(!window.inspect->isEnabled());
  QTest::keyClick(window.file, Qt::Key_Backspace);
  QCOMPARE(Base(window.file), kGreen);
  QVERIFY(window.inspect->isEnabled());

  // The folder exists, so a check for mere existence would accept it. setText also shows that text
  // set from code is judged like typed text.
  window.file->setText(dir.path());  // a folder is no file
  QCOMPARE(Base(window.file), kOrange);
  QVERIFY(!window.inspect->isEnabled());
}

void MainFormTest::browseButtonFillsTheFieldUnlessCancelled() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("saft.xml"));
  WriteBytes(path, Fixture("cli_clean.xml"));
  Window window;
  QCOMPARE(window.browse->focusPolicy(), Qt::NoFocus);

  // The answer is set before the click because click() runs the button's handler before it
  // returns. The checks that follow rely on that as well.
  AppFileDialog::SetNextFileName(path);
  window.browse->click();
  // The field is still empty, so the dialog must start in the folder that ChooseFileFolder gives
  // for an empty name.
  QCOMPARE(AppFileDialog::last_folder(), ChooseFileFolder(QString()));
  QCOMPARE(AppFileDialog::last_filter(), QStringLiteral("XML files (*.xml)"));
  // Shown with the system's separators ("\\" on Windows).
  QCOMPARE(window.file->text(), QDir::toNativeSeparators(path));
  QVERIFY(window.inspect->isEnabled());

  AppFileDialog::SetNextFileName(QString());  // cancelled
  window.browse->click();
  // With a file in the field the dialog starts in that file's folder, ending in a separator:
  // "/tmp/x/saft.xml" opens "/tmp/x/".
  QCOMPARE(AppFileDialog::last_folder(), QDir::toNativeSeparators(dir.path() + QLatin1Char('/')));
  QCOMPARE(window.file->text(), QDir::toNativeSeparators(path));

  // Without a folder to start in: the drive's root on Windows, the home folder elsewhere.
#ifdef _WIN32
  const QString fallback = QStringLiteral("C:\\");
#else
  const QString fallback = QDir::homePath();
#endif
  QCOMPARE(ChooseFileFolder(QString()), fallback);
  // The folder "gone" was not created, so a name inside it must lead to the same place as no name
  // at all.
  QCOMPARE(ChooseFileFolder(dir.filePath(QStringLiteral("gone/saft.xml"))), fallback);
}

void MainFormTest::declinedConfirmationChangesNothing() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("saft.xml"));
  WriteBytes(path, Fixture("cli_blank_unit.xml"));
  Window window;
  window.file->setText(path);
  // Text left from before shows that the pane is emptied after the user agrees, not at the click.
  window.results->setPlainText(QStringLiteral("linha da corrida anterior"));

  ModalDriver driver;
  // The step is registered before the click, since click() does not return while the box is open.
  // A QCOMPARE that fails in it leaves the lambda alone, not the test function.
  driver.Then<QMessageBox>([](QMessageBox* box) {
    QCOMPARE(box->windowTitle(), QStringLiteral("Aviso"));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QCOMPARE(box->text(), QStringLiteral("O ficheiro SAF-T vai ser inspecionado.\n"
                                         "Será efetuada uma cópia de segurança do ficheiro "
                                         "original.\n"
                                         "Tem a certeza que deseja continuar?"));
    QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box->button(QMessageBox::Yes)->text(), QStringLiteral("&Sim"));
    QCOMPARE(box->button(QMessageBox::No)->text(), QStringLiteral("&Não"));
    // The wait cursor belongs to the run itself, which has not begun while the question is open.
    QVERIFY(!WaitCursorOn());
    QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
  });
  window.inspect->click();

  QVERIFY(driver.done());
  QVERIFY2(driver.surprises().isEmpty(), qPrintable(driver.surprises().join(", ")));
  QCOMPARE(window.results->toPlainText(), QStringLiteral("linha da corrida anterior"));
  QCOMPARE(ReadBytes(path), Fixture("cli_blank_unit.xml"));
  QVERIFY(Backup(dir).isEmpty());
  // Override cursors form a stack. Null means that each one set has been restored, not just the
  // last.
  QVERIFY(QApplication::overrideCursor() == nullptr);
}

void MainFormTest::runLogsTheRepairAndSavesTheFile() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("saft.xml"));
  WriteBytes(path, Fixture("cli_blank_unit.xml"));
  Window window;
  window.file->setText(path);

  ModalDriver driver;  // nothing to ask
  // Answers the confirmation in advance, so no driver step is needed for it. It covers one box: in
  // the test of a failed run, the error box that follows is handled by a step.
  AppMessageBox::SetNextAnswer(QMessageBox::Yes);
  window.inspect->click();

  QVERIFY2(driver.surprises().isEmpty(), qPrintable(driver.surprises().join(", ")));
  const QString backup = Backup(dir);
  // The digits in the name differ between runs, so the form is checked, as in
  // "saft_12345678_123456.bak_xml", and the real name goes into the expected log.
  QVERIFY(QRegularExpression(QStringLiteral("/saft_\\d{8}_\\d{6}\\.bak_xml$"))
              .match(backup)
              .hasMatch());
  // The log starts with the path and a blank line, then numbers the repairs from 1. An empty unit
  // becomes "Un" without a question, hence the driver without steps.
  QCOMPARE(
      window.Lines(),
      QStringList({QStringLiteral("A inspecionar o ficheiro: \"%1\"").arg(path), QString(),
                   QStringLiteral("1> Doc. #FT A/1  Linha #2 (UnitOfMeasure): \"\" -> \"Un\"")}) +
          SavedLines(path, backup));
  // Compared byte for byte, so anything altered outside the repaired value shows up. The backup
  // must hold the bytes from before the run.
  QCOMPARE(ReadBytes(path), Fixture("cli_blank_unit.repaired.xml"));
  QCOMPARE(ReadBytes(backup), Fixture("cli_blank_unit.xml"));
  QVERIFY(QApplication::overrideCursor() == nullptr);
}

void MainFormTest::answersAreAskedOnceAndTheTaxCodeIsKept() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("saft.xml"));
  WriteBytes(path, Fixture("cli_questions.xml"));
  Window window;
  window.file->setText(path);

  ModalDriver driver;
  driver
      .Then<TCompanyInfoFRM>([](TCompanyInfoFRM* dialog) {
        QVERIFY(WaitCursorOn());
        // The company dialog opens for the tax number alone, so the city can't be edited.
        QVERIFY(!Child<QLineEdit>(dialog, "ECity")->isEnabled());
        auto* nif = Child<QLineEdit>(dialog, "ENif");
        // The field opens with the file's number in it. Selecting all makes the typed digits
        // replace it.
        nif->selectAll();
        QTest::keyClicks(nif, QStringLiteral("999999990"));
        QTest::mouseClick(Child<QPushButton>(dialog, "BTN_Ok"), Qt::LeftButton);
      })
      .Then<TTaxInfoFRM>([](TTaxInfoFRM* dialog) {
        QVERIFY(WaitCursorOn());
        // Picks by position, so it depends on the order of the entries in the dialog's list.
        Child<QComboBox>(dialog, "CBCode")->setCurrentIndex(3);  // NOR (Normal)
        QTest::mouseClick(Child<QPushButton>(dialog, "BTN_Ok"), Qt::LeftButton);
      });
  AppMessageBox::SetNextAnswer(QMessageBox::Yes);
  window.inspect->click();

  QVERIFY(driver.done());
  QVERIFY2(driver.surprises().isEmpty(), qPrintable(driver.surprises().join(", ")));
  const QString backup = Backup(dir);
  QVERIFY(!backup.isEmpty());
  QCOMPARE(
      window.Lines(),
      QStringList({QStringLiteral("A inspecionar o ficheiro: \"%1\"").arg(path), QString(),
                   QStringLiteral("1> Empresa (NIF): \"123456780\" -> \"999999990\""),
                   QStringLiteral("2> Taxa \"Taxa Normal (23)\" (código): \"N\" -> \"NOR\"")}) +
          SavedLines(path, backup));
  QByteArray expected = Fixture("cli_questions.xml");
  // Each pattern runs from the tag to the next "<", so it matches whole values: "<TaxCode>N<"
  // finds the code N and leaves NOR alone.
  expected.replace("<TaxRegistrationNumber>123456780<", "<TaxRegistrationNumber>999999990<");
  expected.replace("<TaxCode>N<", "<TaxCode>NOR<");
  QCOMPARE(ReadBytes(path), expected);

  // The same window, another file with the same tax code: nothing is asked.
  QTemporaryDir dir2;
  const QString path2 = dir2.filePath(QStringLiteral("saft.xml"));
  QByteArray second = Fixture("cli_questions.xml");
  // The tax number is put right beforehand, so the tax code is the one question left that could be
  // asked.
  second.replace("<TaxRegistrationNumber>123456780<", "<TaxRegistrationNumber>999999990<");
  WriteBytes(path2, second);
  window.file->setText(path2);
  ModalDriver quiet;
  AppMessageBox::SetNextAnswer(QMessageBox::Yes);
  window.inspect->click();

  QVERIFY2(quiet.surprises().isEmpty(), qPrintable(quiet.surprises().join(", ")));
  // Three lines are enough: the numbering starts again at 1, and the remembered code is logged as
  // a repair although nobody was asked.
  QCOMPARE(
      window.Lines().mid(0, 3),
      QStringList({QStringLiteral("A inspecionar o ficheiro: \"%1\"").arg(path2), QString(),
                   QStringLiteral("1> Taxa \"Taxa Normal (23)\" (código): \"N\" -> \"NOR\"")}));
  second.replace("<TaxCode>N<", "<TaxCode>NOR<");
  QCOMPARE(ReadBytes(path2), second);
}

// A file that declares UTF-8, without a byte-order mark: its values read as UTF-8 in the
// dialog and the pane, and the answers go in as UTF-8, "&" escaped; an answer pasted
// with a line break is refused where it is typed.
void MainFormTest::utf8FileIsReadAndAnsweredInUtf8() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("saft.xml"));
  // Latin-1 and Windows-1252 differ just in the bytes 0x80 to 0x9F, so the fixture can be read as
  // Latin-1 and its accented letters written out again as UTF-8.
  QByteArray source = QString::fromLatin1(Fixture("cli_questions.xml")).toUtf8();
  // The declaration has to change with the bytes. Read as Windows-1252, the two bytes of "ó" would
  // show as two characters.
  source.replace("encoding=\"Windows-1252\"", "encoding=\"UTF-8\"");
  const QByteArray address = "<City>Lisboa</City>\r\n      <PostalCode>1000-001</PostalCode>";
  const qsizetype at = source.indexOf(address);  // the company's, the first one
  QVERIFY(at >= 0);
  // Replaces by position, so the same address further down stays as it is. The bytes of "ó" are
  // spelled out, and "4490" lacks its last three digits, which brings in the postal code as well.
  source.replace(at, address.size(),
                 "<City>P\xC3\xB3voa</City>\r\n      <PostalCode>4490</PostalCode>");
  WriteBytes(path, source);
  Window window;
  window.file->setText(path);

  ModalDriver driver;
  driver
      .Then<TCompanyInfoFRM>([](TCompanyInfoFRM* dialog) {
        QCOMPARE(Child<QLabel>(dialog, "LCity")->text(), QStringLiteral("Póvoa"));
        auto* city = Child<QLineEdit>(dialog, "ECity");
        QCOMPARE(city->text(), QStringLiteral("Póvoa"));
        auto* ok = Child<QPushButton>(dialog, "BTN_Ok");
        // Fills the second part alone. The "4490" from the file stays in the first, and together
        // they give the "4490-001" in the log.
        Child<QLineEdit>(dialog, "EPostalCode3")->setText(QStringLiteral("001"));
        Child<QLineEdit>(dialog, "ENif")->setText(QStringLiteral("999999990"));
        QVERIFY(ok->isEnabled());
        city->selectAll();
        city->insert(QStringLiteral("Póvoa\nde Varzim"));  // pasted over two lines
        // OK was enabled just before, so the city is what disables it now.
        QCOMPARE(Base(city), kOrange);
        QVERIFY(!ok->isEnabled());
        city->selectAll();
        city->insert(QStringLiteral("Póvoa de Varzim & Filhos"));
        QCOMPARE(Base(city), kGreen);
        QTest::mouseClick(ok, Qt::LeftButton);
      })
      .Then<TTaxInfoFRM>([](TTaxInfoFRM* dialog) {
        Child<QComboBox>(dialog, "CBCode")->setCurrentIndex(3);  // NOR (Normal)
        QTest::mouseClick(Child<QPushButton>(dialog, "BTN_Ok"), Qt::LeftButton);
      });
  AppMessageBox::SetNextAnswer(QMessageBox::Yes);
  window.inspect->click();

  QVERIFY(driver.done());
  QVERIFY2(driver.surprises().isEmpty(), qPrintable(driver.surprises().join(", ")));
  const QString backup = Backup(dir);
  QVERIFY(!backup.isEmpty());
  QCOMPARE(
      window.Lines(),
      QStringList({QStringLiteral("A inspecionar o ficheiro: \"%1\"").arg(path), QString(),
                   QStringLiteral("1> Empresa (Cidade): \"Póvoa\" -> \"Póvoa de Varzim & Filhos\""),
                   QStringLiteral("2> Empresa (Cód. Postal): \"4490\" -> \"4490-001\""),
                   QStringLiteral("3> Empresa (NIF): \"123456780\" -> \"999999990\""),
                   QStringLiteral("4> Taxa \"Taxa Normal (23)\" (código): \"N\" -> \"NOR\"")}) +
          SavedLines(path, backup));
  QByteArray expected = source;
  // The file takes "&amp;" where the log shows a plain "&": escaping happens when the answer is
  // written into the XML, not when it is shown.
  expected.replace("<City>P\xC3\xB3voa<", "<City>P\xC3\xB3voa de Varzim &amp; Filhos<");
  expected.replace("<PostalCode>4490<", "<PostalCode>4490-001<");
  expected.replace("<TaxRegistrationNumber>123456780<", "<TaxRegistrationNumber>999999990<");
  expected.replace("<TaxCode>N<", "<TaxCode>NOR<");
  QCOMPARE(ReadBytes(path), expected);
  QCOMPARE(ReadBytes(backup), source);
}

void MainFormTest::failedRunEmptiesThePaneAndShowsTheMessage() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("saft.xml"));
  WriteBytes(path, Fixture("cli_questions.xml"));
  Window window;
  window.file->setText(path);
  window.results->setPlainText(QStringLiteral("linha da corrida anterior"));

  ModalDriver driver;
  driver
      .Then<TCompanyInfoFRM>([](TCompanyInfoFRM* dialog) {
        // Esc gives up the first dialog and with it the run. The tax code question must not
        // follow, so no step is set for it.
        QTest::keyClick(Child<QLineEdit>(dialog, "ENif"), Qt::Key_Escape);
      })
      .Then<QMessageBox>([&window](QMessageBox* box) {
        QCOMPARE(box->windowTitle(), QStringLiteral("Erro"));
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->text(), QStringLiteral("Não foi atualizada qualquer informação!\n"
                                             "O ficheiro SAFT continua inválido."));
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        QCOMPARE(window.results->toPlainText(), QString());  // emptied before the box
        QVERIFY(WaitCursorOn());                             // still on while it shows
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
      });
  AppMessageBox::SetNextAnswer(QMessageBox::Yes);
  window.inspect->click();

  QVERIFY(driver.done());
  QVERIFY2(driver.surprises().isEmpty(), qPrintable(driver.surprises().join(", ")));
  QCOMPARE(window.results->toPlainText(), QString());
  // A cancelled run must leave nothing behind: the file keeps its bytes and no backup is made.
  QCOMPARE(ReadBytes(path), Fixture("cli_questions.xml"));
  QVERIFY(Backup(dir).isEmpty());
  QVERIFY(QApplication::overrideCursor() == nullptr);
}

void MainFormTest::errorBoxOffersTheExplanation_data() {
  QTest::addColumn<QByteArray>("from");
  QTest::addColumn<QByteArray>("to");
  QTest::addColumn<QString>("message");
  QTest::addColumn<bool>("emptied");  // the whole file emptied instead
  // Each of the first three rows spoils a valid file in one place, swapping "from" for "to", and
  // names the message that must come of it.
  QTest::newRow("h4") << QByteArray("3301/AT") << QByteArray("9999/AT")
                      << QStringLiteral("Ficheiro SAFT inválido! (h4)") << false;
  QTest::newRow("i1") << QByteArray("<UnitOfMeasure>Kg</UnitOfMeasure>")
                      << QByteArray("<UnitOfMeasure/>")
                      << QStringLiteral("Ficheiro SAFT inválido! (i1)") << false;
  QTest::newRow("h0 no header end") << QByteArray("</Header>") << QByteArray("</Head>")
                                    << QStringLiteral("Ficheiro SAFT inválido! (h0)") << false;
  // Gives the same message as the row before. The two are told apart by "emptied", which decides
  // the explanation; "from" and "to" are not used.
  QTest::newRow("h0 empty") << QByteArray() << QByteArray()
                            << QStringLiteral("Ficheiro SAFT inválido! (h0)") << true;
}

void MainFormTest::errorBoxOffersTheExplanation() {
  QFETCH(QByteArray, from);
  QFETCH(QByteArray, to);
  QFETCH(QString, message);
  QFETCH(bool, emptied);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("saft.xml"));
  QByteArray bytes = Fixture("cli_clean.xml");
  if (emptied) {
    bytes.clear();
  } else {
    // Without this, a fixture that no longer holds the text would go through unspoiled, and the
    // failure would point at the wrong thing.
    QVERIFY(bytes.contains(from));
    bytes.replace(from, to);
  }
  WriteBytes(path, bytes);
  Window window;
  window.file->setText(path);

  ModalDriver driver;
  driver.Then<QMessageBox>([&message, emptied](QMessageBox* box) {
    QCOMPARE(box->windowTitle(), QStringLiteral("Erro"));
    QCOMPARE(box->text(), message);  // the message alone, as ever
    // The expected explanation comes from ExplainFailure itself, so its wording can change without
    // touching this test. What is checked is that the box carries it, and for the right case.
    QCOMPARE(box->detailedText(), FromUtf8(ExplainFailure(message.toStdString(), emptied)));
    QVERIFY(!box->detailedText().isEmpty());
    // An empty file is explained as empty, not as one without its header's end.
    QCOMPARE(box->detailedText().contains(QStringLiteral("vazio")), emptied);
    QCOMPARE(box->standardButtons(), QMessageBox::Ok);
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  });
  AppMessageBox::SetNextAnswer(QMessageBox::Yes);
  window.inspect->click();

  QVERIFY(driver.done());
  QVERIFY2(driver.surprises().isEmpty(), qPrintable(driver.surprises().join(", ")));
  QCOMPARE(ReadBytes(path), bytes);
}

void MainFormTest::resultsLogKeepsEveryLine() {
  QPlainTextEdit pane;
  ResultsLog log(&pane);
  pane.setPlainText(QStringLiteral("antes"));
  log.Clear();
  // Blank lines count from the first one on. A log that took an empty text for "nothing logged
  // yet" would lose both: the pane would begin with "uma" instead of two line breaks.
  log.Log("");
  log.Log("");
  // "\r\n" inside one entry makes a single line break, so the four calls give five lines: two
  // blank, "uma", "     duas" and "três".
  log.Log("uma\r\n     duas");
  log.Log("três");
  QCOMPARE(pane.toPlainText(), QStringLiteral("\n\numa\n     duas\ntrês"));
  log.Clear();
  QCOMPARE(pane.toPlainText(), QString());
  log.Log("só");
  QCOMPARE(pane.toPlainText(), QStringLiteral("só"));
}

void MainFormTest::enterAndEscClose_data() {
  QTest::addColumn<QString>("control");
  QTest::addColumn<int>("key");
  QTest::newRow("Enter in the file field") << QStringLiteral("ESAFTFile") << int(Qt::Key_Return);
  QTest::newRow("Esc in the file field") << QStringLiteral("ESAFTFile") << int(Qt::Key_Escape);
  QTest::newRow("Esc in the results") << QStringLiteral("MResults") << int(Qt::Key_Escape);
}

void MainFormTest::enterAndEscClose() {
  QFETCH(QString, control);
  QFETCH(int, key);
  Window window;
  // Looked up as a plain QWidget because the rows name controls of different types.
  QWidget* widget = window.form.findChild<QWidget*>(control);
  QVERIFY(widget != nullptr);
  // The key goes to the control, not to the form, so it closes the window only if the control does
  // not keep it to itself.
  QTest::keyClick(widget, Qt::Key(key));
  QVERIFY(!window.form.isVisible());
}

void MainFormTest::reopensWithTheFileNameAndPlacement_data() {
  QTest::addColumn<bool>("maximized");
  QTest::newRow("normal") << false;
  QTest::newRow("maximized") << true;
}

void MainFormTest::reopensWithTheFileNameAndPlacement() {
  QFETCH(bool, maximized);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("saft.xml"));
  WriteBytes(path, Fixture("cli_clean.xml"));
  const QString settings = QString::fromStdString(ProgramSettingsFile());
  const QSize screen = QGuiApplication::primaryScreen()->size();

  QRect placed;
  {
    // The block destroys the first window before the settings are read and before the second one
    // opens, so nothing can pass between them except through the file.
    Window window;
    // Centred by the frame, borders included, on the whole screen: a frame 640 wide on a screen of
    // 800 starts at (800 - 640) / 2 = 80.
    const QRect first = window.form.frameGeometry();  // nothing stored: centred
    QCOMPARE(first.topLeft(),
             QPoint((screen.width() - first.width()) / 2, (screen.height() - first.height()) / 2));
    QCOMPARE(window.file->text(), QString());
    QTest::keyClicks(window.file, path);
    window.form.move(37, 41);
    window.form.resize(611, 407);
    if (maximized) window.form.setWindowState(Qt::WindowMaximized);
    QApplication::processEvents();  // the platform reports the new geometry
    // Read after the window state has changed, so the "maximized" row expects the size and place
    // of the maximized frame in the file, not 611 by 407.
    placed = window.form.frameGeometry();
    window.form.close();
  }
  // The layout is fixed to the byte: CRLF line ends, the order of sections and keys, and a blank
  // line after each section. Each arg() fills the lowest marker left, so the calls must keep the
  // order %1 to %8.
  QCOMPARE(ReadBytes(settings),
           QStringLiteral("[VERIFAX]\r\nSAFTFILE=%1\r\n\r\n"
                          "[FORM_VERIFAX]\r\nScrWidth=%2\r\nScrHeight=%3\r\nWindowState=%4\r\n"
                          "Width=%5\r\nHeight=%6\r\nLeft=%7\r\nTop=%8\r\n\r\n")
               .arg(path)
               .arg(screen.width())
               .arg(screen.height())
               .arg(maximized ? 3 : 1)
               .arg(placed.width())
               .arg(placed.height())
               .arg(placed.left())
               .arg(placed.top())
               .toUtf8());

  Window window;
  QApplication::processEvents();
  QCOMPARE(window.file->text(), path);
  // The remembered name is checked on opening as if it had been typed, so a run can start without
  // touching the field.
  QCOMPARE(Base(window.file), kGreen);
  QVERIFY(window.inspect->isEnabled());
  QCOMPARE(window.form.isMaximized(), maximized);
  QCOMPARE(window.form.frameGeometry(), placed);
}

void MainFormTest::readOnlySettingsFileStaysUnchanged() {
  const QString settings = QString::fromStdString(ProgramSettingsFile());
  // No real screen measures 1 by 1, and closing a window stores the real size. Any rewrite of the
  // file would therefore change these bytes.
  const QByteArray stored =
      "[VERIFAX]\r\nSAFTFILE=/nada/saft.xml\r\n\r\n"
      "[FORM_VERIFAX]\r\nScrWidth=1\r\nScrHeight=1\r\nWindowState=1\r\n"
      "Width=600\r\nHeight=400\r\nLeft=10\r\nTop=10\r\n\r\n";
  WriteBytes(settings, stored);
  // Made after the content is written, and alive until the function ends, so the window below
  // closes while the file is still protected.
  ReadOnlyFile read_only(settings);
  if (!read_only.Unwritable()) QSKIP("this user can write to any file here");

  ModalDriver driver;  // no message expected
  {
    Window window;
    QCOMPARE(window.file->text(), QStringLiteral("/nada/saft.xml"));  // reading works
    QCOMPARE(Base(window.file), kOrange);
    // An emptied field and a moved window give the form something new to store, so an unchanged
    // file means that the write was refused.
    window.file->clear();
    window.form.move(50, 60);
    // The window must close even though its state can't be saved, and without a message.
    window.form.close();
    QVERIFY(!window.form.isVisible());
  }
  QVERIFY2(driver.surprises().isEmpty(), qPrintable(driver.surprises().join(", ")));
  QCOMPARE(ReadBytes(settings), stored);
}

}  // namespace verifax

// Creates the application object and runs the slots. The .moc file included next is needed because
// a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(verifax::MainFormTest)
#include "main_form_test.moc"
