// The status board: every noted email with a note status, in three sections (open,
// waiting, done), each row with its display title, its tags and the lists that hold
// it, optionally narrowed to one tag or one list. Rows without a stored title take the
// note's preview (for the first 200 such notes) or "(No subject)".
//
// Main thread only. Refreshes may overlap: each takes the next generation, and only the
// latest one publishes, sets the failure state or clears isLoading. A filter naming a
// tag or list that no longer exists is cleared and the board refreshed again, so no
// board built with a stale filter is ever shown. Setters signal only a real change.
#pragma once

#include "Notes/Models/OrganizerCaller.h"
#include "Notes/Organizer/ChainRecord.h"
#include "Notes/Organizer/OrganizerNotice.h"
#include "Notes/Organizer/TagRecord.h"
#include "Notes/Organizer/TrackerEntry.h"
#include "Notes/Organizer/TrackerStatus.h"
#include "Notes/Stores/NoteBrowsing.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace vantel {

struct TrackerRow {
    TrackerEntry entry;
    QString title;  // never empty
    std::vector<TagRecord> tags;
    std::vector<ChainRecord> chains;

    const QUuid& id() const { return entry.noteID; }
    bool operator==(const TrackerRow&) const = default;
};

struct TrackerSection {
    TrackerStatus status = TrackerStatus::open;
    std::vector<TrackerRow> rows;

    TrackerStatus id() const { return status; }
    bool operator==(const TrackerSection&) const = default;
};

class TrackerModel final : public QObject {
    Q_OBJECT

public:
    // `notes` reads notes for previews; without it untitled rows read "(No subject)".
    // It must outlive the model.
    TrackerModel(std::shared_ptr<OrganizerCaller> store, NoteBrowsing* notes, QObject* parent = nullptr);
    ~TrackerModel() override;

    const std::vector<TrackerSection>& sections() const { return sections_; }
    const std::vector<TagRecord>& tags() const { return tags_; }
    const std::vector<ChainRecord>& chains() const { return chains_; }
    const std::optional<QUuid>& tagID() const { return tagID_; }
    const std::optional<QUuid>& chainID() const { return chainID_; }
    const std::optional<OrganizerNotice>& notice() const { return notice_; }
    bool isLoading() const { return isLoading_; }
    bool loadFailed() const { return loadFailed_; }

    // Filters; assigning one does not refresh.
    void setTagID(std::optional<QUuid> id);
    void setChainID(std::optional<QUuid> id);

    QCoro::Task<void> refresh();

Q_SIGNALS:
    void sectionsChanged();
    void tagsChanged();
    void chainsChanged();
    void tagIDChanged();
    void chainIDChanged();
    void noticeChanged();
    void loadingChanged();
    void loadFailedChanged();

private:
    static std::vector<TrackerSection> emptySections();
    void setSections(std::vector<TrackerSection> value);
    void setTags(std::vector<TagRecord> value);
    void setChains(std::vector<ChainRecord> value);
    void setNotice(std::optional<OrganizerNotice> value);
    void setLoading(bool value);
    void setLoadFailed(bool value);

    std::vector<TrackerSection> sections_ = emptySections();
    std::vector<TagRecord> tags_;
    std::vector<ChainRecord> chains_;
    std::optional<QUuid> tagID_;
    std::optional<QUuid> chainID_;
    std::optional<OrganizerNotice> notice_;
    bool isLoading_ = false;
    bool loadFailed_ = false;
    std::shared_ptr<OrganizerCaller> store_;
    NoteBrowsing* notes_;
    quint64 generation_ = 0;
    // Cleared when the model ends, so a store answer arriving later touches nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vantel
