// The fixed rules that decide whether an email concerns one of the user's own job or
// internship applications, at which stage it stands, and what role, deadline and requests
// it names. A wrong stage or role files mail into the wrong tracker item, so the patterns,
// lists and step orders here must not drift.
//
// Pure and stateless: the patterns and tables are built once, thread-safely, and only read
// afterwards, so every function may be called from any thread. No rule reads past the first
// 20000 characters (grapheme clusters) of a body.
#pragma once

#include "Notes/Organizer/ApplicationStage.h"
#include "Notes/Organizer/EmailText.h"
#include "Support/Clock.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace vantel {

class InternshipRules {
public:
    InternshipRules() = delete;

    static bool mightBeApplication(const EmailText& email);
    static bool isApplication(const EmailText& email);
    static std::optional<ApplicationStage> stage(const EmailText& email);

    static std::optional<QString> role(const EmailText& email);
    static std::optional<Clock::WallTime> deadline(const EmailText& email, Clock::WallTime now,
                                                   const QTimeZone& zone);
    static QStringList asks(const EmailText& email, std::optional<ApplicationStage> stage);

    // The text views.
    static QString subjectText(const EmailText& email);
    static QString bodyText(const EmailText& email);  // at most 20000 characters
    static QString combinedText(const EmailText& email);

    static std::optional<QString> senderHost(const std::optional<QString>& senderLine);
    static std::optional<QString> normalise(const QString& captured, bool intern);

    // Job boards and job-search sites; mail from them is never about the user's own application.
    static const QSet<QString>& bulkSenders();
    // The one large job board judged by stage or subject words alone.
    static const QString& boardDomain();

    static constexpr qsizetype bodyLimit = 20000;
};

}  // namespace vantel
