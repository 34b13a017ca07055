#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace korvane {

// The kinds of entry whose names are claimed, each within its own subfolder. The last
// ones are --everything's: an object's and a room's code files are claimed apart from
// their JSON file's name, whole ("obj_player--Create"), so that a second code action of
// one event gets "~2".
enum class NameKind {
  Sound,
  Sprite,
  Background,
  Path,
  Script,
  Font,
  Timeline,
  Object,
  ObjectCode,
  Room,
  RoomCode,
  TimelineCode,
  DataFile,  // 5.x data files: each entry's JSON file and its stored file, in one folder
};
inline constexpr int kNameKinds = 13;

// The names a run's entries have taken, kind by kind.
class NameClaims {
 public:
  // The fragment an entry uses in every file and log line: the name through SafeFileName,
  // with "~2", "~3", ... added when an earlier entry of the same kind in this run claimed it
  // already (compared ignoring ASCII letter case, so that a file system that ignores case
  // cannot merge them either). A sound claims its whole file name, `fragment--stored`.
  // A fragment too long to be part of any file name is not claimed.
  std::string ClaimEntry(NameKind kind, std::string name);
  std::string ClaimSound(std::string name, const std::string& stored_fragment);
  // The same for a name made of safe pieces already (an object's fragment, "--", an event
  // name made safe), claimed as it is.
  std::string ClaimSafe(NameKind kind, std::string safe_name);
  // A whole file name, `stem + extension`, with "~2", ... added to the stem when it is
  // taken ("notes~2.txt"); returns the stem as used. Names of different extensions in one
  // kind are told apart, so that a kind can hold JSON files and other files side by side.
  std::string ClaimFile(NameKind kind, std::string safe_stem, std::string_view extension);

  // A fragment as the log shows it: whole, or its first 255 bytes followed by "…".
  static std::string Shown(std::string_view fragment);

 private:
  bool ClaimKey(NameKind kind, std::string_view key);
  std::string Claim(NameKind kind, std::string fragment, std::string_view separator,
                    std::string_view rest);

  std::unordered_set<std::string> claims_[kNameKinds];
  // For each family of names `fragment~k + separator + rest`, the lowest k not yet known
  // to be taken (see Claim).
  std::unordered_map<std::string, int> next_suffix_[kNameKinds];
};

}  // namespace korvane
