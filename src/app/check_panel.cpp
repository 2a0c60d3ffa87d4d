#include "app/check_panel.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

#include "app/background_check.h"
#include "dialogs/form_style.h"
#include "dialogs/qt_text.h"
#include "inspection/document.h"

namespace verifax {

/// The check list's rows as Qt's item views read them: "Linha", "Elemento", "Mensagem",
/// with a warning or error sign before the line.
class CheckFindingsModel : public QAbstractTableModel {
 public:
  CheckFindingsModel(const CheckListModel& list, QStyle* style, QObject* parent)
      : QAbstractTableModel(parent),
        list_(list),
        problem_icon_(style->standardIcon(QStyle::SP_MessageBoxCritical)),
        warning_icon_(style->standardIcon(QStyle::SP_MessageBoxWarning)) {}

  /// Changes the list's rows through `change`, with the views told before and after.
  template <class Change>
  void Reset(Change&& change) {
    beginResetModel();
    change();
    endResetModel();
  }

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(list_.rows().size());
  }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount({})) return {};
    const CheckListModel::Row& row = list_.rows()[static_cast<std::size_t>(index.row())];
    const bool warning = row.severity == schema::Severity::kWarning;
    switch (role) {
      case Qt::DisplayRole:
        switch (index.column()) {
          case 0:
            return row.line > 0 ? QString::number(row.line) : QString();
          case 1:
            return FromEngineText(row.element);
          default:
            return FromEngineText(row.message);
        }
      case Qt::DecorationRole:
        if (index.column() == 0) return warning ? warning_icon_ : problem_icon_;
        return {};
      case Qt::ToolTipRole:
        switch (index.column()) {
          case 0:
            return warning ? QStringLiteral("Aviso: não impede a AT de aceitar o ficheiro.")
                           : QStringLiteral("Problema: a AT recusa o ficheiro por isto.");
          case 1:
            return FromEngineText(row.path);
          default:
            return FromEngineText(row.check_message);
        }
      case Qt::TextAlignmentRole:
        if (index.column() == 0) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
      default:
        return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
      case 0:
        return QStringLiteral("Linha");
      case 1:
        return QStringLiteral("Elemento");
      default:
        return QStringLiteral("Mensagem");
    }
  }

 private:
  const CheckListModel& list_;
  QIcon problem_icon_;
  QIcon warning_icon_;
};

namespace {

// Rows as tall as their wrapped message: the tree view asks its delegate for a row's
// height without saying how wide the column is, so the delegate looks it up.
class WrappingDelegate : public QStyledItemDelegate {
 public:
  explicit WrappingDelegate(QTreeView* view) : QStyledItemDelegate(view), view_(view) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem wrapped = option;
    wrapped.rect.setRect(0, 0, view_->columnWidth(index.column()), 1);
    return QStyledItemDelegate::sizeHint(wrapped, index);
  }

 private:
  QTreeView* view_;
};

}  // namespace

