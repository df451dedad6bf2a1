// The organiser's store: one read-write connection to the notes database that the note
// store has already opened and migrated. It never creates or migrates the file and
// accepts only the schema version it was written for (supportedSchemaVersion), so it
// never writes into a file the note store would refuse.
//
// Every read runs inside wrap() outside any transaction; every write is one
// "BEGIN IMMEDIATE" transaction through write(), followed by a truncating checkpoint
// whose failure is ignored. A write reads the clock once and stamps every row with
// those milliseconds (reminder times alone are Unix seconds). Operations whose names end
// in Locked run inside a write their caller opened. Failures are OrganizerError only.
//
// Synchronous and single-threaded: use one object from one thread (the application
// hosts it in an Actor). The connection also carries the SQL function vantel_fold(text),
// a deterministic full Unicode case fold used by searches (lower() is left alone: unique
// indexes are built on it).
#pragma once

#include "Notes/Database/SQLiteDatabase.h"
#include "Notes/Database/SyncSchema.h"
#include "Notes/Database/WriteTransaction.h"
#include "Notes/Organizer/ApplicationServing.h"
#include "Notes/Organizer/AppliedChange.h"
#include "Notes/Organizer/ApprovalRequest.h"
#include "Notes/Organizer/ApprovalServing.h"
#include "Notes/Organizer/EmailFollowUpServing.h"
#include "Notes/Organizer/EmailTagServing.h"
#include "Notes/Organizer/OrganizerError.h"
#include "Notes/Organizer/OrganizerServing.h"
#include "Notes/Organizer/PeopleServing.h"
#include "Notes/Organizer/ReplyWatchServing.h"
#include "Notes/Organizer/SaveJobResult.h"
#include "Notes/Organizer/SharedTracker.h"
#include "Notes/Organizer/SnippetServing.h"
#include "Notes/Organizer/StoredKind.h"
#include "Notes/Organizer/SyncBatch.h"
#include "Notes/Organizer/SyncServing.h"
#include "Notes/Organizer/ThreadServing.h"
#include "Support/Clock.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace vantel {

class RepeatedTexts;

class EmailSearchSource;

