/*
 * Maps each kind of team failure to the sentence shown to the person. `TeamSync` passes the result
 * on as its last problem, both for failures that end a pass and for those that let it continue.
 */
#include "TeamSync/TeamMembership.h"

namespace vantel {

QString teamsSentence(TeamsError error, const QString& supportAddress) {
    // There is no default label, so a compiler that checks enum switches can point out a new error
    // without a sentence.
    switch (error) {
        case TeamsError::signedOut:
            return QStringLiteral("You're signed out. Sign in again to see your teams.");
        case TeamsError::wrongCode:
            return QStringLiteral("That code isn't right. Check the email and try again.");
        case TeamsError::tooManyCodes:
            return QStringLiteral("Too many codes for this address. Try again in an hour.");
        case TeamsError::notAllowed:
            return QStringLiteral(
                "The team server refused this computer's changes. Nothing was lost; Vantel will try "
                "again.");
        case TeamsError::offline:
            return QStringLiteral("Vantel couldn't reach its server. Check your connection and try again.");
        case TeamsError::server:
            return QStringLiteral("Vantel's server had a problem. Nothing was changed. Try again later.");
        case TeamsError::teamFull:
            // The address is a build setting: without one there is no one named to write to.
            if (supportAddress.trimmed().isEmpty())
                return QStringLiteral("Your team has reached its storage limit, so changes aren't sent.");
            // Trimming only decides whether there is an address; the text goes in as given,
            // followed by a full stop.
            return QStringLiteral(
                       "Your team has reached its storage limit, so changes aren't sent. Write to ") +
                   supportAddress + QLatin1Char('.');
        case TeamsError::lastOwner:
            return QStringLiteral("A team needs an owner. Make someone else an owner first.");
        case TeamsError::outsideDomain:
            return QStringLiteral(
                "This team takes only addresses at its company domain, and someone here uses "
                "another.");
        case TeamsError::mailNotSent:
            return QStringLiteral("Vantel couldn't send the sign-in code e-mail. Try again later.");
    }
    // Reached only by a value that matches no case above; it reads the same as a server failure.
    return QStringLiteral("Vantel's server had a problem. Nothing was changed. Try again later.");
}

}  // namespace vantel