CheckPanel::CheckPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PCheck"));

  LCheckVerdict = new QLabel(this);
  LCheckVerdict->setObjectName(QStringLiteral("LCheckVerdict"));
  LCheckVerdict->setTextFormat(Qt::PlainText);
  LCheckVerdict->setWordWrap(true);
  LCheckVerdict->setTextInteractionFlags(Qt::TextSelectableByMouse);
  LCheckVerdict->setContentsMargins(6, 3, 6, 3);
  LCheckVerdict->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

  // The progress bar and the button that stops the check, at the right end of the verdict
  // line while a check is under way.
  progress_box_ = new QWidget(this);
  PBCheck = new QProgressBar(progress_box_);
  PBCheck->setObjectName(QStringLiteral("PBCheck"));
  PBCheck->setRange(0, 100);
  PBCheck->setTextVisible(false);  // the verdict line counts
  PBCheck->setFixedWidth(120);
  PBCheck->setMaximumHeight(16);
  BTN_CheckCancel = new QPushButton(QStringLiteral("Cancelar"), progress_box_);
  BTN_CheckCancel->setObjectName(QStringLiteral("BTN_CheckCancel"));
  BTN_CheckCancel->setToolTip(QStringLiteral("Interrompe a verificação."));
  connect(BTN_CheckCancel, &QPushButton::clicked, this, &CheckPanel::Stop);
  auto* progress_layout = new QHBoxLayout(progress_box_);
  progress_layout->setContentsMargins(6, 0, 3, 0);
  progress_layout->setSpacing(6);
  progress_layout->addWidget(PBCheck);
  progress_layout->addWidget(BTN_CheckCancel);
  progress_box_->hide();

  findings_ = new CheckFindingsModel(model_, style(), this);
  LVCheck = new QTreeView(this);
  LVCheck->setObjectName(QStringLiteral("LVCheck"));
  LVCheck->setModel(findings_);
  LVCheck->setRootIsDecorated(false);
  LVCheck->setItemsExpandable(false);
  // Long messages wrap, so that each row says all it has to say; the view measures only
  // the rows it shows, so a list of ten thousand rows stays quick.
  LVCheck->setWordWrap(true);
  LVCheck->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  LVCheck->setItemDelegate(new WrappingDelegate(LVCheck));
  // A column of another width wraps the messages anew: the rows are measured again once
  // the resizing is over.
  auto* relayout = new QTimer(this);
  relayout->setSingleShot(true);
  relayout->setInterval(0);
  connect(relayout, &QTimer::timeout, LVCheck, &QTreeView::doItemsLayout);
  connect(LVCheck->header(), &QHeaderView::sectionResized, relayout,
          qOverload<>(&QTimer::start));
  LVCheck->setAllColumnsShowFocus(true);
  LVCheck->setSelectionBehavior(QAbstractItemView::SelectRows);
  LVCheck->setSelectionMode(QAbstractItemView::ExtendedSelection);
  LVCheck->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LVCheck->setTextElideMode(Qt::ElideRight);  // an element's name, when it is long
  LVCheck->header()->setStretchLastSection(true);
  LVCheck->header()->setSectionsMovable(false);
  FitColumns();

  // Copying, for sending the rows to whoever made the invoicing program.
  ACopy = new QAction(QStringLiteral("&Copiar"), LVCheck);
  ACopy->setObjectName(QStringLiteral("ACopy"));
  ACopy->setShortcut(QKeySequence::Copy);
  ACopy->setShortcutContext(Qt::WidgetShortcut);
  ACopy->setEnabled(false);
  ACopyAll = new QAction(QStringLiteral("Copiar &tudo"), LVCheck);
  ACopyAll->setObjectName(QStringLiteral("ACopyAll"));
  auto* select_all = new QAction(QStringLiteral("&Selecionar tudo"), LVCheck);
  select_all->setObjectName(QStringLiteral("ASelectAll"));
  select_all->setShortcut(QKeySequence::SelectAll);
  select_all->setShortcutContext(Qt::WidgetShortcut);
  LVCheck->addActions({ACopy, ACopyAll, select_all});
  LVCheck->setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(ACopy, &QAction::triggered, this, &CheckPanel::CopySelected);
  connect(ACopyAll, &QAction::triggered, this, &CheckPanel::CopyAll);
  connect(select_all, &QAction::triggered, LVCheck, &QTreeView::selectAll);
  connect(LVCheck->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { ACopy->setEnabled(LVCheck->selectionModel()->hasSelection()); });

  auto* verdict = new QHBoxLayout;
  verdict->setContentsMargins(0, 0, 0, 0);
  verdict->setSpacing(0);
  verdict->addWidget(LCheckVerdict, 1);
  verdict->addWidget(progress_box_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(verdict);
  layout->addWidget(LVCheck, 1);
  setFocusProxy(LVCheck);

  ShowVerdict();
}

CheckPanel::~CheckPanel() {
  // The check's thread posts to this panel: it ends before the panel does.
  if (check_) check_->Stop();
}

bool CheckPanel::checking() const {
  return check_ != nullptr;
}

void CheckPanel::Begin(const QString& path) {
  Stop();
  ++generation_;
  findings_->Reset([&] { model_.Start(ToEngineText(path)); });
  PBCheck->setValue(0);
  progress_box_->show();
  ShowVerdict();
}

namespace {

// The callbacks of a check: they run on its thread and hand over to the panel's.
BackgroundCheck::Progress PostProgress(CheckPanel* panel,
                                       std::function<void(int)> on_progress) {
  return [panel, on_progress = std::move(on_progress)](int percent) {
    QMetaObject::invokeMethod(
        panel, [on_progress, percent] { on_progress(percent); }, Qt::QueuedConnection);
  };
}

BackgroundCheck::Finished PostFinished(CheckPanel* panel, std::function<void()> on_finished) {
  return [panel, on_finished = std::move(on_finished)] {
    QMetaObject::invokeMethod(panel, on_finished, Qt::QueuedConnection);
  };
}

}  // namespace

void CheckPanel::CheckText(std::shared_ptr<const Document> text, const QString& path) {
  Begin(path);
  const std::uint64_t generation = generation_;
  check_ = std::make_unique<BackgroundCheck>(
      std::move(text),
      PostProgress(this, [this, generation](int percent) { OnProgress(generation, percent); }),
      PostFinished(this, [this, generation] { OnFinished(generation); }));
}

