// Where the editor hands a link the user opens (a Ctrl-click on a link to an email). Only a
// URL crosses this line, never a command or a shell string. Links to emails are kept as text:
// "message://%3C…%3E" names the Message-ID in its authority, which no URL parser accepts as a
// host, so the opener receives the URL as the note spells it, checked to be URL characters only.
#pragma once

#include <QString>

namespace vantel {

class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    virtual void open(const QString& url) = 0;

    // Whether `text` is a URL: a scheme, a colon and then only URL characters, every "%"
    // starting an escape of two hexadecimal digits.
    static bool isURL(const QString& text);

    // Hands the URL to the desktop's handler for its scheme, where Qt can parse it.
    static LinkOpener& desktop();
};

}  // namespace vantel
