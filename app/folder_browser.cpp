/*
 * Lets the user pick a folder from a tree whose top level mixes the home folder, mounted volumes
 * and the root. TopLevelFolders builds that list, FolderTreeModel gives each entry its own
 * QFileSystemModel and joins them into one single-column tree, and FolderBrowser shows it in a
 * dialog whose OK button follows the selection. An index of the joined tree carries a null pointer
 * for a top-level entry, and otherwise a Node with the entry number and the source index of the
 * parent folder. ToSource and FromSource translate between the two kinds of index, and Connect
 * replays the source models' changes to the view.
 */
#include "folder_browser.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTreeView>
#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "accessibility.h"
#include "common/texts.h"

namespace korvane {

namespace {

// The login name of the user the program runs as; USER when the password database has
// no entry for it.
QString LoginName() {
  // The strings of the entry point into this buffer, so it must live until the name has been
  // copied. An entry too large for it makes the call fail, and USER is used.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && found->pw_name[0] != '\0') {
    return QString::fromLocal8Bit(found->pw_name);
  }
  return qEnvironmentVariable("USER");
}

// Icons and type names that never look into a file. Qt's provider learns a file's type from
// its first bytes when the name does not tell, and the model asks about every entry of a
// folder before it filters out the files: listing the folders of a folder would read every
// file in it, and one whose read never returns (/proc/kmsg, a file on a hung network mount)
// would block the program for good.
class FolderIcons : public QFileIconProvider {
 public:
  QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
  QIcon icon(const QFileInfo& info) const override {
    // isDir() follows links, so a link to a folder needs the second test; it gets the generic
    // folder icon and everything else that is not a real folder the generic file icon.
    if (info.isDir() && !info.isSymLink()) return QFileIconProvider::icon(info);
    return QFileIconProvider::icon(info.isDir() ? QFileIconProvider::Folder : QFileIconProvider::File);
  }
  QString type(const QFileInfo& info) const override {
    if (info.isDir() && !info.isSymLink()) return QFileIconProvider::type(info);
    return QStringLiteral("File");
  }
};

}  // namespace

FolderBrowserPlaces FolderBrowserPlaces::ForCurrentUser() {
  FolderBrowserPlaces places;
  places.home = QDir::homePath();
  // An empty name, or one whose slash would lead to some deeper path, leaves media_roots empty;
  // only home and the root are offered then.
  const QString user = LoginName();
  // udisks2 mounts under /media/USER on Debian and Ubuntu, under /run/media/USER elsewhere.
  if (!user.isEmpty() && !user.contains(QLatin1Char('/'))) {
    places.media_roots = {QStringLiteral("/media/") + user, QStringLiteral("/run/media/") + user};
  }
  return places;
}

std::vector<TopLevelFolder> TopLevelFolders(const FolderBrowserPlaces& places) {
  std::vector<TopLevelFolder> folders;
  // The root counts as listed from the start because it is added last, unconditionally: a home of
  // "/" then gives one Root entry, not two.
  QSet<QString> listed{QDir::rootPath()};
  const QString home = places.home.isEmpty() ? QString() : QDir::cleanPath(places.home);
  if (!home.isEmpty() && !listed.contains(home) && QFileInfo(home).isDir()) {
    folders.push_back({TopLevelFolder::Kind::Home, home, home});
    listed.insert(home);
  }
  // Volumes are sorted within each media root, not across them, and a media root that does not
  // exist simply yields none.
  for (const QString& root : places.media_roots) {
    // The automounter makes a volume's folder when it mounts it and removes it when it
    // unmounts it, so the folders here are the mounted volumes. Links are not volumes.
    const QFileInfoList volumes = QDir(root).entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::LocaleAware);
    for (const QFileInfo& volume : volumes) {
      const QString path = QDir::cleanPath(volume.absoluteFilePath());
      if (listed.contains(path)) continue;
      folders.push_back({TopLevelFolder::Kind::Volume, path, volume.fileName()});
      listed.insert(path);
    }
  }
  // Being added whatever came before, the root keeps the list from being empty and gives Find an
  // entry that holds any absolute path.
  folders.push_back({TopLevelFolder::Kind::Root, QDir::rootPath(), QDir::rootPath()});
  return folders;
}

