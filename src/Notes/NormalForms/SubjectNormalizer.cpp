/*
 * Reduces a subject to a comparison key, taking off one prefix per pass until a pass finds none.
 */
#include "Notes/NormalForms/SubjectNormalizer.h"

#include "Support/Text.h"

namespace vantel {

const QStringList& SubjectNormalizer::prefixes() {
    static const QStringList list{QStringLiteral("re:"), QStringLiteral("fwd:"), QStringLiteral("fw:")};
    return list;
}

QString SubjectNormalizer::normalize(const QString& subject) {
    QString text = Text::collapseWhitespace(Text::nfc(subject));
    for (bool stripped = true; stripped;) {
        stripped = false;
        // The copy serves matching only and is made anew for each shortened text: "Re: FW: Offer",
        // "FW: Offer", "Offer".
        const QString lower = Text::lowercased(text);
        for (const QString& prefix : prefixes()) {
            if (!Text::startsWithCharacters(lower, prefix)) continue;
            text = Text::trimmed(Text::dropFirstCharacters(text, prefix.size()), Text::isSpaceOrTab);
            stripped = true;
            break;
        }
    }
    return Text::nfc(Text::foldCase(text));
}

}  // namespace vantel
