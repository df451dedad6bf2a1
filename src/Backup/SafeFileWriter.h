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

#include <cstddef>
#include <functional>
#include <optional>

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

    // The same for bytes made as they are written: `produce` hands them to its output piece
    // by piece, and `verify` reads the written file back through a descriptor at its start,
    // so the file is never held whole. An error of either leaves the destination unchanged.
    using Output = std::function<void(const char* data, std::size_t size)>;
    using Produce = std::function<void(const Output& write)>;
    using VerifyFile = std::function<void(int fd)>;
    static void replaceStreamed(const QString& destination, const Produce& produce, const VerifyFile& verify,
                                const SetPermissions& setPermissions = {});
    // Reads the descriptor to its end in pieces of at most `piece` bytes; false on a read error.
    static bool readPieces(int fd, const Output& piece, std::size_t size = std::size_t{1} << 20);
    // The descriptor's bytes from its start to its end, whole; none on a read error.
    static std::optional<QByteArray> readWhole(int fd);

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
