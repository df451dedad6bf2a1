#include "Home/Model/SavedViewItems.h"

#include "Notes/SavedViews/Filter/SavedViewFilter.h"

#include <QHash>

#include <algorithm>

namespace vantel {

namespace {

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
    const QSet<QUuid> matching(outcome.noteIDs.begin(), outcome.noteIDs.end());
    std::erase_if(emails, [&](const ThreadItem& email) { return !matching.contains(email.id); });
    return emails;
}

std::optional<std::vector<ThreadItem>> savedViewScreen(
    const SavedViewRecord& view, const std::vector<EmailKey>& keys, const EmailRowsRead& read,
    const std::vector<TagRecord>& tags, Clock::WallTime now, const QTimeZone& zone, int rows, int most) {
    if (view.content.kind != SavedViewContent::Kind::supported) return std::nullopt;
    rows = std::max(rows, 1);
    SavedViewFilter::Predicate byKeys =
        SavedViewFilter::Predicate::make(view.content.definition, idsOf(tags), dateTimeOf(now), zone);
    // Words are met only in the rows read; without any, every email the keys let through is shown.
    const bool words = byKeys.query.has_value();
    byKeys.query.reset();
    std::vector<ThreadItem> shown;
    std::vector<QUuid> batch;
    int readCount = 0;
    const auto judge = [&] {
        std::optional<std::vector<ThreadItem>> got = read(batch);
        if (!got || got->size() != batch.size()) return false;
        QHash<QUuid, std::size_t> place;
        for (std::size_t i = 0; i < batch.size(); ++i) place.insert(batch[i], i);
        std::sort(got->begin(), got->end(), [&](const ThreadItem& a, const ThreadItem& b) {
            return place.value(a.id) < place.value(b.id);
        });
        for (std::size_t i = 0; i < batch.size(); ++i)
            if ((*got)[i].id != batch[i]) return false;
        for (ThreadItem& item : savedViewItems(view, std::move(*got), tags, now, zone))
            shown.push_back(std::move(item));
        readCount += int(batch.size());
        batch.clear();
        return true;
    };
    for (const EmailKey& key : keys) {
        if (int(shown.size()) >= rows) break;
        if (!byKeys.matches(keysSnapshot(key))) continue;
        batch.push_back(key.id);
        if (int(batch.size()) < (words ? rows : rows - int(shown.size()))) continue;
        if (!judge()) return std::nullopt;
        if (int(shown.size()) < rows && readCount >= most) return std::nullopt;
    }
    if (!batch.empty() && int(shown.size()) < rows && !judge()) return std::nullopt;
    if (int(shown.size()) > rows) shown.resize(std::size_t(rows));
    return shown;
}

}  // namespace vantel
