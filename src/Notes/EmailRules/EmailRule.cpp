/*
 * Tests a shown email against one rule and describes that rule in a line of text. matches() first
 * asks hasCondition() and hasAction(), then requires each condition that is set to hold. The
 * domain is normalised on each use, so the typed text stays as it was.
 */
#include "Notes/EmailRules/EmailRule.h"

#include "Notes/NormalForms/SenderNormalizer.h"
#include "Support/TextSearch.h"

#include <QStringList>

namespace vantel {

namespace {

// Spaces alone count as blank, so they neither form a condition nor raise a domain problem.
bool blank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

}  // namespace

bool EmailRule::domainProblem() const {
    return !blank(senderDomain) && !SenderNormalizer::normalizeDomain(*senderDomain);
}

bool EmailRule::hasCondition() const {
    if (!blank(senderDomain)) return SenderNormalizer::normalizeDomain(*senderDomain).has_value();
    return !blank(subjectContains);
}

bool EmailRule::hasAction() const {
    return (tagName && !tagName->isEmpty()) || status || pin;
}

QString EmailRule::summary() const {
    QStringList conditions;
    if (senderDomain && !senderDomain->isEmpty()) conditions.append(QStringLiteral("from ") + *senderDomain);
    if (subjectContains && !subjectContains->isEmpty())
        conditions.append(QStringLiteral("subject has \u201C") + *subjectContains + QStringLiteral("\u201D"));
    // Stands when the rule has neither domain nor subject text.
    QString when = QStringLiteral("Never");
    if (!conditions.isEmpty()) {
        when = conditions.join(QStringLiteral(", "));
        when.replace(0, 1, when.at(0).toUpper());
    }
    QStringList actions;
    if (tagName && !tagName->isEmpty()) actions.append(QStringLiteral("tag ") + *tagName);
    if (status) actions.append(displayWord(*status));
    if (pin) actions.append(QStringLiteral("pin"));
    const QString then = actions.isEmpty() ? QStringLiteral("nothing") : actions.join(QStringLiteral(", "));
    return when + QStringLiteral(" \u2192 ") + then;
}

bool EmailRule::matches(const std::optional<QString>& senderAddress,
                        const std::optional<QString>& subject) const {
    // Without this test a domain that does not normalise would skip the sender check below, and
    // the rule could match emails from anyone.
    if (!enabled || !hasCondition() || !hasAction()) return false;
    if (const std::optional<QString> domain =
            senderDomain ? SenderNormalizer::normalizeDomain(*senderDomain) : std::nullopt) {
        const std::optional<NormalizedSender> sender =
            senderAddress ? SenderNormalizer::normalize(*senderAddress) : std::nullopt;
        if (!sender) return false;
        const bool same = sender->domain == *domain;
        // The added dot keeps the match on a label boundary: for example.com, mail.example.com
        // passes but badexample.com does not.
        const bool below = includeSubdomains && sender->domain.endsWith(QLatin1Char('.') + *domain);
        if (!same && !below) return false;
    }
    // Reached after the domain has passed, so with both set, both must hold.
    if (!blank(subjectContains)) {
        // One piece, spaces included; case, accents and canonical forms do not count.
        if (!subject || !TextSearch::firstMatch(subjectContains->trimmed(), *subject)) return false;
    }
    return true;
}

}  // namespace vantel
