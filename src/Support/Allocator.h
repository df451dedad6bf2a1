// glibc allocator settings shared by the application and its benchmarks, so that what a
// benchmark measures is what the application runs.
#pragma once

namespace vantel {

// Keeps blocks below 32 MiB on the heap and keeps up to 256 MiB of freed heap instead of
// giving it back at once. With glibc's defaults the highlighter's large per-restyle buffers
// are mapped and unmapped on every keystroke, and the page faults of mapping them afresh
// cost about three times the highlighting itself at 100k to 1M characters. Call once, at
// the start of main, before other threads exist.
void keepFreedMemoryForReuse();

}  // namespace vantel
