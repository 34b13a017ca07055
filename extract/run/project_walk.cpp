#include "run/project_walk.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "everything/kept_images.h"
#include "everything/section_output.h"
#include "gallery/gallery_page.h"
#include "common/format_versions.h"
#include "everything/sprite_motion.h"
#include "reading/header_check.h"
#include "writing/image_job.h"
#include "images/bmp_writer.h"
#include "writing/item_store.h"
#include "writing/large_image.h"
#include "layouts/fields.h"
#include "layouts/layouts.h"
#include "manifest/manifest_builder.h"
#include "reading/project_reader.h"
#include "reading/reader_layers.h"
#include "writing/resource_output.h"
#include "sections/sections.h"
#include "sections/whole_project.h"
#include "common/texts.h"
#include "common/stop_request.h"
#include "common/walk_failure.h"

namespace korvane {
namespace {

// What a run may write beyond kDeflateLargestRatio times the project file's size: the
// headers of the images of 8.x, which the file does not store, and room for a small file.
constexpr std::uint64_t kWriteBudgetSlack = std::uint64_t{16} << 20;

FileContent::Form FormOf(Content::Kind kind) {
  switch (kind) {
    case Content::Kind::Zlib: return FileContent::Form::Zlib;
    case Content::Kind::Raw: return FileContent::Form::Raw;
    case Content::Kind::Bgra: break;
  }
  return FileContent::Form::Bgra;
}

// The project file's name: what follows the last '/' of its path, extension kept.
std::string_view ProjectFileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The parts joined into one string of exactly their total length. Log lines hold names
// from the project file; built with chains of operator+, a string that grows may double
// its capacity, so one allocation could cost up to twice the names' length.
std::string Join(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  std::string joined;
  joined.reserve(size);
  for (const std::string_view part : parts) joined.append(part);
  return joined;
}

// Tells several observers of everything, in turn: the manifest's builder, the gallery page
// and the one a front end gave (RunOptions::observer), those of them there are.
class Observers final : public WalkObserver {
 public:
  explicit Observers(std::vector<WalkObserver*> observers) : all_(std::move(observers)) {}

  void WalkBegun(std::int32_t version) override {
    for (WalkObserver* o : all_) o->WalkBegun(version);
  }
  void LoadingBarMode(std::int32_t mode) override {
    for (WalkObserver* o : all_) o->LoadingBarMode(mode);
  }
  void SoundBegun(const std::string& name, const std::string& fragment,
                  const std::string& stored_name, const std::string& stored_fragment) override {
    for (WalkObserver* o : all_) o->SoundBegun(name, fragment, stored_name, stored_fragment);
  }
  void SpriteBegun(const std::string& name, const std::string& fragment) override {
    for (WalkObserver* o : all_) o->SpriteBegun(name, fragment);
  }
  void BackgroundBegun(const std::string& name, const std::string& fragment) override {
    for (WalkObserver* o : all_) o->BackgroundBegun(name, fragment);
  }
  void SoundRead(const SoundProperties& properties) override {
    for (WalkObserver* o : all_) o->SoundRead(properties);
  }
  void SpriteRead(const SpriteProperties& properties) override {
    for (WalkObserver* o : all_) o->SpriteRead(properties);
  }
  void BackgroundRead(const BackgroundProperties& properties) override {
    for (WalkObserver* o : all_) o->BackgroundRead(properties);
  }
  void FileExpected(FilePlace place, std::int32_t index) override {
    for (WalkObserver* o : all_) o->FileExpected(place, index);
  }
  void FileStored(Subfolder folder, const FileName& name, const WriteResult& result) override {
    for (WalkObserver* o : all_) o->FileStored(folder, name, result);
  }
  void ResourceFolderFileStored(const FileName& name, const WriteResult& result) override {
    for (WalkObserver* o : all_) o->ResourceFolderFileStored(name, result);
  }
  void SectionFileExpected(const char* kind, const std::string& name) override {
    for (WalkObserver* o : all_) o->SectionFileExpected(kind, name);
  }
  void PictureScale(std::int32_t scale) override {
    for (WalkObserver* o : all_) o->PictureScale(scale);
  }
  void GameInformationRead(const std::string& rtf, bool whole = true) override {
    for (WalkObserver* o : all_) o->GameInformationRead(rtf, whole);
  }
  void WalkEnded(const WalkReport& report) override {
    for (WalkObserver* o : all_) o->WalkEnded(report);
  }

