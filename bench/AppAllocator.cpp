// Linked into every benchmark program: the app tells the allocator how much freed memory to
// keep before anything else runs, and a benchmark that allocated otherwise would time
// different work (a freed block given back to the system and faulted in again).
#include "Support/Allocator.h"

namespace {

const bool allocatesAsTheAppDoes = (vantel::keepFreedMemoryForReuse(), true);

}  // namespace
