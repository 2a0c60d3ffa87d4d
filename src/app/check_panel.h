#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "app/check_list_model.h"

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeView;

namespace verifax {

class BackgroundCheck;
class CheckFindingsModel;
class Document;

/// The schema check's part of the main window, below the results pane: the verdict line
/// with the check's progress, and the list of problems and warnings, whose rows can be
/// copied. The checks run on a thread of their own, one at a time: a new one, Wait and
/// Stop end the one under way.
class CheckPanel : public QWidget {
  Q_OBJECT

 public:
  explicit CheckPanel(QWidget* parent = nullptr);
  ~CheckPanel() override;

  /// Checks `text`, the text an inspection run of `path` ended with.
  void CheckText(std::shared_ptr<const Document> text, const QString& path);
  /// Reads the file `path` as a run reads it and checks it.
  void CheckFile(const QString& path);
  /// Ends the check under way, if any, and shows that the run on `path` is to be checked.
  void Wait(const QString& path);
  /// Ends the check under way, if any (it stops at its next progress report), and waits
  /// for its thread; the list shows it as stopped. The "Cancelar" button beside the
  /// progress bar does this.
  void Stop();
  /// Shows that `path` could not be checked, for the reason `message`.
  void NotChecked(const QString& path, const QString& message);

  /// True while a check is under way.
  bool checking() const;

  const CheckListModel& model() const { return model_; }

 signals:
  /// A check has ended (also a stopped one), and the list shows its outcome.
  void checkEnded();

 private:
  void Begin(const QString& path);
  void OnProgress(std::uint64_t generation, int percent);
  void OnFinished(std::uint64_t generation);
  void ShowVerdict();
  void FitColumns();
  void CopySelected();
  void CopyAll();

  CheckListModel model_;
  std::unique_ptr<BackgroundCheck> check_;
  std::uint64_t generation_ = 0;  // of the check under way; late reports of others are dropped

  QLabel* LCheckVerdict;
  QWidget* progress_box_;
  QProgressBar* PBCheck;
  QPushButton* BTN_CheckCancel;
  QTreeView* LVCheck;
  CheckFindingsModel* findings_;
  QAction* ACopy;
  QAction* ACopyAll;
};

}  // namespace verifax
