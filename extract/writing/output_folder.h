#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <sys/types.h>

#include "common/file_output.h"
#include "common/unique_fd.h"
#include "writing/spare_files.h"

namespace korvane {

// The real resource folder. It is created once at the start of a run and held open, as is
// each subfolder from its first item on, each opened without following a symbolic link, so
// that a link planted in the output tree, before the run or during it, cannot carry a file
// outside. What lies above the resource folder is the user's output folder and is followed
// as given.
//
// A file is written under a temporary name in its subfolder and renamed into place only
// once it is complete: a file already at the name (perhaps a hard link to a file elsewhere)
// is replaced, never written through; an interrupted run leaves no partial file under an
// item's name; an existing file keeps its content until the new one is complete. Temporary
// files are held locked while written, so those that a killed run left behind can be told
// from those of a run still going; the next run in the same resource folder removes them
// from it and from every subfolder there as it opens the folder, whatever it writes.
class OutputFolder final : public ResourceOutput {
 public:
  // Creates the resource folder at `path` (one level; it may exist already) and opens it.
  // Failures are kept and become the reason of every item that needs the folder.
  // `stop`, when given, is watched between the pieces of every write. `spare_files`: new
  // files of the folders this run made are made ahead and closed behind on a second thread
  // (SpareFiles); off, every step is taken on the caller's thread.
  explicit OutputFolder(const std::string& path, const std::atomic<bool>* stop = nullptr,
                        bool spare_files = true);

  WriteResult WriteFile(Subfolder folder, const FileName& name,
                        const FileContent& content) noexcept override;
  // Written as every item's file is, but even after a request to stop: it describes what
  // the stopped run left.
  WriteResult WriteResourceFolderFile(const FileName& name,
                                      const FileContent& content) noexcept override;
  // As WriteResourceFolderFile, but a file is only ever added: when anything stands at the
  // name, before the write or by the time the complete file is given its name (another
  // program put it there meanwhile), it is left as it is and the write fails (Other, EEXIST
  // for a file) with nothing of it left behind. The name is given by a link (linkat), which
  // fails where a name is taken, or a rename that never replaces (RENAME_NOREPLACE).
  WriteResult WriteNewResourceFolderFile(const FileName& name, const FileContent& content) noexcept;
  WriteResult WriteResourceFolderItem(const FileName& name,
                                      const FileContent& content) noexcept override;
  void SetWriteBudget(std::uint64_t bytes) override { budget_ = bytes; }
  std::unique_ptr<ScratchFile> OpenScratch(Subfolder folder,
                                           WriteResult& failure) noexcept override;

  // Makes every new file under a temporary name first, as where the file system refuses
  // unnamed files: the way taken over an existing file, and the fallback.
  void UseNamedTemporaryFiles() { unnamed_files_ = false; }

  // The prefix of every temporary file's name.
  static constexpr std::string_view kTemporaryPrefix = ".korvane-part-";

 private:
  // The subfolder's handle, creating and opening it on first use; -1 and the reason when
  // it cannot be had.
  int OpenSubfolder(Subfolder folder, WriteResult& failure);
  // A file in the resource folder itself; `stop` and `budgeted` as for Write.
  WriteResult WriteInResourceFolder(const FileName& name, const FileContent& content,
                                    const std::atomic<bool>* stop, bool budgeted,
                                    bool only_new = false) noexcept;
  // `began` tells whether the file's content was produced (so a retry would repeat it).
  UniqueFd CreateTemporary(int directory, mode_t mode, std::string& name, WriteResult& failure);
  // `budgeted`: the bytes count against the write budget (every item's file).
  // `folder_made_by_run`: the folder was made by this run (see Write).
  // `only_new`: nothing standing at the name is replaced (WriteNewResourceFolderFile).
  WriteResult Write(int directory, const std::string& name, const FileContent& content,
                    bool& began, const std::atomic<bool>* stop, bool budgeted,
                    bool folder_made_by_run = false, bool only_new = false);

  const std::atomic<bool>* stop_;
  UniqueFd resource_;
  WriteResult resource_failure_;
  UniqueFd subfolders_[kSubfolderCount];
  bool made_by_run_[kSubfolderCount] = {};  // the subfolder did not exist before this run
  std::uint64_t temporary_serial_ = 0;
  // Whether new files are made unnamed (O_TMPFILE) and linked in; off once the file system
  // refuses, or for a test of the named way (UseNamedTemporaryFiles).
  bool unnamed_files_ = true;
  // Whether an unnamed file can be linked in by its descriptor (a privilege); else by its
  // /proc path.
  bool link_by_descriptor_ = true;
  std::uint64_t budget_ = UINT64_MAX;
  std::uint64_t spent_ = 0;  // bytes written to items' and scratch files so far
  // Last: its thread uses the subfolders' handles, and ends before they are closed.
  std::unique_ptr<SpareFiles> spares_;
};

}  // namespace korvane
