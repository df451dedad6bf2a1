/*
 * Chooses the mail backend from environment variables or a preference, and copies the process
 * environment into the map this choice takes.
 */
#include "Mail/MailBackend.h"

#include <QProcessEnvironment>

namespace vantel {

MailBackend selectedMailBackend(const QMap<QString, QString>& environment,
                                const StringDefaultReader& defaults) {
    std::optional<QString> text;
    const auto variable = environment.constFind(QStringLiteral("TOBRENZ_BACKEND"));
    // A variable that is set but empty still hides the preference, and the result is then
    // pidHelper.
    if (variable != environment.constEnd())
        text = variable.value();
    else if (defaults)
        text = defaults(QStringLiteral("MailBackend"));
    return text == QStringLiteral("applescript") ? MailBackend::appleScript : MailBackend::pidHelper;
}

QMap<QString, QString> processEnvironment() {
    QMap<QString, QString> result;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& key : environment.keys()) result.insert(key, environment.value(key));
    return result;
}

}  // namespace vantel
