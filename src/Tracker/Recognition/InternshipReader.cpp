/*
 * Merges two readings of one email, with the rules in charge. They alone decide whether there is a
 * reading at all, and what they found is never overwritten: the smart reader's answer only fills
 * empty fields. Both paths end in asks(), which depends on the stage and so has to follow it.
 */
#include "Tracker/Recognition/InternshipReader.h"

#include "Notes/Threads/CompanyDetector.h"
#include "Support/Text.h"
#include "Tracker/Recognition/InternshipRules.h"

#include <qcoro/qcorofuture.h>
#include <QtConcurrent/QtConcurrentRun>

namespace vantel {

// The clock is held by reference, so it must outlive this reader and the copies that running reads
// hold.
InternshipReader::InternshipReader(std::shared_ptr<SmartReader> smartReader, std::function<bool()> enabled,
                                   const Clock& clock, std::function<QTimeZone()> zoneOf)
    : smart(std::move(smartReader)),
      smartEnabled(std::move(enabled)),
      now([&clock] { return clock.now(); }),
      zone(std::move(zoneOf)) {}

std::optional<InternshipReading> InternshipReader::readByRules(const EmailText& email) const {
    if (!InternshipRules::isApplication(email)) return std::nullopt;
    InternshipReading reading;
    reading.stage = InternshipRules::stage(email);
    reading.company = CompanyDetector::company(email.senderLine, email.subject, email.body);
    // The company has to be known by now, because its name is cut from the front of the role.
    reading.role = role(InternshipRules::role(email),
                        reading.company ? std::optional(reading.company->name) : std::nullopt);
    reading.deadline = InternshipRules::deadline(email, now(), zone());
    reading.asks = InternshipRules::asks(email, reading.stage);
    return reading;
}

QCoro::Task<std::optional<InternshipReading>> InternshipReader::read(EmailText email) const {
    // Copies: the reader and the email may be gone from the caller's side before the worker ends.
    InternshipReader self = *this;
    // Named first: g++ 12 destroys a lambda temporary inside a co_await expression twice.
    QFuture<std::optional<InternshipReading>> work =
        QtConcurrent::run([self, email] { return self.readByRules(email); });
    auto rules = co_await work;
    if (!rules) co_return std::nullopt;
    InternshipReading reading = *rules;
    // A missing deadline alone does not call for the smart reader; a missing company, role or
    // stage does.
    if (!self.smart || !self.smartEnabled || !self.smartEnabled() ||
        (reading.company && reading.role && reading.stage))
        co_return reading;
    const auto answer = co_await self.smart->read(email);
    if (!answer) co_return reading;
    reading.usedSmartReader = true;
    if (!reading.company && answer->company) {
        // A name with an "@" or one that belongs to a hiring system is refused, which leaves the
        // company empty.
        const QString name = Text::trimmedWhitespaceAndNewlines(*answer->company);
        if (!name.isEmpty() && !name.contains(QLatin1Char('@')) && !CompanyDetector::isHiringSystemName(name))
            reading.company =
                CompanyIdentity{QStringLiteral("name:") + Text::lowercased(name), name, std::nullopt};
    }
    if (!reading.role && answer->role) {
        const QString role = Text::trimmedWhitespaceAndNewlines(*answer->role);
        if (!role.isEmpty()) reading.role = role;
    }
    if (!reading.stage) reading.stage = answer->stage;
    if (!reading.deadline && answer->deadline && *answer->deadline > self.now())
        reading.deadline = answer->deadline;
    // The stage may have just been filled in, and an offer or assessment stage adds a request by
    // itself.
    if (reading.asks.isEmpty()) reading.asks = InternshipRules::asks(email, reading.stage);
    co_return reading;
}

// Drops a leading company name if at least two words remain. With "Acme", "Acme Data Science
// Intern" becomes "Data Science Intern", but "Acme Intern" stays whole, since "Intern" alone says
// too little.
std::optional<QString> InternshipReader::role(const std::optional<QString>& role,
                                              const std::optional<QString>& without) {
    if (!role) return std::nullopt;
    if (!without || without->isEmpty()) return role;
    const QString prefix = Text::lowercased(*without) + QLatin1Char(' ');
    if (!Text::lowercased(*role).startsWith(prefix)) return role;
    const QString rest = Text::dropFirstCharacters(*role, Text::characterCount(*without) + 1);
    if (rest.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() >= 2) return rest;
    return role;
}

}  // namespace vantel
