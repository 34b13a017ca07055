/*
 * Gives the output interfaces their fallback behaviour, and turns folders, system errors and name
 * pieces into what callers can use. A sink that overrides only Write still accepts gathered
 * pieces, while positioned writes, scratch files and files in the resource folder itself are
 * refused until a subclass overrides them. The refusals from ResourceOutput carry Other with
 * ENOTSUP and are not thrown.
 */
#include "common/file_output.h"

#include <sys/uio.h>

#include <cerrno>

#include "common/texts.h"

namespace korvane {

bool FileSink::WriteGathered(const struct iovec* pieces, int count) {
  // Stops at the first piece that fails, by which time the earlier ones have gone to the sink. A
  // count of 0 succeeds without a write.
  for (int i = 0; i < count; ++i) {
    if (!Write(static_cast<const std::uint8_t*>(pieces[i].iov_base), pieces[i].iov_len)) {
      return false;
    }
  }
  return true;
}

bool FileSink::WriteGatheredAt(std::uint64_t /*offset*/, const struct iovec* /*pieces*/,
                               int /*count*/) {
  // Write takes no position, so this cannot fall back on it as WriteGathered does.
  return false;
}

std::unique_ptr<ScratchFile> ResourceOutput::OpenScratch(Subfolder /*folder*/,
                                                         WriteResult& failure) noexcept {
  failure = {WriteFailure::Other, ENOTSUP};
  return nullptr;
}

const char* SubfolderName(Subfolder folder) {
  switch (folder) {
    case Subfolder::Loading: return texts::kFolderLoading;
    case Subfolder::Icon: return texts::kFolderIcon;
    case Subfolder::Sounds: return texts::kFolderSounds;
    case Subfolder::Sprites: return texts::kFolderSprites;
    case Subfolder::Backgrounds: return texts::kFolderBackgrounds;
    case Subfolder::Paths: return texts::kFolderPaths;
    case Subfolder::Scripts: return texts::kFolderScripts;
    case Subfolder::Fonts: return texts::kFolderFonts;
    case Subfolder::Timelines: return texts::kFolderTimelines;
    case Subfolder::Objects: return texts::kFolderObjects;
    case Subfolder::Rooms: return texts::kFolderRooms;
    case Subfolder::Project: return texts::kFolderProject;
    case Subfolder::DataFiles: return texts::kFolderDataFiles;
    case Subfolder::RoomTilesets: return texts::kFolderRoomTilesets;
  }
  // Reached only by a value outside the enumerators, since each has a case above; a new one needs
  // its own.
  return "";
}

WriteResult FailureFromError(int error) {
  // The number stays beside the kind, so EACCES and EROFS both give NoAccess yet can be told
  // apart. An error of 0 also lands in Other, so call this only after a failure.
  switch (error) {
    case ENOSPC:
    case EDQUOT: return {WriteFailure::NoSpace, error};
    case EACCES:
    case EPERM:
    case EROFS: return {WriteFailure::NoAccess, error};
    case ENAMETOOLONG: return {WriteFailure::NameTooLong, error};
    case ENOENT:
    case ENOTDIR: return {WriteFailure::NoFolder, error};
    case EISDIR: return {WriteFailure::FolderInTheWay, error};
    case ELOOP: return {WriteFailure::LinkInTheWay, error};
    case EFBIG: return {WriteFailure::TooLarge, error};
    default: return {WriteFailure::Other, error};
  }
}

std::string FileName::Joined() const {
  std::string joined;
  // Reserving the summed size first spares the three appends from growing the string.
  joined.reserve(size());
  joined.append(first).append(second).append(third);
  return joined;
}

WriteResult ResourceOutput::WriteResourceFolderFile(const FileName& /*name*/,
                                                    const FileContent& /*content*/) noexcept {
  return {WriteFailure::Other, ENOTSUP};
}

WriteResult ResourceOutput::WriteResourceFolderItem(const FileName& /*name*/,
                                                    const FileContent& /*content*/) noexcept {
  return {WriteFailure::Other, ENOTSUP};
}

}  // namespace korvane
