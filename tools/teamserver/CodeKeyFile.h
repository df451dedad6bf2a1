// The key sign-in codes are kept under (HMAC-SHA256), in a file of its own beside the mail
// password, never in the database: a copy of the database then gives no code back. Every
// server on one database needs the same file.
#pragma once

#include <string>

namespace vantel {

class CodeKeyFile {
public:
    // The key in the file; when there is none yet, a new one is made there (32 random bytes,
    // mode 0600, owned by the user this runs as) and given. Throws std::runtime_error saying
    // what is wrong.
    static std::string loadOrCreate(const std::string& path);
    // What would stop loadOrCreate, as a sentence; empty when nothing would. Changes nothing.
    static std::string problem(const std::string& path);
};

}  // namespace vantel
