// Owner-only folders and files, and files replaced atomically: write a temporary
// file beside the target (O_EXCL, 0600), fsync it, rename it over the target, fsync
// the folder. A crash leaves the old file or the new one, never a torn one.
#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace vantel {

class FileError : public std::runtime_error {
public:
    FileError(const QString& path, int errorNumber, const QString& what);
    const QString& path() const { return path_; }
    int errorNumber() const { return errorNumber_; }

private:
    QString path_;
    int errorNumber_;
};

// Creates the folder (and missing parents, each 0700) when absent, refuses a symbolic
// link or a folder owned by someone else, and tightens the mode to 0700.
void ensurePrivateFolder(const QString& path);

// Replaces `path` with `bytes` atomically; the file ends with `mode`.
void writeFileAtomically(const QString& path, const QByteArray& bytes, int mode = 0600);

// Creates `path` exclusively (fails if it exists) with `mode`, empty, and closes it.
void createFileExclusively(const QString& path, int mode = 0600);

// Writes every byte to `fd`, retrying short writes and EINTR; false with errno set.
bool writeAll(int fd, const char* bytes, qsizetype length);
// Flushes a folder's entries (a rename or an unlink in it) to disk; errors ignored.
void syncFolder(const QString& folder);

// A private 0700 temporary folder under $XDG_RUNTIME_DIR (else the cache folder).
QString privateTemporaryRoot();

}  // namespace vantel
