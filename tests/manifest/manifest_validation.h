#pragma once

// A manifest checked by the same script that checks the corpus: valid against
// docs/manifest.schema.json, and listing exactly the files on disk.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace korvane::testing_support {

// What `command` prints; its exit status goes to `status` (-1 when it did not exit).
inline std::string Shell(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    *status = -1;
    return "popen failed";
  }
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int raw = ::pclose(pipe);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

inline void ExpectValid(const std::string& manifest) {
  int status = 0;
  const std::string problems =
      Shell(std::string("/usr/bin/python3 '") + KORVANE_SOURCE_DIR + "/scripts/validate-manifest' '" +
                manifest + "' 2>&1",
            &status);
  EXPECT_EQ(status, 0) << problems;
}

}  // namespace korvane::testing_support
