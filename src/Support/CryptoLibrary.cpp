/*
 * Initialises OpenSSL with its own clean-up at exit left out.
 */
#include "Support/CryptoLibrary.h"

#include <openssl/crypto.h>

namespace vantel {

void keepCryptoLibraryUntilExit() {
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

}  // namespace vantel
