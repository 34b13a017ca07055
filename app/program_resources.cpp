#include "program_resources.h"

#include <QFont>
#include <QFontDatabase>
#include <QString>

// Outside any namespace, as Qt's resource initialiser requires. The resources live in a
// static library, so the program has to ask for them to be registered.
static void RegisterProgramResources() { Q_INIT_RESOURCE(korvane); }

namespace korvane {

QIcon ProgramIcon() {
  RegisterProgramResources();
  QIcon icon;
  for (const int size : {16, 24, 32, 48}) {
    icon.addFile(QStringLiteral(":/korvane/icons/korvane-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

void InstallWindowFonts() {
  for (const char* file : {"tahoma.ttf", "tahomabd.ttf"}) {
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/") +
                                      QString::fromLatin1(file));
  }
  // Used only when the face itself is missing: Liberation Sans keeps Tahoma's line height
  // and is close in width; Liberation Mono has Courier New's metrics.
  QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                             {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  QFont::insertSubstitutions(QStringLiteral("Courier"), {QStringLiteral("Liberation Mono"),
                                                         QStringLiteral("DejaVu Sans Mono")});
}

}  // namespace korvane
