/*
 * Keeps the server's key in a file: an existing one is checked and read, a missing one is made
 * from random bytes. problem and loadOrCreate both judge an existing file through readKey, so the
 * check and the load apply the same rules. readKey words what is wrong in a string, which problem
 * returns and loadOrCreate throws.
 */
#include "CodeKeyFile.h"

#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace vantel {

namespace {

// Both the size of a key made here and the least a file may hold. A longer file is not cut to it:
// 33 bytes give a 33-byte key.
constexpr std::size_t keySize = 32;

std::string why() {
    return std::strerror(errno);
}

// The key in an existing file, or what is wrong with it.
std::string readKey(const std::string& path, std::string& problem) {
    // O_NOFOLLOW refuses a path whose last part is a symbolic link. The checks below ask the open
    // descriptor, so they speak of the very file that is read, even if the path is replaced
    // meanwhile.
    const int file = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) {
        problem = "Cannot read code_key_file " + path + ": " + why() + ".";
        return {};
    }
    struct stat status{};
    std::string key;
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        problem = "code_key_file " + path + " is not a file.";
    } else if (status.st_mode & S_IROTH) {
        problem = "code_key_file " + path + " is readable by everyone: chmod 600 it.";
    } else {
        char buffer[256];
        ssize_t got = 0;
        while ((got = ::read(file, buffer, sizeof buffer)) > 0 && key.size() < 4096)
            key.append(buffer, static_cast<std::size_t>(got));
        if (got < 0)
            problem = "Cannot read code_key_file " + path + ": " + why() + ".";
        else if (key.size() < keySize)
            problem = "code_key_file " + path +
                      " holds no key (it needs at least 32 bytes); remove it, and "
                      "the server makes a new one as it starts.";
    }
    ::close(file);
    // Clearing alone would leave the bytes in memory, so they are overwritten first.
    if (!problem.empty()) {
        key.assign(key.size(), '\0');
        key.clear();
    }
    return key;
}

}  // namespace

std::string CodeKeyFile::problem(const std::string& path) {
    std::error_code error;
    // symlink_status looks at the link itself, so a link to nothing goes to readKey and is
    // reported there, not taken for a missing file.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        std::string problem;
        std::string key = readKey(path, problem);
        key.assign(key.size(), '\0');
        return problem;
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!std::filesystem::path(path).is_absolute() || !std::filesystem::is_directory(folder, error))
        return "code_key_file must be a file in a folder that exists, such as "
               "/etc/vantel-teamserver/code-key.";
    if (::access(folder.c_str(), W_OK) != 0)
        return "code_key_file " + path + " does not exist, and this user cannot make it in " +
               folder.string() +
               ": make it as root with head -c 32 /dev/urandom, owned by the server's user, mode 0600.";
    return {};
}

std::string CodeKeyFile::loadOrCreate(const std::string& path) {
    std::string problem;
    // A failure other than ENOENT, such as a folder that may not be searched, also goes to
    // readKey, whose open words the reason.
    if (::access(path.c_str(), F_OK) == 0 || errno != ENOENT) {
        std::string key = readKey(path, problem);
        if (!problem.empty()) throw std::runtime_error(problem);
        return key;
    }
    // Written whole under another name, then linked into place: a kill leaves no half key,
    // and of two servers starting at once the second takes the first one's key.
    std::string key(keySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(key.size())) != 1)
        throw std::runtime_error("no random source for the code key");
    const std::string staging = path + ".new-" + std::to_string(::getpid());
    const int file = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) throw std::runtime_error("Cannot make code_key_file " + path + ": " + why() + ".");
    const bool written =
        ::write(file, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(file) == 0;
    ::close(file);
    // link fails when the path exists, where rename would replace a key another server had just
    // put there.
    const bool linked = written && ::link(staging.c_str(), path.c_str()) == 0;
    // Kept now because unlink may change errno, which the branches below depend on.
    const int linkError = errno;
    ::unlink(staging.c_str());
    if (linked) return key;
    key.assign(key.size(), '\0');
    if (written && linkError == EEXIST) return loadOrCreate(path);
    errno = linkError;
    throw std::runtime_error("Cannot make code_key_file " + path + ": " + why() + ".");
}

}  // namespace vantel
