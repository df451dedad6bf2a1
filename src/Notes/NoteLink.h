// Markdown links from a note to another email: "[title](message://%3C…%3E)", and
// their reduction back to titles where a note is shown or indexed as plain text. The link's
// pattern is messageLinkPattern() of the text kit, which the editor also reads links with.
#pragma once

#include <QString>

#include <optional>

namespace vantel {

class NoteLink {
public:
    // The title trimmed ("Email" when absent or blank) with "\", "[" and "]" escaped;
    // the target "message:" when no URL can be made for the Message-ID.
    static QString markdown(const std::optional<QString>& title, const QString& messageID);
    // Every message link replaced by its unescaped title; other links stay.
    static QString titlesOnly(const QString& text);
};

}  // namespace vantel
