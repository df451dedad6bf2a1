/*
 * Maps raw text to document text one unit for one unit, which keeps indexes equal, and turns typed
 * paragraph breaks back into line feeds.
 */
#include "Markdown/Views/EditorDisplayText.h"

namespace vantel::EditorDisplayText {

char16_t shown(QStringView raw, qsizetype index) {
    const char16_t c = raw[index].unicode();
    switch (c) {
        case u'\n':
        case paragraphBreak:
            return paragraphBreak;
        case u'\r':
            // Looks one unit ahead: "a\r\nb" becomes a, U+200B, U+2029, b, while a CR at the very
            // end is a break.
            return index + 1 < raw.size() && raw[index + 1] == u'\n' ? hiddenReturn : paragraphBreak;
        case u'\uFDD0':  // the document's frame characters
        case u'\uFDD1':
            return u'\uFFFD';
        default:
            return c;
    }
}

QString shown(QStringView raw) {
    QString result(raw.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < raw.size(); ++i) result[i] = QChar(shown(raw, i));
    return result;
}

QString typed(QStringView document) {
    QString result = document.toString();
    result.replace(QChar(paragraphBreak), QChar(u'\n'));
    return result;
}

}  // namespace vantel::EditorDisplayText
