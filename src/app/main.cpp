#include <QApplication>

#include "app/main_form.h"
#include "inspection/backup_save.h"

int main(int argc, char** argv) {
  // Ended by the session or a terminal during a write: no temporary file stays behind.
  verifax::EndCleanlyOnInterrupt("verifax");
  QApplication app(argc, argv);
  verifax::SetUpApplication();
  verifax::TMainFRM window;
  window.show();
  return app.exec();
}
