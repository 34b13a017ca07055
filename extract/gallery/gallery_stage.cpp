#include "gallery/gallery_stage.h"

#include <utility>

#include "common/texts.h"

namespace korvane {

GalleryStage::GalleryStage(std::string project_file) : page_(std::move(project_file)) {}

void GalleryStage::StoreLast(ItemStore& store, const WalkReport& report) {
  if (!page_.begun() || report.end == WalkEnd::Stopped) return;
  store.FinishPending();
  store.Heading(texts::kHeadingGallery);
  // A large gallery is split into pages (GalleryPage::kItemsPerPage): index.html first,
  // then the others, each an item of its own, named in its line.
  for (std::size_t page = 0; page < page_.page_count(); ++page) {
    if (observer_) observer_->SectionFileExpected(FileKind::Gallery, "");
    const std::string file = page_.PageFile(page);
    const MadeContent content(
        [this, page](FileSink& sink) { return page_.Write(sink, page); });
    store.StoreInResourceFolder(content, {file},
                                page == 0 ? std::string(texts::kLineGallery)
                                          : std::string(texts::kLineGallery) + " " + file);
  }
}

}  // namespace korvane
