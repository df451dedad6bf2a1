// The model behind the organiser bar of the note window: for the one shown email, the
// lists it is in and those suggested for it, every list and tag, the email's tags, its
// status and due day, the notice of the last failed load or change, and a busy flag.
// Lists, tags, status and due day all belong to the email (the same rows Home, search,
// rules and the command line use), so they need a usable Message-ID identity and no note.
//
// Main thread only. Every store call goes through the shared OrganizerCaller. Each
// show() takes the next generation, and a load or a change's reload applies only while
// its generation is still the latest, so the latest shown email wins. Setters signal
// only a real change; each observed property has its signal, and every change of any
// of them is followed by stateChanged().
#pragma once

#include "Notes/Models/OrganizerCaller.h"
#include "Notes/Models/OrganizerSubject.h"
#include "Notes/Organizer/ChainRecord.h"
#include "Notes/Organizer/NoteStatusRecord.h"
#include "Notes/Organizer/OrganizerNotice.h"
#include "Notes/Organizer/TagRecord.h"
#include "Notes/Organizer/TrackerStatus.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vantel {

class MessageOrganizerModel final : public QObject {
    Q_OBJECT

public:
    // What a create-then-file operation did: `created` once the new list or tag exists
    // (the name prompt can close, even when the second step failed), `completed` when
    // the second step succeeded too. A failed step leaves its notice in `notice()`.
    struct CreateOutcome {
        bool created = false;
        bool completed = false;
        bool operator==(const CreateOutcome&) const = default;
    };

    // A due-day change: absent keeps the current day; present carries a new
    // "yyyy-MM-dd" day, or none to remove it.
    using DueChange = std::optional<std::optional<QString>>;

    // Without a store nothing is loaded and every change answers false.
    explicit MessageOrganizerModel(std::shared_ptr<OrganizerCaller> store, QObject* parent = nullptr);
    ~MessageOrganizerModel() override;

    // Observed state.
    const OrganizerSubject& subject() const { return subject_; }
    const std::vector<ChainRecord>& chains() const { return chains_; }
    const QSet<QUuid>& memberOf() const { return memberOf_; }
    const std::vector<ChainRecord>& suggested() const { return suggested_; }
    const std::vector<TagRecord>& allTags() const { return allTags_; }
    const QList<QUuid>& attachedTagIDs() const { return attachedTagIDs_; }
    const std::optional<NoteStatusRecord>& status() const { return status_; }
    const std::optional<OrganizerNotice>& notice() const { return notice_; }
    bool isBusy() const { return isBusy_; }
    // Views may dismiss the notice.
    void setNotice(std::optional<OrganizerNotice> notice);

    // Derived.
    bool hasStore() const { return store_ != nullptr; }
    bool isLoaded() const;
    bool hasNote() const { return subject_.noteID.has_value(); }
    std::vector<ChainRecord> memberChains() const;
    std::vector<TagRecord> attachedTags() const;
    // The sentence shown instead of the bar; none when the bar is usable.
    std::optional<QString> disabledReason() const;

    // Makes the subject current and loads its state.
    QCoro::Task<void> show(OrganizerSubject subject);
    // Loads the shown subject again, after a change made elsewhere.
    QCoro::Task<void> reload() { return show(subject_); }
    // The same after the store's change notice, unless the latest load began once those
    // `writes` were counted: a change made here is already on screen through its own reload.
    QCoro::Task<void> reloadForWrites(std::uint64_t writes);
    // Set by the owner: how many writes the change notice has counted; called on the store's
    // thread. Without it every notice reloads.
    std::function<std::uint64_t()> writesSeen;

    // Changes; each answers true when its store change succeeded.
    QCoro::Task<bool> add(ChainRecord chain);
    QCoro::Task<bool> remove(ChainRecord chain);
    QCoro::Task<bool> toggle(ChainRecord chain);
    QCoro::Task<CreateOutcome> createChainAndAdd(QString name);
    QCoro::Task<bool> attach(TagRecord tag);
    QCoro::Task<bool> detach(TagRecord tag);
    QCoro::Task<CreateOutcome> createTagAndAttach(QString name);
    // No status: the status and its due day are removed.
    QCoro::Task<bool> setStatus(std::optional<TrackerStatus> status, DueChange dueOn = std::nullopt);
    QCoro::Task<bool> clearDueDate();

    // Called on the main thread after every attempted change, before the busy flag
    // clears; set by the owner. Not observed.
    std::function<void()> didChange;

Q_SIGNALS:
    void subjectChanged();
    void chainsChanged();
    void memberOfChanged();
    void suggestedChanged();
    void allTagsChanged();
    void attachedTagIDsChanged();
    void statusChanged();
    void noticeChanged();
    void busyChanged();
    void stateChanged();

private:
    struct State;
    // Where one load stood when its first read ran: the writes counted by then. Taken on the
    // store's thread, read on the main thread.
    struct LoadMark {
        std::function<std::uint64_t()> seen;
        std::mutex mutex;
        bool started = false;
        std::uint64_t writes = 0;
        void take();
        bool covers(std::uint64_t counted);
    };
    using EmailBody =
        std::function<void(OrganizerServing&, const OrganizerSubject&, const ResolvedIdentity&)>;

    static QCoro::Task<State> load(OrganizerCaller& store, ResolvedIdentity identity,
                                   std::optional<QString> senderKey, std::shared_ptr<LoadMark> mark);
    // A mark for a load about to begin in the current generation; none without writesSeen.
    std::shared_ptr<LoadMark> markLoad();
    void loadFailed(const std::shared_ptr<LoadMark>& mark);
    bool passesGate() const;
    QCoro::Task<bool> mutate(EmailBody body);
    static void setTagOf(OrganizerServing& s, const OrganizerSubject& subject,
                         const ResolvedIdentity& identity, const QUuid& tagID, bool attached);
    QCoro::Task<bool> run(ResolvedIdentity identity, std::function<void(OrganizerServing&)> body);
    void apply(const State& state, const ResolvedIdentity& identity);
    void empty();

    void setSubject(OrganizerSubject value);
    void setChains(std::vector<ChainRecord> value);
    void setMemberOf(QSet<QUuid> value);
    void setSuggested(std::vector<ChainRecord> value);
    void setAllTags(std::vector<TagRecord> value);
    void setAttachedTagIDs(QList<QUuid> value);
    void setStatusRecord(std::optional<NoteStatusRecord> value);
    void setBusy(bool value);

    OrganizerSubject subject_ = OrganizerSubject::none();
    std::vector<ChainRecord> chains_;
    QSet<QUuid> memberOf_;
    std::vector<ChainRecord> suggested_;
    std::vector<TagRecord> allTags_;
    QList<QUuid> attachedTagIDs_;
    std::optional<NoteStatusRecord> status_;
    std::optional<OrganizerNotice> notice_;
    bool isBusy_ = false;
    std::optional<ResolvedIdentity> loadedIdentity_;
    std::shared_ptr<OrganizerCaller> store_;
    quint64 generation_ = 0;
    // The latest load begun for the shown subject; none when nothing it holds is known.
    std::shared_ptr<LoadMark> latestLoad_;
    // Cleared when the model ends, so a store answer arriving later touches nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vantel