// ----- FolderTreeModel --------------------------------------------------------------------

FolderTreeModel::FolderTreeModel(std::vector<TopLevelFolder> top_level, QObject* parent)
    : QAbstractItemModel(parent), icons_(std::make_unique<FolderIcons>()), top_level_(std::move(top_level)) {
  // Sized once, in step with top_level_: the row of a top-level item is the position in both
  // vectors, and the handlers made by Connect capture it.
  entries_.resize(top_level_.size());
  for (int entry = 0; entry < int(entries_.size()); ++entry) {
    auto* model = new QFileSystemModel(this);
    model->setIconProvider(icons_.get());
    // Folders only, hidden ones left out as a file manager does; read-only, so the tree
    // offers no way to make, rename or remove a folder.
    model->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    model->setReadOnly(true);
    // Lists the entry's folder in the background and watches it; nothing below it is
    // listed until the user opens it.
    entries_[entry].model = model;
    // The root must be known before Connect, whose handlers compare every change with it.
    entries_[entry].root = model->setRootPath(top_level_[entry].path);
    Connect(entry);
  }
}

// The models go first: their background threads use the icon provider.
FolderTreeModel::~FolderTreeModel() {
  // Deleting a model also takes it off this object's list of children, so QObject's destructor
  // does not delete it again.
  for (Entry& entry : entries_) delete entry.model;
}

// Gives the one Node that stands for a source folder, since indexes of siblings are equal in
// parentage only if they share its address. The source's internal pointer is the key, but a
// pointer may be reused after a folder goes, so the stored index is compared too. A replaced Node
// stays in all_nodes_, because indexes held by a view may still point to it.
FolderTreeModel::Node* FolderTreeModel::NodeFor(int entry, const QModelIndex& source) const {
  Entry& e = const_cast<Entry&>(entries_[entry]);
  const void* key = source.internalPointer();
  if (auto found = e.nodes.constFind(key); found != e.nodes.cend() && (*found)->source == source) {
    return *found;
  }
  all_nodes_.push_back(std::make_unique<Node>(Node{entry, QPersistentModelIndex(source)}));
  e.nodes.insert(key, all_nodes_.back().get());
  return all_nodes_.back().get();
}

int FolderTreeModel::EntryOf(const QModelIndex& index) const {
  if (index.internalPointer() == nullptr) return index.row();
  return static_cast<const Node*>(index.internalPointer())->entry;
}

// The Node names the parent, so the item itself is found by its row: row 2 with a Node for
// "/home/ann" is the third listed folder there. A Node whose folder has gone holds an invalid
// index, and so does the result.
QModelIndex FolderTreeModel::ToSource(const QModelIndex& index) const {
  if (!index.isValid()) return {};
  if (index.internalPointer() == nullptr) return entries_[index.row()].root;
  const Node* node = static_cast<const Node*>(index.internalPointer());
  if (!node->source.isValid()) return {};
  return entries_[node->entry].model->index(index.row(), 0, node->source);
}

// Climbs from the folder towards "/" until it meets the entry's root. For an entry "/home/ann",
// "/home/ann/docs" is inside, while "/home" reaches the top without a match.
bool FolderTreeModel::InEntry(int entry, const QModelIndex& source) const {
  const QPersistentModelIndex& root = entries_[entry].root;
  if (!root.isValid()) return false;
  for (QModelIndex at = source; at.isValid(); at = at.parent()) {
    if (at == root) return true;
  }
  return false;
}

// Checks the root and each of its ancestors against the removed rows: for "/media/ann/USB" the
// answer is true when USB goes from "/media/ann", and also when ann goes from "/media".
bool FolderTreeModel::RemovesRoot(int entry, const QModelIndex& parent, int first, int last) const {
  for (QModelIndex at = entries_[entry].root; at.isValid(); at = at.parent()) {
    if (at.parent() == parent && at.row() >= first && at.row() <= last) return true;
  }
  return false;
}

