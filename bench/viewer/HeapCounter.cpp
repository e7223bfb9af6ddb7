/*
 * Replaces the global operator new and delete so that the bytes held by the program are tracked in
 * two process-wide atomics. The operator new forms go through Allocate, which hands a successful
 * block to Count to raise the total and perhaps the peak; the delete forms go through Release,
 * which lowers the total. The query functions only read these atomics, so they need no lock. With
 * counting compiled out, the atomics stay at zero.
 */
#include "HeapCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define SPARESCOPE_HEAP_COUNTING 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SPARESCOPE_HEAP_COUNTING 0
#endif
#endif
#ifndef SPARESCOPE_HEAP_COUNTING
#define SPARESCOPE_HEAP_COUNTING 1
#endif

namespace sparescope::bench {

namespace {
// Relaxed order is enough here and below: the counters publish no other data between threads.
std::atomic<std::size_t> held{0};
std::atomic<std::size_t> peak{0};
}  // namespace

bool HeapCounting() {
  return SPARESCOPE_HEAP_COUNTING != 0;
}
std::size_t HeapNow() {
  return held.load(std::memory_order_relaxed);
}
std::size_t HeapPeak() {
  return peak.load(std::memory_order_relaxed);
}
void ResetHeapPeak() {
  peak.store(held.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

#if SPARESCOPE_HEAP_COUNTING
namespace {

// Adds the size malloc really gave, not the size asked for, so Release can subtract the same
// amount without a stored size.
void Count(void* block) {
  const std::size_t now = held.fetch_add(malloc_usable_size(block), std::memory_order_relaxed) +
                          malloc_usable_size(block);
  std::size_t seen = peak.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so the loop ends once another thread has recorded a peak at
  // least as high: with now 150, a peak raised from 100 to 180 meanwhile stays 180.
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}

void* Allocate(std::size_t size, std::size_t alignment, bool nothrow) {
  // operator new must return a non-null pointer even for zero bytes, which malloc does not
  // promise.
  if (size == 0) {
    size = 1;
  }
  for (;;) {
    // The plain operators pass alignment 0 and so take malloc. For aligned_alloc the size is
    // rounded up to a multiple of the alignment: 100 bytes at 64 become 128.
    void* block =
        alignment <= alignof(std::max_align_t)
            ? std::malloc(size)
            : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (block) {
      Count(block);
      return block;
    }
    std::new_handler handler = std::get_new_handler();
    if (!handler) {
      if (nothrow) {
        return nullptr;
      }
      throw std::bad_alloc();
    }
    // The handler may free memory, install another handler or throw; if it returns, the allocation
    // is tried again.
    handler();
  }
}

void Release(void* block) noexcept {
  if (block) {
    // The size must be read before free, after which the block may no longer be inspected.
    held.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
    std::free(block);
  }
}

}  // namespace
#endif

}  // namespace sparescope::bench

#if SPARESCOPE_HEAP_COUNTING
using sparescope::bench::Allocate;
using sparescope::bench::Release;

void* operator new(std::size_t size) {
  return Allocate(size, 0, false);
}
void* operator new[](std::size_t size) {
  return Allocate(size, 0, false);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, 0, true);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, 0, true);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return Allocate(size, static_cast<std::size_t>(alignment), false);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return Allocate(size, static_cast<std::size_t>(alignment), false);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(alignment), true);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(alignment), true);
}
void operator delete(void* block) noexcept {
  Release(block);
}
void operator delete[](void* block) noexcept {
  Release(block);
}
void operator delete(void* block, std::size_t) noexcept {
  Release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  Release(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  Release(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  Release(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  Release(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  Release(block);
}
#endif
