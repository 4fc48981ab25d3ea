/*
 * Replaces the global operator new and delete forms of the test program so that, between
 * allocprobe::start() and stop(), the largest single size requested through new is recorded in an
 * atomic shared by all threads. Requests are served by malloc and every delete form hands the
 * pointer to free.
 */
#include "tests/pipeline/alloc_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> watching{false};
std::atomic<std::size_t> largest{0};
}  // namespace

namespace allocprobe {

void start() {
  largest = 0;
  watching = true;
}

std::size_t stop() {
  watching = false;
  return largest.load();
}

}  // namespace allocprobe

// Every plain and array form, so that whatever allocates also frees
// through the same allocator (the sanitizers check that pairing).
static void* probed_malloc(std::size_t size) {
  if (watching) {
    std::size_t seen = largest.load();
    // A failed compare-exchange reloads seen, so the loop only ever raises largest, even when
    // threads race.
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
  }
  // A zero-byte request becomes one byte, so that malloc returning null for size zero cannot make
  // new throw bad_alloc.
  return std::malloc(size ? size : 1);
}

void* operator new(std::size_t size) {
  if (void* p = probed_malloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return probed_malloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return probed_malloc(size); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