 private:
  std::vector<WalkObserver*> all_;
};

// How many decimal digits `count` has (1 for anything below 10).
std::size_t DigitsOf(std::int32_t count) {
  std::size_t digits = 1;
  for (std::int64_t bound = 10; bound <= count; bound *= 10) ++digits;
  return digits;
}

class Walk final : public WalkItems {
 public:
  Walk(WindowOperations& window, const RunOptions& options)
      : window_(window), options_(options) {}

  WalkReport Run() {
    WalkReport report;
    // A failure ends the walk where it happened; what was written stays. When the project
    // file itself could not be read on, the log says so after the last item's lines, so
    // that a run cut short cannot pass for a complete one. A request to stop, or a window
    // operation that failed, is no fault of the file and adds no line.
    std::optional<WalkFailure> failure;
    try {
      Body();
      if (store_) store_->FinishPending();
    } catch (...) {
      failure = FailureOf(std::current_exception());
      Ended(report, *failure);
    }
    report.stopped_at =
        report.end == WalkEnd::Completed || !reader_ ? 0 : WithinFile(reader_->FieldStart());
    // Images still in conversion come first: their lines precede the line that ends the log.
    if (store_ && store_->has_pending()) EndPending(report);
    WriteGallery(report);
    if (report.project_cut_short && report.end == WalkEnd::CutShort) {
      // A part whose layout is not known yet: the log says so instead of calling the file
      // damaged.
      window_.AddLogLine(failure->kind() == WalkFailureKind::NotEstablished
                             ? texts::kLineNotYetReadBefore + failure->part() +
                                   texts::kLineNotYetReadAfter
                             : std::string(texts::kLineCutShort));
    } else if (failure && failure->kind() == WalkFailureKind::NotOpened) {
      window_.AddLogLine(texts::kLineNotReopened);
    }
    reader_.reset();
    if (store_) {
      report.written = store_->written();
      report.not_written = store_->not_written();
    }
    if (manifest_ && output_) report.manifest = WriteManifest(report);
    if (options_.observer && observer_) options_.observer->WalkEnded(report);
    window_.SetProgressPosition(window_.ProgressMaximum());
    // Any walk that did not reach its end says so in the summary, a stop asked for too.
    const bool cut_short = report.end != WalkEnd::Completed;
    window_.SetStatus(store_ ? store_->Summary(cut_short) : ItemStore::Summary(0, 0, cut_short));
    return report;
  }

 private:
  // The one place a failure of the walk is read: the core's own, thrown where it was found,
  // as it is (one thrown where no file is read, placed at the field read last); the standard
  // library's want of memory; and a front end's own failure (a window operation that
  // failed), which is no fault of the file. A failure to write what was `pending` at the end
  // is told by its own text, memory too.
  WalkFailure FailureOf(std::exception_ptr error, bool pending = false) const {
    const std::int64_t at = reader_ ? reader_->FieldStart() : 0;
    try {
      std::rethrow_exception(error);
    } catch (const WalkFailure& failure) {
      return failure.offset() < 0 ? failure.At(at) : failure;
    } catch (const std::bad_alloc& failure) {
      return {WalkFailureKind::OutOfMemory, pending ? failure.what() : "out of memory", at};
    } catch (const std::exception& failure) {
      return {WalkFailureKind::Internal, failure.what(), at};
    } catch (...) {
      return {WalkFailureKind::Internal, "unknown failure", at};
    }
  }

  // The report of a walk ended by `failure`.
  void Ended(WalkReport& report, const WalkFailure& failure) const {
    report.end = failure.kind() == WalkFailureKind::Stopped ? WalkEnd::Stopped : WalkEnd::CutShort;
    report.project_cut_short = failure.in_project();
    report.stop_reason = StopReason(failure);
  }