void CheckPanel::CheckFile(const QString& path) {
  Begin(path);
  const std::uint64_t generation = generation_;
  check_ = std::make_unique<BackgroundCheck>(
      ToEngineText(path),
      PostProgress(this, [this, generation](int percent) { OnProgress(generation, percent); }),
      PostFinished(this, [this, generation] { OnFinished(generation); }));
}

void CheckPanel::OnProgress(std::uint64_t generation, int percent) {
  if (generation != generation_ || !check_) return;  // a report of a check that has ended
  if (!model_.Progress(percent)) return;
  PBCheck->setValue(model_.percent());
  LCheckVerdict->setText(FromEngineText(model_.Verdict()));
}

void CheckPanel::OnFinished(std::uint64_t generation) {
  if (generation != generation_ || !check_) return;
  Stop();  // the check has ended: this only takes its outcome
}

void CheckPanel::Stop() {
  if (!check_) return;
  check_->Stop();
  CheckOutcome outcome = check_->TakeOutcome();
  check_.reset();
  ++generation_;
  // A check that ended before it saw the stop keeps its verdict.
  findings_->Reset([&] {
    if (!outcome.error.empty()) {
      const std::string path = model_.path();
      model_.Fail(path, outcome.error);
    } else {
      model_.Finish(std::move(outcome.result));
    }
  });
  FitColumns();
  progress_box_->hide();
  ShowVerdict();
  emit checkEnded();
}

void CheckPanel::FitColumns() {
  // The line's column holds the sign and the longest line number (six digits at least; a
  // file of gigabytes has eight); the element's is as wide as the longest name in the list
  // ("SoftwareCertificateNumber"), never narrower than most names need nor wider than a
  // third of the list.
  const QFontMetrics metrics = LVCheck->fontMetrics();
  std::int64_t last_line = 999999;
  int width = metrics.horizontalAdvance(QStringLiteral("TaxRegistrationNumber"));
  for (const CheckListModel::Row& row : model_.rows()) {
    last_line = std::max(last_line, row.line);
    width = std::max(width, metrics.horizontalAdvance(FromEngineText(row.element)));
  }
  const int icon = LVCheck->style()->pixelMetric(QStyle::PM_SmallIconSize);
  const QString digits(QString::number(last_line).size(), QLatin1Char('0'));
  LVCheck->setColumnWidth(0, icon + metrics.horizontalAdvance(digits) + 12);
  const int most = std::max(LVCheck->viewport()->width() / 3,
                            metrics.horizontalAdvance(QStringLiteral("TaxRegistrationNumber")));
  LVCheck->setColumnWidth(1, std::min(width, most) + 12);
}

void CheckPanel::Wait(const QString& path) {
  Stop();
  findings_->Reset([&] { model_.Wait(ToEngineText(path)); });
  ShowVerdict();
}

void CheckPanel::NotChecked(const QString& path, const QString& message) {
  Stop();
  findings_->Reset([&] { model_.Fail(ToEngineText(path), ToEngineText(message)); });
  ShowVerdict();
}

void CheckPanel::ShowVerdict() {
  LCheckVerdict->setText(FromEngineText(model_.Verdict()));
  LCheckVerdict->setToolTip(model_.path().empty() ? QString() : FromEngineText(model_.path()));
  const FieldColour colour = model_.VerdictColour();
  if (colour == FieldColour::kWindow) {
    LCheckVerdict->setAutoFillBackground(false);
    LCheckVerdict->setPalette(QPalette());  // back to what the style gives
  } else {
    QPalette palette = LCheckVerdict->palette();
    palette.setColor(QPalette::Window, FieldQColor(colour));
    palette.setColor(QPalette::WindowText, Qt::black);  // readable on the light colours
    LCheckVerdict->setPalette(palette);
    LCheckVerdict->setAutoFillBackground(true);
  }
  ACopyAll->setEnabled(model_.state() == CheckListModel::State::kDone ||
                       model_.state() == CheckListModel::State::kNotChecked);
}

void CheckPanel::CopySelected() {
  std::vector<std::size_t> rows;
  for (const QModelIndex& index : LVCheck->selectionModel()->selectedRows()) {
    rows.push_back(static_cast<std::size_t>(index.row()));
  }
  if (rows.empty()) return;
  QApplication::clipboard()->setText(FromEngineText(model_.CopyText(std::move(rows))));
}

void CheckPanel::CopyAll() {
  QApplication::clipboard()->setText(FromEngineText(model_.CopyAllText()));
}

}  // namespace verifax
