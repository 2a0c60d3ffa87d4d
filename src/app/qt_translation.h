#pragma once

#include <QStringList>

class QTranslator;

namespace verifax {

/// The folders that Qt's own translations are looked for in, in this order: Qt's
/// translations folder (where the system's packages put them), then "translations" beside
/// the executable (where a program that brings its own Qt keeps them).
QStringList QtTranslationFolders();

/// Installs Qt's own texts in Portuguese (its standard buttons and dialogs): the first of
/// qtbase_pt_PT.qm, qtbase_pt.qm and qtbase_pt_BR.qm found in the first folder of
/// `folders` that holds one. Returns the translator, owned by the application, or nullptr
/// when none was found (Qt then speaks English). Call after the QApplication exists.
QTranslator* InstallQtPortuguese(const QStringList& folders = QtTranslationFolders());

}  // namespace verifax
