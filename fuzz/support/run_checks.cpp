#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <utility>

#include "allocation_watch.h"
#include "checks.h"
#include "writing/resource_output.h"
#include "run/extraction_run.h"
#include "reading/header_check.h"
#include "writing/item_store.h"
#include "operation_recorder.h"
#include "scratch.h"
#include "common/texts.h"
#include "writer_calls.h"

namespace korvane::hostile {
namespace {

using Kind = Operation::Kind;

constexpr char kProjectName[] = "projekt.gm6";

RunFolders& Folders() {
  static RunFolders folders("run", kProjectName);
  return folders;
}

std::int32_t Int32At(std::string_view bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
  return static_cast<std::int32_t>(value);
}

// The status text that the header check must show for these bytes, or none.
std::optional<std::string> HeaderFailureText(std::string_view bytes) {
  if (bytes.size() < 8) return texts::kUnreadable;
  if (Int32At(bytes, 0) != kProjectSignature) return texts::kNotAProject;
  if (Int32At(bytes, 4) != kProjectVersion) return texts::kUnsupportedVersion;
  return std::nullopt;
}

// The characters a file-name fragment may hold.
bool IsSafeText(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool safe = byte == '.' || (byte >= '0' && byte <= '9') ||
                      (byte >= 0x41 && byte <= 0x7E && byte != 0x5C);
    if (!safe) return false;
  }
  return true;
}

bool IsIndex(std::string_view text) {
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return std::stoll(std::string(text)) <= INT32_MAX;
}

struct ExpectedWrite {
  WriterCall::Kind kind;
  std::string relative;  // below the resource folder; a fragment shown shortened ends in "…"
  std::string note;      // the line added after the item's line, if any
  std::size_t line_at;   // the index of the item's line among the operations
};

// A fragment as the log may show it: safe characters, or the first 255 of them and "…".
bool IsShownFragment(std::string_view text) {
  const std::string_view shortened = texts::kShortenedName;
  if (text.size() == kLongestFileName + shortened.size() &&
      text.substr(kLongestFileName) == shortened) {
    text = text.substr(0, kLongestFileName);
  }
  return IsSafeText(text);
}

bool IsNoteLine(std::string_view text) {
  const std::string_view not_written = texts::kLineNotWrittenBefore;
  return text == texts::kLineDamaged ||
         (text.substr(0, not_written.size()) == not_written && text.size() > not_written.size() + 1 &&
          text.back() == '.');
}

// Reads the operations of one run against the run's grammar and collects the writer calls
// that the item lines announce.
class GrammarCheck {
 public:
  GrammarCheck(const std::vector<Operation>& ops, Findings& findings)
      : ops_(ops), findings_(findings) {}

  std::vector<ExpectedWrite> expected_writes;
  int last_section = -1;  // index of the last heading added
  bool walked = false;
  bool cut_short = false;  // the walk said that the project file was cut short

  void Run(const std::optional<std::string>& header_failure, std::int64_t file_size) {
    Take(Kind::ReadOutputFolder);
    TakeControl(Kind::Disable, Control::Logwin);
    Take(Kind::ReadProjectPath);
    if (header_failure) {
      TakeText(Kind::SetStatus, *header_failure);
    } else {
      walked = true;
      Walk(file_size);
    }
    TakeControl(Kind::Enable, Control::BOpen);
    TakeControl(Kind::Enable, Control::BSelect);
    TakeControl(Kind::Enable, Control::BExtract);
    TakeControl(Kind::Enable, Control::Logwin);
    if (next_ < ops_.size()) Fail("operations after the final step: " + Describe(ops_[next_]));
  }

 private:
  static constexpr const char* kHeadings[] = {texts::kHeadingLoading, texts::kHeadingIcon,
                                              texts::kHeadingSounds, texts::kHeadingSprites,
                                              texts::kHeadingBackgrounds};

  void Walk(std::int64_t file_size) {
    Take(Kind::ClearLog);
    Take(Kind::ReadProjectPath);
    Take(Kind::ReadOutputFolder);
    TakeValue(Kind::SetProgressMinimum, 0);
    maximum_ = file_size;
    TakeValue(Kind::SetProgressMaximum, file_size);
    TakeValue(Kind::SetProgressPosition, 0);
    Body();
    Take(Kind::ReadProgressMaximum);
    TakeValue(Kind::SetProgressPosition, maximum_);
    std::int64_t written = 0, not_written = 0;
    for (const auto& call : WriterCalls()) ++(call.result.written() ? written : not_written);
    TakeText(Kind::SetStatus, ItemStore::Summary(written, not_written, cut_short));
    static const std::regex kLoadingLines("(N|B?F?)(L|M)?");
    if (!std::regex_match(loading_lines_, kLoadingLines)) {
      Fail("the loading section's lines come in an impossible order: " + loading_lines_);
    }
  }

