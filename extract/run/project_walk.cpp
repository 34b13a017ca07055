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

#include "common/format_versions.h"
#include "common/texts.h"
#include "common/stop_request.h"
#include "common/walk_failure.h"
#include "images/bmp_writer.h"
#include "layouts/fields.h"
#include "layouts/layouts.h"
#include "reading/header_check.h"
#include "reading/project_reader.h"
#include "reading/reader_layers.h"
#include "run/run_outputs.h"
#include "sections/sections.h"
#include "writing/image_job.h"
#include "writing/item_store.h"
#include "writing/large_image.h"
#include "writing/resource_output.h"
#include "writing/walk_stage.h"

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

// How many decimal digits `count` has (1 for anything below 10).
std::size_t DigitsOf(std::int32_t count) {
  std::size_t digits = 1;
  for (std::int64_t bound = 10; bound <= count; bound *= 10) ++digits;
  return digits;
}

// The walk reads the project and stores its items; what the run adds to them (the
// manifest, the gallery, what --everything draws and reads on) are the stages RunOutputs
// composes from the options, called at the points walk_stage.h names.
class Walk final : public WalkItems, public WalkInProgress {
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
    StoreLast(report);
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
    if (outputs_) outputs_->WalkEnded(*output_, report);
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

  void Body() {
    window_.ClearLog();
    project_ = window_.ProjectPath();
    const std::string& project = project_;
    const std::string resource_folder = ResourceFolderOf(window_.OutputFolderPath(), project);
    output_ = options_.make_output ? options_.make_output(resource_folder, options_.stop)
                                   : std::make_unique<OutputFolder>(resource_folder, options_.stop,
                                                                    options_.read_ahead);
    outputs_ = RunOutputs::Compose(options_, std::string(ProjectFileName(project)));
    if (outputs_) {
      stages_ = outputs_.get();
      observer_ = outputs_->observer();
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
    stages_->Begin({*store_, *output_, observer_, project_, version, budget_, options_.stop});
    store_->StartProgress(in.Size());
    if (observer_) observer_->WalkBegun(version);

    switch (layout) {
      case Layout::Layout5: WalkLayout5(in, version, *this); break;
      case Layout::Layout6: WalkLayout6(in, version, *this); break;
      case Layout::Layout8: WalkLayout8(in, version, *this); break;
    }
    stages_->ReadOn(in, *this);
  }

  // The stages' last items, once every other file is written (and with it, after a walk
  // cut short, what was written before the cut). A failure among them ends the walk there.
  void StoreLast(WalkReport& report) {
    if (!store_) return;
    try {
      stages_->StoreLast(*store_, report);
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
    const Subfolder folder = Expect(FilePlace::BackBar);
    StoreImage(in, content, folder, {texts::kFileBackBar}, texts::kLineBackBar);
  }
  void StoreFrontBar(ProjectReader& in, Content content) override {
    const Subfolder folder = Expect(FilePlace::FrontBar);
    StoreImage(in, content, folder, {texts::kFileFrontBar}, texts::kLineFrontBar);
  }
  void NoBars() override { store_->Line(texts::kLineNoBars); }
  void StoreLoadingImage(ProjectReader& in, Content content) override {
    const Subfolder folder = Expect(FilePlace::LoadingImage);
    StoreImage(in, content, folder, {texts::kFileLoadingImage},
               texts::kLineLoadingImage);
  }
  void NoLoadingImage() override { store_->Line(texts::kLineNoLoadingImage); }

  void BeginIcon() override { store_->Heading(texts::kHeadingIcon); }
  void StoreIcon(ProjectReader& in) override {
    const Subfolder folder = Expect(FilePlace::Icon);
    Store(in, Content::Raw(), folder, {texts::kFileIcon}, texts::kLineIcon);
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
    const Subfolder folder = Expect(FilePlace::Sound);
    Store(in, content, folder,
          {fragment_, "--", sound_file_end_.empty() ? stored_ : sound_file_end_},
          Join({" ", ItemStore::Shown(fragment_), " (", ItemStore::Shown(stored_), ")"}));
  }
  void SetSoundProperties(SoundProperties properties) override {
    Keep(std::move(properties), sound_, &WalkObserver::SoundRead);
  }

  void BeginSprites() override { store_->Heading(texts::kHeadingSprites); }
  void BeginSprite(std::string name) override {
    stages_->SpriteEnded();
    ClaimEntry(NameKind::Sprite, name, &WalkObserver::SpriteBegun);
    stages_->SpriteBegun(slot_, name, fragment_);
    store_->Line(Join({" ", ItemStore::Shown(fragment_)}));
    sprite_ = {};
    subimage_digits_ = 0;
  }
  void SubimageCountRead(std::int32_t count) override {
    if (options_.tidy_names) subimage_digits_ = DigitsOf(count);
    stages_->SubimageCountRead(count);
  }
  void StoreSubimage(ProjectReader& in, std::int32_t index, Content content) override {
    const std::string number = std::to_string(index);
    // --tidy-names: as many digits as the count has, so that the files sort in slot order.
    const std::string zeros(subimage_digits_ > number.size() ? subimage_digits_ - number.size() : 0,
                            '0');
    const std::string file_end = Join({"_", zeros, number, ".bmp"});
    const Subfolder folder = Expect(FilePlace::Subimage, index);
    keep_slot_ = index;
    StoreImage(in, content, folder, {fragment_, file_end},
               texts::kLineSubimage + number, sprite_.transparent.value_or(false));
    keep_slot_ = -1;
  }
  void SetSpriteProperties(SpriteProperties properties) override {
    stages_->SpriteRead(properties);
    Keep(std::move(properties), sprite_, &WalkObserver::SpriteRead);
  }
  void BeginBackgrounds() override {
    stages_->SpriteEnded();
    store_->Heading(texts::kHeadingBackgrounds);
  }
  void BeginBackground(std::string name) override {
    ClaimEntry(NameKind::Background, name, &WalkObserver::BackgroundBegun);
    stages_->BackgroundBegun(slot_, fragment_);
    background_ = {};
  }
  void StoreBackground(ProjectReader& in, Content content) override {
    const Subfolder folder = Expect(FilePlace::Background);
    keep_slot_ = 0;
    StoreImage(in, content, folder, {fragment_, ".bmp"},
               Join({" ", ItemStore::Shown(fragment_)}),
               background_.transparent.value_or(false));
    keep_slot_ = -1;
  }
  void SetBackgroundProperties(BackgroundProperties properties) override {
    stages_->BackgroundRead(properties);
    Keep(std::move(properties), background_, &WalkObserver::BackgroundRead);
  }

  // Between two items: where a request to stop ends the walk.
  void SetProgress(const ProjectReader& in) override {
    EndIfStopRequested(store_->stop());
    store_->SetProgress(in.Position());
  }
  bool InProject(std::exception_ptr failure) const override {
    return FailureOf(failure).in_project();
  }
  void EntrySlot(std::int32_t index) override { slot_ = index; }
  bool InflateAhead() const override { return options_.read_ahead; }

  // The image of a sprite's or background's slot, read whole, shown to the stages (which
  // keep it for what is drawn from it later). `transparent`: the entry's flag.
  void KeepBlock(const BlockBuffer& block, Content content, bool transparent) {
    if (keep_slot_ >= 0) stages_->ImageRead(keep_slot_, block, content, transparent);
  }
  // The same for an image streamed into its file: `source` shows its bytes to the tap a
  // stage gives, if one does; true then, and the stage is told of the end (ImageStreamEnded).
  bool KeepStream(StreamSource& source, Content content) {
    if (keep_slot_ < 0) return false;
    SourceTap* tap = stages_->ImageStreamBegun(keep_slot_, content);
    if (tap) source.set_tap(tap);
    return tap != nullptr;
  }

  // Claims a sprite's or background's name for fragment_. The observer, if any, is told
  // the name as read beside its fragment; with stages to tell after it the name is kept
  // for them, else moved in.
  void ClaimEntry(NameKind kind, std::string& name,
                  void (WalkObserver::*begun)(const std::string&, const std::string&)) {
    if (observer_ || outputs_) {
      fragment_ = store_->ClaimEntry(kind, name);
      if (observer_) (observer_->*begun)(name, fragment_);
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

  // The observer, if any, is told of the file about to be stored for `place`; returns the
  // folder it goes into.
  Subfolder Expect(FilePlace place, std::int32_t index = 0) {
    if (observer_) observer_->FileExpected(place, index);
    return FolderOf(place);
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
      if (kept) stages_->ImageStreamEnded();
      return;
    }
    switch (content.kind) {
      case Content::Kind::Zlib: {
        const std::int32_t length = in.ReadLength();
        store.BeforeZlibBlock(length);
        in.ReadBlockOfLength(block_, length);
        KeepBlock(block_, content, transparent);
        store.StoreZlib(block_, folder, name, line);
        break;
      }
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
      if (kept) stages_->ImageStreamEnded();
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
  std::string project_;  // the project file's path
  // The stages the options ask for (none: nullptr, and stages_ the one that does nothing).
  std::unique_ptr<RunOutputs> outputs_;
  WalkStage no_stages_;
  WalkStage* stages_ = &no_stages_;
  WalkObserver* observer_ = nullptr;           // told of everything the walk meets
  std::optional<ItemStore> store_;
  std::optional<FileReader> reader_;
  std::uint64_t budget_ = 0;  // what the run may write
  // The slot of the entry being read, and of the image being stored (-1 for none).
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
