#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace korvane {

// What went wrong, as the part of the core that found it knows it.
enum class WalkFailureKind {
  Stopped,         // the run was asked to stop; what was written is kept
  Damaged,         // a value no file holds: a negative length, a skip backwards in a
                   // compressed block, more files than the project can hold
  CutShort,        // the file or a compressed block ends inside a field, a compressed block
                   // is damaged, or the file could not be read (error_number() tells why)
  Layout,          // the bytes do not follow the layout: a version, a kind or a value it
                   // does not allow
  NotEstablished,  // a structure no known file holds, whose layout is therefore not known;
                   // part() names it in the log's words
  OutOfMemory,     // no memory for what the file asks for
  NotOpened,       // the file could not be opened (error_number() tells why; 0 when another
                   // program held it locked); in a walk, after it passed the header check
  UnknownVersion,  // a format version the table of versions has no row for
  Internal,        // anything else: a window operation that failed, an unknown error
};

// The one error of the core: what happened (kind), where (the byte offset in the project
// file of the field read last, -1 when the code that found the fault reads no file), and why
// (the cause, what(); with the failed call's error number where there was one). It is thrown
// where the fault is found; the walk turns what else may reach it (the standard library's
// bad_alloc, a front end's own failure) into one in one place and makes the report and the
// log's last line from it.
class WalkFailure : public std::runtime_error {
 public:
  WalkFailure(WalkFailureKind kind, const std::string& cause, std::int64_t offset = -1)
      : std::runtime_error(cause), kind_(kind), offset_(offset) {}

  // A request to stop, found by a check between items or by a write it cut off.
  static WalkFailure Stopped() { return {WalkFailureKind::Stopped, "interrupted"}; }
  // The file (or a block) ended before the field at `offset`, or could not be read there:
  // `error` is the failed call's error number, 0 when the bytes were simply not there.
  static WalkFailure CutShort(const std::string& cause, std::int64_t offset, int error = 0) {
    WalkFailure failure(WalkFailureKind::CutShort, cause, offset);
    failure.error_ = error;
    return failure;
  }
  // The file could not be opened: `error` is the failed open's error number, 0 when a lock
  // kept it.
  static WalkFailure NotOpened(const std::string& cause, int error = 0) {
    WalkFailure failure(WalkFailureKind::NotOpened, cause);
    failure.error_ = error;
    return failure;
  }
  // A structure no known file holds (`structure`, "an include file"), at `offset`; `part`
  // names it in the log's words ("plik dołączany").
  static WalkFailure NotEstablished(const std::string& structure, std::string part,
                                    std::int64_t offset) {
    WalkFailure failure(WalkFailureKind::NotEstablished,
                        structure + ": no known file holds one, its layout is not established",
                        offset);
    failure.part_ = std::move(part);
    return failure;
  }

  WalkFailureKind kind() const { return kind_; }
  std::int64_t offset() const { return offset_; }
  // The system's error number behind a CutShort or NotOpened failure; 0 otherwise.
  int error_number() const { return error_; }
  // NotEstablished: the part of the project not read yet, in the log's words; empty else.
  const std::string& part() const { return part_; }

  // Whether the fault lies in the project file (the log then says the file was cut short).
  bool in_project() const {
    switch (kind_) {
      case WalkFailureKind::Damaged:
      case WalkFailureKind::CutShort:
      case WalkFailureKind::Layout:
      case WalkFailureKind::NotEstablished:
      case WalkFailureKind::OutOfMemory: return true;
      case WalkFailureKind::Stopped:
      case WalkFailureKind::NotOpened:
      case WalkFailureKind::UnknownVersion:
      case WalkFailureKind::Internal: break;
    }
    return false;
  }

  // The same failure placed at `offset`, for one thrown where no file is read.
  WalkFailure At(std::int64_t offset) const {
    WalkFailure placed = *this;
    placed.offset_ = offset;
    return placed;
  }

 private:
  WalkFailureKind kind_;
  std::int64_t offset_;
  int error_ = 0;
  std::string part_;
};

}  // namespace korvane
