#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "gm6_fixture.h"

namespace korvane::hostile {

// A fresh folder for one process's checks, on a memory file system when there is one
// (/dev/shm), so that the many small files of a fuzzing campaign cost no disk; removed
// with everything in it.
class ScratchFolder : public fixture::TempDir {
 public:
  explicit ScratchFolder(const std::string& tag);
};

// The folders of one process's whole runs: the project file in a folder of its own, the
// output folder beside it, and the resource folder a run makes there. Everything else that
// appears below the root is a finding.
struct RunFolders {
  RunFolders(const std::string& tag, const std::string& project_name);

  ScratchFolder root;
  std::string project_folder = root / "project";
  std::string project;
  std::string output = root / "out";
  std::string resource;
};

// What stands at a path, without following a link: 'd' folder, 'f' regular file, 'l'
// symbolic link, 'o' anything else.
struct TreeEntry {
  char type;
  std::string content;  // a regular file's bytes (over 64 MiB: its size and time), a link's target
};

// Everything below `root` (root itself left out), by path relative to it; links are listed,
// never followed. Without `contents`, regular files are listed with empty content.
std::map<std::string, TreeEntry> ListTree(const std::string& root, bool contents = true);

// Removes what is at `path`, a whole folder tree included; links are removed, not followed.
void RemoveTree(const std::string& path);

// Creates or replaces the file with exactly `bytes`.
void PutFile(const std::string& path, std::string_view bytes);
std::string FileBytes(const std::string& path);

// The file descriptors open in this process right now.
std::set<int> OpenDescriptors();

}  // namespace korvane::hostile
