/*
 * Turns an exception into display text, read as UTF-8, and shows it in a modal critical box that
 * runs its own event loop.
 */
#include "application_error.h"

#include <QMessageBox>

#include "run/extraction_run.h"
#include "common/texts.h"

namespace korvane {

void ShowApplicationError(QWidget* parent, const QString& message) {
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(texts::kApplicationTitle), message,
                  QMessageBox::Ok, parent);
  box.exec();
}

QString ErrorMessage(std::exception_ptr error) {
  return QString::fromUtf8(ExceptionMessage(error).c_str());
}

}  // namespace korvane
