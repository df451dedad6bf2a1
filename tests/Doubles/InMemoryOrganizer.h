// An organiser kept in memory, for model tests: lists, tags, email tags and statuses (one set
// per email, reached through its note too) and the status board behave as the store's do (names cleaned and
// unique by key, identity guards, alreadyInChain, notFound); threads, email tags and people keep what they
// are given. Notes are made with addNote(). failNext() makes the next call throw, once. Not thread-safe.
#pragma once

#include "Notes/Organizer/EmailFollowUpServing.h"
#include "Notes/Organizer/EmailTagServing.h"
#include "Notes/Organizer/OrganizerError.h"
#include "Notes/Organizer/OrganizerServing.h"
#include "Notes/Organizer/PeopleServing.h"
#include "Notes/Organizer/ReplyWatchServing.h"
#include "Notes/Organizer/SnippetServing.h"
#include "Notes/Organizer/ThreadServing.h"
#include "Support/Clock.h"

#include <QHash>
#include <QMap>

#include <map>
#include <optional>

namespace vantel {

// Serves seven interfaces from one object, so what is written through one of them can be read back
// through another. The rows of emails are the centre of the state: chains hold email ids, an email
// row holds the ids of its note, thread and tags, and note texts, statuses, reminders and pins sit
// in maps beside the rows. A call that arrives with a note id has to be led back to the email
// holding that note. Every id is a plain QUuid, so a note id passed where an email id is wanted
// still compiles.
class InMemoryOrganizer final : public OrganizerServing,
                                public ThreadServing,
                                public EmailTagServing,
                                public PeopleServing,
                                public EmailFollowUpServing,
                                public ReplyWatchServing,
                                public SnippetServing {
public:
    // Keeps only the address of the clock, so a clock passed in must outlive this object.
    explicit InMemoryOrganizer(const Clock& clock = Clock::system()) : clock_(&clock) {}

    // Test setup.
    // `id`: the note's id in a note store beside this organiser (default: a new one).
    QUuid addNote(const MessageIdentity& identity, const std::optional<QString>& title = std::nullopt,
                  const std::optional<QUuid>& id = std::nullopt);
    // There is one slot, not a queue: a second failNext() before the first error is thrown
    // replaces it, and only the later error is seen.
    void failNext(OrganizerError error) { nextFailure_ = std::move(error); }
    // Reading the count does not change it. The class has no reset, so a test that measures one
    // step should compare the values before and after it.
    int calls() const { return calls_; }

    std::vector<ChainRecord> chains() override;
    std::vector<ChainRecord> chains(const QString& senderKey) override;
    std::vector<ChainItemRecord> items(const QUuid& chainID) override;
    ChainRecord createChain(const QString& name, const std::optional<QString>& color) override;
    ChainRecord renameChain(const QUuid& id, const QString& name) override;
    bool deleteChain(const QUuid& id) override;
    ChainItemRecord addItem(const QUuid& chainID, const ResolvedIdentity& message,
                            const MessageLabel& label) override;
    bool removeItem(const QUuid& chainID, const ResolvedIdentity& message) override;
    bool removeItem(const QUuid& chainID, const QUuid& referenceID) override;
    std::vector<TagRecord> tags() override;
    TagRecord createTag(const QString& name, const std::optional<QString>& color) override;
    TagRecord renameTag(const QUuid& id, const QString& name) override;
    void setTagColor(const QUuid& id, const std::optional<QString>& color) override;
    bool deleteTag(const QUuid& id) override;
    void attachTag(const QUuid& tagID, const QUuid& noteID) override;
    bool detachTag(const QUuid& tagID, const QUuid& noteID) override;
    NoteStatusRecord setStatus(TrackerStatus status, const std::optional<QString>& dueOn,
                               const QUuid& noteID) override;
    bool clearStatus(const QUuid& noteID) override;
    MessageOrganization organization(const ResolvedIdentity& message) override;
    std::vector<TrackerGroup> tracker(const TrackerFilter& filter) override;
    // Default arguments follow the static type of the caller, not the object. A call through a
    // base interface uses the defaults written there, so these must stay the same as the base's or
    // the two kinds of call will differ.
    QUuid ensureEmail(const ResolvedIdentity& message, const std::optional<QString>& title,
                      std::optional<Clock::WallTime> mailDate = std::nullopt,
                      const std::optional<QString>& sender = std::nullopt) override;
    std::vector<SavedViewRecord> savedViews() override;
    SavedViewRecord createSavedView(const QString& name, const SavedViewDefinition& definition) override;
    SavedViewRecord renameSavedView(const QUuid& id, const QString& name) override;
    SavedViewRecord updateSavedView(const QUuid& id, const SavedViewDefinition& definition) override;
    bool deleteSavedView(const QUuid& id) override;

    // Templates and snippets follow the store's rules (cleaned names, keys unique per
    // table, the body rule, next sort key).
    std::vector<NoteTemplateRecord> templates() override;
    NoteTemplateRecord createTemplate(const QString& name, const QString& body) override;
    NoteTemplateRecord renameTemplate(const QUuid& id, const QString& name) override;
    NoteTemplateRecord updateTemplate(const QUuid& id, const QString& body) override;
    bool deleteTemplate(const QUuid& id) override;
    std::vector<NoteTemplateRecord> snippets() override;
    NoteTemplateRecord createSnippet(const QString& name, const QString& body) override;
    NoteTemplateRecord renameSnippet(const QUuid& id, const QString& name) override;
    NoteTemplateRecord updateSnippet(const QUuid& id, const QString& body) override;
    bool deleteSnippet(const QUuid& id) override;

    std::vector<ThreadSummary> threads() override;
    std::vector<ThreadItem> threadItems(const QUuid& threadID) override;
    std::optional<ThreadPosition> thread(const MessageIdentity& identity) override;
    std::optional<QUuid> record(const ResolvedIdentity& message, const MessageLabel& label,
                                const std::optional<CompanyIdentity>& company,
                                const QStringList& parentMessageIDs) override;
    void recordView(const MessageIdentity& identity) override;
    QUuid newThread(const QString& name, const std::vector<QUuid>& emails) override;
    void move(const std::vector<QUuid>& emails, const QUuid& threadID) override;
    // Both arguments have the same type, so swapping them compiles and merges the wrong way round.
    void merge(const QUuid& source, const QUuid& target) override;
    void rename(const QUuid& threadID, const QString& name) override;
    void remove(const QUuid& email) override;
    void forgetItemsWithoutNotes() override;

    // Takes the email's id, while attachTag() and detachTag() take the id of its note; the
    // compiler cannot tell the two apart.
    void setEmailTag(const QUuid& tagID, const QUuid& email, bool attached) override;
    std::vector<ThreadItem> taggedEmails(const QUuid& tagID) override;
    std::vector<ThreadItem> searchEmails(const SearchQuery& query, int limit) override;
    std::vector<ThreadItem> allEmails(int limit) override;
    // The result is keyed by id and has no order, so a caller looks texts up by id and cannot rely
    // on the order of `emails`; an id given twice can have only one entry.
    QHash<QUuid, QString> noteTexts(const std::vector<QUuid>& emails) override;
    int addPremadeTags(const QStringList& names) override;

    void setPersonCard(const QString& senderKey, const QString& text) override;
    std::optional<QString> personCard(const QString& senderKey) override;
    void setCompanyNote(const QUuid& threadID, const QString& text) override;
    std::optional<QString> companyNote(const QUuid& threadID) override;
    std::vector<ThreadItem> emails(const QString& senderKey, int limit) override;
    std::vector<SenderTask> openTasks(const QString& senderKey, int limit) override;
    std::vector<SenderTask> allOpenTasks(int limit) override;
    QSet<QUuid> applicationIDs(const QString& senderKey) override;
    int clearViews() override;
    std::vector<ThreadItem> recentlyViewed(int limit) override;
    std::vector<ThreadItem> recentlyNoted(int limit) override;
    std::vector<ThreadedEmail> threadedEmails(int limit) override;
    std::optional<QString> senderKey(const QUuid& email) override;
    std::optional<QString> messageID(const QUuid& email) override;

    std::optional<QUuid> findEmailReference(const MessageIdentity& identity) override;
    std::vector<EmailReminderRecord> emailReminders() override;
    std::vector<EmailReminderRecord> unshownEmailReminders(FollowUpTime now, int upcoming) override;
    std::optional<EmailReminderRecord> emailReminder(const QUuid& email) override;
    std::optional<QString> emailSubject(const QUuid& email) override;
    void setEmailReminder(const std::optional<FollowUpTime>& at, const QUuid& email) override;
    void snoozeEmailReminder(const QUuid& email, FollowUpTime until) override;
    int markEmailRemindersDelivered(const std::vector<ReminderDeliveryKey>& keys) override;
    void setEmailStatus(const std::optional<TrackerStatus>& status, const std::optional<QString>& dueOn,
                        const QUuid& email) override;
    std::optional<QString> emailDueDay(const QUuid& email) override;
    void rememberSubject(const std::optional<QString>& subject, const QUuid& email) override;
    void setPinned(bool pinned, const QUuid& email) override;
    std::vector<ThreadItem> pinnedEmails() override;
    std::vector<ThreadItem> followedEmails() override;
    bool watchSent(const ResolvedIdentity& message, const MessageLabel& label,
                   const CompanyIdentity& company) override;
    int clearWaiting(const QString& companyKey, Clock::WallTime before) override;
    int endWaitOnReply(const std::optional<QString>& subject, const std::optional<QString>& fromCompanyKey,
                       Clock::WallTime at) override;

private:
    // `status` is not optional here though setEmailStatus() accepts none, so an email without a
    // status has to be one with no entry in emailStatuses_.
    struct EmailStatus {
        TrackerStatus status;
        std::optional<QString> dueOn;
        std::int64_t since;
        std::int64_t updatedAt;
    };
    // An email can exist with no note and no thread, so both ids must be tested before use. It has
    // room for one of each: giving it another thread replaces the former one.
    struct Email {
        QUuid id;
        MessageIdentity identity;
        std::optional<QString> title;
        std::optional<QString> senderKey;
        std::optional<Clock::WallTime> mailDate;
        std::optional<QUuid> noteID;
        std::optional<QUuid> threadID;
        // A list does not refuse duplicates, so whoever adds an id must check first that it is not
        // there already.
        QList<QUuid> emailTags;
        std::optional<Clock::WallTime> viewedAt;
    };
    struct Chain {
        ChainRecord record;
        // Kept beside the name in `record`, so a rename must change both; with a stale key, the
        // uniqueness check would compare against the old name.
        QString key;
        // Holds ids rather than Email pointers, so the entries stay valid when emails_ grows and
        // its rows move in memory.
        std::vector<std::pair<QUuid, std::int64_t>> items;  // email, sort key
        std::int64_t nextSortKey = 0;
    };

    using TemplateRows = std::vector<std::pair<NoteTemplateRecord, QString>>;  // record, name key
    // The five helpers' shared shape is a table passed in as `rows`, which lets templates_ and
    // snippets_ follow one set of rules. A name used in one table does not block the same name in
    // the other.
    std::vector<NoteTemplateRecord> listed(const TemplateRows& rows);
    NoteTemplateRecord created(TemplateRows& rows, const QString& name, const QString& body);
    NoteTemplateRecord renamed(TemplateRows& rows, const QUuid& id, const QString& name);
    NoteTemplateRecord updated(TemplateRows& rows, const QUuid& id, const QString& body);
    bool deleted(TemplateRows& rows, const QUuid& id);

    void enter();
    // Returns a reference, so it has no way to answer "none" as findEmail() does. Do not hold the
    // reference across anything that may add an email: growth of emails_ can move the rows.
    Email& emailFor(const MessageIdentity& identity, const MessageLabel& label);
    // Null when there is no match, so test the result before use. The pointer has the same short
    // life as the reference from emailFor().
    Email* findEmail(const MessageIdentity& identity);
    Email* findEmail(const QUuid& id);
    // The link is stored only on the email's side, in Email::noteID, so the way back from a note
    // is a search through the emails.
    Email* emailOfNote(const QUuid& noteID);
    // An email's tag ids in the store's order (by id text).
    static QList<QUuid> sortedTags(const Email& email);
    // The email of a follow-up write: notFound, or requiresMessageID for a fingerprint.
    Email& followUpEmail(const QUuid& id);
    // Email has no company field, so the keys must be derived from its other fields and the tables
    // here; the list can hold none or several.
    QStringList companyKeys(const Email& email) const;
    ChainItemRecord itemRecord(const Chain& chain, const Email& email, std::int64_t sortKey) const;
    ThreadItem threadItem(const Email& email) const;
    // The open to-dos of the newest `limit` notes, of one sender or (with a Message-ID) of all.
    std::vector<SenderTask> tasks(const std::optional<QString>& senderKey, int limit);
    // Returns nothing, so a taken key can only be reported by throwing. `except` names a row to
    // leave out, so that a rename to the name a row already has does not clash with itself.
    void requireFreeKey(const QString& key, const std::optional<QUuid>& except, bool tagsTable) const;

    const Clock* clock_;
    // Empty when no failure is due. It must be emptied when its error is thrown, or later calls
    // would fail too.
    std::optional<OrganizerError> nextFailure_;
    int calls_ = 0;
    std::vector<Email> emails_;
    std::vector<Chain> chains_;
    // Emails refer to these rows by id alone, so deleting a tag also means taking its id out of
    // every Email::emailTags.
    std::vector<std::pair<TagRecord, QString>> tags_;  // record, name key
    struct SavedView {
        SavedViewRecord record;
        QString nameKey;
        QString definition;  // the stored text
    };
    std::vector<SavedView> savedViews_;
    // The definition is held as text while callers pass a SavedViewDefinition, so it has to be
    // converted on the way in and again on the way out.
    SavedViewRecord savedViewRecord(const SavedView& view);
    std::vector<ThreadSummary> threads_;
    QMap<QString, QUuid> companyThreads_;
    QHash<QString, QString> cards_;
    // Keyed by thread id, unlike cards_, which is keyed by sender key. Neither hash has a
    // dependable iteration order.
    QHash<QUuid, QString> companyNotes_;
    // Getting from an email to its text takes two steps: Email::noteID first, then this map.
    QHash<QUuid, QString> notes_;  // note id -> text
    // Iterates in QUuid order, not in order of insertion, so a list that needs another order must
    // be sorted after reading.
    std::map<QUuid, EmailStatus> emailStatuses_;
    // The status fields in a stored record are not to be relied on: emailStatuses_ holds the
    // current ones, so a status change needs no second write here.
    std::map<QUuid, FollowUpReminderRecord> reminders_;  // status and due day filled on reading
    // An email id can appear only once, so pinning an email twice cannot list it twice.
    std::map<QUuid, std::int64_t> pins_;
    TemplateRows templates_;
    TemplateRows snippets_;
};

}  // namespace vantel