class OrganizerStore final : public OrganizerServing,
                             public ThreadServing,
                             public EmailTagServing,
                             public PeopleServing,
                             public ApprovalServing,
                             public ApplicationServing,
                             public EmailFollowUpServing,
                             public ReplyWatchServing,
                             public SnippetServing,
                             public SyncServing {
public:
    static constexpr int supportedSchemaVersion = 25;
    // A store file larger than this reads through a small page cache (16 MiB, not 64).
    static constexpr std::int64_t boundedCacheFromBytes = 512LL * 1024 * 1024;

    // Throws OrganizerError: unsupportedSchema(0) for a missing file, unsupportedSchema(found)
    // for any version but supportedSchemaVersion, database(...) for a failure of the database layer.
    explicit OrganizerStore(const QString& path, const Clock& clock = Clock::system());
    ~OrganizerStore() override;

    // The store's failure for whatever a body threw (see the header comment).
    template <typename Body>
    auto wrap(Body&& body) -> std::invoke_result_t<Body&> {
        try {
            return body();
        } catch (const OrganizerError&) {
            throw;
        } catch (const SQLiteError& error) {
            throw mapped(error);
        }
    }

    template <typename Body>
    auto write(Body&& body) -> std::invoke_result_t<Body&> {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
            wrap([&] { inImmediateTransaction(*db_, body); });
            checkpointQuietly(*db_);
            noticeOutbox();
        } else {
            auto result = wrap([&] { return inImmediateTransaction(*db_, body); });
            checkpointQuietly(*db_);
            noticeOutbox();
            return result;
        }
    }

    static OrganizerError mapped(const SQLiteError& error);
    // The fold of vantel_fold(): full case folding, then NFC.
    static QString searchFold(const QString& text);

    // The identity under which the one email with this Message-ID is known; none when no
    // email, or several (the same Message-ID under two accounts), have it. A read.
    std::optional<ResolvedIdentity> knownIdentity(const QString& messageID);
    // The same, with the account a file wrote beside the Message-ID choosing among several.
    std::optional<ResolvedIdentity> knownIdentity(const QString& messageID,
                                                  const std::optional<QString>& account);
    // The one email without a Message-ID whose headers give `digest` in `account`.
    std::optional<ResolvedIdentity> knownFingerprint(const std::optional<QString>& account,
                                                     const QString& digest);

    // Email references and labels.
    std::optional<QString> findReference(const MessageIdentity& identity);
    QString findOrCreateReference(const MessageIdentity& identity, std::int64_t now);
    std::optional<QString> findThreadReference(const MessageIdentity& identity) {
        return findReference(identity);
    }
    QString findOrCreateThreadReference(const MessageIdentity& identity, std::int64_t now) {
        return findOrCreateReference(identity, now);
    }
    void insertLabelLocked(const QString& referenceID, const MessageLabel& label, std::int64_t now);
    void dropLabel(const QString& referenceID);
    void releaseReference(const QString& referenceID);
    static void requireUsable(const ResolvedIdentity& identity);
    static void requireThreadable(const ResolvedIdentity& identity);

    // The shared email row: "SELECT r.id, " + emailColumns + FROM head + emailJoins.
    static QString emailColumns();
    static QString emailJoins();
    static QString filterConditions(const SearchQuery& query, SQLValues& values, bool viaIndexes = true);
    // "email_labels l", read through the label-date index when the file has it: a walk of
    // every email's date then stays in that index instead of the label rows.
    QString datedLabels();
    // Whether the file holds every one of these indexes (a file that could not take the
    // read indexes yet reads without them).
    bool hasIndexes(const QStringList& names);
    // The newest `limit` emails that pass `condition` (on r, email_references), in the order
    // coalesce(l.mail_date, r.created_at) DESC, r.id DESC (or ASC), with their threads, read
    // through the date indexes; none when the file lacks them.
    std::optional<std::vector<ThreadedEmail>> newestEmails(const QString& condition, int limit,
                                                           bool idsDescending);
    // The tag ids of a group_concat of them.
    static QList<QUuid> joinedTags(const std::optional<QString>& joined);
    // `repeated`: the texts rows share while a list is read.
    static std::optional<ThreadItem> threadItem(const SQLiteDatabase::Row& row,
                                                RepeatedTexts* repeated = nullptr);
    // A note's preview: its first line that reads as text, without Markdown, at most 200
    // characters; none without a note (or when its first line is blank).
    static std::optional<QString> firstLine(const std::optional<QString>& text);
    std::vector<ThreadItem> emailRows(const QString& fromHead, const QString& rest, const SQLValues& values);
    // The rows of these emails that meet `condition` (of `r`, the email), in no order.
    std::vector<ThreadItem> rowsOfEmails(const std::vector<QUuid>& emails, const QString& condition);
    // The ids as one JSON array, bound as one value for json_each().
    static QString idList(const std::vector<QUuid>& ids);
    std::vector<ThreadItem> emailRows(const QString& sql, const SQLValues& values);
    // Column 0 of the first row as text; nothing without a row or for NULL.
    std::optional<QString> firstText(const QString& sql, const SQLValues& values);

    // Lists.
    std::vector<ChainRecord> chains() override;
    std::vector<ChainRecord> chains(const QString& senderKey) override;
    std::vector<ChainItemRecord> items(const QUuid& chainID) override;
    std::vector<ListedEmail> listedEmails() override;
    ChainRecord createChain(const QString& name, const std::optional<QString>& color) override;
    ChainRecord renameChain(const QUuid& id, const QString& name) override;
    bool deleteChain(const QUuid& id) override;
    ChainItemRecord addItem(const QUuid& chainID, const ResolvedIdentity& message,
                            const MessageLabel& label) override;
    bool removeItem(const QUuid& chainID, const ResolvedIdentity& message) override;
    bool removeItem(const QUuid& chainID, const QUuid& referenceID) override;

    // Tags, note statuses, one email's organisation and the status board.
    std::vector<TagRecord> tags() override;
    TagRecord createTag(const QString& name, const std::optional<QString>& color) override;
    TagRecord createTagLocked(const QString& cleanedName, const std::optional<QString>& color);
    TagRecord requireTag(const QString& id);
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
    // Saved views (OrganizerStoreSavedViews.cpp).
    std::vector<SavedViewRecord> savedViews() override;
    SavedViewRecord createSavedView(const QString& name, const SavedViewDefinition& definition) override;
    SavedViewRecord renameSavedView(const QUuid& id, const QString& name) override;
    SavedViewRecord updateSavedView(const QUuid& id, const SavedViewDefinition& definition) override;
    bool deleteSavedView(const QUuid& id) override;
    // One view read back by its id text; notFound when there is none or it has no UUID.
    SavedViewRecord requireSavedView(const QString& id);

    // Company threads.
    std::vector<ThreadSummary> threads() override;
    std::vector<ThreadItem> threadItems(const QUuid& threadID) override;
    std::optional<ThreadPosition> thread(const MessageIdentity& identity) override;
    std::optional<QUuid> record(const ResolvedIdentity& message, const MessageLabel& label,
                                const std::optional<CompanyIdentity>& company,
                                const QStringList& parentMessageIDs) override;
    std::optional<QUuid> recordLocked(const ResolvedIdentity& message, const MessageLabel& label,
                                      const std::optional<CompanyIdentity>& company,
                                      const QStringList& parentMessageIDs);
    std::optional<QString> parentThread(const QStringList& messageIDs);
    QString threadID(const CompanyIdentity& company, std::int64_t now);
    QUuid newThread(const QString& name, const std::vector<QUuid>& emails) override;
    void move(const std::vector<QUuid>& emails, const QUuid& threadID) override;
    void merge(const QUuid& source, const QUuid& target) override;
    void rename(const QUuid& threadID, const QString& name) override;
    void remove(const QUuid& email) override;
    void forgetItemsWithoutNotes() override;
    // More entries than this read as a whole change: reading every row again costs less.
    static constexpr std::int64_t changesRead = 2048;
    std::optional<StoreChanges> changesAfter(std::optional<std::int64_t> after) override;
    std::optional<std::vector<ThreadItem>> emailRowsOf(const std::vector<QUuid>& emails) override;
    std::optional<std::vector<ThreadItem>> followedRowsOf(const std::vector<QUuid>& emails) override;

    // Emails and email tags.
    // The mail date and sender fill the email's label when it has none, as every other path does.
    TagRecord tagEmail(const ResolvedIdentity& message, const std::optional<QString>& title,
                       const QString& tagName, std::optional<Clock::WallTime> mailDate = std::nullopt,
                       const std::optional<QString>& sender = std::nullopt);
    void setEmailTag(const QUuid& tagID, const QUuid& email, bool attached) override;
    std::vector<ThreadItem> taggedEmails(const QUuid& tagID) override;
    std::vector<ThreadItem> taggedEmails(const QUuid& tagID, int limit) override;
    QUuid ensureEmail(const ResolvedIdentity& message, const std::optional<QString>& title,
                      std::optional<Clock::WallTime> mailDate = std::nullopt,
                      const std::optional<QString>& sender = std::nullopt) override;
    void ensureEmailAndSetTag(const QUuid& tagID, const ResolvedIdentity& message,
                              const std::optional<QString>& title, std::optional<Clock::WallTime> mailDate,
                              bool attached, const std::optional<QString>& sender = std::nullopt) override;
    void ensureEmailAndSetStatus(const std::optional<TrackerStatus>& status,
                                 const std::optional<QString>& dueOn, const ResolvedIdentity& message,
                                 const std::optional<QString>& title, std::optional<Clock::WallTime> mailDate,
                                 const std::optional<QString>& sender = std::nullopt) override;
    std::vector<ThreadItem> searchEmails(const SearchQuery& query, int limit) override;
    std::vector<ThreadItem> allEmails(int limit) override;
    std::optional<std::vector<EmailKey>> allEmailKeys(int limit) override;
    std::optional<std::vector<ThreadItem>> emailWordsOf(const std::vector<QUuid>& emails) override;
    // The statement of searchEmails (and, for an empty query, allEmails) with its binds. With
    // words it folds every row; searchEmails runs it through the folded copy instead.
    static QString searchSQL(const SearchQuery& query, SQLValues& values, int limit);
    // The conditions (each " AND ...") that every folded word of the query is in the title,
    // the note text, the thread's name or a tag's name, with their binds appended. With
    // `lookups`, each text is looked up by r.id only when the ones before lack the word,
    // for statements that read a few chosen emails (no join of l, n or ti needed).
    static QString wordConditions(const SearchQuery& query, SQLValues& values, bool lookups = false);
    // The emails whose ids the first bound value lists (a JSON array) that pass the query's
    // filters (its words aside), with searchSQL's columns and then the list key when it is an
    // integer (else NULL). `inOrder` sorts them as searchSQL does; else they come in any
    // order, for the caller to sort by the key and id: the statement's sorter would carry
    // every column, note texts and all. No limit: the caller lists no more than it wants.
    static QString chosenEmailsSQL(const SearchQuery& filters, SQLValues& values, bool inOrder);
    std::vector<ThreadItem> searchThroughIndex(const SearchQuery& query, int limit);
    // searchSQL's answer from the store's emails walked newest first down the date indexes, a
    // step at a time, each step's emails tested by the words and filters: a search whose
    // matches are common ends within its first steps instead of folding every email; past
    // searchWalkEmails_ emails walked, the rare matches come from matchesByTables(). None
    // when a date is no integer or those give none: the statement answers then.
    std::optional<std::vector<ThreadItem>> searchNewestFirst(const SearchQuery& query, int limit);
    // The ids of the newest `wanted` matches, from each table of texts read once in its own
    // order (threads', tags' and notes' texts, then the titles); none when the words are in
    // too many of them, or a date is no integer.
    std::optional<std::vector<QByteArray>> matchesByTables(const SearchQuery& query, std::size_t wanted);
    // Whether the search cache is being built now (the reading started if it was not).
    bool buildingSearchCache();
    // A search whose filters hold at most this many emails starts from the filters' rows
    // (their indexes) rather than from the words; 0 always starts from the words. Unset, the
    // bound grows with the square root of the number of emails searched; past 256 emails, the
    // words' first matches are tried first, which are all of them when the words are rare.
    void setFilterStartRows(std::size_t rows) { filterStartRows_ = rows; }
    QHash<QUuid, QString> noteTexts(const std::vector<QUuid>& emails) override;
    int addPremadeTags(const QStringList& names) override;

    // Stored data (OrganizerStoreStoredData.cpp): a count for every kind, read outside any
    // transaction (the first failing query throws); and the delete of one kind with the
    // sweep of unused email references, in one write that queues nothing for the team.
    std::map<StoredKind, std::int64_t> storedCounts();
    void deleteStored(StoredKind kind);

    // People and recents.
    void setPersonCard(const QString& senderKey, const QString& text) override;
    std::optional<QString> personCard(const QString& senderKey) override;
    void setCompanyNote(const QUuid& threadID, const QString& text) override;
    std::optional<QString> companyNote(const QUuid& threadID) override;
    std::vector<ThreadItem> emails(const QString& senderKey, int limit) override;
    std::vector<SenderTask> openTasks(const QString& senderKey, int limit) override;
    std::vector<SenderTask> allOpenTasks(int limit) override;
    QSet<QUuid> applicationIDs(const QString& senderKey) override;
    void recordView(const MessageIdentity& identity) override;
    int clearViews() override;
    std::vector<ThreadItem> recentlyViewed(int limit) override;
    std::vector<ThreadItem> recentlyNoted(int limit) override;
    std::vector<ThreadedEmail> threadedEmails(int limit) override;
    bool walkThreadedKeys(int limit, const std::function<bool(const ThreadedKey&)>& take) override;
    std::optional<QString> senderKey(const QUuid& email) override;
    std::optional<QString> messageID(const QUuid& email) override;

    // Email follow-ups: status, due day, reminder and pin (OrganizerStoreFollowUps.cpp).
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
    // Waiting for replies.
    bool watchSent(const ResolvedIdentity& message, const MessageLabel& label,
                   const CompanyIdentity& company) override;
    int clearWaiting(const QString& companyKey, Clock::WallTime before) override;
    int endWaitOnReply(const std::optional<QString>& subject, const std::optional<QString>& fromCompanyKey,
                       Clock::WallTime at) override;

    // The clock's time in milliseconds since 1970, halves rounded away from zero.
    std::int64_t nowMilliseconds() const;
    // A time as stored, or nothing for one outside the years 1970 to 9999, which no backup
    // could carry (a mail date from a wrong clock, a deadline read far off).
    static std::optional<std::int64_t> storableTime(const std::optional<Clock::WallTime>& time);
    // A company as it may be stored: its name cleaned and without "@", its key a valid
    // company key, a domain that is no valid key left out; nothing when name or key fail.
    static std::optional<CompanyIdentity> storableCompany(const std::optional<CompanyIdentity>& company);
    SQLiteDatabase& database() { return *db_; }
    // Once `now` turns true (a quit), a statement of a connection that holds no write lock
    // ends with an interrupt after a thousand of SQLite's steps: the reads queued behind the
    // launch end at once, while a write's transaction is never cut, so every write lands.
    // Before the store's first call; `now` may be set from any thread.
    void endReadsWhen(std::shared_ptr<const std::atomic<bool>> now);
    // How often the search copy (or cache) was read whole (the rest of its updates read only
    // touched rows).
    std::size_t searchCopyReadings() const;
    // Starts reading the search copy, or opening (building) the search cache, on a connection
    // and thread of its own (after launch), so that the first search finds it read and no
    // other call waits for it. A search waits for it and then takes what was written since.
    void prepareSearch();
    // prepareSearch() when a whole search cache lies beside the store: opening one is quick
    // enough to run beside the launch's first reads; a build, or a copy, waits for them.
    void prepareSearchWhenCached();
    // Stores of at least this many emails search through a cache file beside the store
    // (EmailSearchCache) instead of a copy in memory; smaller ones lose that file.
    void setSearchCacheFrom(std::size_t emails) { searchCacheFrom_ = emails; }
    // Whether searches answer from the cache file (once read).
    bool searchesThroughCache() const;
    // Gives back the pages the search cache's connection keeps; its next reads take them
    // from the file again.
    void releaseSearchCache();
    // Runs on the reading thread once the texts are read, before they are handed over.
    void setSearchReadPause(std::function<void()> pause) { searchReadPause_ = std::move(pause); }
    // While the cache of a store of at least this many emails is being built, searches
    // answer from the store's own rows instead of waiting for the build.
    void setSearchFromStoreWhileBuildingFrom(std::size_t emails) { searchFromStoreFrom_ = emails; }
    // Meanwhile a search walks at most about this many emails newest first for its matches
    // before it reads them table by table instead; the walk's first step takes
    // searchWalkStep emails, each further one twice as many (to 4,096).
    void setSearchWalkWhileBuilding(std::size_t emails) { searchWalkEmails_ = emails; }
    static inline std::size_t searchWalkStep = 256;

    // Sharing and approvals
    //
    // Shared trackers and the outbox. The engine sends pendingChanges(team, 200) and,
    // once the server took them, markPushed(team, batch.upTo).
    void shareTracker(const QUuid& tracker, const QString& team) override;
    void unshareTracker(const QUuid& tracker) override;
    void rejoinTracker(const QUuid& tracker, const QString& team) override;
    std::vector<SharedTracker> sharedTrackers() override;
    SyncBatch pendingChanges(const QString& team, int limit) override;
    void markPushed(const QString& team, std::int64_t upTo) override;
    std::int64_t lastSeq(const QString& team) override;
    void onOutboxQueued(std::function<void()> queued) override;
    // The record's synced columns as text (NULL as nothing), or nothing when it is gone.
    std::optional<SyncOp::Values> currentValues(const SyncSchema::Table& table, const QString& record,
                                                const std::optional<QString>& parent,
                                                const QStringList& columns);
    // The WHERE condition selecting one record, with its binds.
    static std::pair<QString, SQLValues> whereRecord(const SyncSchema::Table& table, const QString& record,
                                                     const std::optional<QString>& parent);

    // Applying the team's changes, in server order, in one write that queues nothing of
    // its own. A change that breaks a rule of the schema or of the local cleaning is
    // rolled back alone and skipped; the sequence still moves past it. Returns how many
    // changes were refused that way.
    int applyRemote(const std::vector<AppliedChange>& changes, const QString& team,
                    const std::optional<TeamRoles>& roles) override;
    // What one applyRemote write reads once for all its changes: the tombstones and left
    // trackers among their ids, and each sending device's last counter, written back once
    // when the batch ends.
    struct RemoteBatch {
        QSet<QString> tombstoned;
        QSet<QString> left;
        QHash<QString, std::optional<std::int64_t>> counters;  // by sync_state key
        QSet<QString> changedCounters;
        // Facts of trackers and stages, good until the batch applies a tracker or stage
        // change: whether a tracker is shared with the team, and a stage's tracker and
        // whether it is a tracker's own stage (absent: no such stage).
        struct StageRow {
            std::optional<QString> tracker;
            bool own = false;
        };
        QHash<QString, bool> teamTrackers;
        QHash<QString, std::optional<StageRow>> stages;
    };
    // Inside applyRemote's write: whether a change sealed with a device counter comes
    // after every one applied from that author's device, noting its counter when it does.
    // The counters stand in sync_state under keys no team id can take, so that a restore,
    // which empties the table, starts them over with the pull.
    bool inTurn(const AppliedChange& change, const QString& team, RemoteBatch& batch);
    // One change inside applyRemote's write: applied (or ignored as the rules say), refused
    // (ids not in record form, values that fail the cleaning or lie outside what a backup
    // carries, an item put at a stage of another tracker), or waiting for a stage that this
    // computer does not hold yet.
    enum class RemoteOutcome { applied, refused, waitsForStage };
    RemoteOutcome applyLocked(const SyncOp& op, const QString& team, const std::optional<TeamRoles>& roles,
                              RemoteBatch& batch);
    // Also answers whether the record is on this computer.
    bool belongsToTeam(const SyncSchema::Table& table, const SyncOp& op, const QString& team,
                       const QString& where, const SQLValues& whereValues, bool& exists, RemoteBatch& batch);
    // A record new to this computer whose parent belongsToTeam found. True when a field or
    // item was stored under its received name or role: no other record holds it.
    bool insertLocked(const SyncSchema::Table& table, const SyncOp& op, const SyncOp::Values& values,
                      const QString& team);
    // A received text as bound to the column: integers read strictly in decimal, else NULL.
    static SQLValue sql(const SyncSchema::Table& table, const QString& column,
                        const std::optional<QString>& text);

    // Name clashes of received records, inside applyRemote's write.
    QString freeTrackerName(const QString& name, const QString& except);
    QString freeFieldName(const QString& name, const QString& tracker, const QString& except);
    // Another field of the tracker whose name has the same name key, the lowest id first.
    std::optional<QString> fieldNamed(const QString& name, const QString& tracker, const QString& except);
    QString freeRole(const QString& role, const QString& tracker, const QString& companyKey,
                     const QString& except);
    // `value`: the received text as the cleaning left it.
    void settleClash(const SyncSchema::Table& table, const SyncOp& op, const QString& team,
                     const std::optional<QString>& value);

    // Stage approvals. Account ids are opaque, case-sensitive team account ids.
    QStringList approversLocked(const std::optional<QString>& stage, const std::optional<TeamRoles>& roles);
    QStringList approvers(const QUuid& stage, const std::optional<TeamRoles>& roles) override;
    void setApprovers(const QUuid& stage, const std::optional<QStringList>& approvers) override;
    // Each is one write, the item's stage move included.
    StageMove requestStage(const QUuid& item, const StageRef& stage, const QString& me,
                           const std::optional<TeamRoles>& roles) override;
    void decide(const QUuid& item, bool approve, const std::optional<QString>& note, const QString& me,
                const std::optional<TeamRoles>& roles) override;
    std::vector<ApprovalRequest> waitingForMe(const QString& me,
                                              const std::optional<TeamRoles>& roles) override;
    // Drops from a received change's values what its author may not set.
    void checkApprovals(const SyncSchema::Table& table, const SyncOp& op, SyncOp::Values& values,
                        const std::optional<TeamRoles>& roles, bool exists);
    // Where a new item that `me` puts at `stage` of a tracker starts: at that stage, or,
    // when the stage needs an approval `me` cannot give, at the tracker's first own stage
    // with a request for it. Runs inside the creating write.
    struct NewItemPlacement {
        QString stage;
        std::optional<QString> pendingStage;
        std::optional<QString> pendingBy;
        bool operator==(const NewItemPlacement&) const = default;
    };
    NewItemPlacement placeNewItemLocked(const QString& tracker, const QString& stage,
                                        const std::optional<QString>& me,
                                        const std::optional<TeamRoles>& roles);
    // Moves an item to a stage of its own tracker with a "stage" event, inside a write.
    void moveItemToStageLocked(const QString& item, const StageRef& stage, std::int64_t now);
    // Whether the stage may hold items of the tracker.
    bool stageBelongsLocked(const StageRef& stage, const QString& tracker);
    // Where a received item's stage stands: one of the tracker's own stages, a stage of
    // something else, or none this computer holds.
    enum class StagePlace { own, elsewhere, unknown };
    StagePlace stagePlace(const StageRef& stage, const QString& tracker, RemoteBatch& batch);
    // Trackers
    // Trackers and stages.
    std::vector<TrackerInfo> trackers() override;
    QUuid addTracker(const QString& name) override;
    void renameTracker(const QUuid& tracker, const QString& name) override;
    void deleteTracker(const QUuid& tracker) override;
    std::vector<StageInfo> stages(const QUuid& tracker) override;
    StageRef addStage(const QString& name, const QUuid& tracker) override;
    void renameStage(const StageRef& stage, const QString& name) override;
    int deleteStage(const StageRef& stage) override;
    void moveStage(const StageRef& stage, int offset) override;
    void setStageEnds(const StageRef& stage, bool ends) override;
    void setStage(const QUuid& item, const StageRef& stage) override;
    QString internshipsLocked();
    std::vector<StageInfo> stagesLocked(const QString& trackerID);
    void requireFreeTrackerName(const QString& cleanedName, const std::optional<QString>& except);
    // Checks that the stage belongs to the item's tracker (notFound otherwise), then puts the
    // item there by hand with a "stage" event when it changed. Inside an open write.
    void moveItemToStage(const QString& itemID, const StageRef& stage, std::int64_t now);
    void insertItemEvent(const QString& itemID, const QString& kind, const std::optional<QString>& oldValue,
                         const std::optional<QString>& newValue, std::int64_t now);

    // Items: lists, summaries and flow paths.
    std::vector<ApplicationSummary> applications(const std::optional<QUuid>& tracker,
                                                 bool includeArchived) override;
    std::vector<ApplicationSummary> applications(const QSet<QUuid>& ids) override;
    std::vector<ApplicationSummary> applications() override;
    bool holdsItems(const QUuid& tracker, bool includeArchived) override;
    std::optional<FirstScreen> firstScreen(const QUuid& tracker, const std::optional<JobKind>& kind, int rows,
                                           int above) override;
    std::optional<PlacedItems> placedApplications(const std::optional<QUuid>& tracker,
                                                  bool includeArchived) override;
    std::optional<PlacedItems> placedApplications(const std::optional<QUuid>& tracker, bool includeArchived,
                                                  const QSet<QUuid>& ids, Clock::WallTime now,
                                                  const std::optional<JobKind>& kind) override;
    std::optional<ApplicationSummary> application(const MessageIdentity& email) override;
    std::vector<ApplicationEmail> emails(const QUuid& item) override;
    std::vector<FlowPath> flowPaths(Clock::WallTime now, const std::optional<JobKind>& kind) override;
    std::vector<FlowPath> flowPaths(const std::vector<ApplicationSummary>& items, Clock::WallTime now,
                                    const std::optional<JobKind>& kind) override;
    std::vector<ApplicationSummary> applicationsLocked(const std::optional<QString>& trackerID,
                                                       bool includeArchived,
                                                       std::vector<std::int64_t>* places = nullptr);
    std::vector<FlowPath> flowPathsLocked(const std::vector<ApplicationSummary>& items, Clock::WallTime now,
                                          const std::optional<JobKind>& kind);
    // The 22 columns every item query selects, and its FROM. The counts and the done stage
    // are subqueries on the items' own indexes, so a list needs no join and no grouping.
    static constexpr int placeColumn = 22;
    // With `placed`, one more column (placeColumn): the item's first sort key.
    static QString itemQuery(bool placed = false);
    // The bits of itemQuery's checklist column that hold the done entries.
    static constexpr int checklistCountBits = 32;
    static std::optional<ApplicationSummary> summary(const SQLiteDatabase::Row& row,
                                                     RepeatedTexts* repeated = nullptr);
    static std::optional<ApprovalState> approval(const SQLiteDatabase::Row& row);

    // Items: creating, saving jobs, imports, deadlines and chosen emails.
    QUuid newApplication(const std::optional<QUuid>& tracker, const QString& companyKey,
                         const QString& companyName, const QString& role,
                         const std::vector<QUuid>& emails) override;
    // Creates the item (or finds the one with the company and role key) at the tracker's
    // start stage and links the emails by hand. Inside an open write.
    QUuid newApplicationLocked(const std::optional<QString>& trackerID, const QString& companyKey,
                               const QString& companyName, const QString& role,
                               const std::vector<QUuid>& emails);
    // "applied" in the built-in tracker, else the tracker's first own stage; notFound without one.
    StageRef startStageLocked(const QString& trackerID);
    SaveJobResult saveJob(const QString& company, const QString& role, const std::optional<QString>& link);
    static std::optional<QString> applyStep(const std::optional<QString>& link);
    using ApplicationServing::importItems;
    int importItems(const std::vector<TrackerImport::Row>& rows, const QUuid& tracker,
                    const QString& fallbackRole, const std::optional<QString>& author,
                    const std::optional<TeamRoles>& roles) override;
    int importItemsLocked(const std::vector<TrackerImport::Row>& rows, const QString& trackerID,
                          const QString& fallbackRole, const std::optional<QString>& author = std::nullopt,
                          const std::optional<TeamRoles>& roles = std::nullopt);
    void setDeadline(const QUuid& item, const std::optional<Clock::WallTime>& deadline) override;
    QUuid trackerReference(const ResolvedIdentity& email, const MessageLabel& label,
                           const std::optional<CompanyIdentity>& company) override;
    // "name:" and the cleaned company name folded and composed.
    static QString nameCompanyKey(const QString& cleanedName);

    // Filing job emails.
    using ApplicationServing::file;
    std::optional<QUuid> file(const ResolvedIdentity& email, const InternshipReading& reading,
                              const MessageLabel& label, const QStringList& parentMessageIDs) override;
    std::optional<QString> parentApplication(const QStringList& parentMessageIDs);
    void apply(const InternshipReading& reading, std::int64_t mailDate, const QString& itemID,
               std::int64_t now);
    QString applicationID(const CompanyIdentity& company, const QString& role, const QString& roleKey,
                          ApplicationStage stage, const std::optional<QUuid>& thread, std::int64_t now);
    std::optional<QString> importedApplication(const CompanyIdentity& company, const QString& roleKey);
    static bool moves(const StageRef& from, bool manual, ApplicationStage to);
    static std::optional<QString> cleanRole(const std::optional<QString>& role);
    // What an email asks for, kept within what a backup carries: the first ten asks, each
    // with an at sign written out and cut to its first 100 characters.
    static QStringList storableAsks(const QStringList& asks);
    static QString roleKey(const QString& role);
    static bool rolesShareAWord(const QString& a, const QString& b);

    // Moving emails between items, and the clean-up of the items a write emptied.
    void moveEmail(const QUuid& email, const QUuid& item) override;
    void markNotInternship(const QUuid& email) override;
    void moveLocked(const std::vector<QUuid>& emails, const QString& itemID, bool remember);
    // Remembers that emails of this company and role key belong to the item; keys that are
    // no valid company keys are not kept.
    void aliasLocked(const QString& companyKey, const QString& roleKey, const QString& item);
    void refreshLastEmail(const QStringList& itemIDs);
    // Deletes those of `candidates` left with no email, checklist entry or value, unless
    // archived, shared with a team or imported. Only items the write itself touched are
    // candidates: items that never held anything (team and imported items among them) stay.
    void removeEmptiedItems(const QStringList& candidates);

    // Checklists, history, people and archiving.
    std::vector<ChecklistEntry> checklist(const QUuid& item) override;
    QUuid addChecklistEntry(const QString& text, const QUuid& item) override;
    void renameChecklistEntry(const QUuid& entry, const QString& text) override;
    void setChecklistEntry(const QUuid& entry, bool done) override;
    void deleteChecklistEntry(const QUuid& entry) override;
    static std::optional<QString> cleanChecklistText(const std::optional<QString>& text);
    std::vector<ItemEvent> history(const QUuid& item) override;
    ItemPeople people(const QUuid& item) override;
    void archive(const QUuid& item) override { setArchived(item, true); }
    void unarchive(const QUuid& item) override { setArchived(item, false); }
    void setArchived(const QUuid& item, bool archived);
    // One above the highest sort key of `table` WHERE `where`, 0 (or `first`) when empty.
    // At the table's bound the rows are renumbered 0, 1, ... in order first.
    std::int64_t nextSortKey(const QString& table, const QString& where, const SQLValues& values,
                             std::int64_t first = 0);
    // The largest sort key a backup carries for the table, either sign.
    static std::int64_t sortKeyBound(const QString& table);
    // Swaps the row `id` with the one `offset` places away in `ordered` (the ids of `table`
    // in order) and renumbers every row 0, 1, ...; nothing when that place is outside the
    // list, notFound when `id` is not in it.
    void swapAndRenumber(const QString& table, std::vector<QString> ordered, const QString& id, int offset);

    // The user-ordered tables that share one rule for the next sort key. Only these
    // names are ever spliced into the text of a statement.
    enum class OrderedTable { savedViews, noteTemplates, replySnippets };
    static QString tableName(OrderedTable table);
    std::int64_t nextSortKey(OrderedTable table);

    // Note templates and reply snippets, one table each, same rows. The Locked writes run
    // inside a write their caller opened; names arrive cleaned, with their keys.
    std::vector<NoteTemplateRecord> templates(OrderedTable table);
    NoteTemplateRecord requireTemplate(const QString& id, OrderedTable table);
    NoteTemplateRecord createTemplateLocked(const QString& name, const QString& nameKey, const QString& body,
                                            OrderedTable table);
    NoteTemplateRecord renameTemplateLocked(const QString& id, const QString& name, const QString& nameKey,
                                            OrderedTable table);
    NoteTemplateRecord updateTemplateLocked(const QString& id, const QString& body, OrderedTable table);
    bool deleteTemplateLocked(const QString& id, OrderedTable table);
    // One result row of the columns templates() selects; nothing for an unreadable id.
    static std::optional<NoteTemplateRecord> templateRecord(const SQLiteDatabase::Row& row);

    std::vector<NoteTemplateRecord> templates() override { return templates(OrderedTable::noteTemplates); }
    NoteTemplateRecord createTemplate(const QString& name, const QString& body) override;
    NoteTemplateRecord renameTemplate(const QUuid& id, const QString& name) override;
    NoteTemplateRecord updateTemplate(const QUuid& id, const QString& body) override;
    bool deleteTemplate(const QUuid& id) override;
    std::vector<NoteTemplateRecord> snippets() override { return templates(OrderedTable::replySnippets); }
    NoteTemplateRecord createSnippet(const QString& name, const QString& body) override;
    NoteTemplateRecord renameSnippet(const QUuid& id, const QString& name) override;
    NoteTemplateRecord updateSnippet(const QUuid& id, const QString& body) override;
    bool deleteSnippet(const QUuid& id) override;

    // Custom fields and values.
    std::vector<TrackerField> fields(const QUuid& tracker) override;
    QUuid addField(const QString& name, ItemFieldKind kind, const QUuid& tracker) override;
    void renameField(const QUuid& field, const QString& name) override;
    void deleteField(const QUuid& field) override;
    void moveField(const QUuid& field, int offset) override;
    FieldValues fieldValues(const QUuid& tracker) override;
    void setFieldValue(const std::optional<QString>& value, const QUuid& field, const QUuid& item) override;
    int valueCount(const QUuid& field) override;
    std::vector<ItemFieldDate> dateFieldValues() override;

    // Merging and renaming items.
    void mergeApplication(const QUuid& source, const QUuid& target) override;
    void mergeApplicationsLocked(const QString& sourceID, const QString& targetID, std::int64_t now);
    void renameRole(const QUuid& item, const QString& role) override;
    // End of Trackers

