// Asks for one line of text in a small modal dialog: a title, an optional message, a
// field with its label, a confirm button and "Cancel". Pages hold a NamePrompting rather
// than opening dialogs themselves, so tests answer the prompt instead of a user.
// Main thread only.
#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace vantel {

class NamePrompting {
public:
    struct Request {
        QString title;
        QString message;     // empty: none
        QString fieldLabel;  // the field's label and placeholder, "Name" by default
        QString text;        // the field's text when it opens
        QString confirm;     // the default button
    };

    virtual ~NamePrompting() = default;
    // The text as typed when confirmed; nothing when cancelled or closed.
    virtual std::optional<QString> prompt(QWidget* parent, const Request& request) = 0;

    // The real dialog.
    static NamePrompting& dialogs();
};

}  // namespace vantel