  // The images still in conversion when the walk ended early. A walk cut short by what it
  // read has stored every item before that point, so they are written and logged as they
  // would have been; after a stop, or a failure in writing or logging them, they are let go
  // unwritten, as if the walk had stopped just before the first of them.
  void EndPending(WalkReport& report) {
    if (report.end == WalkEnd::CutShort && !store_->pending_failed()) {
      try {
        store_->FinishPending();
      } catch (...) {
        const WalkFailure failure = FailureOf(std::current_exception(), /*pending=*/true);
        if (failure.kind() == WalkFailureKind::Stopped) report.end = WalkEnd::Stopped;
        report.stop_reason = StopReason(failure);
      }
    }
    store_->DropPending();
  }

  // A position the walk reached, as it is reported: never past the end of the file, where a
  // skip (which never looks at the file) may have moved the reader before the read that
  // failed.
  std::int64_t WithinFile(std::int64_t position) const {
    return reader_ ? std::clamp<std::int64_t>(position, 0, reader_->Size()) : 0;
  }

  // "stopped at byte P of S: CAUSE", P being where the field read last begins, or the end
  // of the file when that lies beyond it.
  std::string StopReason(const WalkFailure& failure) const {
    return "stopped at byte " + std::to_string(WithinFile(failure.offset())) + " of " +
           std::to_string(reader_ ? reader_->Size() : 0) + ": " + failure.what();
  }

  // The manifest, made from what the walk saw, into the resource folder: written as it is
  // made, never held whole.
  WriteResult WriteManifest(const WalkReport& report) {
    try {
      manifest_->WalkEnded(report);
      return output_->WriteResourceFolderFile({ManifestBuilder::kFileName},
                                              ManifestFile(*manifest_));
    } catch (const std::bad_alloc&) {
      return {WriteFailure::Other, ENOMEM};
    }
  }

  void Body() {
    window_.ClearLog();
    const std::string project = window_.ProjectPath();
    const std::string resource_folder = ResourceFolderOf(window_.OutputFolderPath(), project);
    output_ = options_.make_output ? options_.make_output(resource_folder, options_.stop)
                                   : std::make_unique<OutputFolder>(resource_folder, options_.stop);
    std::vector<WalkObserver*> observers;
    if (options_.manifest) {
      manifest_ = std::make_unique<ManifestBuilder>(std::string(ProjectFileName(project)));
      if (options_.everything) manifest_->ListSectionFiles();
      observers.push_back(manifest_.get());
    }
    if (options_.everything) {
      gallery_ = std::make_unique<GalleryPage>(std::string(ProjectFileName(project)));
      observers.push_back(gallery_.get());
    }
    if (options_.observer) observers.push_back(options_.observer);
    if (observers.size() == 1) {
      observer_ = observers.front();
    } else if (observers.size() > 1) {
      observers_.emplace(std::move(observers));
      observer_ = &*observers_;
    }
    store_.emplace(window_, *output_, options_.stop, observer_);
    store_->SetReadAhead(options_.read_ahead);
    reader_.emplace(project);
    FileReader& in = *reader_;
    std::int32_t version = kProjectVersion;
    if (options_.accepted == AcceptedVersions::All) {
      in.Skip(fields::kInt);  // the signature, tested by the header check
      version = in.ReadInt32();
    } else {
      in.Skip(2 * fields::kInt);  // the header check has tested both
    }
    const Layout layout = RequireVersion(version).layout;
    // No real project inflates to more than one deflate layer gives; only compressed data
    // inside compressed data can, and then an item that would pass it is damaged.
    budget_ = static_cast<std::uint64_t>(kDeflateLargestRatio) *
                  static_cast<std::uint64_t>(in.Size()) +
              kWriteBudgetSlack;
    output_->SetWriteBudget(budget_);
    if (options_.everything) kept_ = std::make_unique<KeptImages>(*output_);
    store_->StartProgress(in.Size());
    if (observer_) observer_->WalkBegun(version);

    switch (layout) {
      case Layout::Layout5: WalkLayout5(in, version, *this); break;
      case Layout::Layout6: WalkLayout6(in, version, *this); break;
      case Layout::Layout8: WalkLayout8(in, version, *this); break;
    }
    if (options_.everything) Everything(project, in, version);
  }

