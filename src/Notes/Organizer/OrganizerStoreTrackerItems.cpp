// Tracker items: the one row-to-summary mapping, item lists, an email's item, an item's
// emails, flow paths; creating items, saving jobs, imports, deadlines and chosen emails.
#include "Notes/Organizer/OrganizerFailure.h"
#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/RecordLimits.h"
#include "Support/RepeatedTexts.h"
#include "Support/Text.h"
#include "Support/Uuid.h"

#include <QHash>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace vantel {

namespace {

// A NULL column and a stored number outside the clock's range both come back as no value, so a
// reader of the summary cannot tell "never set" from "set but unrepresentable".
std::optional<Clock::WallTime> timeColumn(const SQLiteDatabase::Row& row, int column) {
    // A stored time the clock cannot hold is no time (a restored deadline in 9999, say).
    if (auto ms = row.int64(column)) return wallTimeOfMilliseconds(*ms);
    return std::nullopt;
}

// Turns the stored JSON array of asks into a list, all or nothing: text that is not JSON, is not
// an array or holds one element that is not a string gives an empty list. `["CV", 3]` yields
// nothing, not "CV".
QStringList decodedAsks(const std::optional<QString>& text) {
    // Most items ask nothing: no parse for them.
    if (!text || *text == QLatin1String("[]")) return {};
    // With exceptions turned off, a parse failure returns a discarded value, which is not an
    // array, so the next test also covers malformed text.
    const auto json = nlohmann::json::parse(text->toStdString(), nullptr, false);
    if (!json.is_array()) return {};
    QStringList asks;
    for (const auto& element : json) {
        if (!element.is_string()) return {};
        asks << QString::fromStdString(element.get<std::string>());
    }
    return asks;
}

}  // namespace

// MARK: Summaries

QString OrganizerStore::itemQuery(bool placed) {
    // Rows with an email sort by the newest one and the others by their last update. `itemOrder`
    // spells out the same expression; the two must stay equal, or the place returned with an item
    // would not match its position in the list.
    static const QString order = QStringLiteral("coalesce(a.last_email_at, a.updated_at)");
    // The column order is a contract: `summary` and `approval` read these columns by number, 0 for
    // the id up to 21 for `decision_stage`, so a new column goes after those and before the
    // optional sort value, which then moves from 22. The text ends after the table alias `a`,
    // letting callers append WHERE and ORDER BY. The checklist subquery is an aggregate without
    // GROUP BY, so an item with no entries gives 0 and not NULL.
    return QStringLiteral(
               "SELECT a.id, a.company_key, a.company_name, a.role, a.stage, a.stage_is_manual, a.deadline, "
               "a.asks, "
               "a.thread_id, a.last_email_at, "
               "(SELECT COUNT(*) FROM application_emails e WHERE e.application_id = a.id), a.tracker_id, "
               "a.archived_at, "
               // An item's checklist counted in one look-up, not one a count: its entries above the low
               // 32 bits (checklistCountBits), the done ones in them.
               "(SELECT (COUNT(*) << 32) | COUNT(CASE WHEN c.done = 1 THEN 1 END) FROM item_checklist c "
               "WHERE "
               "c.application_id = a.id), "
               // Only a custom stage is looked up.
               "CASE WHEN substr(a.stage, 1, 7) = 'custom:' THEN EXISTS (SELECT 1 FROM custom_stages s WHERE "
               "s.id = substr(a.stage, 8) AND s.ends = 1) ELSE 0 END, "
               "a.pending_stage, a.pending_by, a.decision, a.decided_by, a.decided_at, a.decision_note, "
               "a.decision_stage") +
           (placed ? QStringLiteral(", ") + order : QString()) + QStringLiteral(" FROM applications a");
}

// Reads columns 15 to 21 of `itemQuery`, so it works on rows of that query alone.
std::optional<ApprovalState> OrganizerStore::approval(const SQLiteDatabase::Row& row) {
    ApprovalState state;
    if (auto pending = row.text(15)) state.pendingStage = StageRef::fromRaw(*pending);
    state.requestedBy = row.text(16);
    if (auto decision = row.text(17)) state.decision = approvalDecisionFromRaw(*decision);
    state.decidedBy = row.text(18);
    state.decidedAt = timeColumn(row, 19);
    state.note = row.text(20);
    if (auto stage = row.text(21)) state.decisionStage = StageRef::fromRaw(*stage);
    // A pending stage or a decision that could be read makes an approval; names, times or a note
    // alone do not. A stage or decision text that does not parse counts as absent here.
    if (!state.pendingStage && !state.decision) return std::nullopt;
    return state;
}