QModelIndex FolderTreeModel::FromSource(int entry, const QModelIndex& source) const {
  if (!InEntry(entry, source)) return {};
  const QModelIndex first_column = source.siblingAtColumn(0);
  // The entry's root shows as the top-level row, whatever its row in the source model; below it,
  // rows are the same in both models.
  if (first_column == entries_[entry].root) return createIndex(entry, 0, nullptr);
  return createIndex(first_column.row(), 0, NodeFor(entry, first_column.parent()));
}

QString FolderTreeModel::FilePath(const QModelIndex& index) const {
  const QModelIndex source = ToSource(index);
  if (!source.isValid()) return {};
  return entries_[EntryOf(index)].model->filePath(source);
}

// Picks the longest top-level path that holds the wanted one: with "/home/ann" and "/",
// "/home/ann/docs" goes to the first, as 9 characters beat 1. The added slash keeps "/home/anna"
// out of "/home/ann"; "/" needs its own test because "//" would match nothing.
QModelIndex FolderTreeModel::Find(const QString& path) const {
  const QString wanted = QDir::cleanPath(path);
  int best = -1;
  for (int entry = 0; entry < int(top_level_.size()); ++entry) {
    const QString& top = top_level_[entry].path;
    const bool holds = wanted == top || top == QDir::rootPath() ||
                       wanted.startsWith(top + QLatin1Char('/'));
    if (holds && (best < 0 || top.size() > top_level_[best].path.size())) best = entry;
  }
  return best < 0 ? QModelIndex() : Find(wanted, best);
}

// Searches one given entry, so a folder under home can also be found through the root. A path
// outside the entry's folder gives an invalid index.
QModelIndex FolderTreeModel::Find(const QString& path, int entry) const {
  if (entry < 0 || entry >= int(entries_.size())) return {};
  return FromSource(entry, entries_[entry].model->index(QDir::cleanPath(path)));
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column != 0) return {};
  if (!parent.isValid()) {
    return row < int(top_level_.size()) ? createIndex(row, 0, nullptr) : QModelIndex();
  }
  const QModelIndex source = ToSource(parent);
  if (!source.isValid()) return {};
  const int entry = EntryOf(parent);
  // Only rows listed so far count; the rest become reachable as the source model reports them.
  if (row >= entries_[entry].model->rowCount(source)) return {};
  return createIndex(row, 0, NodeFor(entry, source));
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || child.internalPointer() == nullptr) return {};
  const Node* node = static_cast<const Node*>(child.internalPointer());
  // Tested before validity on purpose: once the entry's folder is gone, both indexes are invalid
  // yet still equal, so its former children keep their top-level parent while the removal is
  // passed on.
  if (node->source == entries_[node->entry].root) return createIndex(node->entry, 0, nullptr);
  if (!node->source.isValid()) return {};
  const QModelIndex folder = node->source;
  return createIndex(folder.row(), 0, NodeFor(node->entry, folder.parent()));
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return int(top_level_.size());
  const QModelIndex source = ToSource(parent);
  return source.isValid() ? entries_[EntryOf(parent)].model->rowCount(source) : 0;
}

int FolderTreeModel::columnCount(const QModelIndex&) const { return 1; }

// Asks the source model instead of testing rowCount, since a folder not yet listed has no rows but
// must still show an arrow to open it.
bool FolderTreeModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return !top_level_.empty();
  const QModelIndex source = ToSource(parent);
  return source.isValid() && entries_[EntryOf(parent)].model->hasChildren(source);
}

bool FolderTreeModel::canFetchMore(const QModelIndex& parent) const {
  const QModelIndex source = ToSource(parent);
  return source.isValid() && entries_[EntryOf(parent)].model->canFetchMore(source);
}