  // --everything: every section after the backgrounds, read to the end of the file and
  // written as it is read. Bytes after the last section are no damage to anything read or
  // written, so they end the walk as complete, with a line in the log that says how many.
  void Everything(const std::string& project, FileReader& in, std::int32_t version) {
    SectionOutput sections(*store_, *output_, observer_, version);
    sections.DrawRooms(*kept_, budget_);
    // A second reader of the same open file reads the objects' names ahead when a
    // collision event names an object later in the file.
    const std::int64_t sections_start = in.Position();
    sections.NameObjectsAhead(
        [&project, &in, version, sections_start](sections::SectionItems& items) {
          FileReader again(in, sections_start);
          sections::ReadSectionsAfterWalk(project, again, version, items);
        },
        options_.stop);
    try {
      sections::ReadSectionsAfterWalk(project, in, version, sections);
    } catch (...) {
      // A project cut short or damaged inside its rooms: the maps written so far still get
      // the tilesets they name. The walk then ends on the failure that cut it.
      if (FailureOf(std::current_exception()).in_project()) sections.FinishRoomsCutShort();
      throw;
    }
    SetProgress(in);
    // Said after the gallery page, which comes last of the files (see WriteGallery).
    bytes_left_ = sections::BytesAfter(in);
  }

  // --everything: the gallery page, once every other file is written (and with it, after a
  // walk cut short, what was written before the cut), logged and counted as an item; then
  // the note on bytes after the last section, which ends the log of a complete walk. A
  // walk asked to stop, or one that never read the project's version, makes no page.
  void WriteGallery(WalkReport& report) {
    if (!gallery_ || !store_ || !gallery_->begun() || report.end == WalkEnd::Stopped) return;
    try {
      store_->FinishPending();
      store_->Heading(texts::kHeadingGallery);
      // A large gallery is split into pages (GalleryPage::kItemsPerPage): index.html first,
      // then the others, each an item of its own, named in its line.
      for (std::size_t page = 0; page < gallery_->page_count(); ++page) {
        if (observer_) observer_->SectionFileExpected("gallery", "");
        const std::string file = gallery_->PageFile(page);
        store_->StoreInResourceFolder(GalleryFile(*gallery_, page), {file},
                                      page == 0 ? std::string(texts::kLineGallery)
                                                : Join({texts::kLineGallery, " ", file}));
      }
      if (bytes_left_ != 0) {
        store_->Line(texts::kLineBytesLeftBefore + std::to_string(bytes_left_) +
                     texts::kLineBytesLeftAfter);
      }
    } catch (...) {
      const WalkFailure failure = FailureOf(std::current_exception());
      report.end = failure.kind() == WalkFailureKind::Stopped ? WalkEnd::Stopped : WalkEnd::CutShort;
      report.stop_reason = StopReason(failure);
    }
  }

  // The items of every layout, named, logged and stored alike.
  void BeginLoading() override { store_->Heading(texts::kHeadingLoading); }
  void SetLoadingBarMode(std::int32_t mode) override {
    if (observer_) observer_->LoadingBarMode(mode);
  }
  void StoreBackBar(ProjectReader& in, Content content) override {
    Expect(FilePlace::BackBar);
    StoreImage(in, content, Subfolder::Loading, {texts::kFileBackBar}, texts::kLineBackBar);
  }
  void StoreFrontBar(ProjectReader& in, Content content) override {
    Expect(FilePlace::FrontBar);
    StoreImage(in, content, Subfolder::Loading, {texts::kFileFrontBar}, texts::kLineFrontBar);
  }
  void NoBars() override { store_->Line(texts::kLineNoBars); }
  void StoreLoadingImage(ProjectReader& in, Content content) override {
    Expect(FilePlace::LoadingImage);
    StoreImage(in, content, Subfolder::Loading, {texts::kFileLoadingImage},
               texts::kLineLoadingImage);
  }
  void NoLoadingImage() override { store_->Line(texts::kLineNoLoadingImage); }

  void BeginIcon() override { store_->Heading(texts::kHeadingIcon); }
  void StoreIcon(ProjectReader& in) override {
    Expect(FilePlace::Icon);
    Store(in, Content::Raw(), Subfolder::Icon, {texts::kFileIcon}, texts::kLineIcon);
  }

