#pragma once

#include <QString>

#include <exception>

class QWidget;

namespace korvane {

// The error box for an error that escaped a click handler or another handler of the UI
// thread: the error's message, the application title "Korvane" as caption, the error icon
// and one OK button. Returns when the user has closed it.
void ShowApplicationError(QWidget* parent, const QString& message);

// The message of an error as the box shows it.
QString ErrorMessage(std::exception_ptr error);

// Runs a handler; an error that escapes it goes to the application's error box, and the
// window keeps whatever state the handler had reached. Qt must not see an exception
// leave one of its event handlers, so every entry point of the UI thread goes through this.
template <typename Handler>
void RunGuarded(QWidget* parent, Handler&& handler) {
  try {
    handler();
  } catch (...) {
    ShowApplicationError(parent, ErrorMessage(std::current_exception()));
  }
}

}  // namespace korvane
