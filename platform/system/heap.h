#pragma once
// How the process's heap hands memory back to the system and takes it again.
//
// Memory that comes fresh from the system costs a page fault for each 4 KB page when it is first
// written; on a virtual machine a fresh megabyte costs the thread that touches it a good part of a
// frame.
// The software rasterizer behind the device allocates and clears a fresh 1 MB buffer for its
// uploads every one to five seconds, in the middle of a draw call: with the C library's default
// settings the heap gives such freed blocks back to the system and takes fresh pages for the next
// one, and a frame pays for the faults. With the heap kept, the next buffer reuses pages the
// process already has.

#include <cstddef>

// The largest request the heap serves itself; larger ones get a mapping of their own, given back
// when freed.
constexpr size_t HEAP_LARGEST_REQUEST = size_t(32) << 20;

// Keeps what the process frees in its heap for its next requests instead of handing it back to the
// system, serves requests up to HEAP_LARGEST_REQUEST from the heap, and has every thread allocate
// from that one heap (the driver's threads too, which make the rasterizer's buffers), so that what
// one thread freed or reserved serves all. The resident memory then stays at its highest point.
// Called before any other thread has allocated, it holds for every thread. Called later, it does
// not hold for the threads that have allocated (each keeps the heap it has), and threads started
// after may still be handed one of those heaps, or get new ones. Once is enough; later calls
// change nothing. False when the allocator in use takes no such settings (a sanitizer's own
// allocator, for one).
bool keepFreedHeapMemory();

// Makes sure the heap has at least _bytes free that the process has written once, so that the next
// requests up to that much take no fresh pages; pages the process already has cost next to nothing.
// Applies keepFreedHeapMemory's settings first (without them the memory would go straight back);
// nothing when the allocator takes no such settings.
void reserveHeap(size_t _bytes);
