// The file work of an update download: names, the release file's address, the partial
// file the transfer writes, the checksum, and the move to a final name that never
// replaces a file already there. Any thread.
#pragma once

#include "Support/SemanticVersion.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace vantel {

class UpdateHost;

namespace UpdateDownload {

// "Vantel-<version>.tar.gz", and the hidden partial ".Vantel-<version>.tar.gz.part".
QString fileName(const SemanticVersion& version);
QString partialName(const SemanticVersion& version);
// The release file on the feed's site.
QUrl url(const UpdateHost& host, const SemanticVersion& version);

// SHA-256 of the file's bytes, read 1 MiB at a time, as 64 lower-case hexadecimal digits.
// Throws FileError when the file cannot be opened or read.
QString sha256Hex(const QString& path);

// Opens `path` for writing, created when absent, emptied only once it proved to be a
// regular file: a symbolic link (never followed), a pipe or a device is refused. Gives
// the descriptor, or -1 with errno set.
int openPartialFile(const QString& path);

// Moves `partial` in `folder` to the first free name of "Vantel-1.5.0.tar.gz",
// "Vantel-1.5.0 (2).tar.gz", … without ever replacing a file, also one that appears
// meanwhile. Gives the final path, or none when it could not be moved.
std::optional<QString> moveIntoPlace(const QString& partial, const QString& folder,
                                     const SemanticVersion& version);

}  // namespace UpdateDownload

}  // namespace vantel