  void Body() {
    while (next_ < ops_.size()) {
      const Operation& op = ops_[next_];
      if (op.kind == Kind::SetLogStyle) {
        Heading();
      } else if (op.kind == Kind::AddLogLine) {
        ++next_;
        if (op.text == texts::kLineCutShort) {
          cut_short = true;  // the walk's last line: the finishing steps follow
          return;
        }
        if (IsNoteLine(op.text)) {
          Note(op.text);
        } else {
          Line(op.text);
        }
      } else if (op.kind == Kind::SetProgressPosition) {
        ++next_;
        if (op.value < position_ || op.value > maximum_) {
          Fail("bar position " + std::to_string(op.value) + " after " + std::to_string(position_) +
               " with maximum " + std::to_string(maximum_));
        }
        position_ = op.value;
      } else {
        return;
      }
    }
  }

  // A heading: bold, the next heading's text, plain.
  void Heading() {
    TakeValue(Kind::SetLogStyle, 1);
    const int section = last_section + 1;
    if (section >= 5) {
      Fail("a sixth heading");
      return;
    }
    if (TakeText(Kind::AddLogLine, kHeadings[section])) last_section = section;
    TakeValue(Kind::SetLogStyle, 0);
  }

  void Line(const std::string& text) {
    switch (last_section) {
      case 0: return LoadingLine(text);
      case 1:
        if (text != texts::kLineIcon || icon_seen_) return Fail("icon section line \"" + text + "\"");
        icon_seen_ = true;
        return Expect(WriterCall::Kind::Write, std::string(texts::kFolderIcon) + "/" + texts::kFileIcon);
      case 2: return SoundLine(text);
      case 3: return SpriteLine(text);
      case 4:
        if (text.empty() || text[0] != ' ' || !IsShownFragment(text.substr(1))) {
          return Fail("background line \"" + text + "\"");
        }
        return Expect(WriterCall::Kind::Inflate,
                      std::string(texts::kFolderBackgrounds) + "/" + text.substr(1) + ".bmp");
      default: return Fail("a log line before the first heading: \"" + text + "\"");
    }
  }

  // A note follows the item line it is about at once, one at most.
  void Note(const std::string& text) {
    if (expected_writes.empty() || expected_writes.back().line_at + 1 != next_ - 1 ||
        !expected_writes.back().note.empty()) {
      return Fail("a note \"" + text + "\" that follows no item line");
    }
    expected_writes.back().note = text;
  }

  void LoadingLine(const std::string& text) {
    const std::string folder = std::string(texts::kFolderLoading) + "/";
    if (text == texts::kLineNoBars) {
      loading_lines_ += 'N';
    } else if (text == texts::kLineBackBar) {
      loading_lines_ += 'B';
      Expect(WriterCall::Kind::Inflate, folder + texts::kFileBackBar);
    } else if (text == texts::kLineFrontBar) {
      loading_lines_ += 'F';
      Expect(WriterCall::Kind::Inflate, folder + texts::kFileFrontBar);
    } else if (text == texts::kLineLoadingImage) {
      loading_lines_ += 'L';
      Expect(WriterCall::Kind::Inflate, folder + texts::kFileLoadingImage);
    } else if (text == texts::kLineNoLoadingImage) {
      loading_lines_ += 'M';
    } else {
      Fail("loading section line \"" + text + "\"");
    }
  }

  // " NAME (STORED)": neither fragment can hold a space or a parenthesis.
  void SoundLine(const std::string& text) {
    const std::size_t open = text.find(" (");
    if (text.size() < 4 || text[0] != ' ' || open == std::string::npos || text.back() != ')') {
      return Fail("sound line \"" + text + "\"");
    }
    const std::string name = text.substr(1, open - 1);
    const std::string stored = text.substr(open + 2, text.size() - open - 3);
    if (!IsShownFragment(name) || !IsShownFragment(stored)) {
      return Fail("sound line \"" + text + "\"");
    }
    Expect(WriterCall::Kind::Inflate, std::string(texts::kFolderSounds) + "/" + name + "--" + stored);
  }

