/*
 * Puts the reason why no note is shown into words, in three forms: content() fills the whole
 * placeholder, heldDraftNotice() gives a short notice while an unsaved draft is kept, and
 * textForm() gives a fixed text built from the case's name. Each switches on the same reason, and
 * the number, issue and error are read only in the cases they belong to. The switches have no
 * default, so a new reason needs a branch in all three; without one the placeholder stays empty,
 * the notice loses its first sentence and the text form is empty.
 */
#include "Notes/Editor/NoteEditorModel.h"

#include "Mail/ChosenMailClient.h"

namespace vantel {

namespace {

using Reason = NoteEditorModel::Unavailable;

// Gives one sentence without a trailing space; content() appends a second sentence that brings its
// own leading space. A case without a branch would give an empty string, and the placeholder would
// then explain nothing about the message.
QString issueSentence(const IdentityIssue& issue) {
    switch (issue.which) {
        case IdentityIssue::Case::noAccountContext:
            return QStringLiteral("%1 didn't say which account this message is in.")
                .arg(ChosenMailClient::name());
        case IdentityIssue::Case::noMessageID:
            return QStringLiteral(
                       "%1 didn't give this message a Message-ID, which is how Vantel recognizes it.")
                .arg(ChosenMailClient::name());
        case IdentityIssue::Case::malformedMessageID:
            return QStringLiteral("%1 gave this message a Message-ID that Vantel can't use safely.")
                .arg(ChosenMailClient::name());
        // Differs from noMessageID in that the message's other details were not enough either, so
        // the sentence names both gaps.
        case IdentityIssue::Case::insufficientFallbackData:
            return QStringLiteral(
                       "%1 didn't give this message a Message-ID, and its other details aren't enough to "
                       "identify "
                       "it.")
                .arg(ChosenMailClient::name());
    }
    return {};
}

// Returns the title first and the message second, the order in which content() unpacks them. Apart
// from cannotPrepareStorage and the default, each text tells the user that the notes file was left
// unchanged, so a change in how the store handles one of these errors must keep that promise true
// or change the words.
std::pair<QString, QString> storageWords(const NoteStoreError& error) {
    using C = NoteStoreError::Case;
    switch (error.which()) {
        case C::unsupportedFutureSchema:
            return {QStringLiteral("Notes were saved by a newer Vantel"),
                    QStringLiteral("Update Vantel to open them. The notes file hasn't been changed.")};
        case C::migrationFailed:
            return {QStringLiteral("Notes couldn't be upgraded"),
                    QStringLiteral("The upgrade was rolled back and your notes file is unchanged.")};
        case C::corrupt:
            return {
                QStringLiteral("Your notes file can't be read"),
                QStringLiteral(
                    "It failed an integrity check. Vantel hasn't changed or deleted it. Please keep it and "
                    "contact support before continuing.")};
        case C::cannotPrepareStorage:
            return {QStringLiteral("Vantel can't safely open its notes"),
                    QStringLiteral(
                        "Vantel couldn't prepare the local notes database. It may be unable to set private "
                        "file permissions or create and verify a required safety copy. Check access to the "
                        "Vantel folder in ~/.local/share.")};
        case C::openLockTimedOut:
            return {QStringLiteral("Notes are open in another copy of Vantel"),
                    QStringLiteral(
                        "Quit the other copy, then reopen Vantel. Your notes file hasn't been changed.")};
        // Catches each error without words of its own. A storage reason that carries no error ends
        // here as well, because content() puts notFound() in its place and that has no branch
        // above.
        default:
            return {QStringLiteral("Notes aren't available right now"),
                    QStringLiteral("Vantel will try again when you select another message.")};
    }
}

}  // namespace

// Each branch sets symbol, title, message and severity through fill() and then adds only what
// differs from the defaults of UnavailableContent. Progress, action and details therefore stay off
// or empty unless a branch sets them. The client's name is asked for on each call, so the result
// fits the client chosen at that moment and is not updated later.
UnavailableContent NoteEditorModel::Unavailable::content() const {
    using C = Reason::Case;
    using Severity = UnavailableContent::Severity;
    using Action = UnavailableContent::Action;
    const Reason& reason = *this;
    // Shared by notStarted and noSelection, which differ only in their titles.
    const QString selectPrompt = QStringLiteral("Select a message in %1 to read or write its private note.")
                                     .arg(ChosenMailClient::name());
    UnavailableContent content;
    // Writes into content by reference, so a second call replaces all four fields of the first.
    // Symbol names are read as Latin-1 and must stay within it.
    auto fill = [&](const char* symbol, QString title, QString message, Severity severity) {
        content.symbol = QString::fromLatin1(symbol);
        content.title = std::move(title);
        content.message = std::move(message);
        content.severity = severity;
    };
    switch (reason.which) {
        case C::notStarted:
            fill("envelope", QStringLiteral("Waiting for %1").arg(ChosenMailClient::name()), selectPrompt,
                 Severity::waiting);
            break;
        case C::mailNotRunning:
            // Checked before the general text, because telling the user to open Thunderbird makes
            // no sense when it is not installed.
            if (ChosenMailClient::isThunderbird() && !ChosenMailClient::current().installed()) {
                fill("moon.zzz", QStringLiteral("Thunderbird isn't installed"),
                     QStringLiteral(
                         "Vantel follows the message you select in Thunderbird. Install Thunderbird, "
                         "open it and select a message."),
                     Severity::waiting);
                // Leaves the whole switch, not just the if. Without it the fill() below would
                // overwrite this text with the one for a closed client.
                break;
            }
            // Thunderbird is opened by Vantel for Open in Mail and message links: the
            // stand-in's sentence would not be true of it.
            fill("moon.zzz", QStringLiteral("%1 isn't open").arg(ChosenMailClient::name()),
                 ChosenMailClient::isThunderbird()
                     ? QStringLiteral("Open Thunderbird and select a message.")
                     : QStringLiteral("Open %1 and select a message. Vantel never opens it for you.")
                           .arg(ChosenMailClient::name()),
                 Severity::waiting);
            break;
        case C::noSelection:
            fill("envelope", QStringLiteral("No message selected"), selectPrompt, Severity::waiting);
            break;
        case C::permissionDenied:
            // Thunderbird is handled completely inside this block, which ends in its own break, so
            // the permission texts further down are reached only for another client.
            if (ChosenMailClient::isThunderbird()) {
                // Thunderbird runs, but our add-on in it has not connected.
                const ChosenMailClient::Client client = ChosenMailClient::current();
                // The client may come without an advice function, so it is tested before the call.
                // No advice gives an empty string, and the sentences around it still join
                // correctly.
                QString advice = client.advice ? client.advice() : QString();
                // The space is added only to advice that has text, because the sentence before it
                // already ends in one. Advice such as "Open the menu." becomes "Open the menu.
                // Vantel notices as soon as it connects.", and empty advice leaves no double
                // space.
                if (!advice.isEmpty()) advice += u' ';
                if (client.switchedOff && client.switchedOff()) {
                    // Adding it again changes nothing: the user switches it on in Thunderbird.
                    fill(
                        "puzzlepiece.extension", QStringLiteral("Vantel is switched off in Thunderbird"),
                        QStringLiteral(
                            "Vantel sees the message you select in Thunderbird through its Vantel add-on. ") +
                            advice + QStringLiteral("Vantel notices as soon as you do."),
                        Severity::attention);
                } else {
                    fill("puzzlepiece.extension", QStringLiteral("Add Vantel to Thunderbird"),
                         QStringLiteral(
                             "Vantel sees the message you select in Thunderbird through its Vantel add-on, "
                             "which isn't connected. ") +
                             advice + QStringLiteral("Vantel notices as soon as it connects."),
                         Severity::attention);
                    content.action = Action::addToThunderbird;
                }
                // Set after the if and else, so the switched-off and the not-connected placeholder
                // carry the same details about what is read and where notes are kept.
                content.details = {
                    QStringLiteral(
                        "To match a message, Vantel reads its Message-ID, subject, sender, date, folder, "
                        "account, To/Cc count (not addresses) and Thunderbird's id for it."),
                    QStringLiteral("Vantel never sends notes or mail data to a service, and never changes or "
                                   "deletes mail. "
                                   "Notes stay in an unencrypted database on this computer."),
                };
                break;
            }
            // The message holds the %1 marker twice, and a single arg() call replaces both with
            // the name. A second arg() would find no marker left.
            fill("lock", QStringLiteral("Allow Vantel to read %1").arg(ChosenMailClient::name()),
                 QStringLiteral(
                     "Vantel needs permission to see which message is selected in %1. Allow Vantel in "
                     "%1; Vantel notices as soon as you do.")
                     .arg(ChosenMailClient::name()),
                 Severity::attention);
            content.action = Action::openAutomationSettings;
            // This list differs from the Thunderbird one in what is read, such as the row ID in
            // place of Thunderbird's id. A change to the data read for matching has to be
            // reflected in the list of the client it concerns.
            content.details = {
                QStringLiteral(
                    "To match a message, Vantel reads its Message-ID, subject, sender, dates, mailbox, "
                    "account, To/Cc count (not addresses) and %1 row ID.")
                    .arg(ChosenMailClient::name()),
                QStringLiteral(
                    "Vantel never sends notes or mail data to a service, and never changes or deletes mail. "
                    "Notes stay in an unencrypted database on this computer."),
            };
            break;
        case C::timedOut:
            fill("hourglass", QStringLiteral("%1 isn't responding").arg(ChosenMailClient::name()),
                 QStringLiteral("Vantel will keep trying. Your notes are safe."), Severity::waiting);
            // Only this case and mailStarting turn progress on; fill() does not touch the flag.
            content.showsProgress = true;
            break;
        case C::mailStarting:
            fill("hourglass", QStringLiteral("%1 is starting").arg(ChosenMailClient::name()),
                 QStringLiteral("Vantel follows the message you select as soon as %1 is ready.")
                     .arg(ChosenMailClient::name()),
                 Severity::waiting);
            content.showsProgress = true;
            break;
        case C::ambiguous:
            // The number is the count of selected messages here: 3 gives the title "3 messages
            // selected".
            fill("rectangle.stack", QString::number(reason.number) + QStringLiteral(" messages selected"),
                 QStringLiteral(
                     "With several messages selected there is no confident match, and Vantel won't guess "
                     "which one a note belongs to. Select a single message."),
                 Severity::waiting);
            break;
        case C::providerError:
            // The same number field holds an error code in this case, so 7 ends the message with
            // "(Error 7)".
            fill("exclamationmark.circle",
                 QStringLiteral("Couldn't read %1's selection").arg(ChosenMailClient::name()),
                 QStringLiteral("Vantel will try again automatically. (Error ") +
                     QString::number(reason.number) + QStringLiteral(")"),
                 Severity::attention);
            break;
        case C::identity:
            fill("questionmark.circle", QStringLiteral("No confident match for this message"),
                 issueSentence(reason.issue) +
                     QStringLiteral(" Vantel won't guess, so no note is shown or saved for it."),
                 Severity::attention);
            break;
        case C::storage: {
            // A storage reason may lack its error, and reading an empty optional would be
            // undefined behaviour, so notFound() stands in and leads to the general words.
            auto [title, message] = storageWords(reason.error ? *reason.error : NoteStoreError::notFound());
            fill("externaldrive.badge.exclamationmark", title, message, Severity::error);
            break;
        }
    }
    return content;
}

// Used when a draft is held back while the reason applies: one sentence names the reason and a
// fixed one says where the draft stays. It is shorter than content() and leaves out advice, error
// codes and the kind of identity issue.
QString NoteEditorModel::Unavailable::heldDraftNotice() const {
    QString sentence;
    switch (which) {
        case Case::ambiguous:
            // The call to arg() binds to the literal before the + joins the parts, so it fills in
            // only the name. A count of 3 with Thunderbird gives "3 messages are selected in
            // Thunderbird."
            sentence = QString::number(number) +
                       QStringLiteral(" messages are selected in %1.").arg(ChosenMailClient::name());
            break;
        case Case::providerError:
            sentence = QStringLiteral("Vantel couldn't read %1's selection.").arg(ChosenMailClient::name());
            break;
        case Case::identity:
            sentence = QStringLiteral("%1 is showing a message Vantel has no confident match for.")
                           .arg(ChosenMailClient::name());
            break;
        case Case::storage:
            // The same for each storage error; the particular error is told only by content() and
            // textForm().
            sentence = QStringLiteral("Notes storage has a problem.");
            break;
        case Case::notStarted:
            sentence = QStringLiteral("Vantel is waiting for %1.").arg(ChosenMailClient::name());
            break;
        case Case::mailNotRunning:
            sentence = QStringLiteral("%1 isn't open.").arg(ChosenMailClient::name());
            break;
        case Case::noSelection:
            sentence = QStringLiteral("No message is selected in %1.").arg(ChosenMailClient::name());
            break;
        case Case::permissionDenied:
            sentence = QStringLiteral("Vantel can't read %1's selection.").arg(ChosenMailClient::name());
            break;
        case Case::timedOut:
            sentence = QStringLiteral("%1 isn't responding.").arg(ChosenMailClient::name());
            break;
        case Case::mailStarting:
            sentence = QStringLiteral("%1 is starting.").arg(ChosenMailClient::name());
            break;
    }
    return sentence + QStringLiteral(" Your unsaved note stays with the message above.");
}

// Uses neither the client's name nor the sentences shown to the user, so rewording those or
// choosing another mail client does not change this text. Reasons that carry a value show it in
// brackets: a count of 3 gives ambiguous(count: 3).
QString NoteEditorModel::Unavailable::textForm() const {
    switch (which) {
        case Case::ambiguous:
            return QStringLiteral("ambiguous(count: %1)").arg(number);
        case Case::providerError:
            return QStringLiteral("providerError(code: %1)").arg(number);
        case Case::identity: {
            // Indexed by the numeric value of the issue's case, so the order must match the
            // declaration of IdentityIssue::Case, not the order of the switch in issueSentence().
            // Index 1 gives identity(noAccountContext). A case added to that enum needs its name
            // here at the same position, since a value above 3 would read past the end of the
            // array.
            static const char* const names[] = {"insufficientFallbackData", "noAccountContext", "noMessageID",
                                                "malformedMessageID"};
            return QStringLiteral("identity(%1)").arg(QLatin1String(names[static_cast<int>(issue.which)]));
        }
        case Case::storage:
            // The error's what() text is decoded as UTF-8. A storage reason without an error gives
            // storage() with nothing between the brackets.
            return QStringLiteral("storage(%1)").arg(error ? QString::fromUtf8(error->what()) : QString());
        case Case::notStarted:
            return QStringLiteral("notStarted");
        case Case::mailNotRunning:
            return QStringLiteral("mailNotRunning");
        case Case::noSelection:
            return QStringLiteral("noSelection");
        case Case::permissionDenied:
            return QStringLiteral("permissionDenied");
        case Case::timedOut:
            return QStringLiteral("timedOut");
        case Case::mailStarting:
            return QStringLiteral("mailStarting");
    }
    return {};
}

}  // namespace vantel
