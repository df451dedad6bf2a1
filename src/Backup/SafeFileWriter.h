// Writes a file so that its destination ends either unchanged or holding the complete
// new bytes, checked by the caller's verification, as a regular file only its owner can
// read and write. Never writes in place: a hidden temporary file beside the destination
// (O_EXCL, 0600 from creation) is written, synced, checked with fstat, read back and
// verified; the old file is kept under a second hidden name by link(2) while the new one
// is renamed over the destination, and the folder is synced before the call returns.
// Synchronous; callable from any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace vantel {

class SafeFileWriter {
public:
    using Verify = std::function<void(const QByteArray& readBack)>;
    using SetPermissions = std::function<void(const QString& path)>;

    static constexpr const char* temporaryPrefix = ".tobrenz-write-";
    static constexpr const char* temporarySuffix = ".tmp";

    // Throws BackupError. `setPermissions` defaults to making the file 0600.
    static void replace(const QString& destination, const QByteArray& bytes, const Verify& verify,
                        const SetPermissions& setPermissions = {});

    // The path after following symbolic links, dangling ones too, at most 32 of them.
    static QString resolvedPath(const QString& path);
    // Removes a temporary file that a killed write left (a regular file of the user, never
    // through a link); false when the name is none of ours.
    static bool removeLeftover(const QString& path);
    static bool isOwnerOnlyRegularFile(const QString& path);

    // Tests only: the name the next temporary file gets (the 8 characters after the prefix).
    static std::function<QString()>& temporaryNameSource();
};

}  // namespace vantel