// Maps one `itemQuery` row. A row whose id or stage cannot be read gives no value and callers
// leave it out, so a list can be shorter than the SQL result. The other columns fall back to an
// empty text, zero or no value. `repeated` is optional: the list reads pass one that lives for the
// whole query, the small look-ups pass none.
std::optional<ApplicationSummary> OrganizerStore::summary(const SQLiteDatabase::Row& row,
                                                          RepeatedTexts* repeated) {
    const auto id = parseUUIDUtf8(row.bytes(0));
    if (!id) return std::nullopt;
    const auto stage = StageRef::fromRaw(row.text(4).value_or(QString()));
    if (!stage) return std::nullopt;
    ApplicationSummary item;
    item.id = *id;
    item.companyKey = row.text(1).value_or(QString());
    item.companyName = row.text(2).value_or(QString());
    item.role = row.text(3).value_or(QString());
    // A company's several items, and the roles many items share.
    if (repeated) {
        item.companyKey = (*repeated)(std::move(item.companyKey));
        item.companyName = (*repeated)(std::move(item.companyName));
        item.role = (*repeated)(std::move(item.role));
    }
    item.stage = *stage;
    item.stageIsManual = row.int64(5).value_or(0) != 0;
    item.deadline = timeColumn(row, 6);
    item.asks = decodedAsks(row.text(7));
    item.threadID = parseUUIDUtf8(row.bytes(8));
    item.lastEmailAt = timeColumn(row, 9);
    item.emailCount = static_cast<int>(row.int64(10).value_or(0));
    // An item whose tracker id is missing or unreadable is shown under the internships tracker
    // instead of being dropped.
    item.trackerID = parseUUIDUtf8(row.bytes(11)).value_or(TrackerInfo::internshipsID());
    item.archivedAt = timeColumn(row, 12);
    // Undoes the packing done in the query. With 5 entries of which 3 are done the column holds 5
    // * 2^32 + 3 = 21474836483: the mask keeps the low half, 3, and the shift leaves 5.
    // `checklistCountBits` has to match the 32 written in the SQL.
    const std::int64_t checklist = row.integer(13);
    item.checklistDone = static_cast<int>(checklist & ((std::int64_t(1) << checklistCountBits) - 1));
    item.checklistTotal = static_cast<int>(checklist >> checklistCountBits);
    // True for a custom stage marked as ending; the query gives 0 for a built-in stage, whichever
    // it is.
    item.atDoneStage = row.int64(14) == 1;
    item.approval = approval(row);
    return item;
}

// MARK: Lists

// The list's order; the page that keeps it puts an item read again by the same keys.
const QString itemOrder =
    QStringLiteral(" ORDER BY coalesce(a.last_email_at, a.updated_at) DESC, a.company_name, a.role");

// Shared list read behind the public overloads, which call it inside `wrap`. No tracker id means
// the items of all trackers. When `places` is given it is filled in step with the result, so
// `places[i]` is the sort value of item i.
std::vector<ApplicationSummary> OrganizerStore::applicationsLocked(const std::optional<QString>& trackerID,
                                                                   bool includeArchived,
                                                                   std::vector<std::int64_t>* places) {
    // Conditions and bound values are built side by side: a condition with a placeholder must push
    // its value at the same moment, or later bindings shift.
    QStringList conditions;
    SQLValues values;
    if (trackerID) {
        conditions << QStringLiteral("a.tracker_id = ?");
        values.push_back(*trackerID);
    }
    if (!includeArchived) conditions << QStringLiteral("a.archived_at IS NULL");
    // The sort value is selected just when places are wanted; `placeColumn` does not exist in the
    // row otherwise.
    QString sql = itemQuery(places != nullptr);
    if (!conditions.isEmpty()) sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += itemOrder;
    std::vector<ApplicationSummary> items;
    RepeatedTexts repeated;
    db_->query(sql, values, [&](const SQLiteDatabase::Row& row) {
        // The place is added after the item is known to be kept. Adding it for a row that
        // `summary` refuses would push the later places one position away from their items.
        if (auto item = summary(row, &repeated)) {
            items.push_back(std::move(*item));
            if (places)
                places->push_back(row.int64(placeColumn).value_or(std::numeric_limits<std::int64_t>::min()));
        }
        return 0;
    });
    // Home and the tracker pages keep these lists: not the growth room of up to as many again.
    items.shrink_to_fit();
    if (places) places->shrink_to_fit();
    return items;
}

// Whole-list form: it fills items and places and leaves paths and values empty.
std::optional<PlacedItems> OrganizerStore::placedApplications(const std::optional<QUuid>& tracker,
                                                              bool includeArchived) {
    return wrap([&] {
        PlacedItems read;
        read.items = applicationsLocked(tracker ? std::optional<QString>(uuidString(*tracker)) : std::nullopt,
                                        includeArchived, &read.places);
        return std::optional<PlacedItems>(std::move(read));
    });
}

