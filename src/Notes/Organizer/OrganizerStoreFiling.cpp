// Filing job emails into items of the built-in tracker: ignored and filed emails first,
// then the parent's item, the company thread, and the item by alias, key, import or a
// new one; the stage moves only forward. Also the role rules every item writer shares.
#include "Notes/Organizer/OrganizerFailure.h"
#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Organizer/RemoteChangeRules.h"
#include "Notes/RecordLimits.h"
#include "Support/Text.h"
#include "Support/Uuid.h"

#include <QSet>

#include <nlohmann/json.hpp>

namespace vantel {

namespace {

// Each parent id costs a query, so a long list of references is cut to its first twenty.
constexpr int parentLookLimit = 20;

// Begins with a bare column name so that callers can qualify it: a query that joins applications
// as a ends its own text with "a." just before this one.
const QString inBuiltInTracker =
    QStringLiteral("tracker_id = (SELECT id FROM trackers WHERE kind = 'internships')");

// roleWords looks a word up by its first five letters, so a longer word must stand here in that
// cut form to be found: "summe" catches "summer". These words say nothing about which role is
// meant and would make unrelated roles look alike.
const QSet<QString>& fillerWords() {
    static const QSet<QString> words{"intern", "inter", "summe", "fall", "winte", "sprin", "co",   "op",
                                     "coop",   "co-op", "the",   "and",  "for",   "of",    "a",    "junio",
                                     "senio",  "stude", "new",   "grad", "gradu", "posit", "role", "job"};
    return words;
}

// Splits the role at everything that is not a letter and keeps the first five letters of each
// word, so that endings do not matter. "Software Engineer Intern" gives "softw" and "engin", and
// so does "Software Engineering"; "inter" is a filler word and is dropped.
QSet<QString> roleWords(const QString& role) {
    QSet<QString> words;
    QList<char32_t> piece;
    const auto finish = [&] {
        const QString word = Text::fromScalars(piece.mid(0, 5));
        // Single letters are dropped, so "C++" adds nothing.
        if (piece.size() >= 2 && !fillerWords().contains(word)) words.insert(word);
        piece.clear();
    };
    for (char32_t c : Text::scalars(Text::lowercased(role))) {
        if (QChar::isLetter(c))
            piece.append(c);
        else
            finish();
    }
    // The last word has no separator after it, so it is closed here.
    finish();
    return words;
}

// An empty list gives no value rather than "[]", because apply then keeps the asks already stored.
// A list that cannot be written as JSON is treated the same way.
std::optional<QString> asksText(const QStringList& asks) {
    if (asks.isEmpty()) return std::nullopt;
    nlohmann::json array = nlohmann::json::array();
    for (const QString& ask : OrganizerStore::storableAsks(asks)) array.push_back(ask.toStdString());
    try {
        return QString::fromStdString(array.dump());
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// MARK: Role rules

QStringList OrganizerStore::storableAsks(const QStringList& asks) {
    // The cut comes last because replacing "@" turns one character into four: a text cut first
    // could grow past the limit again.
    QStringList kept;
    for (const QString& ask : asks.mid(0, RecordLimits::maxAsks)) {
        QString text = Text::repaired(ask);
        text.replace(u'@', QStringLiteral(" at "));
        kept.append(Text::characterPrefix(text, RecordLimits::ask.most));
    }
    return kept;
}

std::optional<QString> OrganizerStore::cleanRole(const std::optional<QString>& role) {
    return RemoteChangeRules::cleanRole(role);
}

QString OrganizerStore::roleKey(const QString& role) {
    return RemoteChangeRules::roleKey(role);
}

// One common word is enough. A role made up only of filler words, such as "Summer Intern", has no
// words left and so matches nothing, not even itself.
bool OrganizerStore::rolesShareAWord(const QString& a, const QString& b) {
    return roleWords(a).intersects(roleWords(b));
}

// Rejected is final, and every other stage can move to it, one the user defined included.
// Otherwise both stages must be built in and the new one must come later in the order of
// ApplicationStage, so that order carries meaning. The unnamed flag, which apply fills with
// whether the stage was set by hand, does not hold a move back.
bool OrganizerStore::moves(const StageRef& from, bool, ApplicationStage to) {
    if (from == StageRef::builtin(ApplicationStage::rejected)) return false;
    if (to == ApplicationStage::rejected) return true;
    const ApplicationStage* builtin = from.builtinStage();
    return builtin && *builtin < to;
}

// MARK: Filing

std::optional<QUuid> OrganizerStore::file(const ResolvedIdentity& email, const InternshipReading& reading,
                                          const MessageLabel& label, const QStringList& parentMessageIDs) {
    requireThreadable(email);
    // Everything from the look-up to the stage change is one write, so a throw on the way leaves
    // neither a recorded email nor a half-filled item.
    return write([&]() -> std::optional<QUuid> {
        if (const auto reference = findThreadReference(email.primary)) {
            if (db_->scalarInt(
                    QStringLiteral("SELECT COUNT(*) FROM application_ignored WHERE email_reference_id = ?"),
                    {*reference}) == 1)
                return std::nullopt;
            // Filing an email a second time returns the item it already has and does not apply the
            // reading again.
            if (auto filed = firstText(
                    QStringLiteral(
                        "SELECT application_id FROM application_emails WHERE email_reference_id = ?"),
                    {*reference}))
                return parseUUID(*filed);
        }
        const std::int64_t now = nowMilliseconds();
        const auto parent = parentApplication(parentMessageIDs);
        const std::optional<CompanyIdentity> company = storableCompany(reading.company);
        // A parent's item is enough without a company, so a reply that names none is still filed.
        // Past this line a missing parent means that the company is present, which the role branch
        // below relies on.
        if (!company && !parent) return std::nullopt;
        const auto thread = recordLocked(email, label, company, parentMessageIDs);
        // Looked up again, since the reference of a new email exists only after it was recorded.
        const auto reference = findThreadReference(email.primary);
        if (!reference) throw failure(OrganizerError::Case::notFound);

        QString item;
        if (parent) {
            item = *parent;
        } else {
            auto role = cleanRole(reading.role);
            if (!role) {
                // Without a role the email should join what the company already has: if there is
                // an item under the key "internship", that name is used and applicationID finds
                // it. Otherwise the item is called "Application".
                const bool hasInternship =
                    db_->scalarInt(
                           QStringLiteral("SELECT COUNT(*) FROM applications WHERE company_key = ? AND "
                                          "role_key = ? AND ") +
                               inBuiltInTracker,
                           {company->key, QStringLiteral("internship")})
                        .value_or(0) > 0;
                role = hasInternship ? QStringLiteral("Internship") : QStringLiteral("Application");
            }
            item = applicationID(*company, *role, roleKey(*role),
                                 reading.stage.value_or(ApplicationStage::applied), thread, now);
        }
        // A mail client gives the first instant of 1970 to a message without a date: no date,
        // filed as one without it is, or the item would count quiet days from 1970.
        std::optional<std::int64_t> dated = storableTime(label.mailDate);
        if (dated == 0) dated.reset();
        const std::int64_t mailDate = dated.value_or(now);
        // The archived_at condition makes the count 1 only for an item that was archived, so the
        // event is written only when something really came back.
        if (db_->run(
                QStringLiteral("UPDATE applications SET archived_at = NULL, updated_at = ? WHERE id = ? AND "
                               "archived_at IS NOT NULL"),
                {now, item}) == 1)
            insertItemEvent(item, QStringLiteral("unarchived"), std::nullopt, std::nullopt, now);
        std::optional<QString> stage;
        if (reading.stage) stage = rawValue(*reading.stage);
        // Keeps the stage this email itself speaks of, or NULL, whether or not apply then moves
        // the item to it.
        db_->run(QStringLiteral(
                     "INSERT INTO application_emails (email_reference_id, application_id, stage, mail_date, "
                     "source, added_at) VALUES (?, ?, ?, ?, 'auto', ?)"),
                 {*reference, item, SQLValue(stage), mailDate, now});
        apply(reading, mailDate, item, now);
        // coalesce keeps a thread the item already has; only an item without one takes this
        // email's.
        if (thread)
            db_->run(
                QStringLiteral("UPDATE applications SET thread_id = coalesce(thread_id, ?) WHERE id = ?"),
                {uuidString(*thread), item});
        return parseUUID(item);
    });
}

// The order of the ids decides: the first one that belongs to a filed email gives the item. Items
// of other trackers are not considered.
std::optional<QString> OrganizerStore::parentApplication(const QStringList& parentMessageIDs) {
    for (const QString& messageID : parentMessageIDs.mid(0, parentLookLimit)) {
        if (messageID.isEmpty()) continue;
        if (auto item = firstText(
                QStringLiteral("SELECT e.application_id FROM application_emails e JOIN "
                               "email_references r ON r.id = e.email_reference_id JOIN applications "
                               "a ON a.id = e.application_id WHERE r.message_id = ? AND "
                               "r.identity_method = 'rfc_message_id' AND a.") +
                    inBuiltInTracker,
                {messageID}))
            return item;
    }
    return std::nullopt;
}

// Tries the most certain match first: a recorded alias, then the same company and role key, then
// an unclaimed import. Only when all three fail is an item made.
QString OrganizerStore::applicationID(const CompanyIdentity& company, const QString& role, const QString& key,
                                      ApplicationStage stage, const std::optional<QUuid>& thread,
                                      std::int64_t now) {
    if (auto alias =
            firstText(QStringLiteral("SELECT x.application_id FROM application_aliases x JOIN applications a "
                                     "ON a.id = x.application_id WHERE x.company_key = ? AND x.role_key = ? "
                                     "AND a.") +
                          inBuiltInTracker,
                      {company.key, key}))
        return *alias;
    if (auto same = firstText(
            QStringLiteral("SELECT id FROM applications WHERE company_key = ? AND role_key = ? AND ") +
                inBuiltInTracker,
            {company.key, key}))
        return *same;
    // The imported item takes over the company's key, which lets look-ups by that key find it from
    // now on. Its role and role key stay as they were imported.
    if (auto imported = importedApplication(company, key)) {
        db_->run(QStringLiteral("UPDATE applications SET company_key = ?, updated_at = ? WHERE id = ?"),
                 {company.key, now, *imported});
        return *imported;
    }
    const QString id = newUUIDString();
    std::optional<QString> threadID;
    if (thread) threadID = uuidString(*thread);
    // last_email_at starts as NULL, so apply accepts the first email whatever its date.
    db_->run(QStringLiteral(
                 "INSERT INTO applications (id, company_key, company_name, role, role_key, stage, "
                 "stage_is_manual, deadline, asks, thread_id, last_email_at, created_at, updated_at) VALUES "
                 "(?, ?, ?, ?, ?, ?, 0, NULL, '[]', ?, NULL, ?, ?)"),
             {id, company.key, company.name, role, key, rawValue(stage), SQLValue(threadID), now, now});
    insertItemEvent(id, QStringLiteral("created"), std::nullopt, rawValue(stage), now);
    return id;
}

// Considers only items that came from an import, are keyed by the company's name and have no email
// yet, so an item that already collects emails is not claimed this way.
std::optional<QString> OrganizerStore::importedApplication(const CompanyIdentity& company,
                                                           const QString& key) {
    const QString nameKey = QStringLiteral("name:") + Text::nfc(Text::foldCase(company.name));
    const auto candidates = db_->query(
        QStringLiteral("SELECT a.id, a.role_key FROM applications a WHERE a.company_key = ? AND a.") +
            inBuiltInTracker +
            QStringLiteral(
                " AND EXISTS (SELECT 1 FROM item_events v WHERE v.application_id = a.id AND v.kind = "
                "'created' AND v.old = 'import') AND NOT EXISTS (SELECT 1 FROM application_emails e WHERE "
                "e.application_id = a.id)"),
        {nameKey}, [](const SQLiteDatabase::Row& row) {
            return std::make_pair(row.text(0).value_or(QString()), row.text(1).value_or(QString()));
        });
    // An equal role key wins outright, whatever the item's stage. Past this loop only saved items
    // are candidates.
    for (const auto& [id, roleKey] : candidates)
        if (roleKey == key) return id;
    std::vector<std::pair<QString, QString>> saved;
    for (const auto& candidate : candidates)
        if (db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM applications WHERE id = ? AND stage = ?"),
                           {candidate.first, QStringLiteral("saved")}) == 1)
            saved.push_back(candidate);
    // With two or more saved items it is unclear which one is meant, so none is taken and a new
    // item is made.
    if (saved.size() != 1) return std::nullopt;
    const auto& [id, roleKey] = saved.front();
    if (key == QLatin1String("application") || key == QLatin1String("internship")) return id;
    if (rolesShareAWord(roleKey, key)) return id;
    return std::nullopt;
}

// Brings the item up to date with one email: stage, deadline, asks and the time of the last email.
void OrganizerStore::apply(const InternshipReading& reading, std::int64_t mailDate, const QString& itemID,
                           std::int64_t now) {
    struct Row {
        std::optional<QString> stage;
        bool manual;
        std::optional<std::int64_t> lastEmail;
    };
    const auto rows = db_->query(
        QStringLiteral("SELECT stage, stage_is_manual, last_email_at FROM applications WHERE id = ?"),
        {itemID}, [](const SQLiteDatabase::Row& row) {
            return Row{row.text(0), row.int64(1).value_or(0) == 1, row.int64(2)};
        });
    if (rows.empty()) throw failure(OrganizerError::Case::notFound);
    const Row& row = rows.front();
    // An email older than the latest one applied changes nothing here, so emails may be filed in
    // any order. One with the same date is still applied.
    if (row.lastEmail && mailDate < *row.lastEmail) return;
    const StageRef current = StageRef::fromRaw(row.stage.value_or(QString()))
                                 .value_or(StageRef::builtin(ApplicationStage::applied));
    StageRef target = current;
    if (reading.stage && moves(current, row.manual, *reading.stage))
        target = StageRef::builtin(*reading.stage);
    // An email from the company means the item is past being merely saved, so it becomes applied
    // even when the reading names no stage.
    if (target == StageRef::builtin(ApplicationStage::saved))
        target = StageRef::builtin(ApplicationStage::applied);
    if (target != current) insertItemEvent(itemID, QStringLiteral("stage"), current.raw(), target.raw(), now);
    const std::optional<std::int64_t> deadline = storableTime(reading.deadline);
    // The mark for a stage set by hand survives only if this email left the stage alone. A reading
    // without a deadline or asks keeps the stored ones.
    db_->run(QStringLiteral(
                 "UPDATE applications SET stage = ?, stage_is_manual = ?, last_email_at = ?, updated_at = ?, "
                 "deadline = coalesce(?, deadline), asks = coalesce(?, asks) WHERE id = ?"),
             {target.raw(), row.manual && target == current ? 1 : 0, mailDate, now, SQLValue(deadline),
              SQLValue(asksText(reading.asks)), itemID});
}

}  // namespace vantel