// The view calls this when a folder is opened, which starts its listing. The top level has no
// source index, so nothing is fetched for it.
void FolderTreeModel::fetchMore(const QModelIndex& parent) {
  const QModelIndex source = ToSource(parent);
  if (source.isValid()) entries_[EntryOf(parent)].model->fetchMore(source);
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (index.internalPointer() == nullptr) {
    // Answered from the fixed list, so a top-level item keeps its label, path and icon even when
    // its folder has gone.
    const TopLevelFolder& folder = top_level_[index.row()];
    switch (role) {
      case Qt::DisplayRole:
        return folder.label;
      case Qt::ToolTipRole:
        return folder.path;
      case Qt::AccessibleDescriptionRole:
        return TopLevelFolderDescription(folder);
      case Qt::DecorationRole:
        switch (folder.kind) {
          case TopLevelFolder::Kind::Home:
            // The second argument is the fallback for an icon theme without this name.
            return QIcon::fromTheme(QStringLiteral("user-home"),
                                    icons_->icon(QAbstractFileIconProvider::Folder));
          case TopLevelFolder::Kind::Volume:
            return QIcon::fromTheme(QStringLiteral("drive-removable-media"),
                                    icons_->icon(QAbstractFileIconProvider::Drive));
          case TopLevelFolder::Kind::Root:
            return QIcon::fromTheme(QStringLiteral("drive-harddisk"),
                                    icons_->icon(QAbstractFileIconProvider::Drive));
        }
        return {};
      default:
        // Other roles are left to the source model, through the entry's root.
        break;
    }
  }
  const QModelIndex source = ToSource(index);
  if (!source.isValid()) return {};
  return entries_[EntryOf(index)].model->data(source, role);
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Passes each change of entry `entry`'s model on when it happens inside the entry's folder;
// changes above it (the model also holds the folders on the way from "/") are not shown.
void FolderTreeModel::Connect(int entry) {
  QFileSystemModel* model = entries_[entry].model;
  connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
          [this, entry](const QModelIndex& parent, int first, int last) {
            const bool pass = InEntry(entry, parent);
            // The decision is kept for the matching end signal, so that each begin call gets
            // exactly one end call and ignored changes get neither.
            entries_[entry].forwarding.push_back(pass);
            if (pass) beginInsertRows(FromSource(entry, parent), first, last);
          });
  connect(model, &QAbstractItemModel::rowsInserted, this, [this, entry] {
    const bool pass = entries_[entry].forwarding.back();
    entries_[entry].forwarding.pop_back();
    if (pass) endInsertRows();
  });
  connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this, entry](const QModelIndex& parent, int first, int last) {
            bool pass = InEntry(entry, parent);
            if (pass) {
              beginRemoveRows(FromSource(entry, parent), first, last);
            } else if (RemovesRoot(entry, parent, first, last)) {
              // The entry's own folder goes (a volume unplugged): what it listed goes with it.
              const int rows = entries_[entry].model->rowCount(entries_[entry].root);
              // With no rows listed there is nothing to announce, and a range of 0 to -1 would be
              // invalid. Three listed folders give rows 0 to 2. The top-level item itself stays.
              pass = rows > 0;
              if (pass) beginRemoveRows(createIndex(entry, 0, nullptr), 0, rows - 1);
            }
            entries_[entry].forwarding.push_back(pass);
          });
  connect(model, &QAbstractItemModel::rowsRemoved, this, [this, entry] {
    // The stored answer is needed here: the root may be invalid by now, and InEntry would deny a
    // removal already begun.
    const bool pass = entries_[entry].forwarding.back();
    entries_[entry].forwarding.pop_back();
    if (pass) endRemoveRows();
  });
  connect(model, &QAbstractItemModel::dataChanged, this,
          [this, entry](const QModelIndex& top_left, const QModelIndex& bottom_right,
                        const QList<int>& roles) {
            // Changes that touch only the size, type or date columns have no place in a one-column
            // tree.
            if (top_left.column() > 0) return;
            const QModelIndex first = FromSource(entry, top_left);
            const QModelIndex last = FromSource(entry, bottom_right.siblingAtColumn(0));
            if (first.isValid() && last.isValid() && first.parent() == last.parent()) {
              emit dataChanged(first, last, roles);
            }
          });
  // The model sorts its folders by name as they come in, as a layout change.
  connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this, entry] {
    // Emitted before the list is read, so that persistent indexes the views create in response are
    // included.
    emit layoutAboutToBeChanged();
    layout_items_.clear();
    layout_sources_.clear();
    for (const QModelIndex& item : persistentIndexList()) {
      if (item.internalPointer() == nullptr || EntryOf(item) != entry) continue;
      layout_items_.push_back(item);
      // A persistent source index follows its folder through the sort. If "docs" moves from row 4
      // to row 1, FromSource later gives row 1 under the same Node.
      layout_sources_.emplace_back(ToSource(item));
    }
  });
  connect(model, &QAbstractItemModel::layoutChanged, this, [this, entry] {
    QModelIndexList moved;
    // The new list keeps the order of layout_items_, as changePersistentIndexList pairs the two by
    // position; a folder that has gone gives an invalid index.
    for (const QPersistentModelIndex& source : layout_sources_) moved.push_back(FromSource(entry, source));
    changePersistentIndexList(layout_items_, moved);
    layout_items_.clear();
    layout_sources_.clear();
    emit layoutChanged();
  });
  connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
  connect(model, &QAbstractItemModel::modelReset, this, [this, entry] {
    // A reset invalidates the stored root and the pointers used as keys, so both are renewed
    // before endResetModel lets the views ask again.
    entries_[entry].root = entries_[entry].model->index(top_level_[entry].path);
    entries_[entry].nodes.clear();
    endResetModel();
  });
}