// Re-reads the listed items so that a page can put them back in position. In the result `items`,
// `places` and `paths` line up by index, while `values` is keyed by item id and has no entry for
// an item without field values. A listed id that is gone, archived when archived items are not
// wanted, or in another tracker is simply absent.
std::optional<PlacedItems> OrganizerStore::placedApplications(const std::optional<QUuid>& tracker,
                                                              bool includeArchived, const QSet<QUuid>& ids,
                                                              Clock::WallTime now,
                                                              const std::optional<JobKind>& kind) {
    return wrap([&] {
        PlacedItems read;
        // With nothing listed the result is empty and the database is not touched.
        if (ids.isEmpty()) return std::optional<PlacedItems>(std::move(read));
        const QString listed = idList(std::vector<QUuid>(ids.begin(), ids.end()));
        // Bound in the order the placeholders appear below: the id list first, then the tracker
        // when there is one.
        SQLValues values{listed};
        if (tracker) values.push_back(uuidString(*tracker));
        db_->query(itemQuery(true) + QStringLiteral(" WHERE a.id IN (SELECT value FROM json_each(?))") +
                       (tracker ? QStringLiteral(" AND a.tracker_id = ?") : QString()) +
                       (includeArchived ? QString() : QStringLiteral(" AND a.archived_at IS NULL")) +
                       itemOrder,
                   values, [&](const SQLiteDatabase::Row& row) {
                       if (auto item = summary(row)) {
                           read.items.push_back(std::move(*item));
                           read.places.push_back(
                               row.int64(placeColumn).value_or(std::numeric_limits<std::int64_t>::min()));
                       }
                       return 0;
                   });
        // Flow paths belong to the internships tracker. With no tracker given this is false, and
        // the items get empty paths.
        const bool builtin = tracker && uuidString(*tracker) == internshipsLocked();
        for (const ApplicationSummary& item : read.items) {
            // An item without a path still gets an empty element, which keeps `paths` aligned with
            // `items`.
            if (!builtin || item.archivedAt || !takesFlowPath(item, kind)) {
                read.paths.emplace_back();
                continue;
            }
            // `emails` enters `wrap` again inside this one, so `wrap` has to allow nesting. It
            // costs a query per item, acceptable for a short list of ids; `flowPathsLocked` does
            // the same for long lists in one walk.
            read.paths.emplace_back(flowPath(item, emails(item.id), now));
        }
        // Values are a tracker's fields'.
        if (!tracker) return std::optional<PlacedItems>(std::move(read));
        // The filter is on the field's tracker, not on the item's state, so an archived id can
        // have values here without appearing in `items`.
        db_->query(
            QStringLiteral("SELECT v.application_id, v.field_id, v.value FROM item_field_values v JOIN "
                           "tracker_fields f ON f.id = v.field_id WHERE f.tracker_id = ? AND "
                           "v.application_id IN (SELECT value FROM json_each(?))"),
            {uuidString(*tracker), listed}, [&](const SQLiteDatabase::Row& row) {
                const auto item = parseUUID(row.text(0).value_or(QString()));
                const auto field = parseUUID(row.text(1).value_or(QString()));
                if (item && field) read.values[*item].insert(*field, row.text(2).value_or(QString()));
                return 0;
            });
        return std::optional<PlacedItems>(std::move(read));
    });
}

// No tracker here means every tracker, unlike the overload without arguments, which reads the
// internships tracker.
std::vector<ApplicationSummary> OrganizerStore::applications(const std::optional<QUuid>& tracker,
                                                             bool includeArchived) {
    return wrap([&] {
        std::optional<QString> id;
        if (tracker) id = uuidString(*tracker);
        return applicationsLocked(id, includeArchived);
    });
}

namespace {

// Thrown by a row mapper to end a walk that has read what it needed.
struct WalkEnded {};

}  // namespace

