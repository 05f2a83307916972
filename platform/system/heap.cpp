#include "platform/system/heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VO_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VO_OWN_ALLOCATOR 1
#endif
#endif

namespace {

bool applyHeapSettings() {
#if defined(__GLIBC__) && !defined(VO_OWN_ALLOCATOR)
  // Freed memory is handed back only when the heap's free top grows past this.
  constexpr int TRIM_THRESHOLD = 1 << 30;
  // Either setting also stops the library from moving both thresholds by itself as blocks are
  // freed, so both are set.
  const bool served = mallopt(M_MMAP_THRESHOLD, int(HEAP_LARGEST_REQUEST)) == 1;
  const bool kept = mallopt(M_TRIM_THRESHOLD, TRIM_THRESHOLD) == 1;
  // One heap for every thread. By default a thread gets a heap of its own at its first allocation,
  // which grows with fresh pages of its own: the driver's GL thread, which makes the rasterizer's
  // buffers, then kept taking fresh pages through a level (many in its first frames) beside the
  // reserve the engine thread had written; sharing the one heap, it takes few. The threads then
  // share the heap and its lock, which costs the engine thread little and the frame rate nothing
  // that shows.
  const bool shared = mallopt(M_ARENA_MAX, 1) == 1;
  return served && kept && shared;
#else
  return false;
#endif
}

// Brings the pages of a block in as written: one call for the whole pages where the system can
// (far cheaper than a fault a page), else one write a page. Pages the process already has cost next
// to nothing.
void bringIn(char* _block, size_t _size, size_t _page) {
  const uintptr_t start = (reinterpret_cast<uintptr_t>(_block) + _page - 1) / _page * _page;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(_block) + _size) / _page * _page;
#if defined(MADV_POPULATE_WRITE)
  if (end > start && ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE) == 0) {
    // The partial pages at either end.
    static_cast<volatile char*>(_block)[0] = 0;
    static_cast<volatile char*>(_block)[_size - 1] = 0;
    return;
  }
#endif
  (void)start;
  (void)end;
  for (size_t at = 0; at < _size; at += _page) {
    static_cast<volatile char*>(_block)[at] = 0;
  }
  static_cast<volatile char*>(_block)[_size - 1] = 0;
}

}  // namespace

bool keepFreedHeapMemory() {
  static const bool applied = applyHeapSettings();
  return applied;
}

void reserveHeap(size_t _bytes) {
  if (_bytes == 0 || !keepFreedHeapMemory()) {
    return;
  }
  const long page = ::sysconf(_SC_PAGESIZE);
  const size_t step = page > 0 ? size_t(page) : 4096;
  // Below the largest request, so that the blocks come from the heap; freed together, they join
  // its free top, which the settings keep.
  const size_t blockSize = HEAP_LARGEST_REQUEST / 2;
  std::vector<char*> blocks;
  blocks.reserve(_bytes / blockSize + 1);
  for (size_t done = 0; done < _bytes; done += blockSize) {
    const size_t size = _bytes - done < blockSize ? _bytes - done : blockSize;
    char* block = static_cast<char*>(std::malloc(size));
    if (!block) {
      break;
    }
    bringIn(block, size, step);
    blocks.push_back(block);
  }
  for (char* block : blocks) {
    std::free(block);
  }
}
