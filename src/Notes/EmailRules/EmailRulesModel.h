// The user's email rules, kept in the user defaults (not in the database, so not in
// backups), and the marks of the (rule, email) pairs they already acted on, every one of
// them kept in a file of their own (RuleMarks), so a rule acts on an email once however
// many it has acted on. The rule list in memory is the truth: every persist() writes all
// of it. Marks an earlier version kept in the defaults move into the file.
//
// A mark is written only once all of a rule's actions on an email succeeded: takeMatches()
// hands a pair out and holds it in flight, so a second showing of the same email meanwhile
// takes it no second time, and finish() then records it, or lets it go so that the next
// showing tries again.
//
// Main thread only.
#pragma once

#include "Notes/EmailRules/EmailRule.h"
#include "Notes/EmailRules/RuleMarks.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <optional>

namespace vantel {

class Defaults;

class EmailRulesModel : public QObject {
    Q_OBJECT
public:
    static inline const QString rulesKey = QStringLiteral("tobrenz.rules.email");
    // Where an earlier version kept the marks.
    static inline const QString appliedKey = QStringLiteral("tobrenz.rules.email.applied");
    // A stored list that could not be read, kept aside before the first write replaces it.
    static inline const QString unreadableKey = QStringLiteral("tobrenz.rules.email.unreadable");
    // `marksPath` none: the marks are kept in memory only.
    explicit EmailRulesModel(Defaults& defaults, std::optional<QString> marksPath = std::nullopt,
                             QObject* parent = nullptr);

    const QList<EmailRule>& rules() const { return rules_; }
    // Replaces the list in memory (notifying only on a change); writes nothing.
    void setRules(QList<EmailRule> rules);
    // Replaces the first rule with the same id in place, or appends; then persists.
    void save(const EmailRule& rule);
    // Removes every rule with the id; persists also when none was removed.
    void remove(const QUuid& id);
    // The first rule with the id; nothing happens (nothing written) for an unknown id.
    void setEnabled(const QUuid& id, bool enabled);
    void persist();

    // Every mark, oldest first.
    QStringList applied() { return marks_.all(); }
    // Forgets which emails every rule has acted on, in memory and in the defaults.
    void forgetApplied();

    // The rules to apply now to a shown email, in list order: they match, have no mark for
    // the Message-ID and are not in flight for it. Each taken pair stays in flight until finish().
    QList<EmailRule> takeMatches(const QString& messageID, const std::optional<QString>& senderAddress,
                                 const std::optional<QString>& subject);
    // Ends a taken pair: done records its mark, otherwise it is taken again at the next
    // showing.
    void finish(const QUuid& ruleID, const QString& messageID, bool done);

    // Hex of the first 12 bytes of SHA-256("<upper-case rule id>|<Message-ID>").
    static QString mark(const QUuid& ruleID, const QString& messageID);

    // The stored JSON of a rule list, and its strict reading (nothing when unreadable).
    static QByteArray encode(const QList<EmailRule>& rules);
    static std::optional<QList<EmailRule>> decode(const QByteArray& data);

Q_SIGNALS:
    void rulesChanged();

private:
    Defaults& defaults_;
    QList<EmailRule> rules_;
    RuleMarks marks_;
    QSet<QString> inFlight_;  // marks of taken pairs
    std::optional<QByteArray> unreadable_;
};

}  // namespace vantel
