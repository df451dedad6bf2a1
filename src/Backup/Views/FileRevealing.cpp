/*
 * Passes each path on to FileManagerReveal through one object without state, created on first use
 * and shared from then on.
 */
#include "Backup/Views/FileRevealing.h"

#include "Appearance/Settings/FileManagerReveal.h"

namespace vantel {

namespace {

class SystemFileRevealing final : public FileRevealing {
public:
    void reveal(const QString& path) override { FileManagerReveal::show(path); }
};

}  // namespace

FileRevealing& FileRevealing::system() {
    static SystemFileRevealing revealing;
    return revealing;
}

}  // namespace vantel
