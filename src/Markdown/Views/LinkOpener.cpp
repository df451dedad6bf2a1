#include "Markdown/Views/LinkOpener.h"

#include <QDesktopServices>

namespace vantel {

namespace {

class DesktopLinkOpener final : public LinkOpener {
public:
    void open(const QUrl& url) override { QDesktopServices::openUrl(url); }
};

}  // namespace

LinkOpener& LinkOpener::desktop() {
    static DesktopLinkOpener opener;
    return opener;
}

}  // namespace vantel
