#include "app/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>
#include <functional>
#include <utility>

#include "app/app_picture.h"
#include "app/check_panel.h"
#include "app/file_dialog.h"
#include "app/gui_prompts.h"
#include "app/message_box.h"
#include "app/own_version.h"
#include "app/qt_translation.h"
#include "app/results_log.h"
#include "dialogs/form_style.h"
#include "dialogs/qt_text.h"
#include "inspection/failure_help.h"
#include "inspection/file_io.h"
#include "inspection/inspection_run.h"
#include "settings/qt_placement.h"
#include "settings/settings_store.h"

#ifndef VERIFAX_VERSION
#define VERIFAX_VERSION ""
#endif
#ifndef VERIFAX_APP_ID
#define VERIFAX_APP_ID "verifax"
#endif

namespace verifax {
namespace {

// The run's questions as the window asks them, with `confirmed` called when the user
// confirms the run.
class ConfirmedPrompts : public UserPrompts {
 public:
  ConfirmedPrompts(UserPrompts& prompts, std::function<void()> confirmed)
      : prompts_(prompts), confirmed_(std::move(confirmed)) {}

  bool ConfirmInspection() override {
    const bool yes = prompts_.ConfirmInspection();
    if (yes) confirmed_();
    return yes;
  }
  bool EditCompanyInfo(const TCompany& question, TCompany& answer) override {
    return prompts_.EditCompanyInfo(question, answer);
  }
  bool EditTaxInfo(const TTax& question, TTax& answer) override {
    return prompts_.EditTaxInfo(question, answer);
  }

 private:
  UserPrompts& prompts_;
  std::function<void()> confirmed_;
};

// The maker's notice: on one line where there is room, in two when the window is at its
// narrowest, beside the three buttons.
class NoticeLabel : public QLabel {
 public:
  NoticeLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { setWordWrap(true); }

