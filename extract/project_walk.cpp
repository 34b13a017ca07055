#include "project_walk.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "item_store.h"
#include "project_reader.h"
#include "resource_output.h"
#include "texts.h"

namespace korvane {
namespace {

// The fields of a version-600 project that the walk passes over, by what they hold. The
// walk reads only what leads to the media: flags, markers, names, counts and blocks.
namespace layout {
// Signature, version, game id, GUID, settings version, display options, key options,
// priority and focus option: the loading-bar mode follows at this offset.
constexpr std::int64_t kHeader = 112;
// After the loading image: partly transparent, alpha and scale-bar options.
constexpr std::int64_t kLoadingOptions = 12;
// After the icon: the four error options, before the author's name.
constexpr std::int64_t kErrorOptions = 16;
// After the author: the game's version number and the time of the last change.
constexpr std::int64_t kVersionAndTime = 12;
// After the included files: their folder and two options, then the sounds' section version.
constexpr std::int64_t kIncludeOptionsAndSoundsVersion = 16;
// In a sound, after its name: the entry version and the sound's kind.
constexpr std::int64_t kSoundVersionAndKind = 8;
// In a sound, after its data: effects, volume, pan and the preload option.
constexpr std::int64_t kSoundOptions = 24;
// Before the sprite count and the background count: the section's version.
constexpr std::int64_t kSectionVersion = 4;
// In a sprite, after its name: entry version, size, bounding box, transparency, smoothing,
// preload, bounding-box mode, precise collision and origin.
constexpr std::int64_t kSpriteProperties = 56;
// In a background, after its name: entry version, size, transparency, smoothing, preload,
// tile-set use and the six tile measures.
constexpr std::int64_t kBackgroundProperties = 52;

// A loading-bar mode of 2: the bars are the project's own images.
constexpr std::int32_t kOwnBarImages = 2;
// An image marker of -1: no image follows.
constexpr std::int32_t kNoImage = -1;
}  // namespace layout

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

// Why the walk stopped, in words for the command line.
std::string StopCause(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

class Walk {
 public:
  Walk(WindowOperations& window, const RunOptions& options)
      : window_(window), options_(options) {}

  WalkReport Run() {
    WalkReport report;
    try {
      Body();
    } catch (...) {
      // A failure ends the walk where it happened; what was written stays.
      const bool stopped = [] {
        try {
          throw;
        } catch (const StopRequested&) {
          return true;
        } catch (...) {
          return false;
        }
      }();
      report.end = stopped ? WalkEnd::Stopped : WalkEnd::CutShort;
      report.stop_reason = "stopped at byte " + std::to_string(reader_ ? reader_->FieldStart() : 0) +
                           " of " + std::to_string(reader_ ? reader_->Size() : 0) + ": " +
                           StopCause(std::current_exception());
    }
    reader_.reset();
    if (store_) {
      report.written = store_->written();
      report.not_written = store_->not_written();
    }
    window_.SetProgressPosition(window_.ProgressMaximum());
    window_.SetStatus(store_ ? store_->Summary()
                             : texts::kSummaryBefore + std::string("0") + texts::kSummaryAfter);
    return report;
  }

 private:
  void Body() {
    window_.ClearLog();
    const std::string project = window_.ProjectPath();
    const std::string resource_folder =
        Join({window_.OutputFolderPath(), "/", ProjectFileName(project),
              texts::kResourceFolderSuffix});
    output_ = options_.make_output ? options_.make_output(resource_folder, options_.stop)
                                   : std::make_unique<OutputFolder>(resource_folder, options_.stop);
    store_.emplace(window_, *output_, options_.stop);
    reader_.emplace(project);
    ProjectReader& in = *reader_;
    ItemStore& store = *store_;
    in.Skip(layout::kHeader);
    store.StartProgress(in.Size());

    LoadingImages(in, store);
    Icon(in, store);
    PassOverSettings(in, store);
    Sounds(in, store);
    Sprites(in, store);
    Backgrounds(in, store);
  }

  void LoadingImages(ProjectReader& in, ItemStore& store) {
    store.Heading(texts::kHeadingLoading);
    if (in.ReadInt32() == layout::kOwnBarImages) {
      if (in.ReadInt32() != layout::kNoImage) {
        in.ReadBlock(block_);
        store.StoreZlib(block_, Subfolder::Loading, {texts::kFileBackBar}, texts::kLineBackBar);
      }
      store.SetProgress(in.Position());
      if (in.ReadInt32() != layout::kNoImage) {
        in.ReadBlock(block_);
        store.StoreZlib(block_, Subfolder::Loading, {texts::kFileFrontBar}, texts::kLineFrontBar);
      }
    } else {
      store.Line(texts::kLineNoBars);
    }
    store.SetProgress(in.Position());
    if (in.ReadInt32() != 0) {
      if (in.ReadInt32() != layout::kNoImage) {
        in.ReadBlock(block_);
        store.StoreZlib(block_, Subfolder::Loading, {texts::kFileLoadingImage},
                        texts::kLineLoadingImage);
      }
    } else {
      store.Line(texts::kLineNoLoadingImage);
    }
    store.SetProgress(in.Position());
  }

  void Icon(ProjectReader& in, ItemStore& store) {
    store.Heading(texts::kHeadingIcon);
    in.Skip(layout::kLoadingOptions);
    in.ReadBlock(block_);
    store.StoreRaw(block_, Subfolder::Icon, {texts::kFileIcon}, texts::kLineIcon);
    store.SetProgress(in.Position());
  }

  // Settings between the icon and the sounds that lead to no media: only their widths,
  // lengths and counts are read.
  void PassOverSettings(ProjectReader& in, ItemStore& store) {
    in.Skip(layout::kErrorOptions);
    in.SkipString();  // author
    in.Skip(layout::kVersionAndTime);
    in.SkipString();  // game information
    for (std::int32_t constants = in.ReadInt32(), i = 0; i < constants; ++i) {
      in.SkipString();  // name
      in.SkipString();  // value
    }
    for (std::int32_t included = in.ReadInt32(), i = 0; i < included; ++i) in.SkipString();
    in.Skip(layout::kIncludeOptionsAndSoundsVersion);
    store.SetProgress(in.Position());
  }

  void Sounds(ProjectReader& in, ItemStore& store) {
    store.Heading(texts::kHeadingSounds);
    for (std::int32_t sounds = in.ReadInt32(), i = 0; i < sounds; ++i) {
      if (in.ReadInt32() != 0) {
        std::string name = in.ReadName();
        in.Skip(layout::kSoundVersionAndKind);
        in.SkipString();  // extension
        const std::string stored_name = SafeFileName(in.ReadName());
        const std::string fragment = store.ClaimSound(std::move(name), stored_name);
        if (in.ReadInt32() != 0) {
          in.ReadBlock(block_);
          store.StoreZlib(block_, Subfolder::Sounds, {fragment, "--", stored_name},
                          Join({" ", ItemStore::Shown(fragment), " (",
                                ItemStore::Shown(stored_name), ")"}));
        }
        in.Skip(layout::kSoundOptions);
      }
      store.SetProgress(in.Position());
    }
    store.SetProgress(in.Position());
  }

  void Sprites(ProjectReader& in, ItemStore& store) {
    store.Heading(texts::kHeadingSprites);
    in.Skip(layout::kSectionVersion);
    for (std::int32_t sprites = in.ReadInt32(), i = 0; i < sprites; ++i) {
      if (in.ReadInt32() != 0) {
        const std::string fragment = store.ClaimEntry(NameKind::Sprite, in.ReadName());
        store.Line(Join({" ", ItemStore::Shown(fragment)}));
        in.Skip(layout::kSpriteProperties);
        for (std::int32_t slots = in.ReadInt32(), slot = 0; slot < slots; ++slot) {
          if (in.ReadInt32() != layout::kNoImage) {
            in.ReadBlock(block_);
            const std::string index = std::to_string(slot);
            const std::string file_end = Join({"_", index, ".bmp"});
            store.StoreZlib(block_, Subfolder::Sprites, {fragment, file_end},
                            texts::kLineSubimage + index);
            store.SetProgress(in.Position());
          }
        }
      }
      store.SetProgress(in.Position());
    }
  }

  void Backgrounds(ProjectReader& in, ItemStore& store) {
    store.Heading(texts::kHeadingBackgrounds);
    in.Skip(layout::kSectionVersion);
    for (std::int32_t backgrounds = in.ReadInt32(), i = 0; i < backgrounds; ++i) {
      if (in.ReadInt32() != 0) {
        const std::string fragment = store.ClaimEntry(NameKind::Background, in.ReadName());
        in.Skip(layout::kBackgroundProperties);
        for (std::int32_t images = in.ReadInt32(), image = 0; image < images; ++image) {
          if (in.ReadInt32() != layout::kNoImage) {
            in.ReadBlock(block_);
            store.StoreZlib(block_, Subfolder::Backgrounds, {fragment, ".bmp"},
                            Join({" ", ItemStore::Shown(fragment)}));
            store.SetProgress(in.Position());
          }
        }
      }
      store.SetProgress(in.Position());
    }
  }

  WindowOperations& window_;
  const RunOptions& options_;
  std::unique_ptr<ResourceOutput> output_;
  std::optional<ItemStore> store_;
  std::optional<ProjectReader> reader_;
  BlockBuffer block_;
};

}  // namespace

WalkReport ExtractResources(WindowOperations& window, const RunOptions& options) {
  return Walk(window, options).Run();
}

}  // namespace korvane
