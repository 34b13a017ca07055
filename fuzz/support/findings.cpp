#include <cstdio>
#include <cstdlib>

#include "checks.h"

namespace korvane::hostile {

void AbortOnFindings(const Findings& findings, const char* target) {
  if (findings.empty()) return;
  std::fprintf(stderr, "\n%s: %zu broken promise(s):\n", target, findings.size());
  for (const auto& finding : findings) std::fprintf(stderr, "  - %s\n", finding.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace korvane::hostile
