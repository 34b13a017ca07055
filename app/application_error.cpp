#include "application_error.h"

#include <QMessageBox>

#include "run/texts.h"

namespace korvane {

void ShowApplicationError(QWidget* parent, const QString& message) {
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(texts::kApplicationTitle), message,
                  QMessageBox::Ok, parent);
  box.exec();
}

QString ErrorMessage(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QString::fromUtf8(texts::kUnknownError);
  }
}

}  // namespace korvane