// Offers a cheaper read of a long list: totals for the whole tracker plus the items needed for its
// first rows. No value means the shortcut does not apply, either because the tracker has no more
// than `above` open items or because the walk below gave up. The items are all open items of the
// chosen companies, so they can be more than `rows` and can include other kinds.
std::optional<FirstScreen> OrganizerStore::firstScreen(const QUuid& tracker,
                                                       const std::optional<JobKind>& kind, int rows,
                                                       int above) {
    return wrap([&]() -> std::optional<FirstScreen> {
        const QString id = uuidString(tracker);
        FirstScreen screen;
        // Each distinct role classed once.
        db_->query(QStringLiteral("SELECT role, stage, count(*) FROM applications WHERE tracker_id = ? AND "
                                  "archived_at IS NULL GROUP BY role, stage"),
                   {id}, [&](const SQLiteDatabase::Row& row) {
                       // A group stands for several items, so its count is added, not 1.
                       // "Engineer" with 3 items at one stage and 2 at another adds 5 to `all` and
                       // 5 to its kind. A role without a kind or a stage that does not parse still
                       // counts in `all`, so the partial sums may be lower.
                       const int count = int(row.integer(2));
                       screen.counts.all += count;
                       if (const auto of = jobKind(row.text(0).value_or(QString())))
                           screen.counts.kinds[std::size_t(*of)] += count;
                       if (const auto stage = StageRef::fromRaw(row.text(1).value_or(QString())))
                           screen.stages[*stage] += count;
                       return 0;
                   });
        if (screen.counts.all <= above) return std::nullopt;
        // Down the open items' index, newest email first: the companies met until the rows
        // are filled, then those tied with the last row, as the page orders tied groups by
        // name. An item with no email sorts after every other and by name alone. The index
        // holds every tracker's items: a walk that meets few of this tracker's, or of the
        // kind, gives up before it costs what the whole read would.
        std::vector<std::string> companies;
        // `companies` goes into the query below; `met` answers whether a company is already in it
        // without scanning the list.
        QSet<QString> met;
        int filled = 0;
        std::optional<std::int64_t> last;
        bool undated = false;
        // Both limits grow with the rows asked for: for 20 rows, at most 80 companies and 800
        // index rows. The floor of 1 matters because a negative count cast to `size_t` would
        // become a huge limit.
        const std::size_t most = std::size_t(std::max(rows, 1)) * 4;
        const int farthest = std::max(rows, 1) * 40;
        int visited = 0;
        bool far = false;
        // The early ends all throw the same empty type. `far`, `undated` and the number of
        // companies, all set before the throw, tell a walk that gave up from one that finished.
        // Another exception passes through to `wrap`.
        try {
            // INDEXED BY makes SQLite refuse the statement if that index cannot serve it, instead
            // of quietly scanning and sorting the table. NULL dates come last in descending order,
            // so the first undated row means all dated ones have been passed.
            db_->query(
                QStringLiteral(
                    "SELECT company_key, role, last_email_at, tracker_id FROM applications INDEXED BY "
                    "ix_applications_last_email WHERE archived_at IS NULL ORDER BY last_email_at DESC"),
                {}, [&](const SQLiteDatabase::Row& row) {
                    // Counted before the tracker test, so rows of other trackers use up the limit
                    // too.
                    if (++visited > farthest) {
                        far = true;
                        throw WalkEnded{};
                    }
                    if (row.text(3) != id) return 0;
                    const std::optional<std::int64_t> at = row.int64(2);
                    // Ends the walk normally once the rows are filled and the date changes. For 2
                    // rows and dates 90, 80, 80, 70, the second 80 is still taken because it ties
                    // with the last row, and 70 stops it. This test must stay ahead of the undated
                    // one: an undated row met after the rows are filled is a normal end, not a
                    // reason to give up.
                    if (filled >= rows && at != last) throw WalkEnded{};
                    if (!at) {
                        undated = true;
                        throw WalkEnded{};
                    }
                    // An item of another kind neither fills a row nor moves `last`, so ties are
                    // judged among the matching items.
                    if (kind && jobKind(row.text(1).value_or(QString())) != kind) return 0;
                    last = at;
                    // Counts items, not companies, so it comes before the check for a company
                    // already met: two items of one company fill two rows.
                    ++filled;
                    QString company = row.text(0).value_or(QString());
                    if (met.contains(company)) return 0;
                    companies.push_back(company.toStdString());
                    met.insert(std::move(company));
                    if (companies.size() > most) throw WalkEnded{};
                    return 0;
                });
        } catch (const WalkEnded&) {
        }
        // Giving up discards the counts as well; the caller gets no partial screen.
        if (undated || far || companies.size() > most) return std::nullopt;
        // No company was met though the walk did not give up, as when no item is of the wanted
        // kind. The totals are still a valid answer.
        if (companies.empty()) return screen;
        RepeatedTexts repeated;
        // Reads the chosen companies whole, so a group is not missing its older items. The keys
        // are bound as one JSON array, which keeps the SQL the same for any number of them. `dump`
        // throws on invalid UTF-8 by default; the replace handler stops one bad key from failing
        // the read.
        db_->query(
            itemQuery(false) +
                QStringLiteral(" WHERE a.tracker_id = ? AND a.archived_at IS NULL AND a.company_key IN "
                               "(SELECT value FROM json_each(?))") +
                itemOrder,
            {id, QString::fromStdString(nlohmann::json(companies).dump(
                     -1, ' ', false, nlohmann::json::error_handler_t::replace))},
            [&](const SQLiteDatabase::Row& row) {
                if (auto item = summary(row, &repeated)) screen.items.push_back(std::move(*item));
                return 0;
            });
        return screen;
    });
}

// EXISTS stops at the first matching row, so this stays cheap for a large tracker where a count
// would not.
bool OrganizerStore::holdsItems(const QUuid& tracker, bool includeArchived) {
    return wrap([&] {
        return db_->scalarInt(includeArchived
                                  ? QStringLiteral("SELECT EXISTS (SELECT 1 FROM applications WHERE "
                                                   "tracker_id = ?)")
                                  : QStringLiteral("SELECT EXISTS (SELECT 1 FROM applications WHERE "
                                                   "tracker_id = ? AND archived_at IS NULL)"),
                              {uuidString(tracker)})
                   .value_or(0) != 0;
    });
}

// Returns the open items among the ids, from any tracker and in list order, not in the order of
// the set. Archived and unknown ids are left out, so the result may be shorter than the input.
std::vector<ApplicationSummary> OrganizerStore::applications(const QSet<QUuid>& ids) {
    return wrap([&] {
        std::vector<ApplicationSummary> items;
        if (ids.isEmpty()) return items;
        db_->query(
            itemQuery() +
                QStringLiteral(" WHERE a.archived_at IS NULL AND a.id IN (SELECT value FROM json_each(?))") +
                itemOrder,
            {idList(std::vector<QUuid>(ids.begin(), ids.end()))}, [&](const SQLiteDatabase::Row& row) {
                if (auto item = summary(row)) items.push_back(std::move(*item));
                return 0;
            });
        return items;
    });
}

// The open items of the internships tracker alone.
std::vector<ApplicationSummary> OrganizerStore::applications() {
    return wrap([&] { return applicationsLocked(internshipsLocked(), false); });
}

// Finds the item an email is filed under, in two steps: the email's stored reference, then the
// item linked to that reference. An identity known just by fingerprint is turned away before any
// look-up. There is no archive filter, so an archived item is returned as well.
std::optional<ApplicationSummary> OrganizerStore::application(const MessageIdentity& email) {
    if (email.which() == MessageIdentity::Case::fingerprint) return std::nullopt;
    return wrap([&]() -> std::optional<ApplicationSummary> {
        const auto reference = findThreadReference(email);
        if (!reference) return std::nullopt;
        const auto item = firstText(
            QStringLiteral("SELECT application_id FROM application_emails WHERE email_reference_id = ?"),
            {*reference});
        if (!item) return std::nullopt;
        std::optional<ApplicationSummary> found;
        db_->query(itemQuery() + QStringLiteral(" WHERE a.id = ?"), {*item},
                   [&](const SQLiteDatabase::Row& row) {
                       if (!found) found = summary(row);
                       return 0;
                   });
        return found;
    });
}