private:
    NoteTemplateRecord createIn(OrderedTable table, const QString& name, const QString& body);
    NoteTemplateRecord renameIn(OrderedTable table, const QUuid& id, const QString& name);
    NoteTemplateRecord updateIn(OrderedTable table, const QUuid& id, const QString& body);
    bool deleteIn(OrderedTable table, const QUuid& id);

    ChainRecord requireChain(const QString& id);
    bool removeItemLocked(const QString& chainID, const QString& referenceID);
    std::vector<ChainItemRecord> loadItems(const QString& chainID, const std::optional<QString>& referenceID);
    std::vector<ChainRecord> chainRows(const QString& where, const SQLValues& values);
    void moveLocked(const std::vector<QUuid>& emails, const QString& threadID, std::int64_t now);
    void sweepEmptyThreads();
    std::vector<SenderTask> taskRows(const QString& sql, const SQLValues& values, bool withMessageID);

    void requireEmail(const QString& referenceID);
    // The bodies of ensureEmail, setEmailTag and setEmailStatus, inside a write.
    QString ensureEmailLocked(const ResolvedIdentity& message, const MessageLabel& label);
    void setEmailTagLocked(const QString& tagID, const QString& referenceID, bool attached);
    void setEmailStatusLocked(const std::optional<TrackerStatus>& status, const std::optional<QString>& dueOn,
                              const QString& referenceID);
    // ensureEmail, then `step` on the email's reference, in one write. A failed step is
    // undone alone and rethrown once the email is committed, as after the two writes.
    void onEnsuredEmail(const ResolvedIdentity& message, const MessageLabel& label,
                        const std::function<void(const QString&)>& step);
    bool trackedLocked(const QString& companyKey);
    // After a committed write: tells onOutboxQueued's callback when the outbox grew.
    void noticeOutbox();

    std::unique_ptr<SQLiteDatabase> db_;
    std::shared_ptr<const std::atomic<bool>> endReads_;
    const Clock* clock_;
    struct SearchReading;
    // Takes the reading prepareSearch started (starting it when none was), waiting for it.
    void takeSearchReading();
    void stopSearchReading();

    QString path_;
    std::unique_ptr<EmailSearchSource> searchIndex_;
    std::unique_ptr<SearchReading> searchReading_;
    // Resident, the copy costs about 220 bytes an email (11 MiB at 50,000 emails, 195 MiB at a
    // million), the cache about 5 MiB at any size (its page cache and statements): from here
    // on the cache costs less.
    std::size_t searchCacheFrom_ = 25'000;
    std::function<void()> searchReadPause_;
    std::size_t searchFromStoreFrom_ = 25'000;
    std::size_t searchWalkEmails_ = 2'000;
    std::optional<std::size_t> filterStartRows_;
    std::function<void()> outboxQueued_;
    std::int64_t outboxSeen_ = 0;  // the outbox's last id given out, as last read
};

// Wall times from the stored forms, for times that are always there: one stored beyond
// either end of the clock stands at that end. A time that may be absent reads as none
// there instead (wallTimeOfMilliseconds).
Clock::WallTime wallTimeFromMilliseconds(std::int64_t milliseconds);
Clock::WallTime wallTimeFromSeconds(std::int64_t seconds);
std::int64_t millisecondsSince1970(Clock::WallTime time);

}  // namespace vantel
