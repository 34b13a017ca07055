#pragma once

#include <optional>
#include <ostream>

#include "common/walk_failure.h"

namespace korvane {

inline void PrintTo(WalkFailureKind kind, std::ostream* os) {
  static constexpr const char* kNames[] = {"Stopped",     "Damaged",   "CutShort",
                                           "Layout",      "NotEstablished", "OutOfMemory",
                                           "NotOpened",   "UnknownVersion", "Internal"};
  *os << kNames[static_cast<int>(kind)];
}

}  // namespace korvane

namespace korvane::fixture {

// The kind of the WalkFailure that `call` throws; none when it returns. Any other exception
// passes through, so that the test fails on it.
template <typename Call>
std::optional<WalkFailureKind> FailureKindOf(Call&& call) {
  try {
    call();
  } catch (const WalkFailure& failure) {
    return failure.kind();
  }
  return std::nullopt;
}

}  // namespace korvane::fixture
