#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QFileDialog;
class QWidget;

namespace korvane {

// What the open flow asks of the open-file dialog.
struct OpenFileRequest {
  QString title;
  QStringList name_filters;  // Qt's form: "Projekt GM6 (*.gm6)"; the first is in force
  QString offered_file;      // the file chosen last, or empty the first time
};

// The two dialogs in which the user chooses the project file and the output folder. The
// window reaches them only through this interface: the program shows the real Qt dialogs,
// the tests answer them without a human. Both are modal over `owner` and return nothing
// when the user cancels.
class SelectionDialogs {
 public:
  virtual ~SelectionDialogs() = default;

  virtual std::optional<QString> ChooseProjectFile(QWidget* owner,
                                                   const OpenFileRequest& request) = 0;
  virtual std::optional<QString> ChooseOutputFolder(QWidget* owner, const QString& prompt) = 0;
};

// The real dialogs: Qt's open-file dialog, and FolderBrowser for the folder.
class QtSelectionDialogs final : public SelectionDialogs {
 public:
  std::optional<QString> ChooseProjectFile(QWidget* owner, const OpenFileRequest& request) override;
  std::optional<QString> ChooseOutputFolder(QWidget* owner, const QString& prompt) override;
};

// Sets up Qt's open-file dialog for a request: one existing file, the title and filters,
// the offered file preselected in its folder, no read-only choice, resizable.
void ConfigureOpenFileDialog(QFileDialog& dialog, const OpenFileRequest& request);

}  // namespace korvane