  // " NAME" opens a sprite; "   Subimage K" follows it with rising slot indices.
  void SpriteLine(const std::string& text) {
    const std::string subimage = texts::kLineSubimage;
    if (text.rfind(subimage, 0) == 0) {
      const std::string index = text.substr(subimage.size());
      if (!sprite_ || !IsIndex(index) || std::stoll(index) <= last_slot_) {
        return Fail("subimage line \"" + text + "\" out of place");
      }
      last_slot_ = std::stoll(index);
      return Expect(WriterCall::Kind::Inflate,
                    std::string(texts::kFolderSprites) + "/" + *sprite_ + "_" + index + ".bmp");
    }
    if (text.empty() || text[0] != ' ' || !IsShownFragment(text.substr(1))) {
      return Fail("sprite line \"" + text + "\"");
    }
    sprite_ = text.substr(1);
    last_slot_ = -1;
  }

  void Expect(WriterCall::Kind kind, std::string relative) {
    expected_writes.push_back({kind, std::move(relative), {}, next_ - 1});
  }

  // Takes the next operation when it is of `kind`; `expected` names what was due, for the
  // finding only.
  bool Take(Kind kind, const Operation* expected = nullptr) {
    const auto due = [&] { return expected ? Describe(*expected) : Describe({kind, {}, 0}); };
    if (next_ >= ops_.size()) {
      Fail("the operations end where " + due() + " was due");
      return false;
    }
    if (ops_[next_].kind != kind) {
      Fail("operation " + std::to_string(next_) + " is " + Describe(ops_[next_]) + " where " +
           due() + " was due");
      return false;
    }
    ++next_;
    return true;
  }

  bool TakeValue(Kind kind, std::int64_t value) {
    const Operation expected{kind, {}, value};
    if (!Take(kind, &expected)) return false;
    if (ops_[next_ - 1].value != value) {
      Fail(Describe(ops_[next_ - 1]) + " where " + Describe(expected) + " was due");
      return false;
    }
    return true;
  }

  bool TakeText(Kind kind, const std::string& text) {
    if (!Take(kind)) return false;
    if (ops_[next_ - 1].text != text) {
      Fail(Describe(ops_[next_ - 1]) + " where " + Describe({kind, text, 0}) + " was due");
      return false;
    }
    return true;
  }

  bool TakeControl(Kind kind, Control control) {
    return TakeValue(kind, static_cast<std::int64_t>(control));
  }

  void Fail(std::string what) { findings_.push_back(std::move(what)); }

  const std::vector<Operation>& ops_;
  Findings& findings_;
  std::size_t next_ = 0;
  std::int64_t maximum_ = 0;
  std::int64_t position_ = 0;
  std::string loading_lines_;
  bool icon_seen_ = false;
  std::optional<std::string> sprite_;
  long long last_slot_ = -1;
};

void CheckWriterCalls(const std::vector<ExpectedWrite>& expected, const std::string& prefix,
                      Findings& findings) {
  const auto& calls = WriterCalls();
  if (calls.size() != expected.size()) {
    findings.push_back(std::to_string(calls.size()) + " writer calls for " +
                       std::to_string(expected.size()) + " item lines");
  }
  for (std::size_t i = 0; i < std::min(calls.size(), expected.size()); ++i) {
    // A shortened fragment names the file by its first 255 characters.
    const std::string& relative = expected[i].relative;
    const std::size_t shortened = relative.find(texts::kShortenedName);
    const bool same_path =
        shortened == std::string::npos
            ? calls[i].path == prefix + relative
            : calls[i].path.rfind(prefix + relative.substr(0, shortened), 0) == 0;
    if (calls[i].kind != expected[i].kind || !same_path) {
      findings.push_back("writer call " + std::to_string(i) + " wrote " + calls[i].path +
                         " where the log announced " + relative);
    }
    const std::string note =
        calls[i].result.written() ? std::string() : FailureLine(calls[i].result);
    if (note != expected[i].note) {
      findings.push_back("writer call " + std::to_string(i) + " for " + relative + " ended with \"" +
                         note + "\" but the log says \"" + expected[i].note + "\"");
    }
  }
}

// What is on disk after the run, against what the run may have made.
std::map<std::string, TreeEntry> CheckTree(const RunFolders& folders, std::string_view project,
                                           bool walked, Findings& findings) {
  const std::string resource = folders.resource.substr(folders.root.path().size() + 1);
  const std::string prefix = folders.resource + "/";

  // The last writer call that made a file at each path settles what the file holds; a call
  // that made nothing (its name refused, say) leaves what was there.
  std::map<std::string, const WriterCall*> last_call;
  std::set<std::string> subfolders;
  for (const auto& call : WriterCalls()) {
    if (call.result.written() || call.result.failure == WriteFailure::Damaged) {
      last_call[call.path] = &call;
    }
    if (call.path.rfind(prefix, 0) == 0) {
      subfolders.insert(call.path.substr(0, call.path.rfind('/')));
    }
  }

  const auto tree = ListTree(folders.root.path());
  for (const auto& [relative, entry] : tree) {
    const std::string full = folders.root.path() + "/" + relative;
    if (relative == "project" || relative == "out" || (walked && relative == resource)) {
      if (entry.type != 'd') findings.push_back(relative + " is no longer a folder");
    } else if (relative == std::string("project/") + kProjectName) {
      if (entry.type != 'f' || entry.content != project) {
        findings.push_back("the project file was changed");
      }
    } else if (subfolders.count(full)) {
      if (entry.type != 'd') findings.push_back(relative + " is not a folder");
    } else if (last_call.count(full)) {
      if (entry.type != 'f') findings.push_back(relative + " is not a regular file");
    } else {
      findings.push_back("the run left " + relative + " (type " + entry.type +
                         "), which no writer call or folder creation named");
    }
  }
  if (walked && !tree.count(resource)) findings.push_back("the resource folder was not created");

  for (const auto& [path, call] : last_call) {
    const std::string name = path.substr(path.rfind('/') + 1);
    if (path.rfind(prefix, 0) != 0 || name.size() > NAME_MAX) continue;
    const auto found = tree.find(path.substr(folders.root.path().size() + 1));
    if (found == tree.end()) {
      findings.push_back("no file at " + path + " although its writer call made it");
      continue;
    }
    const std::string wrong = WrongFile(*call, found->second.content);
    if (!wrong.empty()) findings.push_back(path + " " + wrong);
  }
  return tree;
}

}  // namespace

