// A library to preload into korvane-cli (LD_PRELOAD) that makes chosen allocations fail, so
// that a test can drive the real program into running out of memory at a chosen point.
// KORVANE_FAIL_ALLOCATION=SIZE:NTH makes the NTH request to operator new of exactly SIZE
// bytes, and every later one of that size, throw std::bad_alloc; other requests are served
// by malloc as usual. Only the throwing operator new is replaced: every other form keeps
// the library's own, which pairs with malloc and free as this one does.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

struct Failure {
  std::size_t size = 0;
  unsigned long nth = 0;  // 0: no failure asked for
};

Failure Wanted() {
  Failure failure;
  if (const char* text = std::getenv("KORVANE_FAIL_ALLOCATION")) {
    unsigned long size = 0, nth = 0;
    if (std::sscanf(text, "%lu:%lu", &size, &nth) == 2) {
      failure.size = size;
      failure.nth = nth;
    }
  }
  return failure;
}

std::atomic<unsigned long> seen{0};

}  // namespace

void* operator new(std::size_t size) {
  static const Failure failure = Wanted();
  if (failure.nth != 0 && size == failure.size && ++seen >= failure.nth) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
