#include "project_walk.h"

#include <algorithm>
#include <initializer_list>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "project_reader.h"
#include "resource_output.h"
#include "texts.h"

namespace korvane {
namespace {

using Writer = void (*)(const std::uint8_t*, std::size_t, const std::string&) noexcept;

// The project file's name: what follows the last '/' of its path, extension kept.
std::string ProjectFileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The parts joined into one string of exactly their total length. Paths and log lines hold
// names from the project file; built with chains of operator+, a string that grows may
// double its capacity, so one allocation could cost up to twice the names' length. Joined
// here, none costs more than the project file's size plus the fixed texts around it.
std::string Join(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  std::string joined;
  joined.reserve(size);
  for (const std::string_view part : parts) joined.append(part);
  return joined;
}

// The progress bar holds 32-bit values. A file larger than that is shown at a coarser
// scale: every byte position is divided by the same power of two, so the bar still rises
// monotonically and ends full. Files up to 2 GiB are shown byte for byte.
int ProgressShift(std::int64_t size) {
  int shift = 0;
  while ((size >> shift) > std::numeric_limits<std::int32_t>::max()) ++shift;
  return shift;
}

class Walk {
 public:
  explicit Walk(WindowOperations& window) : window_(window) {}

  WalkEnd Run() {
    WalkEnd end = WalkEnd::Completed;
    try {
      Body();
    } catch (...) {
      // A failure ends the walk silently where it happened; what was written stays.
      end = WalkEnd::CutShort;
    }
    reader_.reset();
    window_.SetProgressPosition(window_.ProgressMaximum());
    window_.SetStatus(texts::kSummaryBefore + std::to_string(count_) + texts::kSummaryAfter);
    return end;
  }

 private:
  void Body() {
    window_.ClearLog();
    const std::string project = window_.ProjectPath();
    const std::string resource_folder =
        window_.OutputFolderPath() + "/" + ProjectFileName(project) + texts::kResourceFolderSuffix;
    CreateFolder(resource_folder);
    prefix_ = resource_folder + "/";
    reader_.emplace(project);
    ProjectReader& in = *reader_;
    in.Skip(112);
    size_ = in.Size();
    shift_ = ProgressShift(size_);
    window_.SetProgressMinimum(0);
    window_.SetProgressMaximum(static_cast<std::int32_t>(size_ >> shift_));
    window_.SetProgressPosition(0);

    LoadingImages(in);
    Icon(in);
    PassOverStretch(in);
    Sounds(in);
    Sprites(in);
    Backgrounds(in);
  }

  void LoadingImages(ProjectReader& in) {
    Heading(texts::kHeadingLoading);
    if (in.ReadInt32() == 2) {
      if (in.ReadInt32() != -1) {
        Store(in, texts::kFolderLoading, texts::kFileBackBar, InflateBlockToFile,
              texts::kLineBackBar);
      }
      SetProgress();
      if (in.ReadInt32() != -1) {
        Store(in, texts::kFolderLoading, texts::kFileFrontBar, InflateBlockToFile,
              texts::kLineFrontBar);
      }
    } else {
      window_.AddLogLine(texts::kLineNoBars);
    }
    SetProgress();
    if (in.ReadInt32() != 0) {
      if (in.ReadInt32() != -1) {
        Store(in, texts::kFolderLoading, texts::kFileLoadingImage, InflateBlockToFile,
              texts::kLineLoadingImage);
      }
    } else {
      window_.AddLogLine(texts::kLineNoLoadingImage);
    }
    SetProgress();
  }

  void Icon(ProjectReader& in) {
    Heading(texts::kHeadingIcon);
    in.Skip(12);
    Store(in, texts::kFolderIcon, texts::kFileIcon, WriteBlockToFile, texts::kLineIcon);
    SetProgress();
  }

