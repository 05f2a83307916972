// The heap's settings that keep freed memory in the process.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/system/heap.h"

namespace {

constexpr size_t MEGABYTE = size_t(1) << 20;

// Fresh pages show as the thread's minor page faults.
long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// A block written once on every page, as a buffer that is cleared when made.
char* writtenBlock(size_t _size) {
  char* block = static_cast<char*>(std::aligned_alloc(64, _size));
  for (size_t at = 0; block && at < _size; at += 1024) {
    static_cast<volatile char*>(block)[at] = 1;
  }
  return block;
}

// The rasterizer's pattern: thirteen 1 MB buffers, each made and cleared while the last one is
// still in use, the last one freed after. The minor faults they cost this thread; -1 when a buffer
// could not be had.
long bufferFaults() {
  const long before = minorFaults();
  char* last = writtenBlock(MEGABYTE);
  for (int i = 0; last && i < 12; ++i) {
    char* next = writtenBlock(MEGABYTE);
    std::free(last);
    last = next;
  }
  if (!last) return -1;
  std::free(last);
  return minorFaults() - before;
}

// The same on a thread started now.
long newThreadsBufferFaults() {
  long faults = -1;
  std::thread driver([&faults] {
    // The thread's own first pages (its stack, the library's bookkeeping) come before the count.
    std::free(writtenBlock(4096));
    faults = bufferFaults();
  });
  driver.join();
  return faults;
}

}  // namespace

// With the heap kept and a reserve, none of the rasterizer's buffers takes fresh pages; with the
// library's defaults the first alone costs 256 faults and the heap hands freed blocks back.
TEST(Heap, BuffersMadeOneAfterAnotherReuseThePagesTheProcessHas) {
  if (!keepFreedHeapMemory()) {
    GTEST_SKIP() << "the allocator in use takes no heap settings";
  }
  reserveHeap(32 * MEGABYTE);
  const long faults = bufferFaults();
  EXPECT_GE(faults, 0);
  EXPECT_LT(faults, 64);
}

// The driver makes the rasterizer's buffers on a thread of its own, started after the settings. Its
// blocks come from the heap the process keeps and has reserved, not from fresh pages of a heap of
// its own (which the library's defaults give a thread: 256 faults a megabyte). That holds only when
// no thread allocated before the settings (the heap such a thread leaves goes to the next one), so
// the check runs in a fresh start of this program, whatever the tests before it here started.
TEST(Heap, AThreadStartedAfterTheSettingsTakesItsBuffersFromTheReserve) {
  if (!keepFreedHeapMemory()) {
    GTEST_SKIP() << "the allocator in use takes no heap settings";
  }
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        reserveHeap(32 * MEGABYTE);
        const long faults = newThreadsBufferFaults();
        std::fprintf(stderr, "fresh pages: %ld\n", faults);
        std::exit(faults >= 0 && faults < 64 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "fresh pages");
  GTEST_FLAG_SET(death_test_style, style);
}
