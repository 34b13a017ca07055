/*
 * Passes the stored title, converted filter and last file name to the selection dialogs, and keeps
 * the file they return.
 */
#include "open_dialog.h"

#include "selection_dialogs.h"

namespace korvane {

bool OpenDialog::Execute(QWidget* owner) {
  const auto chosen = dialogs_.ChooseProjectFile(owner, {title_, NameFilters(filter_), file_name_});
  if (!chosen) return false;
  file_name_ = *chosen;
  return true;
}

QStringList OpenDialog::NameFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList name_filters;
  // A last part without a partner is dropped, so an empty filter gives no entries.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    // Qt separates patterns by spaces: "*.gmd;*.gmk" becomes "*.gmd *.gmk".
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    name_filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  return name_filters;
}

}  // namespace korvane
