// Owner-only folders and files, and files replaced atomically: write a temporary
// file beside the target (O_EXCL, 0600), fsync it, rename it over the target, fsync
// the folder. A crash leaves the old file or the new one, never a torn one.
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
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

// Replaces `path` with `bytes` atomically; the file ends with `mode`. Refuses a file of
// the open notes database.
void writeFileAtomically(const QString& path, const QByteArray& bytes, int mode = 0600);

// The same for a file the user chose to export to, owner-only: the temporary file is
// noted (UnfinishedWrites), so the next launch removes it should the process be killed.
void exportFileAtomically(const QString& path, const QByteArray& bytes);
// Removes what a killed atomic write left beside its target (a regular file of the user
// under our temporary name, never through a link); false when the name is none of ours.
bool removeAtomicWriteLeftover(const QString& path);
// Removes from `folder` what killed atomic writes left there: our temporary names (of
// the target `target` only when given, as in a folder other programs share) last changed
// at least `age` ago, so a write still under way in another process is left alone.
// Gives how many went.
int sweepAtomicWriteLeftovers(const QString& folder, const QString& target = QString(),
                              std::chrono::seconds age = std::chrono::seconds(60));

// Creates `path` exclusively (fails if it exists) with `mode`, empty, and closes it.
void createFileExclusively(const QString& path, int mode = 0600);

// Renames `from` to `to` unless something is there already (false with errno EEXIST);
// false with errno set on any other failure.
bool moveWithoutReplacing(const QString& from, const QString& to);

// Whether a process with this id runs (perhaps under another user): a file it is still
// writing is not a leftover.
bool processIsRunning(qint64 pid);

// Writes every byte to `fd`, retrying short writes and EINTR; false with errno set.
bool writeAll(int fd, const char* bytes, qsizetype length);
// Flushes a folder's entries (a rename or an unlink in it) to disk; errors ignored.
void syncFolder(const QString& folder);

// A private 0700 temporary folder under $XDG_RUNTIME_DIR (else the cache folder).
QString privateTemporaryRoot();

}  // namespace vantel
