// Where the editor hands a link the user opens (a Ctrl-click on a link to an email). Only a
// URL crosses this line, never a command or a shell string.
#pragma once

#include <QUrl>

namespace vantel {

class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    virtual void open(const QUrl& url) = 0;

    // Hands the URL to the desktop's handler for its scheme.
    static LinkOpener& desktop();
};

}  // namespace vantel
