// Saves a PNG of a window of any program on the X display, as the screen shows it.
//
//   verifax-grab-window WINDOW_ID FILE.png
//
// scripts/check-package.sh uses it on the installed program started from its menu entry.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: verifax-grab-window WINDOW_ID FILE.png\n");
    return 64;
  }
  bool ok = false;
  const WId window = QString::fromLocal8Bit(argv[1]).toULongLong(&ok, 0);
  if (!ok) {
    std::fprintf(stderr, "verifax-grab-window: not a window id: %s\n", argv[1]);
    return 64;
  }
  const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(window);
  if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "verifax-grab-window: cannot save window %s in %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