  void BeginSounds() override { store_->Heading(texts::kHeadingSounds); }
  void SoundExtensionRead(const std::string& extension) override {
    if (options_.tidy_names) extension_ = extension;
  }
  void BeginSound(std::string name, std::string stored_name) override {
    // With --tidy-names, a sound stored without a file name is named by its extension
    // instead, made safe as a stored name is, with the dot it may have been stored without.
    std::string file_end;
    if (options_.tidy_names && stored_name.empty() && !extension_.empty()) {
      file_end = SafeFileName(extension_[0] == '.' ? extension_ : "." + extension_);
    }
    extension_.clear();
    // Made safe in place: a long name is never held twice.
    if (observer_) {
      const std::string stored_as = SafeFileName(std::string_view(stored_name));
      const std::string fragment =
          store_->ClaimSound(name, file_end.empty() ? stored_as : file_end);
      observer_->SoundBegun(name, fragment, stored_name, stored_as);
      stored_ = stored_as;
      fragment_ = fragment;
    } else {
      // Made safe in place: a long name is never held twice.
      stored_ = SafeFileName(std::move(stored_name));
      fragment_ = store_->ClaimSound(std::move(name), file_end.empty() ? stored_ : file_end);
    }
    sound_file_end_ = std::move(file_end);
    sound_ = {};
  }
  void StoreSound(ProjectReader& in, Content content) override {
    Expect(FilePlace::Sound);
    Store(in, content, Subfolder::Sounds,
          {fragment_, "--", sound_file_end_.empty() ? stored_ : sound_file_end_},
          Join({" ", ItemStore::Shown(fragment_), " (", ItemStore::Shown(stored_), ")"}));
  }
  void SetSoundProperties(SoundProperties properties) override {
    Keep(std::move(properties), sound_, &WalkObserver::SoundRead);
  }

  void BeginSprites() override { store_->Heading(texts::kHeadingSprites); }
  void BeginSprite(std::string name) override {
    EndSprite();
    std::string kept_name = kept_ ? name : std::string();
    ClaimEntry(NameKind::Sprite, std::move(name), &WalkObserver::SpriteBegun);
    if (kept_) kept_->BeginSprite(slot_, std::move(kept_name), fragment_);
    store_->Line(Join({" ", ItemStore::Shown(fragment_)}));
    sprite_ = {};
    subimage_digits_ = 0;
  }
  void SubimageCountRead(std::int32_t count) override {
    if (options_.tidy_names) subimage_digits_ = DigitsOf(count);
    if (kept_) kept_->SetSubimageCount(count);
  }
  void StoreSubimage(ProjectReader& in, std::int32_t index, Content content) override {
    const std::string number = std::to_string(index);
    // --tidy-names: as many digits as the count has, so that the files sort in slot order.
    const std::string zeros(subimage_digits_ > number.size() ? subimage_digits_ - number.size() : 0,
                            '0');
    const std::string file_end = Join({"_", zeros, number, ".bmp"});
    Expect(FilePlace::Subimage, index);
    keep_slot_ = index;
    StoreImage(in, content, Subfolder::Sprites, {fragment_, file_end},
               texts::kLineSubimage + number, sprite_.transparent.value_or(false));
    keep_slot_ = -1;
  }
  void SetSpriteProperties(SpriteProperties properties) override {
    if (kept_) kept_->SetOrigin(properties.origin_x.value_or(0), properties.origin_y.value_or(0));
    Keep(std::move(properties), sprite_, &WalkObserver::SpriteRead);
  }
  // --everything: the sprite read last, its subimages all kept, seen in motion.
  void EndSprite() {
    SpriteFrames frames;
    if (kept_ && kept_->EndSprite(frames)) StoreSpriteMotion(*store_, observer_, *kept_, frames);
  }

  void BeginBackgrounds() override {
    EndSprite();
    store_->Heading(texts::kHeadingBackgrounds);
  }
  void BeginBackground(std::string name) override {
    ClaimEntry(NameKind::Background, std::move(name), &WalkObserver::BackgroundBegun);
    if (kept_) kept_->BeginBackground(slot_, fragment_);
    background_ = {};
  }
  void StoreBackground(ProjectReader& in, Content content) override {
    Expect(FilePlace::Background);
    keep_slot_ = 0;
    StoreImage(in, content, Subfolder::Backgrounds, {fragment_, ".bmp"},
               Join({" ", ItemStore::Shown(fragment_)}),
               background_.transparent.value_or(false));
    keep_slot_ = -1;
  }
  void SetBackgroundProperties(BackgroundProperties properties) override {
    if (kept_ && properties.tiling) kept_->SetTiling(*properties.tiling);
    Keep(std::move(properties), background_, &WalkObserver::BackgroundRead);
  }

