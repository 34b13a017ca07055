#include "folder_browser.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>
#include <QVBoxLayout>

#include "texts.h"

namespace korvane {

FolderBrowser::FolderBrowser(const QString& prompt, QWidget* parent)
    : QDialog(parent),
      prompt_(new QLabel(prompt, this)),
      model_(new QFileSystemModel(this)),
      tree_(new QTreeView(this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
  setObjectName(QStringLiteral("FolderBrowser"));
  setWindowTitle(QString::fromUtf8(texts::kApplicationTitle));
  setModal(true);
  setSizeGripEnabled(true);

  prompt_->setObjectName(QStringLiteral("Prompt"));
  prompt_->setWordWrap(true);

  // Folders only, hidden ones left out as a file manager does; read-only, so the tree
  // offers no way to make, rename or remove a folder.
  model_->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
  model_->setReadOnly(true);
  model_->setRootPath(QDir::rootPath());

  tree_->setObjectName(QStringLiteral("Tree"));
  tree_->setModel(model_);
  for (int column = 1; column < model_->columnCount(); ++column) tree_->hideColumn(column);
  tree_->setHeaderHidden(true);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setDragDropMode(QAbstractItemView::NoDragDrop);
  // The top of the tree is the file system's root, opened one level; nothing is selected.
  tree_->expand(model_->index(QDir::rootPath()));

  buttons_->setObjectName(QStringLiteral("Buttons"));
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &FolderBrowser::UpdateOkButton);
  UpdateOkButton();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt_);
  layout->addWidget(tree_, 1);
  layout->addWidget(buttons_);
  resize(340, 400);
  // Centred on the screen rather than over its owner; once moved, Qt leaves it there.
  const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) move(screen->availableGeometry().center() - rect().center());
}

QString FolderBrowser::SelectedFolder() const {
  const QModelIndexList selected = tree_->selectionModel()->selectedRows();
  if (selected.isEmpty() || !model_->isDir(selected.first())) return {};
  return model_->filePath(selected.first());
}

void FolderBrowser::UpdateOkButton() {
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(!SelectedFolder().isEmpty());
}

}  // namespace korvane
