/*
 * Builds the status board from the organizer store, joining its entries with titles, tags and
 * lists. refresh() reads the tags, the lists and the filtered groups in turn, then fetches
 * previews for entries without a title. Because it suspends between these steps, a generation
 * number and a shared alive flag decide whether its result is still applied. A failed store read
 * leaves the published sections, tags and lists as they were.
 */
#include "Notes/Models/TrackerModel.h"

#include "Notes/Models/RecordLookup.h"
#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Previews/NotePreviewLoader.h"

#include <QHash>

#include <algorithm>

namespace vantel {

TrackerModel::TrackerModel(std::shared_ptr<OrganizerCaller> store, NoteBrowsing* notes, QObject* parent)
    : QObject(parent), store_(std::move(store)), notes_(notes) {}

// A suspended refresh() keeps its own copy of this flag, so it can still read it once the model's
// members are gone.
TrackerModel::~TrackerModel() {
    *alive_ = false;
}

std::vector<TrackerSection> TrackerModel::emptySections() {
    std::vector<TrackerSection> sections;
    for (TrackerStatus status : allTrackerStatuses) sections.push_back(TrackerSection{status, {}});
    return sections;
}

// Does not reload by itself; the new filter reaches the board with the next refresh().
void TrackerModel::setTagID(std::optional<QUuid> id) {
    if (id == tagID_) return;
    tagID_ = id;
    Q_EMIT tagIDChanged();
}

void TrackerModel::setChainID(std::optional<QUuid> id) {
    if (id == chainID_) return;
    chainID_ = id;
    Q_EMIT chainIDChanged();
}

QCoro::Task<void> TrackerModel::refresh() {
    if (!store_) {
        setLoadFailed(true);
        co_return;
    }
    const quint64 generation = ++generation_;
    const std::shared_ptr<bool> alive = alive_;
    // The flag comes first: once the model has ended, generation_ must not be read.
    const auto current = [&] { return *alive && generation == generation_; };
    std::shared_ptr<OrganizerCaller> store = store_;
    NoteBrowsing* notes = notes_;
    setLoading(true);

    std::vector<TagRecord> loadedTags;
    std::vector<ChainRecord> loadedChains;
    std::vector<TrackerGroup> groups;
    try {
        auto tagging = store->call([](OrganizerServing& s) { return s.tags(); });
        loadedTags = co_await tagging;
        auto listing = store->call([](OrganizerServing& s) { return s.chains(); });
        loadedChains = co_await listing;
        TrackerFilter filter{tagID_, chainID_, {allTrackerStatuses.begin(), allTrackerStatuses.end()}};
        auto boarding = store->call([filter](OrganizerServing& s) { return s.tracker(filter); });
        groups = co_await boarding;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A superseded refresh stays silent here, since the newer one now owns the notice and the
        // loading flag.
        if (current()) {
            setLoadFailed(true);
            setNotice(organizerNotice(error));
            setLoading(false);
        }
        co_return;
    }

    QList<QUuid> untitled;
    for (const TrackerGroup& group : groups)
        for (const TrackerEntry& entry : group.entries)
            if (!entry.title) untitled.push_back(entry.noteID);
    // The predicate turns true only when the model ends, not when a newer refresh starts; the
    // check after the await drops a superseded result.
    auto previewing = NotePreviewLoader::previews(untitled, notes, [alive] { return !*alive; });
    const QHash<QUuid, QString> previews = co_await previewing;
    if (!current()) co_return;

    // Published before the filter checks, which look the chosen ids up in these new lists.
    setTags(loadedTags);
    setChains(loadedChains);
    // A filter naming something gone is cleared, and the board is built again without it;
    // the newer refresh owns isLoading from here on.
    if (tagID_ && !holdsID(tags_, *tagID_)) {
        // Clearing the filter before the rerun is what ends the recursion. If both the tag and the
        // list are gone, the first pass clears the tag, the second clears the list and the third
        // builds the board.
        setTagID(std::nullopt);
        auto again = refresh();
        co_await again;
        co_return;
    }
    if (chainID_ && !holdsID(chains_, *chainID_)) {
        setChainID(std::nullopt);
        auto again = refresh();
        co_await again;
        co_return;
    }

    std::vector<TrackerSection> sections;
    for (const TrackerGroup& group : groups) {
        TrackerSection section{group.status, {}};
        for (const TrackerEntry& entry : group.entries) {
            TrackerRow row;
            row.entry = entry;
            // Only entries with no title at all were queued for a preview, so a title that is
            // present but blank goes through cleanTitle() instead.
            if (entry.title) {
                row.title = OrganizerNaming::cleanTitle(entry.title);
            } else if (auto preview = previews.constFind(entry.noteID);
                       preview != previews.constEnd() && !preview->isEmpty()) {
                row.title = *preview;
            } else {
                row.title = OrganizerNaming::cleanTitle(std::nullopt);
            }
            // Tags, lists and groups come from separate store calls, so an entry may name an id
            // absent from the loaded records; such ids are skipped.
            row.tags = recordsWithIDs(entry.tagIDs, tags_);
            row.chains = recordsWithIDs(entry.chainIDs, chains_);
            section.rows.push_back(std::move(row));
        }
        sections.push_back(std::move(section));
    }
    // Sections go out before the loading flag clears, so a listener to loadingChanged() finds the
    // finished board.
    setSections(std::move(sections));
    setLoadFailed(false);
    setLoading(false);
}

void TrackerModel::setSections(std::vector<TrackerSection> value) {
    if (value == sections_) return;
    sections_ = std::move(value);
    Q_EMIT sectionsChanged();
}

void TrackerModel::setTags(std::vector<TagRecord> value) {
    if (value == tags_) return;
    tags_ = std::move(value);
    Q_EMIT tagsChanged();
}

void TrackerModel::setChains(std::vector<ChainRecord> value) {
    if (value == chains_) return;
    chains_ = std::move(value);
    Q_EMIT chainsChanged();
}

void TrackerModel::setNotice(std::optional<OrganizerNotice> value) {
    if (value == notice_) return;
    notice_ = value;
    Q_EMIT noticeChanged();
}

void TrackerModel::setLoading(bool value) {
    if (value == isLoading_) return;
    isLoading_ = value;
    Q_EMIT loadingChanged();
}

void TrackerModel::setLoadFailed(bool value) {
    if (value == loadFailed_) return;
    loadFailed_ = value;
    Q_EMIT loadFailedChanged();
}

}  // namespace vantel