  // Between two items: where a request to stop ends the walk.
  void SetProgress(const ProjectReader& in) override {
    EndIfStopRequested(store_->stop());
    store_->SetProgress(in.Position());
  }
  void EntrySlot(std::int32_t index) override { slot_ = index; }
  bool InflateAhead() const override { return options_.read_ahead; }

  // --everything: the image of a sprite's or background's slot, read whole, kept for what
  // is drawn from it later (KeptImages). `transparent`: the entry's flag.
  void KeepBlock(const BlockBuffer& block, Content content, bool transparent) {
    if (!kept_ || keep_slot_ < 0) return;
    const std::span<const std::uint8_t> bytes(block.data(), block.size());
    if (content.kind == Content::Kind::Zlib) {
      kept_->KeepZlibBmp(keep_slot_, bytes, transparent);
    } else if (content.kind == Content::Kind::Bgra) {
      kept_->KeepBgra(keep_slot_, bytes, content.width, content.height);
    }
  }
  // The same for pixels streamed into their file: `source` shows them to the kept images.
  bool KeepStream(StreamSource& source, Content content) {
    if (!kept_ || keep_slot_ < 0 || content.kind != Content::Kind::Bgra) return false;
    kept_->BeginBgraStream(keep_slot_, content.width, content.height);
    source.set_tap(kept_.get());
    return true;
  }

  // Claims a sprite's or background's name for fragment_. The observer, if any, is told
  // the name as read beside its fragment (the name is then kept for it, else moved in).
  void ClaimEntry(NameKind kind, std::string name,
                  void (WalkObserver::*begun)(const std::string&, const std::string&)) {
    if (observer_) {
      fragment_ = store_->ClaimEntry(kind, name);
      (observer_->*begun)(name, fragment_);
    } else {
      fragment_ = store_->ClaimEntry(kind, std::move(name));
    }
  }

  // Keeps an entry's properties in `kept` for its files, once the observer, if any, has
  // been told of them.
  template <typename Properties>
  void Keep(Properties properties, Properties& kept,
            void (WalkObserver::*read)(const Properties&)) {
    if (observer_) (observer_->*read)(properties);
    kept = std::move(properties);
  }

  void Expect(FilePlace place, std::int32_t index = 0) {
    if (observer_) observer_->FileExpected(place, index);
  }

  // Reads the item's block and stores it in its form. From an inflating reader the block
  // is streamed into its file as it is inflated, never held whole.
  void Store(ProjectReader& in, Content content, Subfolder folder, const FileName& name,
             const std::string& line, bool transparent = false) {
    ItemStore& store = *store_;
    if (in.Inflates()) {
      const std::int32_t length = in.ReadLength();
      if (content.kind == Content::Kind::Bgra &&
          !BgraSizeMatches(static_cast<std::size_t>(length), content.width, content.height)) {
        // Pixels that do not fill the declared size: passed over, a damaged item.
        in.Skip(length);
        block_.Resize(0);
        store.StoreBgra(block_, content.width, content.height, folder, name, line);
        return;
      }
      in.RequireAvailable(length, "a block");
      StreamSource source(in, length);
      const bool kept = KeepStream(source, content);
      store.StoreStreamed(source, FormOf(content.kind), {content.width, content.height}, folder,
                          name, line);
      if (kept) kept_->EndBgraStream();
      return;
    }
    switch (content.kind) {
      case Content::Kind::Zlib:
        in.ReadBlock(block_);
        KeepBlock(block_, content, transparent);
        store.StoreZlib(block_, folder, name, line);
        break;
      case Content::Kind::Raw:
        in.ReadBlock(block_);
        store.StoreRaw(block_, folder, name, line);
        break;
      case Content::Kind::Bgra:
        ReadBgra(in, in.ReadLength(), content, block_);
        KeepBlock(block_, content, transparent);
        store.StoreBgra(block_, content.width, content.height, folder, name, line);
        break;
    }
  }