  QSize sizeHint() const override {
    const QMargins margins = contentsMargins();
    const int one_line = fontMetrics().horizontalAdvance(text()) + margins.left() +
                         margins.right() + 2 * margin() + 2;
    return {one_line, QLabel::sizeHint().height()};
  }
};

}  // namespace

void SetUpApplication() {
  QApplication::setApplicationName(QStringLiteral("Verifax"));
  QApplication::setApplicationVersion(AppVersion());
  QApplication::setWindowIcon(AppIcon());
  // Ties the windows to the menu entry (its icon and name in the desktop's task bar).
  QApplication::setDesktopFileName(QStringLiteral(VERIFAX_APP_ID));
  // Qt's own buttons and dialogs speak Portuguese like the rest of the program.
  InstallQtPortuguese();
  // The windows were laid out for Tahoma 8 point; elsewhere the system's UI font serves.
  if (QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) {
    QApplication::setFont(QFont(QStringLiteral("Tahoma"), 8));
  }
}

QString AppVersion() {
  // The executable's own version resource where it has one (Windows), as Explorer shows it.
  const std::string own = OwnFileVersion();
  return own.empty() ? QStringLiteral(VERIFAX_VERSION) : QString::fromStdString(own);
}

QString MainCaption(const QString& version) {
  return QString::fromUtf8(kAppTitle) + QStringLiteral("  (v") + version + QStringLiteral(")");
}

NumberFormat SystemNumberFormat() {
  const QLocale locale = QLocale::system();
  NumberFormat format;
  format.decimal_separator = locale.decimalPoint().toStdString();
  format.thousands_separator = locale.groupSeparator().toStdString();
  return format;
}

QString ChooseFileFolder(const QString& current) {
#ifdef _WIN32
  const QString delimiters = QStringLiteral("\\/:");
  const QString fallback = QStringLiteral("C:\\");
#else
  const QString delimiters = QStringLiteral("/");
  const QString fallback = QDir::homePath();
#endif
  qsizetype last = -1;
  for (QChar delimiter : delimiters) last = std::max(last, current.lastIndexOf(delimiter));
  const QString folder = current.left(last + 1);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return fallback;
  return folder;
}

TMainFRM::TMainFRM(QWidget* parent) : QWidget(parent) {
  FormCreate();
}

TMainFRM::~TMainFRM() = default;

void TMainFRM::FormCreate() {
  setObjectName(QStringLiteral("TMainFRM"));
  setWindowIcon(AppIcon());
  // The smallest window is the design size; the frame comes on top of it. It opens
  // taller, with room for the check's list below the results pane.
  setMinimumSize(484, 264);
  resize(600, 440);

  // The file field and its browse button.
  PTop = new QWidget(this);
  PTop->setObjectName(QStringLiteral("PTop"));
  PTop->setFixedHeight(57);
  Label2 = new QLabel(QStringLiteral("&Ficheiro SAF-T:"), PTop);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setMinimumWidth(84);
  Label2->setContentsMargins(0, 0, 6, 0);
  ESAFTFile = new QLineEdit(PTop);
  ESAFTFile->setObjectName(QStringLiteral("ESAFTFile"));
  Label2->setBuddy(ESAFTFile);
  BTN_LoadSAFTFile = new QToolButton(PTop);
  BTN_LoadSAFTFile->setObjectName(QStringLiteral("BTN_LoadSAFTFile"));
  BTN_LoadSAFTFile->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  BTN_LoadSAFTFile->setFocusPolicy(Qt::NoFocus);  // never takes the keyboard focus
  BTN_LoadSAFTFile->setMinimumSize(23, 22);
  auto* top = new QHBoxLayout(PTop);
  top->setContentsMargins(7, 13, 6, 0);
  top->setSpacing(1);
  top->addWidget(Label2);
  top->addWidget(ESAFTFile, 1);
  top->addWidget(BTN_LoadSAFTFile);
  top->setAlignment(Qt::AlignTop);

  // The results pane. A vertical scroll bar appears when the lines do not fit: a run can
  // log many thousands of lines.
  MResults = new QPlainTextEdit(this);
  MResults->setObjectName(QStringLiteral("MResults"));
  MResults->setReadOnly(true);
  MResults->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  MResults->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  MResults->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  MResults->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  MResults->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  MResults->setUndoRedoEnabled(false);
  MResults->setTabChangesFocus(true);
  log_ = std::make_unique<ResultsLog>(MResults);

  // The schema check's verdict and list below the pane, which opens at its design height;
  // the two share what a taller window adds, and the user may move the boundary.
  PCheck = new CheckPanel(this);
  SplitterResults = new QSplitter(Qt::Vertical, this);
  SplitterResults->setObjectName(QStringLiteral("SplitterResults"));
  SplitterResults->setChildrenCollapsible(false);
  SplitterResults->addWidget(MResults);
  SplitterResults->addWidget(PCheck);
  SplitterResults->setStretchFactor(0, 1);
  SplitterResults->setStretchFactor(1, 1);
  SplitterResults->setSizes({157, 440 - 57 - 157 - 50});

  // The picture, the maker's notice and link, and the two buttons.
  PBottom = new QWidget(this);
  PBottom->setObjectName(QStringLiteral("PBottom"));
  PBottom->setFixedHeight(50);
  Image2 = new QLabel(PBottom);
  Image2->setObjectName(QStringLiteral("Image2"));
  Image2->setPixmap(AppPicture(45));
  Image2->setFixedSize(45, 45);
  LNotice = new NoticeLabel(QString::fromUtf8(kMakerNotice), PBottom);
  LNotice->setObjectName(QStringLiteral("LNotice"));
  LNotice->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  LAldenor = new QLabel(PBottom);
  LAldenor->setObjectName(QStringLiteral("LAldenor"));
  const QString address = QString::fromUtf8(kMakerAddress);
  LAldenor->setText(
      QStringLiteral("<a href=\"%1\">%2</a>").arg(address, QUrl(address).host().toHtmlEscaped()));
  LAldenor->setTextFormat(Qt::RichText);
  LAldenor->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  LAldenor->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  LAldenor->setToolTip(address);
  auto* maker = new QVBoxLayout;
  maker->setSpacing(1);
  maker->addWidget(LNotice, 1);
  maker->addWidget(LAldenor, 1);

  BTN_Exit = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton),
                             QStringLiteral("&Sair"), PBottom);
  BTN_Exit->setObjectName(QStringLiteral("BTN_Exit"));
  BTN_Inspect = new QPushButton(InspectIcon(), QStringLiteral("&Inspecionar"), PBottom);
  BTN_Inspect->setObjectName(QStringLiteral("BTN_Inspect"));
  BTN_Inspect->setEnabled(false);
  BTN_Check = new QPushButton(CheckIcon(), QStringLiteral("&Verificar"), PBottom);
  BTN_Check->setObjectName(QStringLiteral("BTN_Check"));
  BTN_Check->setToolTip(QStringLiteral(
      "Diz se a AT aceita o ficheiro tal como está, sem o inspecionar nem alterar."));
  BTN_Check->setEnabled(false);
  for (QPushButton* button : {BTN_Check, BTN_Inspect, BTN_Exit}) {
    button->setMinimumSize(90, 25);
    button->setAutoDefault(true);  // Enter presses the focused button
  }
  BTN_Exit->setDefault(true);

  auto* bottom = new QHBoxLayout(PBottom);
  bottom->setContentsMargins(7, 2, 6, 2);
  bottom->setSpacing(6);
  bottom->addWidget(Image2);
  bottom->addLayout(maker);
  bottom->addStretch(1);
  bottom->addWidget(BTN_Check);
  bottom->addWidget(BTN_Inspect);
  bottom->addWidget(BTN_Exit);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(PTop);
  layout->addWidget(SplitterResults, 1);
  layout->addWidget(PBottom);

  setTabOrder(ESAFTFile, BTN_Exit);
  setTabOrder(BTN_Exit, BTN_Inspect);
  setTabOrder(BTN_Inspect, BTN_Check);
  setTabOrder(BTN_Check, MResults);
  setTabOrder(MResults, PCheck);

  connect(ESAFTFile, &QLineEdit::textChanged, this, &TMainFRM::ESAFTFileChange);
  connect(BTN_LoadSAFTFile, &QToolButton::clicked, this, &TMainFRM::BTN_LoadSAFTFileClick);
  connect(BTN_Inspect, &QPushButton::clicked, this, &TMainFRM::BTN_InspectClick);
  connect(BTN_Check, &QPushButton::clicked, this, &TMainFRM::BTN_CheckClick);
  connect(BTN_Exit, &QPushButton::clicked, this, &TMainFRM::BTN_ExitClick);
  connect(LAldenor, &QLabel::linkActivated, this, &TMainFRM::LAldenorClick);
}

