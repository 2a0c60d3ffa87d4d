// What the installed desktop program shows beyond its own windows: Qt's standard buttons
// and dialogs in Portuguese, and the icon of its menu entry.

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <cstdlib>

#include "app/app_picture.h"
#include "app/qt_translation.h"

namespace verifax {
namespace {

// The text of a standard Cancel button made now, under the translators installed now.
QString CancelText() {
  QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Open);
  return box.button(QDialogButtonBox::Cancel)->text();
}

// Uninstalls and frees a translator that InstallQtPortuguese installed.
void Remove(QTranslator* translator) {
  QCoreApplication::removeTranslator(translator);
  delete translator;
}

}  // namespace

class DesktopIntegrationTest : public QObject {
  Q_OBJECT

 private slots:
  void qtButtonsSpeakPortuguese();
  void translationBesideTheProgramWhenQtHasNone();
#ifdef VERIFAX_MENU_ICON_48  // the menu's icons are made where there is a menu: Linux
  void menuIconIsTheWindowPicture();
#endif
};

void DesktopIntegrationTest::qtButtonsSpeakPortuguese() {
  QCOMPARE(CancelText(), QStringLiteral("Cancel"));
  QTranslator* translator = InstallQtPortuguese();
  QVERIFY2(translator != nullptr, "no qtbase_pt*.qm in Qt's translations folder nor beside");
  QCOMPARE(CancelText(), QStringLiteral("Cancelar"));
  QCOMPARE(QDialogButtonBox(QDialogButtonBox::Open).button(QDialogButtonBox::Open)->text(),
           QStringLiteral("Abrir"));
  Remove(translator);
  QCOMPARE(CancelText(), QStringLiteral("Cancel"));
}

void DesktopIntegrationTest::translationBesideTheProgramWhenQtHasNone() {
  const QStringList folders = QtTranslationFolders();
  QCOMPARE(folders.size(), 2);
  QCOMPARE(folders[0], QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  QCOMPARE(folders[1], QCoreApplication::applicationDirPath() + QStringLiteral("/translations"));

  // A program that brings its own Qt keeps the file in "translations" beside itself.
  QTranslator* found = InstallQtPortuguese();
  QVERIFY(found != nullptr);
  const QString file = found->filePath();
  Remove(found);
  QTemporaryDir beside;
  QVERIFY(QDir(beside.path()).mkdir(QStringLiteral("translations")));
  const QString copy =
      beside.filePath(QStringLiteral("translations/") + QFileInfo(file).fileName());
  QVERIFY(QFile::copy(file, copy));
  QTemporaryDir empty;  // a Qt without translations, as on Windows
  QTranslator* own = InstallQtPortuguese({empty.path(), beside.filePath("translations")});
  QVERIFY(own != nullptr);
  QCOMPARE(own->filePath(), copy);
  QCOMPARE(CancelText(), QStringLiteral("Cancelar"));
  Remove(own);

  // Nowhere to be found: Qt's English, and nothing installed.
  QCOMPARE(InstallQtPortuguese({empty.path(), QString()}), nullptr);
  QCOMPARE(CancelText(), QStringLiteral("Cancel"));
}

#ifdef VERIFAX_MENU_ICON_48
void DesktopIntegrationTest::menuIconIsTheWindowPicture() {
  // The menu's icons are rendered from share/icons/verifax.svg; the windows draw theirs in
  // code. They must be the same picture.
  QImage menu(QStringLiteral(VERIFAX_MENU_ICON_48));
  QVERIFY2(!menu.isNull(), VERIFAX_MENU_ICON_48);
  menu = menu.convertToFormat(QImage::Format_ARGB32);
  const QImage window = AppPicture(48).toImage().convertToFormat(QImage::Format_ARGB32);
  QCOMPARE(menu.size(), window.size());
  // Both are anti-aliased, each in its own way: compare the colours, edges aside.
  long long difference = 0;
  int far_off = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 48; ++x) {
      const QRgb a = menu.pixel(x, y);
      const QRgb b = window.pixel(x, y);
      const int d = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                    std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b));
      difference += d;
      if (d > 200) ++far_off;
    }
  }
  const double mean = double(difference) / (48 * 48);
  QVERIFY2(
      mean < 12 && far_off < 48,
      qPrintable(QStringLiteral("mean difference %1, %2 pixels far off").arg(mean).arg(far_off)));
}
#endif

}  // namespace verifax

QTEST_MAIN(verifax::DesktopIntegrationTest)
#include "desktop_integration_test.moc"
