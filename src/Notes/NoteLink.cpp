/*
 * Writes a title and a Message-ID as one Markdown link, and turns such links in a text back into
 * bare titles by undoing the same escapes.
 */
#include "Notes/NoteLink.h"

#include "Notes/MessageURL.h"
#include "Support/MessageLinkPattern.h"
#include "Support/Text.h"

namespace vantel {

QString NoteLink::markdown(const std::optional<QString>& title, const QString& messageID) {
    QString text = title ? Text::trimmedWhitespaceAndNewlines(*title) : QString();
    if (text.isEmpty()) text = QStringLiteral("Email");
    // Backslashes go first; done later, this would double those added before brackets.
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'[', QStringLiteral("\\["));
    text.replace(u']', QStringLiteral("\\]"));
    const QString target = messageURL(messageID).value_or(QStringLiteral("message:"));
    return u'[' + text + QStringLiteral("](") + target + u')';
}

QString NoteLink::titlesOnly(const QString& text) {
    const QList<TextMatch> matches = messageLinkPattern().allMatches(text);
    QString out = text;
    // Working from the last match back keeps the earlier ranges, measured in text, valid in out.
    for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
        const QString matched = text.mid(it->range.location, it->range.length);
        // The last "](" is taken because an escaped title can hold one: "a](b" becomes "a\](b".
        QString title = matched.mid(1, matched.lastIndexOf(QStringLiteral("](")) - 1);
        title.replace(QStringLiteral("\\]"), QStringLiteral("]"));
        title.replace(QStringLiteral("\\["), QStringLiteral("["));
        title.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        out.replace(it->range.location, it->range.length, title);
    }
    return out;
}

}  // namespace vantel
