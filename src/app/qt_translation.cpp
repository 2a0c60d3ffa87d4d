#include "app/qt_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace verifax {

QStringList QtTranslationFolders() {
  return {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
          QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
}

QTranslator* InstallQtPortuguese(const QStringList& folders) {
  // Qt's Portuguese is Brazilian in some versions (6.4 has only qtbase_pt_BR); a European
  // Portuguese one goes first where there is one.
  static const char* const kNames[] = {"qtbase_pt_PT.qm", "qtbase_pt.qm", "qtbase_pt_BR.qm"};
  for (const QString& folder : folders) {
    for (const char* name : kNames) {
      // The exact file: given a bare name, QTranslator would also take "qtbase.qm".
      const QString file = QDir(folder).filePath(QLatin1String(name));
      if (folder.isEmpty() || !QFileInfo::exists(file)) continue;
      auto* translator = new QTranslator(QCoreApplication::instance());
      if (translator->load(file) && QCoreApplication::installTranslator(translator)) {
        return translator;
      }
      delete translator;
    }
  }
  return nullptr;
}

}  // namespace verifax
