#include "writer_calls.h"

#include "images/png_writer.h"
#include "images/webp_animation.h"

#include <memory>
#include <set>

#include <nlohmann/json.hpp>

#include "allocation_watch.h"
#include "checks.h"
#include "everything/text_content.h"
#include "gm6_fixture.h"
#include "scratch.h"

namespace korvane::hostile {
namespace {

std::vector<WriterCall>& Calls() {
  static std::vector<WriterCall> calls;
  return calls;
}

// The encoding of the project being run (its header's version), for the code files.
NameEncoding& RunEncoding() {
  static NameEncoding encoding = NameEncoding::Cp1250;
  return encoding;
}

WriterCall::Kind KindOf(const FileContent& content) {
  if (dynamic_cast<const CodeContent*>(&content) != nullptr) return WriterCall::Kind::Code;
  // The JSON documents of --everything are copied from the scratch file they were composed
  // in. One composed in memory (when no scratch file could be opened) is a raw content
  // whose source is its text, and the game information's RTF its stored bytes: both are
  // compared as written (Write). A media item's stored name may end in ".json" too, so the
  // kind of content decides, not the name.
  // A room's picture is copied from the scratch file it was encoded into, and is a picture.
  // A room's Tiled map or a tileset is copied from the XML document composed there.
  if (const auto* copy = dynamic_cast<const ScratchCopy*>(&content)) {
    switch (copy->holds()) {
      case ScratchCopy::Holds::Picture: return WriterCall::Kind::Picture;
      case ScratchCopy::Holds::Xml: return WriterCall::Kind::Xml;
      case ScratchCopy::Holds::Json: return WriterCall::Kind::Json;
    }
  }
  // A picture the walk draws or encodes itself (a room, a sprite's strip or animation, a
  // large image of --png), whose pixels the pictures' own tests check.
  if (dynamic_cast<const PngContent*>(&content) != nullptr ||
      dynamic_cast<const WebpAnimationContent*>(&content) != nullptr) {
    return WriterCall::Kind::Picture;
  }
  switch (content.form()) {
    case FileContent::Form::Zlib: return WriterCall::Kind::Inflate;
    case FileContent::Form::Raw: return WriterCall::Kind::Write;
    case FileContent::Form::Bgra: return WriterCall::Kind::Bgra;
  }
  return WriterCall::Kind::Write;
}

// Adds the bytes a streamed content reads to the block of the call it belongs to.
class BlockTap final : public SourceTap {
 public:
  explicit BlockTap(std::size_t index) : index_(index) {}
  void Seen(const std::uint8_t* data, std::size_t count) override {
    const Unwatched bookkeeping;
    Calls()[index_].block.append(reinterpret_cast<const char*>(data), count);
  }

 private:
  std::size_t index_;
};

// Notes each file the walk asks for, then has the real output write it.
class RecordingOutput final : public ResourceOutput {
 public:
  RecordingOutput(const std::string& resource_folder, const std::atomic<bool>* stop)
      : resource_folder_(resource_folder), real_(resource_folder, stop) {}

  WriteResult WriteFile(Subfolder folder, const FileName& name,
                        const FileContent& content) noexcept override {
    std::size_t index = 0;
    {
      const Unwatched bookkeeping;
      const auto source = content.source();
      const auto size = content.pixel_size();
      const std::string path = resource_folder_ + "/" + SubfolderName(folder) + "/" + name.Joined();
      Calls().push_back({KindOf(content), path,
                         std::string(reinterpret_cast<const char*>(source.data()), source.size()),
                         {}, size.width, size.height, RunEncoding()});
      index = Calls().size() - 1;
    }
    // A content streamed from the project shows its bytes as the file is made.
    BlockTap tap(index);
    if (content.streamed()) content.Tap(&tap);
    const WriteResult result = real_.WriteFile(folder, name, content);
    if (content.streamed()) content.Tap(nullptr);
    Calls()[index].result = result;
    return result;
  }

  // The gallery page (--everything), in the resource folder itself.
  WriteResult WriteResourceFolderItem(const FileName& name,
                                      const FileContent& content) noexcept override {
    std::size_t index = 0;
    {
      const Unwatched bookkeeping;
      Calls().push_back({WriterCall::Kind::Page, resource_folder_ + "/" + name.Joined(), {}, {}});
      index = Calls().size() - 1;
    }
    const WriteResult result = real_.WriteResourceFolderItem(name, content);
    Calls()[index].result = result;
    return result;
  }

  void SetWriteBudget(std::uint64_t bytes) override { real_.SetWriteBudget(bytes); }
  std::unique_ptr<ScratchFile> OpenScratch(Subfolder folder,
                                           WriteResult& failure) noexcept override {
    return real_.OpenScratch(folder, failure);
  }