  // An image's item: stored as any other without --png; with it, read into a block of its
  // own and handed over for conversion, while the walk reads on. `transparent`: the
  // sprite's or background's transparent flag (versions before 8).
  void StoreImage(ProjectReader& in, Content content, Subfolder folder, const FileName& name,
                  const std::string& line, bool transparent = false) {
    if (!options_.png || content.kind == Content::Kind::Raw) {
      Store(in, content, folder, name, line, transparent);
      return;
    }
    const std::int32_t length = in.ReadLength();
    const bool pixels = content.kind == Content::Kind::Bgra;
    const bool fits = !pixels || BgraSizeMatches(static_cast<std::size_t>(length), content.width,
                                                 content.height);
    if (in.Inflates() && fits && static_cast<std::size_t>(length) > kImageInMemory) {
      // Larger than what is converted in memory, and never held whole: converted as read.
      in.RequireAvailable(length, "a block");
      StreamSource source(in, length);
      const bool kept = KeepStream(source, content);
      store_->StoreLargeImage(
          source,
          {pixels ? LargeImage::Source::Bgra : LargeImage::Source::ZlibBmp, content.width,
           content.height, transparent},
          folder, name, line);
      if (kept) kept_->EndBgraStream();
      return;
    }
    auto job = std::make_shared<ImageJob>();
    if (pixels) {
      job->source = ImageJob::Source::Bgra;
      job->width = content.width;
      job->height = content.height;
      ReadBgra(in, length, content, job->block);
    } else {
      job->source = ImageJob::Source::ZlibBmp;
      job->key_bottom_left = transparent;
      in.ReadBlockOfLength(job->block, length);
    }
    KeepBlock(job->block, content, transparent);
    job->folder = folder;
    job->line = line;
    store_->StoreImage(std::move(job), name);
  }

  // The pixels of a Bgra item whose length was read. Pixels that do not fill the declared
  // size are not read at all: no memory is taken for a length that may be hostile, and the
  // item is damaged.
  static void ReadBgra(ProjectReader& in, std::int32_t length, Content content,
                       BlockBuffer& block) {
    if (BgraSizeMatches(static_cast<std::size_t>(length), content.width, content.height)) {
      in.ReadBlockOfLength(block, length);
    } else {
      in.Skip(length);
      block.Resize(0);
    }
  }

  WindowOperations& window_;
  const RunOptions& options_;
  std::unique_ptr<ResourceOutput> output_;
  std::unique_ptr<ManifestBuilder> manifest_;  // with RunOptions::manifest
  WalkObserver* observer_ = nullptr;           // told of everything the walk meets
  std::optional<ItemStore> store_;
  std::optional<FileReader> reader_;
  std::uint64_t budget_ = 0;  // what the run may write
  // --everything: the images of sprites and backgrounds kept for the rooms and animations;
  // the slot of the entry being read, and of the image being stored (-1 for none).
  std::unique_ptr<KeptImages> kept_;
  std::int32_t slot_ = 0;
  std::int32_t keep_slot_ = -1;
  BlockBuffer block_;
  std::string fragment_;  // the claimed name of the entry whose items are being stored
  std::string stored_;    // a sound's stored file name, made safe
  // --tidy-names: the extension read for the sound about to begin; the end of its file's
  // name when that is made from the extension (".mid"); the digits of a subimage number.
  std::string extension_;
  std::string sound_file_end_;
  std::size_t subimage_digits_ = 0;
  std::unique_ptr<GalleryPage> gallery_;  // with RunOptions::everything
  std::optional<Observers> observers_;    // when more than one observer is told
  std::int64_t bytes_left_ = 0;           // --everything: bytes after the last section
  // The properties of the entry being stored, as far as they have been read (empty before
  // its Set*Properties call).
  SoundProperties sound_;
  SpriteProperties sprite_;
  BackgroundProperties background_;
};

}  // namespace

WalkReport ExtractResources(WindowOperations& window, const RunOptions& options) {
  return Walk(window, options).Run();
}

std::string ResourceFolderOf(std::string_view output_folder, std::string_view project) {
  return Join({output_folder, "/", ProjectFileName(project), texts::kResourceFolderSuffix});
}

}  // namespace korvane
