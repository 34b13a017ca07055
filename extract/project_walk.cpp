#include "project_walk.h"

#include <algorithm>
#include <initializer_list>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "images/bmp_writer.h"
#include "layouts/layouts.h"
#include "project_reader.h"
#include "resource_output.h"
#include "texts.h"

namespace korvane {
namespace {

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

// One run of the walk: the window, the output tree and the counts that every layout
// shares. The layouts (layouts/) read the fields and hand each item here.
class Walk final : public WalkItems {
 public:
  Walk(WindowOperations& window, AcceptedVersions accepted)
      : window_(window), accepted_(accepted) {}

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
    FileReader& in = *reader_;
    std::int32_t version = kProjectVersion;
    if (accepted_ == AcceptedVersions::All) {
      in.Skip(4);  // the signature, tested by the header check
      version = in.ReadInt32();
    } else {
      in.Skip(8);  // the header check has tested both
    }
    size_ = in.Size();
    shift_ = ProgressShift(size_);
    window_.SetProgressMinimum(0);
    window_.SetProgressMaximum(static_cast<std::int32_t>(size_ >> shift_));
    window_.SetProgressPosition(0);

    switch (version) {
      case 500: case 510: case 530: WalkLayout5(in, version, *this); break;
      case 800: case 810: WalkLayout8(in, version, *this); break;
      default: WalkLayout6(in, version, *this); break;
    }
  }

  void BeginLoading() override { Heading(texts::kHeadingLoading); }
  void StoreBackBar(ProjectReader& in, Content content) override {
    Store(in, content, texts::kFolderLoading, texts::kFileBackBar, texts::kLineBackBar);
  }
  void StoreFrontBar(ProjectReader& in, Content content) override {
    Store(in, content, texts::kFolderLoading, texts::kFileFrontBar, texts::kLineFrontBar);
  }
  void NoBars() override { window_.AddLogLine(texts::kLineNoBars); }
  void StoreLoadingImage(ProjectReader& in, Content content) override {
    Store(in, content, texts::kFolderLoading, texts::kFileLoadingImage,
          texts::kLineLoadingImage);
  }
  void NoLoadingImage() override { window_.AddLogLine(texts::kLineNoLoadingImage); }

  void BeginIcon() override { Heading(texts::kHeadingIcon); }
  void StoreIcon(ProjectReader& in) override {
    Store(in, Content::Raw(), texts::kFolderIcon, texts::kFileIcon, texts::kLineIcon);
  }

  void BeginSounds() override { Heading(texts::kHeadingSounds); }
  void StoreSound(ProjectReader& in, const std::string& name, const std::string& stored_name,
                  Content content) override {
    const std::string safe = SafeFileName(name);
    const std::string safe_stored = SafeFileName(stored_name);
    Store(in, content, texts::kFolderSounds, Join({safe, "--", safe_stored}),
          Join({" ", safe, " (", safe_stored, ")"}));
  }

  void BeginSprites() override { Heading(texts::kHeadingSprites); }
  void BeginSprite(const std::string& name) override {
    sprite_ = SafeFileName(name);
    window_.AddLogLine(Join({" ", sprite_}));
  }
  void StoreSubimage(ProjectReader& in, std::int32_t index, Content content) override {
    const std::string number = std::to_string(index);
    Store(in, content, texts::kFolderSprites, Join({sprite_, "_", number, ".bmp"}),
          texts::kLineSubimage + number);
  }

  void BeginBackgrounds() override { Heading(texts::kHeadingBackgrounds); }
  void StoreBackground(ProjectReader& in, const std::string& name, Content content) override {
    const std::string safe = SafeFileName(name);
    Store(in, content, texts::kFolderBackgrounds, Join({safe, ".bmp"}), Join({" ", safe}));
  }

  // The bar shows the read position, which a skip may have carried past the end of the
  // file; it is held at the size the bar was set to, so it never runs beyond its maximum.
  void SetProgress(const ProjectReader& in) override {
    const std::int64_t position = std::min(in.Position(), size_);
    window_.SetProgressPosition(static_cast<std::int32_t>(position >> shift_));
  }

  // Read the item's block, create its subfolder, write its file, log it and count it.
  void Store(ProjectReader& in, Content content, const char* folder, const std::string& file,
             const std::string& line) {
    const std::int32_t length = in.ReadLength();
    const bool damaged = content.kind == Content::Kind::Bgra &&
                         !BgraSizeMatches(static_cast<std::size_t>(length), content.width,
                                          content.height);
    if (damaged) {
      // Pixels that do not fill the declared size are not read at all: the file stays
      // empty, and no memory is taken for a length that may be hostile.
      in.Skip(length);
      block_.Resize(0);
    } else {
      in.ReadBlockOfLength(block_, length);
    }
    const std::string subfolder = Join({prefix_, folder});
    CreateSubfolder(subfolder);
    const std::string path = Join({subfolder, "/", file});
    switch (content.kind) {
      case Content::Kind::Zlib: InflateBlockToFile(block_.data(), block_.size(), path); break;
      case Content::Kind::Raw: WriteBlockToFile(block_.data(), block_.size(), path); break;
      case Content::Kind::Bgra:
        if (damaged) {
          WriteBlockToFile(nullptr, 0, path);
        } else {
          WriteBgraAsBmpFile(block_.data(), block_.size(), content.width, content.height, path);
        }
        break;
    }
    window_.AddLogLine(line);
    ++count_;
  }

  void Heading(const char* text) {
    window_.SetLogStyle(LogStyle::Bold);
    window_.AddLogLine(text);
    window_.SetLogStyle(LogStyle::Plain);
  }

  WindowOperations& window_;
  AcceptedVersions accepted_;
  std::optional<FileReader> reader_;
  BlockBuffer block_;
  std::string prefix_;
  std::string sprite_;  // the safe name of the sprite whose subimages are being stored
  std::int64_t count_ = 0;
  std::int64_t size_ = 0;  // the file's size when it was opened: the bar's full scale
  int shift_ = 0;
};

}  // namespace

WalkEnd ExtractResources(WindowOperations& window, AcceptedVersions accepted) {
  return Walk(window, accepted).Run();
}

}  // namespace korvane
