/*
 * Turns a raw file name and type into values that fit the limits in the header, with a fixed
 * fallback when nothing usable is left.
 */
#include "Notes/Stores/NoteAttachmentLimits.h"

#include "Support/Text.h"

namespace vantel::NoteAttachmentLimits {

QString cleanName(const QString& name) {
    // Trailing slashes go first, so "/tmp/photos/" gives "photos"; otherwise the part after the
    // last slash would be empty.
    QString path = name;
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    QList<char32_t> kept;
    for (char32_t scalar : Text::scalars(last))
        if (!Text::isControl(scalar) && !Text::isFormat(scalar)) kept.append(scalar);
    const QString clean = Text::characterPrefixWithinScalars(
        Text::trimmedWhitespaceAndNewlines(Text::fromScalars(kept)), maxNameScalars);
    return clean.isEmpty() ? QStringLiteral("Attachment") : clean;
}

QString cleanType(const QString& type) {
    const QString cut = Text::characterPrefixWithinScalars(type, maxTypeScalars);
    return cut.isEmpty() ? QStringLiteral("public.data") : cut;
}

}  // namespace vantel::NoteAttachmentLimits
