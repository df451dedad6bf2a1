// Process-wide set-up of the crypto library.
#pragma once

namespace vantel {

// Keeps OpenSSL's process state until the process is gone. By default the library frees it
// from an exit handler, and a worker thread still ending at that moment runs its
// thread-local clean-up into freed memory: the process crashed on its way out. The system
// takes the memory back at exit anyway. Call once, at the start of main.
void keepCryptoLibraryUntilExit();

}  // namespace vantel
