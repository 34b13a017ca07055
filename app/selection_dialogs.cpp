#include "selection_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>

#include "folder_browser.h"

namespace korvane {

void ConfigureOpenFileDialog(QFileDialog& dialog, const OpenFileRequest& request) {
  dialog.setWindowTitle(request.title);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // An existing file only, one at a time; the dialog refuses a name that does not exist.
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(request.name_filters);
  if (!request.name_filters.isEmpty()) dialog.selectNameFilter(request.name_filters.first());
  dialog.setSizeGripEnabled(true);
  if (!request.offered_file.isEmpty()) {
    const QFileInfo offered(request.offered_file);
    dialog.setDirectory(offered.absolutePath());
    dialog.selectFile(offered.absoluteFilePath());
  }
}

std::optional<QString> QtSelectionDialogs::ChooseProjectFile(QWidget* owner,
                                                             const OpenFileRequest& request) {
  QFileDialog dialog(owner);
  ConfigureOpenFileDialog(dialog, request);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.first();
}

std::optional<QString> QtSelectionDialogs::ChooseOutputFolder(QWidget* owner,
                                                              const QString& prompt) {
  // Made anew for every opening, so it starts at the top of the tree with nothing chosen.
  FolderBrowser browser(prompt, owner);
  if (browser.exec() != QDialog::Accepted) return std::nullopt;
  const QString folder = browser.SelectedFolder();
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

}  // namespace korvane
