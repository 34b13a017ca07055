// Replaces the global operator new and delete of the core test program with ones that go
// straight to malloc and free, note the largest request while a LargestAllocation lives, and
// refuse the large ones while an AllocationLimit lives.
// Every replaceable form except the aligned ones is given, so new and delete always pair up
// (AddressSanitizer checks that they do).
#include "largest_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> watching{false};
std::atomic<std::size_t> largest{0};
std::atomic<std::size_t> limit{0};  // 0: no limit

void* Allocate(std::size_t size) noexcept {
  const std::size_t refused_from = limit.load(std::memory_order_relaxed);
  if (refused_from != 0 && size >= refused_from) return nullptr;
  if (watching.load(std::memory_order_relaxed)) {
    std::size_t seen = largest.load(std::memory_order_relaxed);
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
  }
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateOrThrow(std::size_t size) {
  void* memory = Allocate(size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

}  // namespace

namespace korvane::testing_support {

LargestAllocation::LargestAllocation() {
  largest.store(0);
  watching.store(true);
}

LargestAllocation::~LargestAllocation() { watching.store(false); }

std::size_t LargestAllocation::Bytes() const { return largest.load(); }

AllocationLimit::AllocationLimit(std::size_t bytes) { limit.store(bytes); }

AllocationLimit::~AllocationLimit() { limit.store(0); }

}  // namespace korvane::testing_support

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
