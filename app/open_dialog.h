#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace korvane {

class SelectionDialogs;

// The window's open-file dialog FDialog. The open flow sets its title and filter before
// each opening; it lives as long as the window and keeps the file chosen last, which the
// next opening offers again.
class OpenDialog {
 public:
  explicit OpenDialog(SelectionDialogs& dialogs) : dialogs_(dialogs) {}

  void SetTitle(const QString& title) { title_ = title; }
  const QString& Title() const { return title_; }

  // Pairs of a description and a pattern, all joined by '|': "Projekt GM6|*.gm6".
  void SetFilter(const QString& filter) { filter_ = filter; }
  const QString& Filter() const { return filter_; }

  // Shows the dialog modally over `owner`. True when a file was chosen; FileName then
  // gives it. A cancelled dialog keeps the previous file name.
  bool Execute(QWidget* owner);

  const QString& FileName() const { return file_name_; }
  void SetFileName(const QString& file_name) { file_name_ = file_name; }

  // The filter in Qt's form, one entry per pair: "Projekt GM6 (*.gm6)".
  static QStringList NameFilters(const QString& filter);

 private:
  SelectionDialogs& dialogs_;
  QString title_;
  QString filter_;
  QString file_name_;
};

}  // namespace korvane
