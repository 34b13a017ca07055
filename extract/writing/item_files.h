#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "reading/byte_source.h"
#include "reading/project_reader.h"
#include "common/walk_observer.h"
#include "writing/image_job.h"
#include "writing/item_counts.h"
#include "writing/large_image.h"
#include "writing/ordered_writer.h"
#include "common/file_output.h"
#include "writing/run_log.h"

namespace korvane {

// Writes items' files: each file is written, the observer (when given) told of it, its log
// line added and, when it was not written in full, a line that says why; then it is
// counted. A file cut off by a request to stop ends the walk (WalkFailure, Stopped)
// without a line or a count.
class ItemFiles final : public OrderedWriter::ImageWriter {
 public:
  ItemFiles(RunLog& log, ResourceOutput& output, const std::atomic<bool>* stop,
            StoredFileObserver* observer)
      : log_(log), output_(output), stop_(stop), observer_(observer) {}

  void Zlib(const BlockBuffer& block, Subfolder folder, const FileName& name,
            const std::string& line);
  void Raw(const BlockBuffer& block, Subfolder folder, const FileName& name,
           const std::string& line);
  void Bgra(const BlockBuffer& block, std::int32_t width, std::int32_t height, Subfolder folder,
            const FileName& name, const std::string& line);
  // A file of the resource folder itself (the gallery page), told to the observer as such.
  void ResourceFolderItem(const FileContent& content, const FileName& name,
                          const std::string& line);
  // `stream`, when given, is the reader `content` is read from, moved past what is left of
  // it afterwards (see Streamed).
  void Content(const FileContent& content, Subfolder folder, const FileName& name,
               const std::string& line, StreamSource* stream = nullptr);
  // An item read as its file is made; the reader is moved past its bytes left unless a
  // stop cut the file off.
  void Streamed(StreamSource& source, FileContent::Form form, FileContent::PixelSize size,
                Subfolder folder, const FileName& name, const std::string& line);
  // An image too large to convert in memory, written through a scratch file as `stem`
  // .png (or .bmp when not converted); `stream`, when given, is the reader it is read
  // from, moved past what is left of it afterwards.
  void Large(ByteSource& source, const LargeImage& image, Subfolder folder,
             const std::string& stem, const std::string& line, StreamSource* stream = nullptr);
  // A converted image (OrderedWriter), written as its conversion left it.
  void WriteImage(ImageJob& job) override;

  // What was written, logged and counted for a file, written or not.
  void Stored(Subfolder folder, const FileName& name, const WriteResult& result,
              const std::string& line, const char* not_converted = nullptr);

  const ItemCounts& counts() const { return counts_; }

 private:
  RunLog& log_;
  ResourceOutput& output_;
  const std::atomic<bool>* stop_;
  StoredFileObserver* observer_;
  ItemCounts counts_;
};

// The line added after an item whose file was not written in full.
std::string FailureLine(const WriteResult& result);

}  // namespace korvane
