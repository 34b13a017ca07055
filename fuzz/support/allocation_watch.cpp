#include "allocation_watch.h"

#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_ALLOCATION_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_ALLOCATION_HOOKS 1
#endif
#endif

#ifdef KORVANE_ALLOCATION_HOOKS
// Declared here rather than taken from <sanitizer/allocator_interface.h>, which GCC does not
// ship although its runtime provides the function.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, std::size_t),
    void (*free_hook)(const volatile void*));
#endif

namespace korvane::hostile {
namespace {

// The checks run on one thread; the hooks only read and write these plain words, so they
// neither allocate nor lock inside the allocator.
bool armed = false;
int unwatched_depth = 0;
std::size_t largest = 0;

#ifdef KORVANE_ALLOCATION_HOOKS
void OnAllocation(const volatile void*, std::size_t size) {
  if (armed && unwatched_depth == 0 && size > largest) largest = size;
}
void OnRelease(const volatile void*) {}

bool InstallHooks() {
  return __sanitizer_install_malloc_and_free_hooks(OnAllocation, OnRelease) != 0;
}
#endif

}  // namespace

bool AllocationWatch::Available() {
#ifdef KORVANE_ALLOCATION_HOOKS
  static const bool installed = InstallHooks();
  return installed;
#else
  return false;
#endif
}

void AllocationWatch::Arm() {
  Available();
  largest = 0;
  armed = true;
}

void AllocationWatch::Disarm() { armed = false; }

std::size_t AllocationWatch::Largest() { return largest; }

Unwatched::Unwatched() { ++unwatched_depth; }
Unwatched::~Unwatched() { --unwatched_depth; }

}  // namespace korvane::hostile
