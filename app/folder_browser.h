#pragma once

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QFileSystemModel;
class QLabel;
class QTreeView;

namespace korvane {

// The folder chooser of the folder flow: a prompt above a tree of the file system's
// folders, starting at its root with nothing selected, and OK and Cancel. Only folders are
// listed and only a folder can be chosen; there is no box for typing a path, and the tree is
// read-only, so no folder can be made, renamed or removed from it. Resizable and modal.
class FolderBrowser : public QDialog {
  Q_OBJECT

 public:
  FolderBrowser(const QString& prompt, QWidget* parent = nullptr);

  // The chosen folder's full path; empty while nothing is selected.
  QString SelectedFolder() const;

  QLabel* Prompt() const { return prompt_; }
  QTreeView* Tree() const { return tree_; }
  QFileSystemModel* Model() const { return model_; }
  QDialogButtonBox* Buttons() const { return buttons_; }

 private:
  void UpdateOkButton();

  QLabel* prompt_;
  QFileSystemModel* model_;
  QTreeView* tree_;
  QDialogButtonBox* buttons_;
};

}  // namespace korvane
