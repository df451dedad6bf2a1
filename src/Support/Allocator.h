// glibc allocator settings shared by the application and its benchmarks, so that what a
// benchmark measures is what the application runs, and the giving back of freed heap.
#pragma once

#include <chrono>
#include <functional>

class QObject;

namespace vantel {

// Keeps blocks below 32 MiB on the heap and keeps up to 256 MiB of freed heap instead of
// giving it back at once. With glibc's defaults the highlighter's large per-restyle buffers
// are mapped and unmapped on every keystroke, and the page faults of mapping them afresh
// cost about three times the highlighting itself at 100k to 1M characters. What is kept
// goes back by giveFreedMemoryBack() once the work is over (HeapTrim below). The store
// threads and the background work share one arena beside the main thread's: an arena of
// each thread kept tens of MiB of half-used pages that no trim gives back. Call once, at
// the start of main, before other threads exist.
void keepFreedMemoryForReuse();

// Returns the freed heap of every arena to the system (malloc_trim, and the free tops of
// the arenas beside the main one, which it leaves). Costs a few milliseconds on a large
// heap; the next large allocation faults its pages in again.
void giveFreedMemoryBack();

// Gives freed memory back a moment after large work ends (a refresh, a rebuilt search copy,
// a backup, an import) and after the user has been idle a while, so the heap a burst of
// work grew does not stay resident. Callable from any thread; the trim runs on the thread
// of the application object. Without an application object it does nothing.
namespace HeapTrim {
// After large work: trims once no further large work came for `settle`.
void afterLargeWork(std::chrono::milliseconds settle = std::chrono::milliseconds(1500));
// Watches the application's input: a trim follows `idle` without keys or clicks, nor
// large work, after some, and `idle` after this call, which comes with the launch's own
// work. Call once the application object exists.
void whenIdle(std::chrono::milliseconds idle = std::chrono::seconds(8));
// Memory held by a cache that refills on use (a database connection's pages) goes back
// at each idle trim: `release` is called on the application's thread while `owner`
// exists, and may hand the work to another thread, which then trims again itself.
void releaseWhenIdle(QObject* owner, std::function<void()> release);
// The same at each trim after large work, for memory that costs little to take again (a
// file's mapped pages, which the kernel keeps) but that one large read makes large.
void releaseAfterLargeWork(QObject* owner, std::function<void()> release);
// How many trims ran, for tests.
int trims();
// Calls afterLargeWork() when it leaves its scope, on every path.
struct WhenDone {
    WhenDone() = default;
    WhenDone(const WhenDone&) = delete;
    WhenDone& operator=(const WhenDone&) = delete;
    ~WhenDone() { afterLargeWork(); }
};
}  // namespace HeapTrim

}  // namespace vantel
