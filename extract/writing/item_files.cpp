#include "writing/item_files.h"

#include <cstring>

#include "common/texts.h"
#include "common/stop_request.h"
#include "common/walk_failure.h"
#include "writing/resource_output.h"

namespace korvane {
namespace {

const char* ReasonText(const WriteResult& result) {
  switch (result.failure) {
    case WriteFailure::NoSpace: return texts::kReasonNoSpace;
    case WriteFailure::NoAccess: return texts::kReasonNoAccess;
    case WriteFailure::NameTooLong: return texts::kReasonNameTooLong;
    case WriteFailure::NoFolder: return texts::kReasonNoFolder;
    case WriteFailure::FolderInTheWay: return texts::kReasonFolderInTheWay;
    case WriteFailure::LinkInTheWay: return texts::kReasonLinkInTheWay;
    case WriteFailure::TooLarge: return texts::kReasonTooLarge;
    case WriteFailure::Locked: return texts::kReasonLocked;
    default: return std::strerror(result.error);
  }
}

}  // namespace

std::string FailureLine(const WriteResult& result) {
  if (result.failure == WriteFailure::Damaged) return texts::kLineDamaged;
  return std::string(texts::kLineNotWrittenBefore) + ReasonText(result) +
         texts::kLineNotWrittenAfter;
}

void ItemFiles::Zlib(const BlockBuffer& block, Subfolder folder, const FileName& name,
                     const std::string& line) {
  Stored(folder, name, InflateBlockToFile(block.data(), block.size(), output_, folder, name), line);
}

void ItemFiles::Raw(const BlockBuffer& block, Subfolder folder, const FileName& name,
                    const std::string& line) {
  Stored(folder, name, WriteBlockToFile(block.data(), block.size(), output_, folder, name), line);
}

void ItemFiles::Bgra(const BlockBuffer& block, std::int32_t width, std::int32_t height,
                     Subfolder folder, const FileName& name, const std::string& line) {
  Stored(folder, name,
         WriteBgraToFile(block.data(), block.size(), width, height, output_, folder, name), line);
}

void ItemFiles::Content(const FileContent& content, Subfolder folder, const FileName& name,
                        const std::string& line, StreamSource* stream) {
  const WriteResult result = output_.WriteFile(folder, name, content);
  if (stream && result.failure != WriteFailure::Stopped) stream->Finish();
  Stored(folder, name, result, line);
}

void ItemFiles::Streamed(StreamSource& source, FileContent::Form form,
                         FileContent::PixelSize size, Subfolder folder, const FileName& name,
                         const std::string& line) {
  const WriteResult result = WriteSourceToFile(source, form, size, output_, folder, name);
  // A stop ends the walk here; otherwise the reader goes on after the item's bytes.
  if (result.failure != WriteFailure::Stopped) source.Finish();
  Stored(folder, name, result, line);
}

void ItemFiles::Large(ByteSource& source, const LargeImage& image, Subfolder folder,
                      const std::string& stem, const std::string& line, StreamSource* stream) {
  const LargeImageWritten written = WriteLargeImage(source, image, output_, folder, stem);
  if (stream && written.result.failure != WriteFailure::Stopped) stream->Finish();
  Stored(folder, {stem, written.png ? ".png" : ".bmp"}, written.result, line,
         written.not_converted);
}

void ItemFiles::WriteImage(ImageJob& job) {
  EndIfStopRequested(stop_);
  WriteResult result;
  const FileName name{job.stem, job.source == ImageJob::Source::ZlibFile ? ""
                                : job.result == ImageJob::Result::Png  ? ".png"
                                                                       : ".bmp"};
  switch (job.result) {
    case ImageJob::Result::Large: {
      MemorySource source(job.block.data(), job.block.size());
      Large(source, {LargeImage::Source::ZlibBmp, 0, 0, job.key_bottom_left}, job.folder,
            job.stem, job.line);
      return;
    }
    case ImageJob::Result::Png:
      result = WriteBlockToFile(job.conversion.png.data.get(), job.conversion.png.size, output_,
                                job.folder, name);
      break;
    case ImageJob::Result::Bmp:
      result = WriteBlockToFile(job.bmp.data(), job.bmp.size(), output_, job.folder, name);
      break;
    case ImageJob::Result::AsStored:
      if (job.source == ImageJob::Source::Bgra) {
        result = WriteBgraToFile(job.block.data(), job.block.size(), job.width, job.height,
                                 output_, job.folder, name);
      } else {
        result = InflateBlockToFile(job.block.data(), job.block.size(), output_, job.folder, name,
                                    &job.ahead);
      }
      break;
  }
  Stored(job.folder, name, result, job.line, job.conversion.reason);
}

void ItemFiles::ResourceFolderItem(const FileContent& content, const FileName& name,
                                   const std::string& line) {
  const WriteResult result = output_.WriteResourceFolderItem(name, content);
  if (observer_) observer_->ResourceFolderFileStored(name, result);
  if (result.failure == WriteFailure::Stopped) throw WalkFailure::Stopped();
  log_.Line(line);
  if (!result.written()) log_.Line(FailureLine(result));
  counts_.Add(result.written());
}

void ItemFiles::Stored(Subfolder folder, const FileName& name, const WriteResult& result,
                       const std::string& line, const char* not_converted) {
  if (observer_) observer_->FileStored(folder, name, result);
  // A file cut off by a request to stop was removed; the item is neither logged nor
  // counted, and the walk ends here.
  if (result.failure == WriteFailure::Stopped) throw WalkFailure::Stopped();
  log_.Line(line);
  if (not_converted) {
    log_.Line(std::string(texts::kLineNotConvertedBefore) + not_converted +
              texts::kLineNotConvertedAfter);
  }
  if (!result.written()) log_.Line(FailureLine(result));
  counts_.Add(result.written());
}

}  // namespace korvane