// ----- FolderBrowser ----------------------------------------------------------------------

FolderBrowser::FolderBrowser(const QString& prompt, QWidget* parent, const FolderBrowserPlaces& places)
    : QDialog(parent),
      prompt_(new QLabel(prompt, this)),
      model_(new FolderTreeModel(TopLevelFolders(places), this)),
      tree_(new QTreeView(this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
  setObjectName(QStringLiteral("FolderBrowser"));
  setWindowTitle(QString::fromUtf8(texts::kApplicationTitle));
  setModal(true);
  setSizeGripEnabled(true);

  prompt_->setObjectName(QStringLiteral("Prompt"));
  prompt_->setWordWrap(true);

  tree_->setObjectName(QStringLiteral("Tree"));
  tree_->setModel(model_);
  tree_->setHeaderHidden(true);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setDragDropMode(QAbstractItemView::NoDragDrop);
  // The top level shows closed, with nothing selected: the user opens what they need.

  buttons_->setObjectName(QStringLiteral("Buttons"));
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Must follow setModel, which gives the view a new selection model.
  connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &FolderBrowser::UpdateOkButton);
  // No selection signal has come yet, so this first call is what starts OK disabled.
  UpdateOkButton();
  NameFolderBrowserControls(*this, prompt_->text(), tree_, buttons_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt_);
  layout->addWidget(tree_, 1);
  layout->addWidget(buttons_);
  resize(340, 400);
  // Centred on the screen rather than over its owner; once moved, Qt leaves it there.
  const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
  // Uses the size set above. A free area of 1920 by 1040 at the origin has its centre at (959,
  // 519), the dialog's is (169, 199), so it moves to (790, 320).
  if (screen != nullptr) move(screen->availableGeometry().center() - rect().center());
}

// Single selection means at most one row. The result is empty both with nothing selected and when
// the selected folder no longer resolves.
QString FolderBrowser::SelectedFolder() const {
  const QModelIndexList selected = tree_->selectionModel()->selectedRows();
  if (selected.isEmpty()) return {};
  return model_->FilePath(selected.first());
}

void FolderBrowser::UpdateOkButton() {
  // Tests the path rather than the selection, so a selected row without a folder behind it also
  // disables OK.
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(!SelectedFolder().isEmpty());
}

}  // namespace korvane
