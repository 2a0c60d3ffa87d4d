/*
 * Builds and runs a modal warning box with Portuguese Yes and No captions, unless a preset answer
 * is waiting, which is returned and used up instead. The preset is static, so it applies to
 * whichever caller comes next.
 */
#include "app/message_box.h"

#include <QAbstractButton>

#include "dialogs/form_style.h"

namespace verifax {

QMessageBox::StandardButton AppMessageBox::next_answer_ = QMessageBox::NoButton;

QMessageBox::StandardButton AppMessageBox::Warning(QWidget* parent, const QString& title,
                                                   const QString& text,
                                                   QMessageBox::StandardButtons buttons,
                                                   const QString& details) {
  if (next_answer_ != QMessageBox::NoButton) {
    const QMessageBox::StandardButton answer = next_answer_;
    // NoButton doubles as the "nothing preset" mark, so the following call shows a real box.
    next_answer_ = QMessageBox::NoButton;
    return answer;
  }
  QMessageBox box(QMessageBox::Warning, title, WithQtLineBreaks(text), buttons, parent);
  box.setTextFormat(Qt::PlainText);  // file names and messages are never markup
  if (!details.isEmpty()) box.setDetailedText(details);
  // The program speaks Portuguese whatever translations the system has.
  if (QAbstractButton* yes = box.button(QMessageBox::Yes)) yes->setText(QStringLiteral("&Sim"));
  // button() gives null for a button the box lacks, so a box with only OK skips both captions.
  if (QAbstractButton* no = box.button(QMessageBox::No)) no->setText(QStringLiteral("&Não"));
  // exec() blocks until the box closes and returns the button's value as an int, hence the cast.
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

void AppMessageBox::SetNextAnswer(QMessageBox::StandardButton answer) {
  next_answer_ = answer;
}

}  // namespace verifax
