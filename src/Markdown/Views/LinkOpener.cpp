/*
 * Checks a link's characters and hands it to a mail client or the desktop; open() does not call
 * isURL itself, so text taken from a note is checked first, as emailLinkAt in the text view does.
 */
#include "Markdown/Views/LinkOpener.h"

#include "Mail/ChosenMailClient.h"

#include <QDesktopServices>
#include <QUrl>

namespace vantel {

namespace {

class DesktopLinkOpener final : public LinkOpener {
public:
    void open(const QString& url) override {
        // A link to an email goes to the mail client when it shows messages itself.
        if (ChosenMailClient::openMessageLink(url)) return;
        // Strict parsing marks a malformed URL invalid instead of correcting it, and an invalid
        // one is dropped silently.
        const QUrl parsed(url, QUrl::StrictMode);
        if (parsed.isValid()) QDesktopServices::openUrl(parsed);
    }
};

bool isHex(QChar c) {
    return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

bool LinkOpener::isURL(const QString& text) {
    const qsizetype colon = text.indexOf(u':');
    // No colon (-1) and a colon at 0 both fail, which also keeps text[0] in range.
    if (colon < 1 || !text[0].isLetter() || text[0].unicode() > 0x7F) return false;
    for (qsizetype i = 1; i < colon; ++i) {
        const QChar c = text[i];
        if (c.unicode() > 0x7F || !(c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.'))
            return false;
    }
    static const QString allowed = QStringLiteral("-._~:/?#[]@!$&'()*+,;=");
    for (qsizetype i = colon + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'%') {
            // In "a:%4" i is 2 and the size 4, so the missing second digit is refused.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
        } else if (c.unicode() > 0x7F || !(c.isLetterOrNumber() || allowed.contains(c))) {
            return false;
        }
    }
    return true;
}

LinkOpener& LinkOpener::desktop() {
    static DesktopLinkOpener opener;
    return opener;
}

}  // namespace vantel
