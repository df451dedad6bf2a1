// Shows a file or folder in the desktop's file manager: the freedesktop FileManager1
// ShowItems call (the item selected in its folder), else the folder opened through
// QDesktopServices. Behind an interface so views can be tested without a desktop.
#pragma once

#include <QString>

namespace vantel {

class FileRevealing {
public:
    virtual ~FileRevealing() = default;
    virtual void reveal(const QString& path) = 0;

    static FileRevealing& system();
};

}  // namespace vantel
