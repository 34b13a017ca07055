#pragma once

#include <QAbstractItemModel>
#include <QDialog>
#include <QHash>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

#include "top_level_folder.h"

class QDialogButtonBox;
class QAbstractFileIconProvider;
class QFileSystemModel;
class QLabel;
class QTreeView;

namespace korvane {

// Where the folder tree's top level comes from: the user's home folder, and the folders in
// which the desktop's automounter (udisks2) mounts removable volumes for this user, each
// volume in a folder of its own that exists only while it is mounted.
struct FolderBrowserPlaces {
  QString home;             // e.g. /home/USER
  QStringList media_roots;  // e.g. /media/USER, /run/media/USER; missing ones are skipped

  // The current user's: HOME, and /media/USER and /run/media/USER for the user's login name.
  static FolderBrowserPlaces ForCurrentUser();
};

// The top level in the order the tree lists it: the home folder, the mounted volumes of
// each media root in turn (by name), and "/". A home that does not exist, or is "/", is
// left out; hidden folders under a media root are not volumes.
std::vector<TopLevelFolder> TopLevelFolders(const FolderBrowserPlaces& places);

// The folder tree: a top level of a few chosen folders (TopLevelFolders), under each the
// folders of the file system below it, listed by a QFileSystemModel of its own. One
// QFileSystemModel cannot serve as the whole tree, since the same folder appears under
// more than one entry (the home folder is also under "/") and a model index can stand for
// one place in a tree only; with a model per entry every item of this tree has exactly one
// source item, and each source change belongs to exactly one entry. One column: the name.
// Each model watches the folders it has listed, so folders made or removed in an open
// folder show up; an entry's own folder going away (a volume unplugged while the browser is
// open) is seen only by the entries that list its parent, "/" among them.
class FolderTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  // Each entry's model lists folders only, hidden ones left out, and is read-only.
  FolderTreeModel(std::vector<TopLevelFolder> top_level, QObject* parent = nullptr);
  ~FolderTreeModel() override;

  const std::vector<TopLevelFolder>& TopLevel() const { return top_level_; }
  QFileSystemModel* SourceModel(int entry) const { return entries_[entry].model; }

  // The full path of the folder at `index`; empty for an invalid index.
  QString FilePath(const QModelIndex& index) const;
  // Where `path` is listed: under the top-level entry whose folder holds it most closely.
  // The folders on the way are looked up (Qt lists them in the background); invalid when
  // no entry holds it.
  QModelIndex Find(const QString& path) const;
  // Where `path` is listed under top-level entry `entry`; invalid when that entry does not
  // hold it.
  QModelIndex Find(const QString& path, int entry) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  // A folder whose children are listed in this tree under top-level entry `entry`. The items
  // below the top level carry their parent's Node; top-level items carry none.
  struct Node {
    int entry;
    QPersistentModelIndex source;
  };
  struct Entry {
    QFileSystemModel* model;
    QPersistentModelIndex root;  // the entry's folder in its model
    // Nodes by the source item they stand for. A stale node (its source gone) is replaced
    // when its key comes back; the old one is kept, as indexes may still point to it.
    mutable QHash<const void*, Node*> nodes;
    std::vector<bool> forwarding;  // per open insertion/removal: whether it was passed on
  };

  Node* NodeFor(int entry, const QModelIndex& source) const;
  QModelIndex ToSource(const QModelIndex& index) const;
  int EntryOf(const QModelIndex& index) const;
  // This tree's item for `source` of entry `entry`'s model; invalid outside the entry.
  QModelIndex FromSource(int entry, const QModelIndex& source) const;
  bool InEntry(int entry, const QModelIndex& source) const;
  // Whether removing rows first..last of `parent` removes the entry's folder.
  bool RemovesRoot(int entry, const QModelIndex& parent, int first, int last) const;
  void Connect(int entry);

  std::unique_ptr<QAbstractFileIconProvider> icons_;
  std::vector<TopLevelFolder> top_level_;
  std::vector<Entry> entries_;
  mutable std::deque<std::unique_ptr<Node>> all_nodes_;
  // Across a source's layout change: this tree's persistent items and their source items.
  QModelIndexList layout_items_;
  std::vector<QPersistentModelIndex> layout_sources_;
};

// The folder chooser of the folder flow: a prompt above a tree of folders, and OK and
// Cancel. The tree's top level is the home folder, the mounted removable volumes and the
// file system's root (FolderTreeModel); nothing is selected or opened at first. Only folders
// are listed and only a folder can be chosen; there is no box for typing a path, and the
// tree is read-only, so no folder can be made, renamed or removed from it. Hidden folders
// are left out. Resizable and modal, centred on the screen.
class FolderBrowser : public QDialog {
  Q_OBJECT

 public:
  FolderBrowser(const QString& prompt, QWidget* parent = nullptr,
                const FolderBrowserPlaces& places = FolderBrowserPlaces::ForCurrentUser());

  // The chosen folder's full path; empty while nothing is selected.
  QString SelectedFolder() const;

  QLabel* Prompt() const { return prompt_; }
  QTreeView* Tree() const { return tree_; }
  FolderTreeModel* Model() const { return model_; }
  QDialogButtonBox* Buttons() const { return buttons_; }

 private:
  void UpdateOkButton();

  QLabel* prompt_;
  FolderTreeModel* model_;
  QTreeView* tree_;
  QDialogButtonBox* buttons_;
};

}  // namespace korvane