// Lists an item's emails oldest first, those without a mail date ahead of the rest because SQLite
// sorts NULL first. `added_at` and the reference id settle ties, so the order is stable;
// `flowPathsLocked` sorts by the same keys and must keep doing so for both to give the same path.
// The label join is a left one: an email without a label stays in the list with no title.
std::vector<ApplicationEmail> OrganizerStore::emails(const QUuid& item) {
    return wrap([&] {
        std::vector<ApplicationEmail> result;
        db_->query(QStringLiteral(
                       "SELECT e.email_reference_id, r.account_key, r.message_id, l.title, e.mail_date, "
                       "e.stage, e.source FROM application_emails e JOIN email_references r ON r.id = "
                       "e.email_reference_id LEFT JOIN email_labels l ON l.email_reference_id = "
                       "e.email_reference_id WHERE e.application_id = ? ORDER BY e.mail_date, e.added_at, "
                       "e.email_reference_id"),
                   {uuidString(item)}, [&](const SQLiteDatabase::Row& row) {
                       const auto id = parseUUID(row.text(0).value_or(QString()));
                       if (!id) return 0;
                       const auto account = row.text(1);
                       const QString messageID = row.text(2).value_or(QString());
                       ApplicationEmail email;
                       email.id = *id;
                       // A reference stored without an account key becomes an unscoped identity
                       // instead of one with an empty account.
                       email.identity = account ? MessageIdentity::rfc(*account, messageID)
                                                : MessageIdentity::unscopedRFC(messageID);
                       email.title = row.text(3);
                       email.mailDate = timeColumn(row, 4);
                       if (auto stage = row.text(5)) email.stage = applicationStageFromRaw(*stage);
                       email.source = threadItemSourceFromRaw(row.text(6).value_or(QString()));
                       result.push_back(std::move(email));
                       return 0;
                   });
        return result;
    });
}

// The read stages of every listed item's emails come from one walk of the email stages
// index in its own order (item, then mail order), kept for the listed items by the item
// id text as stored (an item's own email list binds the upper-case id text, so the lookup
// does too), instead of one email query per item or a join sorted afterwards. Only the
// stages are kept, each stage text parsed once: a path reads nothing else of an email,
// and whole email rows of a store's every staged email came to 40 MB beside the items.
std::vector<FlowPath> OrganizerStore::flowPaths(Clock::WallTime now, const std::optional<JobKind>& kind) {
    return wrap([&] { return flowPathsLocked(applicationsLocked(internshipsLocked(), false), now, kind); });
}

// Takes the caller's list as it is and does not read the items again. Items that take no path are
// skipped, so the result does not line up with `items` by index.
std::vector<FlowPath> OrganizerStore::flowPaths(const std::vector<ApplicationSummary>& items,
                                                Clock::WallTime now, const std::optional<JobKind>& kind) {
    return wrap([&] { return flowPathsLocked(items, now, kind); });
}

// Works in two passes: one walk of the stages index collects the moves per listed item, then the
// items are gone through in their given order to build the paths.
std::vector<FlowPath> OrganizerStore::flowPathsLocked(const std::vector<ApplicationSummary>& items,
                                                      Clock::WallTime now,
                                                      const std::optional<JobKind>& kind) {
    QHash<QUuid, std::vector<ApplicationStage>> moves;
    moves.reserve(qsizetype(items.size()));
    // Every key goes in before the walk starts. `stages` points into this hash during the walk,
    // and an insertion then could move its values and leave that pointer dangling.
    for (const ApplicationSummary& listed : items) moves.insert(listed.id, {});
    QByteArray item;
    std::vector<ApplicationStage>* stages = nullptr;
    // The few stage texts, each parsed once.
    std::vector<std::pair<QByteArray, std::optional<ApplicationStage>>> parsed;
    // Parses a stage text the first time it is seen and reuses the answer. A text that names no
    // stage is remembered too, as no value, so it is not parsed again.
    const auto stageOf = [&](QByteArrayView raw) {
        for (const auto& [text, stage] : parsed)
            if (text == raw) return stage;
        parsed.emplace_back(raw.toByteArray(), applicationStageFromRaw(QString::fromUtf8(raw)));
        return parsed.back().second;
    };
    db_->query(
        QStringLiteral("SELECT e.application_id, e.email_reference_id, e.stage FROM application_emails e "
                       "INDEXED BY ix_application_emails_stages WHERE e.stage IS NOT NULL "
                       "ORDER BY e.application_id, e.mail_date, e.added_at, e.email_reference_id"),
        {}, [&](const SQLiteDatabase::Row& row) {
            const QByteArrayView owner = row.bytes(0);
            // The index order keeps an item's rows together, so the id is parsed and looked up
            // when it changes, not per email: rows for A, A, B cost two look-ups. The id is copied
            // because the view does not own its bytes and the comparison is made against later
            // rows.
            if (item.isNull() || item != owner) {
                item = owner.toByteArray();
                // Only the upper-case text, as an item's own email list binds it.
                const bool upper =
                    std::none_of(owner.begin(), owner.end(), [](char c) { return c >= 'a' && c <= 'z'; });
                const auto id = upper ? parseUUIDUtf8(owner) : std::nullopt;
                const auto found = id ? moves.find(*id) : moves.end();
                stages = found == moves.end() ? nullptr : &*found;
            }
            if (!stages) return 0;  // another tracker's, or an archived item's
            const auto stage = stageOf(row.bytes(2));
            if (!stage) return 0;
            // `emails` drops a row whose reference id does not parse. Such a row must not add a
            // stage here either, or an item's path would depend on which of the two ways built it.
            if (!parseUUIDUtf8(row.bytes(1))) return 0;
            stages->push_back(*stage);
            return 0;
        });
    std::vector<FlowPath> paths;
    const std::vector<ApplicationStage> none;
    // A listed item with no staged email still gets a path, built from an empty list of moves.
    for (const ApplicationSummary& listed : items) {
        if (!takesFlowPath(listed, kind)) continue;
        const auto found = moves.constFind(listed.id);
        paths.push_back(flowPath(listed, found == moves.cend() ? none : *found, now));
    }
    return paths;
}

