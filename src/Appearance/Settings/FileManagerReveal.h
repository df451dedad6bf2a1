// Shows a file or folder selected in the desktop's file manager: the FileManager1
// ShowItems call on the session bus, else the folder that holds it, opened as a URL.
#pragma once

#include <QString>

namespace vantel::FileManagerReveal {

// True only when a file manager answered that it shows the item: the URL's opener may
// start nothing that anyone sees.
bool show(const QString& path);

}  // namespace vantel::FileManagerReveal
