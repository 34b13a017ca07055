// korvane_screen_grab PNG: saves the whole screen of the X display (DISPLAY) as PNG, for
// the README's picture of a room's map open in the Tiled editor (scripts/tiled-screenshot,
// which runs the editor on a virtual display).
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PNG\n", argv[0]);
    return 2;
  }
  QGuiApplication app(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 1;
  const QPixmap picture = screen->grabWindow(0);
  return picture.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