// MARK: Creating items

StageRef OrganizerStore::startStageLocked(const QString& trackerID) {
    // The internships tracker starts at applied. Another tracker starts at the first of its own
    // stages by sort key, then creation time; rows with `builtin` set are passed over.
    if (trackerID == internshipsLocked()) return StageRef::builtin(ApplicationStage::applied);
    const auto first =
        firstText(QStringLiteral("SELECT id FROM custom_stages WHERE tracker_id = ? AND builtin IS "
                                 "NULL ORDER BY sort_key, created_at LIMIT 1"),
                  {trackerID});
    if (first)
        if (auto id = parseUUID(*first)) return StageRef::custom(*id);
    // Reached when the tracker has no stage of its own or the stage id cannot be read. Both
    // callers ask for the start stage before their first insert, so no item is created without
    // one.
    throw failure(OrganizerError::Case::notFound);
}

// Cleans and checks the names before `write` begins, so a refused name changes nothing. The
// company key is checked but stored exactly as given.
QUuid OrganizerStore::newApplication(const std::optional<QUuid>& tracker, const QString& companyKey,
                                     const QString& companyName, const QString& role,
                                     const std::vector<QUuid>& emails) {
    const auto cleanedRole = cleanRole(role);
    const auto cleanedCompany = OrganizerNaming::cleanName(companyName);
    if (!cleanedRole || !cleanedCompany || !RecordLimits::isCompanyName(*cleanedCompany) ||
        !RecordLimits::isKey(companyKey))
        throw failure(OrganizerError::Case::invalidName);
    return write([&] {
        std::optional<QString> trackerID;
        if (tracker) trackerID = uuidString(*tracker);
        return newApplicationLocked(trackerID, companyKey, *cleanedCompany, *cleanedRole, emails);
    });
}

// Finds or creates: tracker, company key and role key together identify an item. When one exists,
// even archived, its id is returned, its name, role and stage stay as they were, and the emails
// are moved to it.
QUuid OrganizerStore::newApplicationLocked(const std::optional<QString>& trackerID, const QString& companyKey,
                                           const QString& companyName, const QString& role,
                                           const std::vector<QUuid>& emails) {
    const QString key = roleKey(role);
    const std::int64_t now = nowMilliseconds();
    const QString tracker = trackerID ? *trackerID : internshipsLocked();
    const StageRef stage = startStageLocked(tracker);
    auto item = firstText(
        QStringLiteral(
            "SELECT id FROM applications WHERE tracker_id = ? AND company_key = ? AND role_key = ?"),
        {tracker, companyKey, key});
    if (!item) {
        item = newUUIDString();
        // A new item starts with its stage not marked manual and with `[]` as asks, the text that
        // `decodedAsks` answers without parsing. Until an email date is set, `updated_at` decides
        // its place in the list.
        db_->run(QStringLiteral(
                     "INSERT INTO applications (id, tracker_id, company_key, company_name, role, role_key, "
                     "stage, stage_is_manual, asks, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, "
                     "0, '[]', ?, ?)"),
                 {*item, tracker, companyKey, companyName, role, key, stage.raw(), now, now});
        insertItemEvent(*item, QStringLiteral("created"), std::nullopt, stage.raw(), now);
    }
    // Runs for a found item as well as a new one, and needs the id settled above.
    moveLocked(emails, *item, false);
    const auto id = parseUUID(*item);
    if (!id) throw failure(OrganizerError::Case::notFound);
    return *id;
}

// MARK: Saved jobs and imports

QString OrganizerStore::nameCompanyKey(const QString& cleanedName) {
    // Builds the company key of an item that is known by name alone. `saveJob` and
    // `importItemsLocked` must both go through here: the first finds the item created by the
    // second by rebuilding this key.
    return QStringLiteral("name:") + OrganizerNaming::nameKey(cleanedName);
}

