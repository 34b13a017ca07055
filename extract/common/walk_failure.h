#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace korvane {

// Why a walk ended before the end of the project file.
enum class WalkFailureKind {
  Stopped,      // the run was asked to stop; what was written is kept
  Damaged,      // the project file is damaged or cut short (a bad length, too many items)
  NotOpened,    // the file passed the header check and could not be opened again
  OutOfMemory,  // no memory for what the file asks for
  Internal,     // anything else: a window operation that failed, an unknown error
};

// The one error that ends a walk: what happened (kind), where (the byte offset of the
// field read last, -1 when not known where it is thrown), and why (the cause, what()).
// Readers throw it where they find a fault; the walk turns every other failure into one
// in one place and makes the report and the log's last line from it.
class WalkFailure : public std::runtime_error {
 public:
  WalkFailure(WalkFailureKind kind, const std::string& cause, std::int64_t offset = -1)
      : std::runtime_error(cause), kind_(kind), offset_(offset) {}

  // A request to stop, found by a check between items or by a write it cut off.
  static WalkFailure Stopped() { return {WalkFailureKind::Stopped, "interrupted"}; }

  WalkFailureKind kind() const { return kind_; }
  std::int64_t offset() const { return offset_; }
  // Whether the fault lies in the project file (the log then says the file was cut short).
  bool in_project() const {
    return kind_ == WalkFailureKind::Damaged || kind_ == WalkFailureKind::OutOfMemory;
  }

 private:
  WalkFailureKind kind_;
  std::int64_t offset_;
};

}  // namespace korvane
