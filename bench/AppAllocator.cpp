// Linked into every benchmark program: the app tells the allocator how much freed memory to
// keep before anything else runs, and a benchmark that allocated otherwise would time
// different work (a freed block given back to the system and faulted in again).
#include "Support/Allocator.h"

// Defined by a program that chooses from its arguments whether to allocate as the app does
// (to compare with the library's defaults); its main makes the call.
[[gnu::weak]] extern const bool benchChoosesItsAllocator;

namespace {

// Read through a volatile pointer: where the definition is in sight the compiler would
// otherwise take the weak symbol's address as never null.
const bool* const volatile choosing = &benchChoosesItsAllocator;
const bool allocatesAsTheAppDoes = choosing != nullptr || (vantel::keepFreedMemoryForReuse(), true);

}  // namespace
