// The correction dialogs' Qt views: what they show for a question, how they follow the
// user's typing, what EditCompanyInfo and EditTaxInfo return however they close, and
// where they reopen.

#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "dialogs/company_info_form.h"
#include "dialogs/tax_info_form.h"
#include "qt_support/modal_driver.h"
#include "settings/qt_placement.h"

// Lets a TCompany travel through a QVariant, which addColumn and QFETCH need. The macro has to
// stand at global scope and before the first use of the type as a column.
Q_DECLARE_METATYPE(verifax::TCompany)

namespace verifax {
namespace {

// Green marks a field with an acceptable value, orange one that still needs an answer, silver one
// that is not asked. The values are repeated here, so a change of the forms' colours has to be
// made here too.
const QColor kGreen(204, 255, 204);
const QColor kOrange(255, 204, 102);
const QColor kSilver(192, 192, 192);

QColor Base(const QWidget* field) {
  return field->palette().color(QPalette::Base);
}

template <class T>
T* Child(QWidget* parent, const char* name) {
  // findChild searches the whole tree below the parent by object name and type and gives null when
  // either differs. Aborting with the name then tells more than a crash in the caller.
  T* child = parent->findChild<T*>(QLatin1String(name));
  if (child == nullptr) qFatal("no control %s", name);
  return child;
}

TCompany Company(const char* postalcode, const char* city, const char* nif, bool edit_address,
                 bool edit_nif) {
  return TCompany{city, postalcode, nif, edit_address, edit_nif};
}

// Replaces the whole text of a field by typing.
void Retype(QLineEdit* edit, const QString& text) {
  // The text goes in key by key, so the edit's length limit and its change signals act as they do
  // for a user. An empty text just leaves the field empty.
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

}  // namespace

// QTest runs the private slots as tests in the order declared. A slot ending in _data fills the
// table for its namesake, which then runs once for each row.
class DialogViewsTest : public QObject {
  Q_OBJECT

 private slots:
  // QTest calls this by its name before each test, and again before each data row, so rows do not
  // share stored placements either.
  void init();
  void companyDialogAsksOnlyWhatIsAsked_data();
  void companyDialogAsksOnlyWhatIsAsked();
  void companyDialogAnswersWhicheverWayItCloses_data();
  void companyDialogAnswersWhicheverWayItCloses();
  void companyDialogRefusesControlCharacters_data();
  void companyDialogRefusesControlCharacters();
  void taxDialogPreselectsFromTheDescription_data();
  void taxDialogPreselectsFromTheDescription();
  void taxDialogOkNeedsASelection();
  void taxDialogEnterAndEscCancel_data();
  void taxDialogEnterAndEscCancel();
  void dialogsReopenWhereTheyWereLeft();

