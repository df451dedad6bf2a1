#include "Home/Model/SavedViewItems.h"

#include "Notes/SavedViews/Filter/SavedViewFilter.h"

namespace vantel {

namespace {

QDateTime dateTimeOf(Clock::WallTime time) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count(), Qt::UTC);
}

// How a saved view's filter sees one email.
NoteFilterSnapshot snapshotOf(const ThreadItem& email) {
    NoteFilterSnapshot snapshot;
    snapshot.noteID = email.id;
    QStringList text;
    if (email.title) text << *email.title;
    if (email.notePreview) text << *email.notePreview;
    snapshot.text = text.join(QLatin1Char('\n'));
    for (const QUuid& tag : email.tagIDs) snapshot.tagIDs.append(tag);
    snapshot.status = email.status;
    snapshot.dueOn = email.dueOn;
    snapshot.mailDate = email.mailDate;
    // The filter's own order is not used; an undated email still needs a time.
    snapshot.updatedAt = email.mailDate.value_or(Clock::WallTime::min());
    return snapshot;
}

}  // namespace

std::vector<ThreadItem> savedViewItems(const SavedViewRecord& view, std::vector<ThreadItem> emails,
                                       const std::vector<TagRecord>& tags, Clock::WallTime now,
                                       const QTimeZone& zone) {
    if (view.content.kind != SavedViewContent::Kind::supported) return {};
    QSet<QUuid> existing;
    for (const TagRecord& tag : tags) existing.insert(tag.id);
    std::vector<NoteFilterSnapshot> snapshots;
    snapshots.reserve(emails.size());
    for (const ThreadItem& email : emails) snapshots.push_back(snapshotOf(email));
    const SavedViewFilter::Outcome outcome =
        SavedViewFilter::apply(view.content.definition, snapshots, existing, dateTimeOf(now), zone);
    const QSet<QUuid> matching(outcome.noteIDs.begin(), outcome.noteIDs.end());
    std::erase_if(emails, [&](const ThreadItem& email) { return !matching.contains(email.id); });
    return emails;
}

}  // namespace vantel