Findings CheckWholeRun(std::string_view project) {
  RunFolders& folders = Folders();
  Findings findings;
  const WatchedRun run = RunWatched(folders, project, AcceptedVersions::Gm6Only);
  const RunOutcome outcome = run.result.outcome;
  if (run.descriptor_left_open) findings.push_back("a file descriptor was left open");

  const std::optional<std::string> header_failure = HeaderFailureText(project);
  GrammarCheck grammar(run.operations, findings);
  grammar.Run(header_failure, static_cast<std::int64_t>(project.size()));
  CheckWriterCalls(grammar.expected_writes, folders.resource + "/", findings);
  const auto tree = CheckTree(folders, project, grammar.walked, findings);

  const bool all_written = std::all_of(WriterCalls().begin(), WriterCalls().end(),
                                       [](const auto& call) { return call.result.written(); });
  const bool reached_end = grammar.last_section == 4 && (outcome == RunOutcome::WalkCompleted ||
                                                         outcome == RunOutcome::WalkNotAllWritten);
  if (grammar.walked && grammar.cut_short != (outcome == RunOutcome::WalkCutShort)) {
    findings.push_back(grammar.cut_short ? "a walk that reached its end said it was cut short"
                                         : "a walk cut short did not say so");
  }
  const RunOutcome expected_outcome = header_failure ? RunOutcome::HeaderRejected
                                      : !reached_end ? RunOutcome::WalkCutShort
                                      : all_written  ? RunOutcome::WalkCompleted
                                                     : RunOutcome::WalkNotAllWritten;
  if (outcome != expected_outcome) {
    findings.push_back("run outcome " + std::to_string(static_cast<int>(outcome)) + ", expected " +
                       std::to_string(static_cast<int>(expected_outcome)));
  }
  if (AllocationWatch::Available() &&
      run.largest_allocation > project.size() + kInflatedInMemory + kAllocationSlack) {
    findings.push_back("an allocation of " + std::to_string(run.largest_allocation) +
                       " bytes for a project of " +
                       std::to_string(project.size()));
  }

  // Leave the two folders as they were for the next input, whatever this one did: deepest
  // entries first, which reverse path order gives.
  for (auto entry = tree.rbegin(); entry != tree.rend(); ++entry) {
    const std::string& relative = entry->first;
    if (relative == "project" || relative == "out" || relative == "project/" + std::string(kProjectName)) {
      continue;
    }
    const std::string path = folders.root / relative;
    if (entry->second.type == 'd' ? ::rmdir(path.c_str()) : ::unlink(path.c_str())) RemoveTree(path);
  }
  ClearWriterCalls();
  return findings;
}

}  // namespace korvane::hostile