 private:
  std::string resource_folder_;
  OutputFolder real_;
};

}  // namespace

std::string WrongFile(const WriterCall& call, const std::string& content) {
  const bool damaged = call.result.failure == WriteFailure::Damaged;
  std::string expected;
  std::string shown = content;
  switch (call.kind) {
    case WriterCall::Kind::Write:
      // Damaged: past the run's write budget, made empty.
      expected = damaged ? std::string() : call.block;
      break;
    case WriterCall::Kind::Code:
      expected = damaged ? std::string() : DecodeName(call.block, call.encoding);
      break;
    case WriterCall::Kind::Json:
      if (damaged) break;
      if (!nlohmann::json::accept(content)) {
        return "holds " + std::to_string(content.size()) + " bytes that are not a JSON document";
      }
      return {};
    case WriterCall::Kind::Page:
      // The walk's own composition, which the gallery's tests check in a browser: here only
      // that it is a whole page (or, past the write budget, empty).
      if (damaged) break;
      if (!content.starts_with("<!DOCTYPE html>\n") || !content.ends_with("</html>\n")) {
        return "holds " + std::to_string(content.size()) + " bytes that are not a whole page";
      }
      return {};
    case WriterCall::Kind::Xml:
      // The walk's own composition, which the maps' tests load in Tiled: here only that it
      // is a whole map or tileset (or, past the write budget, empty).
      if (damaged) break;
      if (!content.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") ||
          !(content.ends_with("</map>\n") || content.ends_with("</tileset>\n"))) {
        return "holds " + std::to_string(content.size()) + " bytes that are not a whole map or tileset";
      }
      return {};
    case WriterCall::Kind::Picture:
      // Only that it is a whole PNG or WebP file (or, past the write budget, empty).
      if (damaged) break;
      if (!content.starts_with("\x89PNG\r\n\x1a\n") &&
          !(content.starts_with("RIFF") && content.size() >= 12 && content.compare(8, 4, "WEBP") == 0)) {
        return "holds " + std::to_string(content.size()) + " bytes that are not a PNG or WebP picture";
      }
      return {};
    case WriterCall::Kind::Inflate:
      expected = damaged ? std::string() : ExpectedInflatedContent(call.block);
      break;
    case WriterCall::Kind::Bgra: {
      const bool fits = call.width > 0 && call.height > 0 &&
                        std::uint64_t{4} * static_cast<std::uint64_t>(call.width) *
                                static_cast<std::uint64_t>(call.height) == call.block.size();
      if (fits == damaged) {
        return std::string(damaged ? "pixels that fill " : "pixels that do not fill ") +
               std::to_string(call.width) + " x " + std::to_string(call.height) +
               (damaged ? " were counted as damaged" : " were not counted as damaged");
      }
      if (fits) {
        expected = fixture::ShownImage(call.width, call.height, call.block);
        shown = fixture::BmpPixels(content);
      }
      break;
    }
  }
  if (shown == expected) return {};
  return "holds " + std::to_string(content.size()) + " bytes that are not the " +
         std::to_string(expected.size()) + " due";
}

const std::vector<WriterCall>& WriterCalls() { return Calls(); }

void ClearWriterCalls() {
  const Unwatched bookkeeping;
  Calls().clear();
  Calls().shrink_to_fit();
}

RunOptions RecordingRunOptions() {
  RunOptions options;
  options.make_output = [](const std::string& resource_folder, const std::atomic<bool>* stop) {
    return std::make_unique<RecordingOutput>(resource_folder, stop);
  };
  return options;
}

WatchedRun RunWatched(const RunFolders& folders, std::string_view project,
                      AcceptedVersions accepted, bool everything) {
  PutFile(folders.project, project);
  // The version follows the signature; a header too short for it is refused before any
  // code is written.
  std::int32_t version = 0;
  if (project.size() >= 8) {
    for (int i = 7; i >= 4; --i) {
      version = static_cast<std::int32_t>(static_cast<std::uint32_t>(version) << 8 |
                                          static_cast<unsigned char>(project[static_cast<std::size_t>(i)]));
    }
  }
  RunEncoding() = NameEncodingOf(version);
  OperationRecorder window(folders.project, folders.output);
  ClearWriterCalls();
  RunOptions options = RecordingRunOptions();
  options.accepted = accepted;
  options.everything = everything;
  WatchedRun run;
  const std::set<int> descriptors_before = OpenDescriptors();
  {
    const WatchedScope watch;
    run.result = Execute(window, options);
  }
  run.largest_allocation = AllocationWatch::Largest();
  run.descriptor_left_open = OpenDescriptors() != descriptors_before;
  run.operations = window.operations();
  return run;
}

}  // namespace korvane::hostile