void TMainFRM::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;  // only when the window is first shown
  shown_ = true;
  FormShow();
}

void TMainFRM::FormShow() {
  setWindowTitle(MainCaption(AppVersion()));
  LoadSettings();
}

void TMainFRM::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

void TMainFRM::FormClose() {
  SaveSettings();
  tax_info.clear();
  PCheck->Stop();  // a check under way stops at its next progress report
}

void TMainFRM::LoadSettings() {
  try {
    LoadWidgetPlacement(*this, kMainSettingsName);
    const SettingValue file_name = ReadSetting(kSettingString, kMainSettingsName, "SAFTFILE", "",
                                               ProgramSettingsFile(), SystemNumberFormat());
    // The change handling runs when the text differs from the field's.
    ESAFTFile->setText(FromEngineText(std::get<std::string>(file_name)));
  } catch (...) {
    // Without its remembered state the window opens as it is.
  }
}

void TMainFRM::SaveSettings() {
  try {
    WriteSetting(kSettingString, kMainSettingsName, "SAFTFILE", ToEngineText(ESAFTFile->text()),
                 ProgramSettingsFile(), SystemNumberFormat());
    SaveWidgetPlacement(*this, kMainSettingsName);
  } catch (...) {
    // The settings file keeps what it held; the program closes all the same.
  }
}

