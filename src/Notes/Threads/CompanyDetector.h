// Decides which company an email comes from, from the text the mail client gives about
// it: the sender line, the subject and, where a caller has it, the body. Company threads
// are keyed by the answer's key, so these rules decide which emails end up together and
// must not drift.
//
// A sender at a company's own domain gives that domain's identity; a free-mail sender
// gives none; mail from a hiring system is searched for the company it was sent for
// (display name, subject, body patterns, then organisation names in the body).
//
// Pure and stateless; the tables are built once, thread-safely, and never change, so
// every function may be called from any thread.
#pragma once

#include "Notes/Organizer/CompanyIdentity.h"
#include "Notes/Threads/OrganisationTagging.h"
#include "Support/TextRegex.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace vantel {

class CompanyDetector {
public:
    struct Sender {
        std::optional<QString> displayName;
        QString domain;  // letter case as written

        bool operator==(const Sender&) const = default;
    };

    static std::optional<CompanyIdentity> company(const std::optional<QString>& senderLine,
                                                  const std::optional<QString>& subject,
                                                  const std::optional<QString>& body,
                                                  const OrganisationTagging& tagger = defaultTagger());

    // The host's registrable domain, lower-cased: the last two labels, or three under a
    // two-letter country label whose second-level label is a common one (co.uk).
    static QString registrableDomain(const QString& host);
    // "acme-robotics.co.uk" → "Acme Robotics".
    static QString displayName(const QString& domain);
    // The identity of a company known only by name.
    static CompanyIdentity named(const QString& name);

    // The steps of company(), for the callers that need one of them.
    static std::optional<Sender> parse(const QString& senderLine);
    static std::optional<QString> nameFromDisplay(const std::optional<QString>& displayName);
    static std::optional<QString> nameFromSubject(const std::optional<QString>& text);
    static std::optional<QString> organisation(const std::optional<QString>& text,
                                               const OrganisationTagging& tagger = defaultTagger());

    // Whether a candidate, lower-cased and trimmed of spaces and tabs, names a hiring system.
    static bool isHiringSystemName(const QString& candidate);

    // The fixed tables.
    static const QSet<QString>& hiringSystems();      // 25 lower-case two-label domains
    static const QSet<QString>& hiringSystemNames();  // their first labels and three more
    static const QSet<QString>& freeMail();           // 21 lower-case two-label domains
    static const QSet<QString>& secondLevel();        // 7 labels
    static const QStringList& nameSuffixes();         // 10, in the order they are tried
    static const QSet<QString>& notACompany();        // 17 words
    static const QStringList& subjectPatternTexts();  // 6, in the order they are tried

    static const OrganisationTagging& defaultTagger();

private:
    // The six patterns, compiled once; a pattern that does not compile is absent.
    static const std::vector<std::optional<TextRegex>>& subjectPatterns();
};

}  // namespace vantel