  // Settings between the icon and the sounds that lead to no media: only their widths,
  // lengths and counts are read.
  void PassOverStretch(ProjectReader& in) {
    in.Skip(16);
    in.SkipString();
    in.Skip(12);
    in.SkipString();
    for (std::int32_t pairs = in.ReadInt32(), i = 0; i < pairs; ++i) {
      in.SkipString();
      in.SkipString();
    }
    for (std::int32_t entries = in.ReadInt32(), i = 0; i < entries; ++i) in.SkipString();
    in.Skip(16);
    SetProgress();
  }

  void Sounds(ProjectReader& in) {
    Heading(texts::kHeadingSounds);
    for (std::int32_t sounds = in.ReadInt32(), i = 0; i < sounds; ++i) {
      if (in.ReadInt32() != 0) {
        const std::string name = SafeFileName(in.ReadName());
        in.Skip(8);
        in.SkipString();
        const std::string stored_name = SafeFileName(in.ReadName());
        if (in.ReadInt32() != 0) {
          Store(in, texts::kFolderSounds, Join({name, "--", stored_name}), InflateBlockToFile,
                Join({" ", name, " (", stored_name, ")"}));
        }
        in.Skip(24);
      }
      SetProgress();
    }
    SetProgress();
  }

  void Sprites(ProjectReader& in) {
    Heading(texts::kHeadingSprites);
    in.Skip(4);
    for (std::int32_t sprites = in.ReadInt32(), i = 0; i < sprites; ++i) {
      if (in.ReadInt32() != 0) {
        const std::string name = SafeFileName(in.ReadName());
        window_.AddLogLine(Join({" ", name}));
        in.Skip(56);
        for (std::int32_t slots = in.ReadInt32(), slot = 0; slot < slots; ++slot) {
          if (in.ReadInt32() != -1) {
            const std::string index = std::to_string(slot);
            Store(in, texts::kFolderSprites, Join({name, "_", index, ".bmp"}), InflateBlockToFile,
                  texts::kLineSubimage + index);
            SetProgress();
          }
        }
      }
      SetProgress();
    }
  }

  void Backgrounds(ProjectReader& in) {
    Heading(texts::kHeadingBackgrounds);
    in.Skip(4);
    for (std::int32_t backgrounds = in.ReadInt32(), i = 0; i < backgrounds; ++i) {
      if (in.ReadInt32() != 0) {
        const std::string name = SafeFileName(in.ReadName());
        in.Skip(52);
        for (std::int32_t images = in.ReadInt32(), image = 0; image < images; ++image) {
          if (in.ReadInt32() != -1) {
            Store(in, texts::kFolderBackgrounds, Join({name, ".bmp"}), InflateBlockToFile,
                  Join({" ", name}));
            SetProgress();
          }
        }
      }
      SetProgress();
    }
  }

  // Read the item's block, create its subfolder, write its file, log it and count it.
  void Store(ProjectReader& in, const char* folder, const std::string& file, Writer writer,
             const std::string& line) {
    in.ReadBlock(block_);
    const std::string subfolder = Join({prefix_, folder});
    CreateSubfolder(subfolder);
    writer(block_.data(), block_.size(), Join({subfolder, "/", file}));
    window_.AddLogLine(line);
    ++count_;
  }

  void Heading(const char* text) {
    window_.SetLogStyle(LogStyle::Bold);
    window_.AddLogLine(text);
    window_.SetLogStyle(LogStyle::Plain);
  }

  // The bar shows the read position, which a skip may have carried past the end of the
  // file; it is held at the size the bar was set to, so it never runs beyond its maximum.
  void SetProgress() {
    const std::int64_t position = std::min(reader_->Position(), size_);
    window_.SetProgressPosition(static_cast<std::int32_t>(position >> shift_));
  }

  WindowOperations& window_;
  std::optional<ProjectReader> reader_;
  BlockBuffer block_;
  std::string prefix_;
  std::int64_t count_ = 0;
  std::int64_t size_ = 0;  // the file's size when it was opened: the bar's full scale
  int shift_ = 0;
};

}  // namespace

WalkEnd ExtractResources(WindowOperations& window) { return Walk(window).Run(); }

}  // namespace korvane
