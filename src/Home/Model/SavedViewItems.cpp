/*
 * Decides which emails a saved view shows by turning them into filter snapshots and asking
 * SavedViewFilter. savedViewItems() judges rows that are already loaded. savedViewScreen() first
 * rules emails out by their keys, then lets judgedScreen() read the remaining ones in batches with
 * savedViewItems() as the judge, so both paths end in the same decision.
 */
#include "Home/Model/SavedViewItems.h"

#include "Notes/SavedViews/Filter/SavedViewFilter.h"

#include <QHash>

namespace vantel {

namespace {

// floor() rounds towards the past on both sides of 1970, where a plain cast would round earlier
// times up: -1.5 ms becomes -2, not -1.
QDateTime dateTimeOf(Clock::WallTime time) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count(), Qt::UTC);
}

// How a saved view's filter sees an email (a row or its keys), its words aside.
template <typename Email>
NoteFilterSnapshot keysSnapshot(const Email& email) {
    NoteFilterSnapshot snapshot;
    snapshot.noteID = email.id;
    for (const QUuid& tag : email.tagIDs) snapshot.tagIDs.append(tag);
    snapshot.status = email.status;
    snapshot.dueOn = email.dueOn;
    snapshot.mailDate = email.mailDate;
    // The filter's own order is not used; an undated email still needs a time.
    snapshot.updatedAt = email.mailDate.value_or(Clock::WallTime::min());
    return snapshot;
}

// Adds the words to the keys: title and note preview on separate lines. A missing part is left out
// without leaving a blank line.
NoteFilterSnapshot snapshotOf(const ThreadItem& email) {
    NoteFilterSnapshot snapshot = keysSnapshot(email);
    QStringList text;
    if (email.title) text << *email.title;
    if (email.notePreview) text << *email.notePreview;
    snapshot.text = text.join(QLatin1Char('\n'));
    return snapshot;
}

QSet<QUuid> idsOf(const std::vector<TagRecord>& tags) {
    QSet<QUuid> ids;
    for (const TagRecord& tag : tags) ids.insert(tag.id);
    return ids;
}

}  // namespace

std::vector<ThreadItem> savedViewItems(const SavedViewRecord& view, std::vector<ThreadItem> emails,
                                       const std::vector<TagRecord>& tags, Clock::WallTime now,
                                       const QTimeZone& zone) {
    if (view.content.kind != SavedViewContent::Kind::supported) return {};
    const QSet<QUuid> existing = idsOf(tags);
    std::vector<NoteFilterSnapshot> snapshots;
    snapshots.reserve(emails.size());
    for (const ThreadItem& email : emails) snapshots.push_back(snapshotOf(email));
    const SavedViewFilter::Outcome outcome =
        SavedViewFilter::apply(view.content.definition, snapshots, existing, dateTimeOf(now), zone);
    // The outcome serves only as a set of ids. Erasing from `emails` then keeps the loaded order.
    const QSet<QUuid> matching(outcome.noteIDs.begin(), outcome.noteIDs.end());
    std::erase_if(emails, [&](const ThreadItem& email) { return !matching.contains(email.id); });
    return emails;
}

std::optional<std::vector<ThreadItem>> savedViewScreen(const SavedViewRecord& view,
                                                       const std::vector<EmailKey>& keys,
                                                       const EmailRowsRead& words, const EmailRowsRead& read,
                                                       const std::vector<TagRecord>& tags,
                                                       Clock::WallTime now, const QTimeZone& zone, int rows,
                                                       int most) {
    if (view.content.kind != SavedViewContent::Kind::supported) return std::nullopt;
    // Built from the same definition, tags, moment and zone that the judge uses later, so both
    // stages agree on where days begin.
    SavedViewFilter::Predicate byKeys =
        SavedViewFilter::Predicate::make(view.content.definition, idsOf(tags), dateTimeOf(now), zone);
    // Has to be noted before the query is cleared below, or every view would look like one without
    // words.
    const bool judgesWords = byKeys.query.has_value();
    // Words are met only in the rows read.
    byKeys.query.reset();
    std::vector<QUuid> candidates;
    // Holds pointers into `keys`, which must stay unchanged until this function returns.
    QHash<QUuid, const EmailKey*> keyOf;
    for (const EmailKey& key : keys)
        if (byKeys.matches(keysSnapshot(key))) {
            candidates.push_back(key.id);
            keyOf.insert(key.id, &key);
        }
    const RowsJudged judge = [&](std::vector<ThreadItem> batch) {
        return savedViewItems(view, std::move(batch), tags, now, zone);
    };
    // Without words a single pass is enough: the candidates are read whole and judged once.
    if (!judgesWords) return judgedScreen(candidates, read, judge, rows, most);
    // The words with the keys make what the filter sees of a row.
    const EmailRowsRead keyedWords =
        [&](const std::vector<QUuid>& ids) -> std::optional<std::vector<ThreadItem>> {
        auto got = words(ids);
        if (!got) return std::nullopt;
        // `words` brings only subjects and notes, so the fields the filter also looks at are
        // filled in from the key. A row with an unknown id finds a null pointer and stays as it
        // is; judgedScreen() then turns the batch down.
        for (ThreadItem& item : *got)
            if (const EmailKey* key = keyOf.value(item.id)) {
                item.mailDate = key->mailDate;
                item.status = key->status;
                item.dueOn = key->dueOn;
                item.tagIDs = key->tagIDs;
            }
        return got;
    };
    // The first pass finds out which emails make the screen from light rows. Only their ids go on
    // to the second pass, which reads them whole.
    const auto screen = judgedScreen(candidates, keyedWords, judge, rows, most);
    if (!screen) return std::nullopt;
    std::vector<QUuid> shown;
    for (const ThreadItem& item : *screen) shown.push_back(item.id);
    // `shown` holds no more than a screen's worth, so for one or more rows this is a single batch
    // and a cap of `rows` is enough.
    auto whole = judgedScreen(shown, read, judge, rows, rows);
    // The rows read whole are judged again: a screen they no longer all make is not shown.
    if (!whole || whole->size() != shown.size()) return std::nullopt;
    return whole;
}

}  // namespace vantel