// Makes the checklist line for a job link, or no value when there is no usable link. The full link
// is tried first; if the checklist refuses it, a shortened one is tried.
std::optional<QString> OrganizerStore::applyStep(const std::optional<QString>& link) {
    if (!link) return std::nullopt;
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(*link);
    if (trimmed.isEmpty()) return std::nullopt;
    const QString prefix = QStringLiteral("Apply: ");
    if (auto line = cleanChecklistText(prefix + trimmed)) return line;
    if (!QUrl(trimmed, QUrl::StrictMode).isValid()) return std::nullopt;
    QString bare = trimmed;
    // Drops the fragment and then the query, which are the parts most likely to make a link long:
    // `jobs/7?src=x#top` becomes `jobs/7?src=x` and then `jobs/7`. Without the mark, `indexOf` is
    // negative and the full size is kept.
    bare.truncate(bare.indexOf(u'#') < 0 ? bare.size() : bare.indexOf(u'#'));
    bare.truncate(bare.indexOf(u'?') < 0 ? bare.size() : bare.indexOf(u'?'));
    // A link that begins with `#` or `?` has nothing left after the cuts, and a line with the bare
    // prefix would be of no use.
    if (bare.isEmpty()) return std::nullopt;
    return cleanChecklistText(prefix + bare);
}

// Saves a job by name in stages: check the names, look for an item already tracked, import one
// row, read its id back, then add the link as a checklist entry. Bad names and existing items are
// reported in the result; an id that cannot be found or read is thrown as a failure.
SaveJobResult OrganizerStore::saveJob(const QString& company, const QString& role,
                                      const std::optional<QString>& link) {
    const auto cleanedCompany = OrganizerNaming::cleanName(company);
    // `importItemsLocked` silently skips a row whose company name or key is over the limits.
    // Testing the same limits here turns that into an unnamed result; otherwise the read after the
    // import would find nothing and throw.
    if (!cleanedCompany || !RecordLimits::isCompanyName(*cleanedCompany) ||
        !RecordLimits::isKey(nameCompanyKey(*cleanedCompany)))
        return SaveJobResult::unnamed();
    // The default stands in for an empty role. Text that is not empty goes to `cleanRole`
    // unchanged, and a refusal there makes the job unnamed.
    const auto cleanedRole = cleanRole(role.isEmpty() ? QStringLiteral("Application") : role);
    if (!cleanedRole) return SaveJobResult::unnamed();
    const QString key = roleKey(*cleanedRole);
    const QString wanted = OrganizerNaming::nameKey(*cleanedCompany);

    const QString tracker = wrap([&] { return internshipsLocked(); });
    const auto tracked = wrap([&]() -> std::optional<QString> {
        // Candidates are matched by cleaned company name and not by `company_key`, because
        // `newApplication` stores whatever key it is given and the same company may be on file
        // under a different one. Archived items count as tracked too.
        const auto rows = db_->query(
            QStringLiteral(
                "SELECT company_name, stage FROM applications WHERE tracker_id = ? AND role_key = ?"),
            {tracker, key}, [](const SQLiteDatabase::Row& row) {
                return std::make_pair(row.text(0).value_or(QString()), row.text(1).value_or(QString()));
            });
        for (const auto& [name, stage] : rows) {
            const auto cleaned = OrganizerNaming::cleanName(name);
            if (!cleaned || OrganizerNaming::nameKey(*cleaned) != wanted) continue;
            // Answers with the stage's display name; if the tracker no longer lists that stage,
            // the stored text is returned instead.
            for (const StageInfo& info : stagesLocked(tracker))
                if (info.ref.raw() == stage) return info.name;
            return stage;
        }
        return std::nullopt;
    });
    if (tracked) return SaveJobResult::alreadyTracked(*tracked);
    if (!parseUUID(tracker)) throw failure(OrganizerError::Case::notFound);

    const auto step = applyStep(link);
    write([&] {
        // Reuses the import for one row, so a saved job gets the same keys, checks and created
        // event as an imported one. If saved were not among the tracker's stages, the item would
        // begin at the start stage.
        importItemsLocked({TrackerImport::Row{*cleanedCompany, *cleanedRole,
                                              StageRef::builtin(ApplicationStage::saved), std::nullopt}},
                          tracker, QStringLiteral("Application"));
    });
    // The import returns a count and not an id, so the new item is looked up by the three values
    // that identify it.
    const auto saved = wrap([&] {
        return firstText(
            QStringLiteral(
                "SELECT id FROM applications WHERE tracker_id = ? AND company_key = ? AND role_key = ?"),
            {tracker, nameCompanyKey(*cleanedCompany), key});
    });
    const auto id = parseUUID(saved.value_or(QString()));
    if (!id) throw failure(OrganizerError::Case::notFound);
    if (step) {
        addChecklistEntry(*step, *id);
        return SaveJobResult::saved(*id, true);
    }
    // The flag says whether the link was dealt with: true with no link or a blank one, false when
    // a real link could not be made into a checklist line.
    return SaveJobResult::saved(*id, !link || Text::trimmedWhitespaceAndNewlines(*link).isEmpty());
}

// Returns the number of items added, which is lower than the number of rows when some were
// skipped.
int OrganizerStore::importItems(const std::vector<TrackerImport::Row>& rows, const QUuid& tracker,
                                const QString& fallbackRole, const std::optional<QString>& author,
                                const std::optional<TeamRoles>& roles) {
    return write([&] { return importItemsLocked(rows, uuidString(tracker), fallbackRole, author, roles); });
}

