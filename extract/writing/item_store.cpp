#include "writing/item_store.h"

#include <cstring>
#include <memory>
#include <utility>

#include "common/walk_failure.h"

namespace korvane {

ItemStore::ItemStore(WindowOperations& window, ResourceOutput& output,
                     const std::atomic<bool>* stop, StoredFileObserver* observer)
    : stop_(stop),
      log_(window),
      files_(log_, output, stop, observer),
      order_(log_, files_, stop) {}

void ItemStore::BeforeItem() {
  FinishPending();
  EndIfStopRequested(stop_);
  budget_.Count();
}

void ItemStore::StoreZlib(BlockBuffer& block, Subfolder folder, const FileName& name,
                          const std::string& line) {
  if (read_ahead_ && block.size() >= kReadAheadSmallest && name.size() <= kLongestFileName) {
    // Inflated on a worker while the walk reads the next blocks; written, logged and
    // counted in the items' order, as an image of --png is.
    EndIfStopRequested(stop_);
    budget_.Count();
    auto job = std::make_shared<ImageJob>();
    if (block.size() > kReadAheadLargest) {
      job->block.Swap(block);  // taken over: a large block is never held twice
      job->copied = false;
      job->room = kInflatedInMemory;
    } else {
      job->block.Resize(block.size());
      std::memcpy(job->block.data(), block.data(), block.size());
      job->room = OrderedWriter::kInflatedAhead;
    }
    job->source = ImageJob::Source::ZlibFile;
    job->folder = folder;
    job->stem = name.Joined();
    job->line = line;
    order_.Submit(std::move(job));
    return;
  }
  BeforeItem();
  files_.Zlib(block, folder, name, line);
}

void ItemStore::StoreRaw(const BlockBuffer& block, Subfolder folder, const FileName& name,
                         const std::string& line) {
  BeforeItem();
  files_.Raw(block, folder, name, line);
}

void ItemStore::StoreContent(const FileContent& content, Subfolder folder, const FileName& name,
                             const std::string& line) {
  BeforeItem();
  files_.Content(content, folder, name, line);
}

void ItemStore::StoreContent(const FileContent& content, StreamSource& source, Subfolder folder,
                             const FileName& name, const std::string& line) {
  BeforeItem();
  files_.Content(content, folder, name, line, &source);
}

void ItemStore::StoreContent(const FileContent& /*content*/, Subfolder folder,
                             const FileName& name, const std::string& line,
                             const WriteResult& failure) {
  BeforeItem();
  files_.Stored(folder, name, failure, line);
}

void ItemStore::StoreInResourceFolder(const FileContent& content, const FileName& name,
                                      const std::string& line) {
  BeforeItem();
  files_.ResourceFolderItem(content, name, line);
}

void ItemStore::StoreBgra(const BlockBuffer& block, std::int32_t width, std::int32_t height,
                          Subfolder folder, const FileName& name, const std::string& line) {
  BeforeItem();
  files_.Bgra(block, width, height, folder, name, line);
}

void ItemStore::StoreStreamed(StreamSource& source, FileContent::Form form,
                              FileContent::PixelSize size, Subfolder folder, const FileName& name,
                              const std::string& line) {
  BeforeItem();
  files_.Streamed(source, form, size, folder, name, line);
}

void ItemStore::StoreImage(std::shared_ptr<ImageJob> job, const FileName& name) {
  if (name.size() > kLongestFileName) {
    // Not written under any name: stored at once, with the reason a run without --png gives.
    if (job->source == ImageJob::Source::Bgra) {
      StoreBgra(job->block, job->width, job->height, job->folder, name, job->line);
    } else {
      StoreZlib(job->block, job->folder, name, job->line);
    }
    return;
  }
  EndIfStopRequested(stop_);
  budget_.Count();
  constexpr std::string_view kBmp = ".bmp";
  job->stem = name.Joined();
  if (job->stem.ends_with(kBmp)) job->stem.resize(job->stem.size() - kBmp.size());
  order_.Submit(std::move(job));
}

void ItemStore::StoreLargeImage(StreamSource& source, const LargeImage& image, Subfolder folder,
                                const FileName& name, const std::string& line) {
  FinishPending();
  EndIfStopRequested(stop_);
  if (name.size() > kLongestFileName) {
    // Not written under any name: stored as without --png, with its reason.
    const bool pixels = image.source == LargeImage::Source::Bgra;
    StoreStreamed(source, pixels ? FileContent::Form::Bgra : FileContent::Form::Zlib,
                  {image.width, image.height}, folder, name, line);
    return;
  }
  budget_.Count();
  std::string stem = name.Joined();
  if (stem.ends_with(".bmp")) stem.resize(stem.size() - 4);
  files_.Large(source, image, folder, stem, line, &source);
}

void ItemStore::StartProgress(std::int64_t file_size) {
  scale_ = ProgressScale(file_size);
  budget_ = ItemBudget(file_size);
  WindowOperations& window = log_.window();
  window.SetProgressMinimum(0);
  window.SetProgressMaximum(scale_.maximum());
  window.SetProgressPosition(0);
}

}  // namespace korvane
