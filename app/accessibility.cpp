#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

#include <mutex>

#include "log_view.h"

namespace korvane {

namespace {

struct NameAndDescription {
  const char* object_name;
  const char* name;  // nullptr: the control's own interface names it (see below)
  const char* description;
};

// The window's controls. Buttons are named by their captions, which is what the user sees
// and says; the description tells what the button does.
constexpr NameAndDescription kWindowControls[] = {
    {"EFPath", "Ścieżka pliku projektu",
     "Pełna ścieżka pliku projektu GM6 wybranego przyciskiem Otwórz. Tylko do odczytu."},
    {"EDPath", "Ścieżka folderu docelowego",
     "Pełna ścieżka folderu wybranego przyciskiem Wybierz, do którego zostaną zapisane "
     "wyciągnięte pliki. Tylko do odczytu."},
    {"BOpen", "Otwórz", "Wybiera plik projektu GM6, z którego mają być wyciągnięte zasoby."},
    {"BSelect", "Wybierz", "Wybiera folder, do którego zostaną zapisane wyciągnięte zasoby."},
    {"PBar", "Postęp wyciągania", "Jaka część pliku projektu została już przeczytana."},
    {"BExtract", "Wyciągnij!",
     "Rozpoczyna wyciąganie zasobów z pliku projektu do wybranego folderu."},
    {"Log", nullptr, "Ostatni komunikat programu: co zrobić dalej albo co poszło nie tak."},
    {"Logwin", "Dziennik wyciągania",
     "Zasoby zapisane podczas ostatniego wyciągania, wiersz po wierszu. Tylko do odczytu; "
     "tekst można zaznaczyć i skopiować."},
};

constexpr char kWindowDescription[] = "Wyciąga zasoby z plików GM6";
constexpr char kStatusLineName[] = "Komunikat";

// Which of our own interfaces a widget gets, as a dynamic property read by the factory.
constexpr char kInterfaceProperty[] = "korvaneAccessible";
constexpr char kStatusLineInterface[] = "status";
constexpr char kPercentageInterface[] = "percentage";
constexpr char kLogInterface[] = "log";

// The status line as a status bar whose name is "Komunikat" and the message it shows. Its
// accessible name is left unset on the label itself, because QLabel tells assistive
// technology of a new text (as a changed name) only while it has none.
class StatusLineAccessible : public QAccessibleWidget {
 public:
  explicit StatusLineAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StatusBar) {}

  QString text(QAccessible::Text kind) const override {
    const QString message = static_cast<const QLabel*>(widget())->text();
    if (kind == QAccessible::Name) {
      const QString name = QString::fromUtf8(kStatusLineName);
      return message.isEmpty() ? name : name + QStringLiteral(": ") + message;
    }
    if (kind == QAccessible::Value) return message;
    return QAccessibleWidget::text(kind);
  }
};

// The progress bar, whose value as text is the percentage it shows when its text is visible
// ("42%"). Qt's own interface gives the bare position instead, here a byte offset in the
// project file, which says nothing to the listener.
class PercentageProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit PercentageProgressAccessible(QProgressBar* bar)
      : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) {
      // The bar's own text, in its format ("%p%"); none while it has no position yet.
      const QString shown = Bar()->text();
      return shown.isEmpty() ? QStringLiteral("0%") : shown;
    }
    return QAccessibleWidget::text(kind);
  }

  QVariant currentValue() const override { return Bar()->value(); }
  void setCurrentValue(const QVariant&) override {}  // only the run moves it
  QVariant maximumValue() const override { return Bar()->maximum(); }
  QVariant minimumValue() const override { return Bar()->minimum(); }
  QVariant minimumStepSize() const override { return 0; }

 private:
  const QProgressBar* Bar() const { return static_cast<const QProgressBar*>(widget()); }
};

// The log: read-only text, whose value is the log as it reads when copied whole. Its own
// widget paints its rows itself, so without this a screen reader would meet an empty pane.
class LogAccessible : public QAccessibleWidget {
 public:
  explicit LogAccessible(LogView* log) : QAccessibleWidget(log, QAccessible::EditableText) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    return state;
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return static_cast<const LogView*>(widget())->toPlainText();
    return QAccessibleWidget::text(kind);
  }
};

QAccessibleInterface* OurInterfaces(const QString&, QObject* object) {
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  const QByteArray kind = object->property(kInterfaceProperty).toByteArray();
  if (kind.isEmpty()) return nullptr;
  if (kind == kStatusLineInterface) {
    if (auto* label = qobject_cast<QLabel*>(object)) return new StatusLineAccessible(label);
  }
  if (kind == kPercentageInterface) {
    if (auto* bar = qobject_cast<QProgressBar*>(object)) return new PercentageProgressAccessible(bar);
  }
  if (kind == kLogInterface) {
    if (auto* log = qobject_cast<LogView*>(object)) return new LogAccessible(log);
  }
  return nullptr;
}

// Our interfaces must be in place before Qt makes (and keeps) its own for the widget.
void UseOurInterface(QWidget& widget, const char* kind) {
  static std::once_flag installed;
  std::call_once(installed, [] { QAccessible::installFactory(OurInterfaces); });
  widget.setProperty(kInterfaceProperty, QByteArray(kind));
}

void Name(QWidget* widget, const char* name, const char* description) {
  if (widget == nullptr) return;
  if (name != nullptr) widget->setAccessibleName(QString::fromUtf8(name));
  if (description != nullptr) widget->setAccessibleDescription(QString::fromUtf8(description));
}

}  // namespace

void NameWindowControls(QWidget& window) {
  // First, since naming a widget already makes Qt create its interface.
  if (auto* status = window.findChild<QLabel*>(QStringLiteral("Log"))) {
    UseOurInterface(*status, kStatusLineInterface);
  }
  if (auto* bar = window.findChild<QProgressBar*>(QStringLiteral("PBar"))) {
    UseOurInterface(*bar, kPercentageInterface);
  }
  if (auto* log = window.findChild<LogView*>(QStringLiteral("Logwin"))) {
    UseOurInterface(*log, kLogInterface);
  }
  window.setAccessibleDescription(QString::fromUtf8(kWindowDescription));
  for (const NameAndDescription& control : kWindowControls) {
    auto* widget = window.findChild<QWidget*>(QString::fromLatin1(control.object_name));
    Name(widget, control.name, control.description);
  }
}

void NameFolderBrowserControls(QWidget& browser, const QString& prompt, QWidget* tree,
                               QDialogButtonBox* buttons) {
  // The browser is named by its title; the prompt above the tree describes it.
  browser.setAccessibleDescription(prompt);
  Name(tree, "Foldery",
       "Folder domowy, podłączone nośniki wymienne i katalog główny systemu plików, a pod "
       "nimi ich foldery. Zaznacz folder i naciśnij OK.");
  Name(buttons->button(QDialogButtonBox::Ok), "OK",
       "Wybiera zaznaczony folder jako folder docelowy.");
  Name(buttons->button(QDialogButtonBox::Cancel), "Anuluj",
       "Zamyka okno bez wybierania folderu.");
}

QString TopLevelFolderDescription(const TopLevelFolder& folder) {
  switch (folder.kind) {
    case TopLevelFolder::Kind::Home:
      return QStringLiteral("Folder domowy");
    case TopLevelFolder::Kind::Volume:
      return QStringLiteral("Nośnik wymienny, zamontowany w ") + folder.path;
    case TopLevelFolder::Kind::Root:
      return QStringLiteral("Katalog główny systemu plików");
  }
  return {};
}

}  // namespace korvane