// Adds one item per usable row and passes over the rest without an error: rows whose company or
// role cannot be cleaned, rows over the limits, and rows for an item that already exists.
int OrganizerStore::importItemsLocked(const std::vector<TrackerImport::Row>& rows, const QString& trackerID,
                                      const QString& fallbackRole, const std::optional<QString>& author,
                                      const std::optional<TeamRoles>& roles) {
    const std::int64_t now = nowMilliseconds();
    const StageRef start = startStageLocked(trackerID);
    // A stage text that names no stage of this tracker would leave the item at a stage no
    // list shows; such rows start at the tracker's start stage instead.
    QSet<StageRef> known;
    for (const StageInfo& stage : stagesLocked(trackerID)) known.insert(stage.ref);
    int added = 0;
    for (const TrackerImport::Row& row : rows) {
        const auto company = OrganizerNaming::cleanName(row.company);
        const auto role = cleanRole(row.role.isEmpty() ? fallbackRole : row.role);
        if (!company || !role || !RecordLimits::isCompanyName(*company)) continue;
        const QString companyKey = nameCompanyKey(*company);
        if (!RecordLimits::isKey(companyKey)) continue;
        const QString key = roleKey(*role);
        // Earlier rows of the same import are already in the table, so a repeated company and role
        // is added once: three rows with one repeat return 2. Archived items are counted as well,
        // so importing again does not bring a second copy of them.
        if (db_->scalarInt(
                QStringLiteral("SELECT COUNT(*) FROM applications WHERE tracker_id = ? AND company_key = ? "
                               "AND role_key = ?"),
                {trackerID, companyKey, key}) != 0)
            continue;
        // True when the row itself chose a stage this tracker has. It also decides
        // `stage_is_manual` below, so a row that falls back to the start stage is not marked as
        // set by hand.
        const bool named = row.stage && known.contains(*row.stage);
        // A row put straight into a guarded stage is held like a move there would be.
        NewItemPlacement placement{named ? row.stage->raw() : start.raw(), std::nullopt, std::nullopt};
        // Placement may put the item at another stage and fill in the pending stage and who asked
        // for it. Without an author, or without a chosen stage, the plain placement stands with
        // nothing pending.
        if (named && author) placement = placeNewItemLocked(trackerID, placement.stage, author, roles);
        const QString& stage = placement.stage;
        // A deadline that cannot be stored is dropped and the row is still imported, whereas
        // `setDeadline` refuses such a value.
        const std::optional<std::int64_t> deadline = storableTime(row.deadline);
        const QString id = newUUIDString();
        db_->run(QStringLiteral(
                     "INSERT INTO applications (id, tracker_id, company_key, company_name, role, role_key, "
                     "stage, stage_is_manual, deadline, asks, pending_stage, pending_by, created_at, "
                     "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '[]', ?, ?, ?, ?)"),
                 {id, trackerID, companyKey, *company, *role, key, stage, named ? 1 : 0, SQLValue(deadline),
                  SQLValue(placement.pendingStage), SQLValue(placement.pendingBy), now, now});
        // Records the stage the item really got after placement, which can differ from the one in
        // the row.
        insertItemEvent(id, QStringLiteral("created"), QStringLiteral("import"), stage, now);
        ++added;
    }
    return added;
}

// MARK: Deadlines and chosen emails

void OrganizerStore::setDeadline(const QUuid& item, const std::optional<Clock::WallTime>& deadline) {
    // No deadline clears the stored one.
    write([&] {
        const QString id = uuidString(item);
        const std::int64_t now = nowMilliseconds();
        // Read before the update, which overwrites it. A missing item and an item without a
        // deadline both give no value here; the row count of the update tells them apart.
        const auto old =
            db_->scalarInt(QStringLiteral("SELECT deadline FROM applications WHERE id = ?"), {id});
        const std::optional<std::int64_t> wanted = storableTime(deadline);
        // Tells a value that cannot be stored from a request to clear: both leave `wanted` empty,
        // and without this test a bad date would erase the deadline.
        if (deadline && !wanted) throw failure(OrganizerError::Case::invalidValue);
        if (db_->run(QStringLiteral("UPDATE applications SET deadline = ?, updated_at = ? WHERE id = ?"),
                     {SQLValue(wanted), now, id}) == 0)
            throw failure(OrganizerError::Case::notFound);
        // Setting the same deadline again still refreshes `updated_at` but adds no event, so the
        // history shows real changes.
        if (old == wanted) return;
        // The event keeps both sides as milliseconds in decimal text, with no value standing for
        // no deadline.
        const auto text = [](const std::optional<std::int64_t>& ms) -> std::optional<QString> {
            if (!ms) return std::nullopt;
            return QString::number(*ms);
        };
        insertItemEvent(id, QStringLiteral("deadline"), text(old), text(wanted), now);
    });
}

// Gives an email the reference id that item links are keyed by, creating the reference if there is
// none. The threadable check comes before `write`, so a refused email leaves nothing recorded.
QUuid OrganizerStore::trackerReference(const ResolvedIdentity& email, const MessageLabel& label,
                                       const std::optional<CompanyIdentity>& company) {
    requireThreadable(email);
    return write([&] {
        recordLocked(email, label, company, {});
        const std::int64_t now = nowMilliseconds();
        // The reference has to exist before the label, which is stored under its id; both carry
        // the same time.
        const QString reference = findOrCreateReference(email.primary, now);
        insertLabelLocked(reference, label, now);
        const auto id = parseUUID(reference);
        if (!id) throw failure(OrganizerError::Case::notFound);
        return *id;
    });
}

}  // namespace vantel
