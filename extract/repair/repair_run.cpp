#include "repair/repair_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <new>
#include <utility>
#include <vector>

#include "common/texts.h"
#include "project_file/model_reader.h"
#include "project_file/project_writer.h"
#include "repair/block_passing.h"
#include "repair/repair_report.h"
#include "writing/item_files.h"
#include "writing/output_folder.h"

namespace korvane::repair {
namespace {

using Log = std::function<void(const std::string&)>;

// The bytes of a file written from memory.
class BytesContent final : public FileContent {
 public:
  explicit BytesContent(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  Form form() const override { return Form::Raw; }
  std::span<const std::uint8_t> source() const override { return {}; }
  Produced Produce(FileSink& sink) const override {
    return bytes_.empty() || sink.Write(bytes_.data(), bytes_.size()) ? Produced::Complete
                                                                       : Produced::WriteFailed;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

std::string Refusal(const std::string& reason) {
  return texts::kRepairRefusedBefore + reason + texts::kRepairRefusedAfter;
}

// Whether `bytes`, read as a project file, read whole to their last byte; nullopt and errno
// when they could not be put where the reader reads them.
std::optional<bool> ReadsWhole(const project_file::Bytes& bytes) {
  const std::optional<project_file::ModelReading> again = ReadFromMemory(bytes);
  if (!again) return std::nullopt;
  return again->stop.whole && again->stop.damaged_blocks.empty();
}

// The offset of the first byte at which the file at `path` and `bytes` differ (the shorter's
// size when one is the other's start); -1 when they are the same.
std::int64_t FirstDifference(const std::string& path, const project_file::Bytes& bytes) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> piece(64 * 1024);
  std::size_t at = 0;
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    for (std::size_t i = 0; i < got; ++i, ++at) {
      if (at >= bytes.size() || static_cast<std::uint8_t>(piece[i]) != bytes[at]) {
        return static_cast<std::int64_t>(at);
      }
    }
  }
  return at == bytes.size() ? -1 : static_cast<std::int64_t>(at);
}

struct FileAt {
  bool exists = false;
  struct stat info {};
};

FileAt Look(const std::string& path) {
  FileAt at;
  at.exists = ::lstat(path.c_str(), &at.info) == 0;
  return at;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

class Repair {
 public:
  Repair(const RepairRequest& request, const Log& log) : request_(request), log_(log) {}

  RepairResult Run() {
    result_.header = InspectProjectHeader(request_.project, request_.accepted);
    if (result_.header.outcome != HeaderCheck::Valid) {
      result_.outcome = RepairOutcome::HeaderRejected;
      return result_;
    }
    struct stat folder {};
    const bool found = ::stat(request_.folder.c_str(), &folder) == 0;
    if (!found || !S_ISDIR(folder.st_mode)) {
      result_.error = found ? ENOTDIR : errno;
      result_.outcome = RepairOutcome::FolderMissing;
      return result_;
    }
    log_(texts::kHeadingRepair);
    if (!TargetsFree()) return result_;

    // First with the entry a cut fell in kept as far as it was read; should that not write
    // a project that reads whole, again with the entry left out.
    project_file::ModelReading reading;
    project_file::Bytes bytes;
    for (const bool keep_cut_entry : {true, false}) {
      PassingReading passing = ReadPassingDamagedBlocks(request_.project);
      reading = std::move(passing.reading);
      Unrepairable refused;
      result_.salvage = SalvageModel(reading, keep_cut_entry, passing.passed, refused);
      if (!result_.salvage) return Refuse(RepairOutcome::NotRepairable, refused.reason);
      const bool kept_one = result_.salvage->cut && result_.salvage->cut->entry_kept;
      try {
        bytes = project_file::ProjectBytes(reading.model);
      } catch (const project_file::UnwritableModel& e) {
        if (kept_one) continue;
        return Refuse(RepairOutcome::NotRepairable,
                      std::string(texts::kRepairUnwritable) + " (" + e.what() + ")");
      }
      const std::optional<bool> whole = ReadsWhole(bytes);
      if (!whole) return Refuse(RepairOutcome::Unexpected, std::strerror(errno ? errno : ENOMEM));
      if (*whole) break;
      if (!kept_one) return Refuse(RepairOutcome::NotRepairable, texts::kRepairNotWhole);
    }
    // A project that needed nothing is written back as it was read, byte for byte; where it
    // is not, that is said and the outcome is a repair, never "whole".
    if (result_.salvage->untouched) {
      const std::int64_t differs = FirstDifference(request_.project, bytes);
      if (differs >= 0) {
        result_.salvage->untouched = false;
        result_.salvage->written_otherwise_from = differs;
      }
    }
    for (const std::string& line : RepairLines(*result_.salvage)) log_(line);

    const std::string report_name = request_.name + texts::kRepairReportSuffix;
    const std::string report = RepairReportJson(
        *result_.salvage, reading, request_.project, JoinedPath(request_.name));
    reading = {};  // the model's memory, before the files are made

    OutputFolder out(request_.folder, request_.stop);
    if (!Put(out, request_.name, bytes)) return result_;
    result_.project_written = true;
    const auto* report_bytes = reinterpret_cast<const std::uint8_t*>(report.data());
    if (!Put(out, report_name, {report_bytes, report.size()})) {
      // The project goes too, so that the two are there together or not at all.
      ::unlink(JoinedPath(request_.name).c_str());
      result_.project_written = false;
      return result_;
    }
    result_.report_written = true;
    result_.outcome = result_.salvage->untouched ? RepairOutcome::Whole : RepairOutcome::Repaired;
    log_(result_.salvage->untouched ? texts::kRepairUntouched : texts::kRepairDone);
    return result_;
  }

 private:
  std::string JoinedPath(const std::string& name) const {
    return request_.folder == "." ? name : request_.folder + "/" + name;
  }

  RepairResult& Refuse(RepairOutcome outcome, const std::string& reason) {
    result_.outcome = outcome;
    result_.reason = reason;
    log_(Refusal(reason));
    return result_;
  }

  // Neither name holds the project itself, and without --force neither holds anything.
  bool TargetsFree() {
    struct stat project {};
    const bool project_known = ::stat(request_.project.c_str(), &project) == 0;
    for (const std::string& name :
         {request_.name, request_.name + texts::kRepairReportSuffix}) {
      const FileAt at = Look(JoinedPath(name));
      if (!at.exists) continue;
      struct stat followed {};
      const bool is_input =
          (project_known && SameFile(at.info, project)) ||
          (project_known && ::stat(JoinedPath(name).c_str(), &followed) == 0 &&
           SameFile(followed, project));
      if (is_input) {
        Refuse(RepairOutcome::NotWritten, texts::kRepairIsInput);
        return false;
      }
      // Neither file is written when a link or a folder stands at either name, which the
      // writer would refuse: not the project alone without its report.
      if (S_ISLNK(at.info.st_mode) || S_ISDIR(at.info.st_mode)) {
        result_.failure = S_ISLNK(at.info.st_mode) ? WriteResult{WriteFailure::LinkInTheWay, ELOOP}
                                                   : WriteResult{WriteFailure::FolderInTheWay, EISDIR};
        result_.outcome = RepairOutcome::NotWritten;
        result_.reason = FailureLine(result_.failure);
        log_(" " + name);
        log_(result_.reason);
        return false;
      }
      if (!request_.force) {
        Refuse(RepairOutcome::NotWritten, texts::kRepairExists);
        return false;
      }
    }
    return true;
  }

  // Without --force the file is only added: one that another program put at the name
  // since TargetsFree looked is left as it is, and the repair refused as then.
  bool Put(OutputFolder& out, const std::string& name, std::span<const std::uint8_t> bytes) {
    const BytesContent content(bytes);
    const WriteResult written = request_.force
                                    ? out.WriteResourceFolderFile(FileName{name}, content)
                                    : out.WriteNewResourceFolderFile(FileName{name}, content);
    if (written.written()) return true;
    if (!request_.force && written.failure == WriteFailure::Other && written.error == EEXIST) {
      Refuse(RepairOutcome::NotWritten, texts::kRepairExists);
      return false;
    }
    result_.outcome = RepairOutcome::NotWritten;
    result_.failure = written;
    result_.reason = FailureLine(written);
    log_(" " + name);
    log_(result_.reason);
    return false;
  }

  const RepairRequest& request_;
  const Log& log_;
  RepairResult result_;
};

}  // namespace

RepairRequest RequestFor(const std::string& project, const std::string& new_file) {
  RepairRequest request;
  request.project = project;
  const std::size_t slash = new_file.rfind('/');
  if (slash == std::string::npos) {
    request.folder = ".";
    request.name = new_file;
  } else {
    request.folder = slash == 0 ? "/" : new_file.substr(0, slash);
    request.name = new_file.substr(slash + 1);
  }
  return request;
}

RepairResult RepairProject(const RepairRequest& request, const Log& log) noexcept {
  try {
    return Repair(request, log).Run();
  } catch (const std::bad_alloc&) {
    RepairResult result;
    result.reason = std::strerror(ENOMEM);
    return result;
  } catch (const std::exception& e) {
    RepairResult result;
    result.reason = e.what();
    return result;
  } catch (...) {
    RepairResult result;
    result.reason = texts::kUnknownError;
    return result;
  }
}

}  // namespace korvane::repair