void TMainFRM::keyPressEvent(QKeyEvent* event) {
  // "&Sair" is the window's default and cancel button: Enter and Esc press it wherever
  // the focused control leaves them unused.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        BTN_Exit->click();
        return;
      }
      break;
    default:
      break;
  }
  QWidget::keyPressEvent(event);
}

void TMainFRM::ESAFTFileChange(const QString& text) {
  const bool exists = QFileInfo(text).isFile();
  SetFieldColour(ESAFTFile, exists ? FieldColour::kGreen : FieldColour::kOrange);
  BTN_Inspect->setEnabled(exists);
  BTN_Check->setEnabled(exists);
}

bool TMainFRM::ChooseFile(const QString& current, const QString& filter, QString& filename) {
  filename = AppFileDialog::GetOpenFileName(this, ChooseFileFolder(current), filter);
  return !filename.isEmpty();
}

void TMainFRM::BTN_LoadSAFTFileClick() {
  QString filename;
  if (ChooseFile(ESAFTFile->text(), QStringLiteral("XML files (*.xml)"), filename)) {
    ESAFTFile->setText(QDir::toNativeSeparators(filename));
  }
}

void TMainFRM::BTN_InspectClick() {
  const QString path = ESAFTFile->text();
  GuiPrompts gui_prompts(this, *log_);
  // Once the run is confirmed, a check under way ends: the list waits for the run's text.
  ConfirmedPrompts prompts(gui_prompts, [this, &path] { PCheck->Wait(path); });
  RunOptions options;
  options.file_path = ToEngineText(path);
  options.number_format = SystemNumberFormat();
  options.keep_text = true;

  RunResult result;
  try {
    result = RunInspection(options, prompts, *log_, tax_info);
  } catch (const std::exception& error) {
    // The engine reports its own failures in the result; anything that still escapes is
    // a failed run all the same.
    log_->Clear();
    result.outcome = RunOutcome::kFailed;
    result.message = error.what();
    result.text = nullptr;
  }

  // Every run that reaches its end is followed by the check of the text as written: as
  // the run wrote it, or as it read a clean file. A failed run wrote nothing; the check of
  // the file as it is says precisely what the failure found.
  if (result.outcome == RunOutcome::kFailed) {
    PCheck->CheckFile(path);
  } else if (result.outcome != RunOutcome::kDeclined) {
    if (result.text) {
      PCheck->CheckText(std::move(result.text), path);
    } else {
      PCheck->CheckFile(path);
    }
  }

  if (result.outcome == RunOutcome::kFailed) {
    // The box says what the run says; what that means is there on request.
    AppMessageBox::Warning(this, QStringLiteral("Erro"), FromEngineText(result.message),
                           QMessageBox::Ok,
                           FromEngineText(ExplainFailure(result.message, result.empty_file)));
  } else if (result.outcome != RunOutcome::kDeclined) {
    log_->ShowEnd();
  }
  gui_prompts.RestoreCursor();  // the very last step, after the error box
}

void TMainFRM::BTN_CheckClick() {
  // The file as it is: no run, no question, no backup, no write.
  const QString path = ESAFTFile->text();
  if (!FileExists(ToEngineText(path))) {
    // Deleted or moved since it was chosen, as a run would find it.
    const std::string message = "Ficheiro SAF-T não existe!";
    PCheck->NotChecked(path, FromEngineText(message));
    AppMessageBox::Warning(this, QStringLiteral("Erro"), FromEngineText(message),
                           QMessageBox::Ok, FromEngineText(ExplainFailure(message, false)));
    return;
  }
  PCheck->CheckFile(path);
}

void TMainFRM::BTN_ExitClick() {
  close();
}

void TMainFRM::LAldenorClick() {
  QDesktopServices::openUrl(QUrl(QString::fromUtf8(kMakerAddress)));
}

}  // namespace verifax