 private:
  QTemporaryDir settings_dir_;
  // Numbers the settings files, so that each call of init names one that does not exist yet.
  int settings_files_ = 0;
};

void DialogViewsTest::init() {
  // Each test starts without stored placements, and nothing is written beside the program.
  SetProgramSettingsFile(
      settings_dir_.filePath(QStringLiteral("verifax-%1.ini").arg(++settings_files_))
          .toStdString());
}

void DialogViewsTest::companyDialogAsksOnlyWhatIsAsked_data() {
  QTest::addColumn<TCompany>("question");
  QTest::addColumn<QColor>("postal_code");  // colours as the dialog opens
  QTest::addColumn<QColor>("city");
  QTest::addColumn<QColor>("nif");
  QTest::addColumn<QString>("new_postal_code4");  // typed in turn; empty: not typed
  QTest::addColumn<QString>("new_city");
  QTest::addColumn<QString>("new_nif");

  // Nine digits alone do not make a tax number acceptable: 123456780 opens orange, while 123456789
  // in the row "both" turns green.
  QTest::newRow("only the tax number")
      << Company("1000-001", "Lisboa", "123456780", false, true) << kSilver << kSilver << kOrange
      << QString() << QString() << QStringLiteral("999999990");
  // The first half of the postal code has only three digits, yet both halves open orange because
  // they share one state. Typing 1100 into the first half is enough, as the second keeps its 001.
  QTest::newRow("only the address")
      << Company("100-001", "", "123456780", true, false) << kOrange << kOrange << kSilver
      << QStringLiteral("1100") << QStringLiteral("Porto") << QString();
  QTest::newRow("both") << Company("100-001", "Lisboa", "12345", true, true) << kOrange << kGreen
                        << kOrange << QStringLiteral("1100") << QString()
                        << QStringLiteral("123456789");
  // Blanks count as no city, so the field opens orange just as an empty one does.
  QTest::newRow("a city of blanks")
      << Company("1000-001", "   ", "12345", true, false) << kGreen << kOrange << kSilver
      << QString() << QStringLiteral("Évora") << QString();
}

void DialogViewsTest::companyDialogAsksOnlyWhatIsAsked() {
  QFETCH(TCompany, question);
  QFETCH(QColor, postal_code);
  QFETCH(QColor, city);
  QFETCH(QColor, nif);
  QFETCH(QString, new_postal_code4);
  QFETCH(QString, new_city);
  QFETCH(QString, new_nif);

  TCompanyInfoFRM dialog;
  dialog.Fill(question);
  // The dialog must be shown before the checks below: isVisible is false for a label whose window
  // is hidden, even if the label itself is not.
  dialog.show();
  auto* postal_code4 = Child<QLineEdit>(&dialog, "EPostalCode4");
  auto* postal_code3 = Child<QLineEdit>(&dialog, "EPostalCode3");
  auto* city_edit = Child<QLineEdit>(&dialog, "ECity");
  auto* nif_edit = Child<QLineEdit>(&dialog, "ENif");
  auto* ok = Child<QPushButton>(&dialog, "BTN_Ok");

  QCOMPARE(Base(postal_code4), postal_code);
  QCOMPARE(Base(postal_code3), postal_code);
  QCOMPARE(Base(city_edit), city);
  QCOMPARE(Base(nif_edit), nif);
  QCOMPARE(postal_code4->isEnabled(), question.edit_address);
  QCOMPARE(city_edit->isEnabled(), question.edit_address);
  QCOMPARE(nif_edit->isEnabled(), question.edit_nif);
  QCOMPARE(Child<QLabel>(&dialog, "LCity")->isVisible(), question.edit_address);
  QCOMPARE(Child<QLabel>(&dialog, "LCity")->text(),
           question.edit_address ? QString::fromStdString(question.city) : QString());
  QCOMPARE(Child<QLabel>(&dialog, "LNif")->isVisible(), question.edit_nif);
  QCOMPARE(Child<QLabel>(&dialog, "LNif")->text(),
           question.edit_nif ? QString::fromStdString(question.nif) : QString());
  QVERIFY(!ok->isEnabled());
  // With Cancel as the default button, Enter in a field cancels the dialog instead of accepting
  // it.
  QVERIFY(Child<QPushButton>(&dialog, "BTN_Cancel")->isDefault());

  // Each answer turns its own field green; Ok comes with the last one needed.
  const std::pair<QLineEdit*, QString> typing[] = {
      {postal_code4, new_postal_code4}, {city_edit, new_city}, {nif_edit, new_nif}};
  // The last field this row types into. In the row "both", Ok must still be disabled after the
  // postal code and come on only after the tax number.
  QLineEdit* last = nullptr;
  for (const auto& [edit, text] : typing)
    if (!text.isEmpty()) last = edit;
  for (const auto& [edit, text] : typing) {
    if (text.isEmpty()) continue;
    Retype(edit, text);
    QCOMPARE(Base(edit), kGreen);
    QCOMPARE(ok->isEnabled(), edit == last);
  }
  // Not asked stays silver whatever else happens.
  if (!question.edit_nif) QCOMPARE(Base(nif_edit), kSilver);
  if (!question.edit_address) QCOMPARE(Base(city_edit), kSilver);

  // Breaking an answer again takes Ok away.
  Retype(question.edit_nif ? nif_edit : city_edit, QStringLiteral(" "));
  // A single blank is no answer for a city or for a tax number, so the same text breaks either
  // field.
  QCOMPARE(Base(question.edit_nif ? nif_edit : city_edit), kOrange);
  QVERIFY(!ok->isEnabled());
}

void DialogViewsTest::companyDialogAnswersWhicheverWayItCloses_data() {
  QTest::addColumn<int>("key");  // 0: click Ok
  QTest::addColumn<bool>("ok");
  QTest::newRow("Enter in a field") << int(Qt::Key_Return) << false;
  QTest::newRow("Esc") << int(Qt::Key_Escape) << false;
  QTest::newRow("Ok") << 0 << true;
}

void DialogViewsTest::companyDialogAnswersWhicheverWayItCloses() {
  QFETCH(int, key);
  QFETCH(bool, ok);

  // The step is set up before EditCompanyInfo is called, because that call returns only once its
  // dialog has closed; the lambda does its typing in between.
  testing::ModalDriver driver;
  driver.Then<TCompanyInfoFRM>([key](TCompanyInfoFRM* dialog) {
    auto* nif = Child<QLineEdit>(dialog, "ENif");
    Retype(nif, QStringLiteral(" 999999990"));  // the edit keeps nine characters
    Retype(Child<QLineEdit>(dialog, "EPostalCode3"), QString());
    Retype(Child<QLineEdit>(dialog, "ECity"), QStringLiteral(" Porto "));
    if (key == 0) {
      // The first entry was cut to a blank and eight nines, which is not acceptable, so the way
      // through Ok needs the number typed again without the blank.
      Retype(nif, QStringLiteral("999999990"));
      Retype(Child<QLineEdit>(dialog, "EPostalCode4"), QStringLiteral("1100"));
      Retype(Child<QLineEdit>(dialog, "EPostalCode3"), QStringLiteral("001"));
      QVERIFY(Child<QPushButton>(dialog, "BTN_Ok")->isEnabled());
      QTest::mouseClick(Child<QPushButton>(dialog, "BTN_Ok"), Qt::LeftButton);
    } else {
      // The key goes to a field, not to the dialog, to show that the line edit passes it on.
      QTest::keyClick(Child<QLineEdit>(dialog, "ECity"), Qt::Key(key));
    }
  });
  TCompany answer;
  const bool result =
      EditCompanyInfo(nullptr, Company("100-001", "Lisboa", "123456780", true, true), answer);

  QVERIFY(driver.done());
  QVERIFY2(driver.surprises().isEmpty(), qPrintable(driver.surprises().join(", ")));
  QCOMPARE(result, ok);
  // The answer is filled in on a cancel too, so a caller has to go by the returned flag. Blanks
  // around the city are gone from it either way.
  QCOMPARE(answer.city, std::string("Porto"));
  // After a cancel the first half is still 100 and the emptied second half comes back as 000,
  // giving 100-000.
  QCOMPARE(answer.postalcode, std::string(ok ? "1100-001" : "100-000"));
  // After a cancel the field holds a blank and eight nines, and trimming leaves the eight nines.
  QCOMPARE(answer.nif, std::string(ok ? "999999990" : "99999999"));
  QVERIFY(answer.edit_address && answer.edit_nif);
}

void DialogViewsTest::companyDialogRefusesControlCharacters_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("text");  // pasted over the field's text
  QTest::addColumn<QColor>("colour");
  QTest::newRow("city") << QStringLiteral("ECity") << QStringLiteral("Póvoa & Filhos <Lda>")
                        << kGreen;
  QTest::newRow("city with a line break")
      << QStringLiteral("ECity") << QStringLiteral("Lis\nboa") << kOrange;
  // A line break at the end is refused as well, not trimmed off like the blanks around a city.
  QTest::newRow("city with CR LF at its end")
      << QStringLiteral("ECity") << QStringLiteral("Lisboa\r\n") << kOrange;
  QTest::newRow("city with a tab") << QStringLiteral("ECity") << QStringLiteral("Lis\tboa")
                                   << kOrange;
  // The tab and the eight digits come to nine characters, so the edit's limit cuts nothing off.
  QTest::newRow("tax number with a tab")
      << QStringLiteral("ENif") << QStringLiteral("\t99999999") << kOrange;
}

// What is pasted goes in as it is; a line break or another control character in it keeps
// the field orange and Ok disabled.
void DialogViewsTest::companyDialogRefusesControlCharacters() {
  QFETCH(QString, field);
  QFETCH(QString, text);
  QFETCH(QColor, colour);

  testing::ModalDriver driver;
  driver.Then<TCompanyInfoFRM>([&](TCompanyInfoFRM* dialog) {
    auto* ok = Child<QPushButton>(dialog, "BTN_Ok");
    // The question is acceptable as it stands, so a later loss of Ok can only come from the
    // inserted text.
    QVERIFY(ok->isEnabled());
    auto* edit = Child<QLineEdit>(dialog, field.toLatin1().constData());
    edit->setFocus();
    edit->selectAll();
    edit->insert(text);  // what a paste does
    QCOMPARE(Base(edit), colour);
    QCOMPARE(ok->isEnabled(), colour == kGreen);
    QTest::mouseClick(ok, Qt::LeftButton);  // does nothing while disabled
    // In the green row the click has already closed the dialog. In the others it is still open and
    // has to be rejected, or EditCompanyInfo would not return.
    if (dialog->isVisible()) dialog->reject();
  });
  TCompany answer;
  const bool result =
      EditCompanyInfo(nullptr, Company("1000-001", "Lisboa", "999999990", true, true), answer);
  QVERIFY(driver.done());
  QVERIFY2(driver.surprises().isEmpty(), qPrintable(driver.surprises().join(", ")));
  QCOMPARE(result, colour == kGreen);
}

void DialogViewsTest::taxDialogPreselectsFromTheDescription_data() {
  QTest::addColumn<QString>("description");
  QTest::addColumn<QString>("selected");
  QTest::newRow("normal") << QStringLiteral("normal") << QStringLiteral("NOR (Normal)");
  QTest::newRow("Taxa Normal") << QStringLiteral("Taxa Normal") << QString();
  // Only the start of the description counts, so the 13% behind the name does not prevent the
  // match.
  QTest::newRow("Intermédia") << QStringLiteral("Intermédia 13%")
                              << QStringLiteral("INT   (Intermédia)");
}

void DialogViewsTest::taxDialogPreselectsFromTheDescription() {
  QFETCH(QString, description);
  QFETCH(QString, selected);

  TTaxInfoFRM dialog;
  // The blanks around N check that the label shows the code untrimmed.
  dialog.Fill(TTax{" N ", description.toStdString(), "23"});
  dialog.show();
  auto* combo = Child<QComboBox>(&dialog, "CBCode");
  QCOMPARE(combo->currentText(), selected);
  QCOMPARE(Base(combo), selected.isEmpty() ? kOrange : kGreen);
  QCOMPARE(Child<QPushButton>(&dialog, "BTN_Ok")->isEnabled(), !selected.isEmpty());
  QCOMPARE(Child<QLabel>(&dialog, "LCode")->text(), QStringLiteral(" N "));
  QCOMPARE(Child<QLineEdit>(&dialog, "EDescription")->text(), description);
  QCOMPARE(Child<QLineEdit>(&dialog, "EValue")->text(), QStringLiteral("23"));
}

void DialogViewsTest::taxDialogOkNeedsASelection() {
  testing::ModalDriver driver;
  driver.Then<TTaxInfoFRM>([](TTaxInfoFRM* dialog) {
    auto* combo = Child<QComboBox>(dialog, "CBCode");
    auto* ok = Child<QPushButton>(dialog, "BTN_Ok");
    QVERIFY(!ok->isEnabled());
    combo->setCurrentIndex(2);  // as a pick from the list does
    QCOMPARE(Base(combo), kGreen);
    QVERIFY(ok->isEnabled());
    // Removing the closing bracket leaves a text that equals none of the items, which counts as no
    // selection.
    QTest::keyClick(combo->lineEdit(), Qt::Key_Backspace);  // no item any more
    QCOMPARE(Base(combo), kOrange);
    QVERIFY(!ok->isEnabled());
    // The edited text fits no item, but the combo box still moves on from index 2, so Down reaches
    // index 3.
    QTest::keyClick(combo, Qt::Key_Down);  // the next item after INT
    QCOMPARE(combo->currentText(), QStringLiteral("NOR (Normal)"));
    QVERIFY(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  TTax answer;
  const bool result = EditTaxInfo(nullptr, TTax{"N", "Taxa Normal", "23"}, answer);
  QVERIFY(driver.done());
  QVERIFY2(driver.surprises().isEmpty(), qPrintable(driver.surprises().join(", ")));
  QVERIFY(result);
  QCOMPARE(answer, (TTax{"NOR", "Taxa Normal", "23"}));
}

void DialogViewsTest::taxDialogEnterAndEscCancel_data() {
  QTest::addColumn<int>("key");
  QTest::newRow("Enter") << int(Qt::Key_Return);
  QTest::newRow("Esc") << int(Qt::Key_Escape);
}

void DialogViewsTest::taxDialogEnterAndEscCancel() {
  QFETCH(int, key);
  testing::ModalDriver driver;
  driver.Then<TTaxInfoFRM>([key](TTaxInfoFRM* dialog) {
    auto* combo = Child<QComboBox>(dialog, "CBCode");
    // "Normal" has preselected NOR, so Ok could be used here; the key cancels all the same.
    QVERIFY(Child<QPushButton>(dialog, "BTN_Ok")->isEnabled());
    QTest::keyClick(combo->lineEdit(), Qt::Key(key));
  });
  TTax answer;
  const bool result = EditTaxInfo(nullptr, TTax{"X", "Normal", "23"}, answer);
  QVERIFY(driver.done());
  QVERIFY2(driver.surprises().isEmpty(), qPrintable(driver.surprises().join(", ")));
  QVERIFY(!result);
  // X has become NOR although the dialog was cancelled.
  QCOMPARE(answer, (TTax{"NOR", "Normal", "23"}));  // collected all the same
}

void DialogViewsTest::dialogsReopenWhereTheyWereLeft() {
  struct Case {
    const char* section;
    std::function<void()> ask;
    QPoint left_at;
  };
  const Case cases[] = {
      {"[FORM_VERIFAX_COMPANY]",
       [] {
         TCompany answer;
         EditCompanyInfo(nullptr, Company("1000-001", "Lisboa", "1", false, true), answer);
       },
       QPoint(31, 43)},
      {"[FORM_VERIFAX_TAX]",
       [] {
         TTax answer;
         EditTaxInfo(nullptr, TTax{"X", "Normal", "23"}, answer);
       },
       QPoint(250, 12)},
  };
  const QSize screen = QGuiApplication::primaryScreen()->size();
  for (const Case& c : cases) {
    QRect first;
    QRect second;
    testing::ModalDriver driver;
    // One step for each of the two calls of ask, taken in this order. They use QDialog, so the
    // same steps serve both forms.
    driver
        .Then<QDialog>([&](QDialog* dialog) {
          // Taken before the move, so it holds the place the dialog chose itself. The frame is
          // measured because move also positions a window by its frame.
          first = dialog->frameGeometry();
          dialog->move(c.left_at);
          QTest::keyClick(dialog, Qt::Key_Escape);
        })
        .Then<QDialog>([&](QDialog* dialog) {
          second = dialog->frameGeometry();
          dialog->reject();
        });
    c.ask();
    c.ask();
    QVERIFY(driver.done());
    QVERIFY2(driver.surprises().isEmpty(), qPrintable(driver.surprises().join(", ")));
    // Nothing stored the first time: centred on the screen.
    QCOMPARE(first.topLeft(),
             QPoint((screen.width() - first.width()) / 2, (screen.height() - first.height()) / 2));
    // Only the position differs from the first time; the size must be the same.
    QCOMPARE(second, QRect(c.left_at, first.size()));
  }
  // One section for each, side by side in the same file.
  QFile settings(QString::fromStdString(ProgramSettingsFile()));
  QVERIFY(settings.open(QIODevice::ReadOnly));
  const QByteArray text = settings.readAll();
  // Each dialog was closed twice, so a count of 1 also shows that closing again adds no second
  // section.
  for (const Case& c : cases) QCOMPARE(text.count(c.section), 1);
}

}  // namespace verifax

// Supplies main with the application object that widgets need. The moc output is included below it
// because a Q_OBJECT class defined in a .cpp file needs its meta-object code in the same file.
QTEST_MAIN(verifax::DialogViewsTest)
#include "dialog_views_test.moc"
