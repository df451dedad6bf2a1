/*
 * Builds the wording and buttons of the quit alert and maps the alert's numeric response back to a
 * choice, with the position in buttons as the only link between the two.
 */
#include "Notes/Editor/QuitAlertContent.h"

namespace vantel {

QuitAlertContent QuitAlertContent::make(bool canSave, const std::optional<QString>& subject) {
    const QString subjectPart =
        subject ? QStringLiteral(" on \u201C") + *subject + QStringLiteral("\u201D") : QString();
    using C = QuitGuard::Choice;
    if (canSave)
        return {QStringLiteral("Do you want to save your note") + subjectPart + QLatin1Char('?'),
                QStringLiteral("Your changes will be lost if you don't save them."),
                {{QStringLiteral("Save"), C::save},
                 {QStringLiteral("Cancel"), C::cancel},
                 {QStringLiteral("Don't Save"), C::discard}}};
    // Without Save, Cancel moves to the front, so response 1000 means Cancel here but Save in the
    // other alert.
    return {QStringLiteral("Your note") + subjectPart + QStringLiteral(" can't be saved as it is."),
            QStringLiteral(
                "A note can't be empty, so there's nothing to keep. Quitting will discard your changes. To "
                "remove a saved note, use Delete instead."),
            {{QStringLiteral("Cancel"), C::cancel}, {QStringLiteral("Don't Save"), C::discard}}};
}

QuitGuard::Choice QuitAlertContent::choice(int response) const {
    const int index = response - 1000;
    // With three buttons 1002 gives index 2, Don't Save, while 999 or 1003 falls outside and
    // cancels, so an unexpected response never discards the draft.
    if (index < 0 || index >= static_cast<int>(buttons.size())) return QuitGuard::Choice::cancel;
    return buttons[static_cast<std::size_t>(index)].choice;
}

}  // namespace vantel
