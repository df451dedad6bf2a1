/*
 * Keeps the lists, tags and status of the email being shown and changes them through a store that
 * answers asynchronously. show() takes a subject, loads a State and applies it; the change methods
 * pass through mutate(), which checks the gate, and run(), which writes and then loads again.
 * Answers can arrive after the selection has moved or the model has ended, so the shared alive
 * flag and the generation are checked before loaded state is published. LoadMark records how many
 * writes a load has seen, which lets reloadForWrites() skip a needless reload.
 */
#include "Notes/Models/MessageOrganizerModel.h"

#include "Notes/Models/RecordLookup.h"
#include "Notes/NormalForms/SenderNormalizer.h"

#include <algorithm>

namespace vantel {

// Everything one load gathers, kept apart from the members until the last read succeeds, so a
// failed load never leaves them half replaced.
struct MessageOrganizerModel::State {
    std::vector<ChainRecord> chains;
    QSet<QUuid> memberOf;
    std::vector<ChainRecord> suggested;
    std::vector<TagRecord> tags;
    QList<QUuid> tagIDs;
    std::optional<NoteStatusRecord> status;
};

namespace {

// Without a key, because the address is absent or cannot be normalised, load() skips the
// suggestions.
std::optional<QString> senderKeyOf(const std::optional<QString>& senderAddress) {
    if (!senderAddress) return std::nullopt;
    std::optional<NormalizedSender> sender = SenderNormalizer::normalize(*senderAddress);
    if (!sender) return std::nullopt;
    return sender->senderKey;
}

MessageLabel labelOf(const OrganizerSubject& subject) {
    return MessageLabel{subject.title, subject.senderAddress, subject.mailDate};
}

}  // namespace

MessageOrganizerModel::MessageOrganizerModel(std::shared_ptr<OrganizerCaller> store, QObject* parent)
    : QObject(parent), store_(std::move(store)) {}

// Suspended coroutines hold their own copy of this pointer, so they can still read the flag once
// the members are gone.
MessageOrganizerModel::~MessageOrganizerModel() {
    *alive_ = false;
}

// MARK: Derived state

bool MessageOrganizerModel::isLoaded() const {
    // The first test matters when no message is shown: two empty optionals compare equal and would
    // otherwise count as loaded.
    return loadedIdentity_ && loadedIdentity_ == subject_.identity;
}

std::vector<ChainRecord> MessageOrganizerModel::memberChains() const {
    std::vector<ChainRecord> members;
    // Walking chains_ instead of the id set keeps the members in the order of the full list.
    for (const ChainRecord& chain : chains_)
        if (memberOf_.contains(chain.id)) members.push_back(chain);
    return members;
}

std::vector<TagRecord> MessageOrganizerModel::attachedTags() const {
    return recordsWithIDs(attachedTagIDs_, allTags_);
}

std::optional<QString> MessageOrganizerModel::disabledReason() const {
    // The order of the tests picks the sentence when several reasons apply: a missing store comes
    // before a blocked subject, and that before a missing message.
    if (!store_) return OrganizerSubject::noStoreSentence();
    if (subject_.blockedReason) return subject_.blockedReason;
    if (subject_.identity) {
        // An email known only by its fingerprint can be shown but not changed; passesGate()
        // applies the same rule.
        if (!hasMessageID(*subject_.identity)) return OrganizerSubject::fingerprintSentence();
        return std::nullopt;
    }
    return OrganizerSubject::noMessageSentence();
}

// MARK: Loading

void MessageOrganizerModel::LoadMark::take() {
    // Runs inside the store's job while covers() may be called from the model's side, hence the
    // lock. seen is set, because markLoad() makes no mark without a counter.
    std::lock_guard lock(mutex);
    writes = seen();
    started = true;
}

// A load whose first read has not run yet will count at least as many.
bool MessageOrganizerModel::LoadMark::covers(std::uint64_t counted) {
    std::lock_guard lock(mutex);
    // A load that started after 7 writes covers a notice counting 7 but not one counting 8.
    return !started || writes >= counted;
}

std::shared_ptr<MessageOrganizerModel::LoadMark> MessageOrganizerModel::markLoad() {
    // The older mark is dropped even when no new one can be made; without a mark,
    // reloadForWrites() always reloads.
    latestLoad_.reset();
    if (!writesSeen) return nullptr;
    latestLoad_ = std::make_shared<LoadMark>();
    latestLoad_->seen = writesSeen;
    return latestLoad_;
}

void MessageOrganizerModel::loadFailed(const std::shared_ptr<LoadMark>& mark) {
    // A newer load may have replaced the mark meanwhile, and its mark must survive the failure of
    // an older one.
    if (mark && mark == latestLoad_) latestLoad_.reset();
}

QCoro::Task<void> MessageOrganizerModel::reloadForWrites(std::uint64_t writes) {
    // The latest load has read, or will still read, the state after these writes, so another would
    // bring the same.
    if (latestLoad_ && latestLoad_->covers(writes)) co_return;
    auto reloading = reload();
    co_await reloading;
}

QCoro::Task<MessageOrganizerModel::State> MessageOrganizerModel::load(OrganizerCaller& store,
                                                                      ResolvedIdentity identity,
                                                                      std::optional<QString> senderKey,
                                                                      std::shared_ptr<LoadMark> mark) {
    // One read after the other; the first failure ends the load. The first notes how many
    // writes every read of the load comes after.
    auto reading = store.call([identity, mark](OrganizerServing& s) {
        // Taken before the reading in the same job, so the mark never claims a write counted after
        // the read.
        if (mark) mark->take();
        return s.organization(identity);
    });
    const MessageOrganization organization = co_await reading;
    State state;
    auto listing = store.call([](OrganizerServing& s) { return s.chains(); });
    state.chains = co_await listing;
    auto tagging = store.call([](OrganizerServing& s) { return s.tags(); });
    state.tags = co_await tagging;
    if (senderKey) {
        // Suggestions are the lists the store returns for this sender, less those that already
        // hold the email.
        auto suggesting = store.call([key = *senderKey](OrganizerServing& s) { return s.chains(key); });
        const std::vector<ChainRecord> ofSender = co_await suggesting;
        for (const ChainRecord& chain : ofSender)
            if (!organization.chainIDs.contains(chain.id)) state.suggested.push_back(chain);
    }
    state.memberOf = QSet<QUuid>(organization.chainIDs.begin(), organization.chainIDs.end());
    state.tagIDs = organization.tagIDs;
    state.status = organization.status;
    co_return state;
}

// Each setter signals only if its value differs, so applying an unchanged state is silent. The
// loaded identity is recorded last, which opens the gate for a new message only when its values
// are in place.
void MessageOrganizerModel::apply(const State& state, const ResolvedIdentity& identity) {
    setChains(state.chains);
    setMemberOf(state.memberOf);
    setSuggested(state.suggested);
    setAllTags(state.tags);
    setAttachedTagIDs(state.tagIDs);
    setStatusRecord(state.status);
    loadedIdentity_ = identity;
}

// Forgetting the loaded identity also closes the gate, so no change can start from the emptied
// state.
void MessageOrganizerModel::empty() {
    setChains({});
    setAllTags({});
    setMemberOf({});
    setSuggested({});
    setAttachedTagIDs({});
    setStatusRecord(std::nullopt);
    loadedIdentity_.reset();
}

QCoro::Task<void> MessageOrganizerModel::show(OrganizerSubject subject) {
    // Taking the next number makes answers to earlier calls stale; they are dropped when they
    // arrive.
    const quint64 generation = ++generation_;
    const std::shared_ptr<bool> alive = alive_;
    // Another email's membership, tags and status must not stay visible during the load. The full
    // lists and tags do not depend on the email and are kept, and the same identity keeps
    // everything until the new answer arrives.
    if (subject.identity != subject_.identity) {
        setNotice(std::nullopt);
        setMemberOf({});
        setSuggested({});
        setAttachedTagIDs({});
        setStatusRecord(std::nullopt);
        loadedIdentity_.reset();
    }
    setSubject(subject);
    // The dereference below relies on isAvailable() being false when there is no identity.
    if (!store_ || !subject.isAvailable()) {
        latestLoad_.reset();
        empty();
        co_return;
    }
    const ResolvedIdentity identity = *subject.identity;
    // load() takes the store by reference, so this copy keeps it alive should the model end while
    // the load is suspended.
    std::shared_ptr<OrganizerCaller> store = store_;
    const std::shared_ptr<LoadMark> mark = markLoad();
    try {
        auto loading = load(*store, identity, senderKeyOf(subject.senderAddress), mark);
        const State state = co_await loading;
        // The alive flag comes first, because generation_ is itself a member and cannot be read
        // after the model has ended.
        if (!*alive || generation != generation_) co_return;
        apply(state, identity);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!*alive || generation != generation_) co_return;
        loadFailed(mark);
        empty();
        setNotice(organizerNotice(error));
    }
}

// MARK: Changes

bool MessageOrganizerModel::passesGate() const {
    // Beyond the conditions of disabledReason(), the state must be loaded, so a change is refused
    // while the shown message is still being read.
    return store_ && subject_.identity && hasMessageID(*subject_.identity) && !subject_.blockedReason &&
           isLoaded();
}

QCoro::Task<bool> MessageOrganizerModel::mutate(EmailBody body) {
    // A refused change returns false without a notice or a store call.
    if (!passesGate()) co_return false;
    // The job gets copies, as the selection may have moved to another message by the time it runs;
    // the change still goes to the email it was asked for.
    const OrganizerSubject subject = subject_;
    const ResolvedIdentity identity = *subject.identity;
    auto running = run(identity, [body = std::move(body), subject, identity](OrganizerServing& s) {
        body(s, subject, identity);
    });
    co_return co_await running;
}

QCoro::Task<bool> MessageOrganizerModel::run(ResolvedIdentity identity,
                                             std::function<void(OrganizerServing&)> body) {
    // Read, not advanced: a change does not outdate a load of the same message, but a later show()
    // outdates what this call would publish.
    const quint64 generation = generation_;
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<QString> senderKey = senderKeyOf(subject_.senderAddress);
    std::shared_ptr<OrganizerCaller> store = store_;
    setBusy(true);
    // The notice of an earlier failure goes as soon as a new change begins.
    setNotice(std::nullopt);

    bool succeeded = false;
    try {
        auto changing = store->call([body = std::move(body)](OrganizerServing& s) { body(s); });
        co_await changing;
        succeeded = true;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // If another message is shown by now, the failure is not reported under it; the caller
        // still gets false.
        if (*alive && generation == generation_) setNotice(organizerNotice(error));
    }
    // The outcome of the write is known even if the model has ended, so it is returned without
    // touching a member.
    if (!*alive) co_return succeeded;

    // The writer's own reload: the change notice that follows skips this model.
    const std::shared_ptr<LoadMark> mark = generation == generation_ ? markLoad() : nullptr;
    // The reload follows a failed change too, since an operation in two steps may have committed
    // its first.
    try {
        auto loading = load(*store, identity, senderKey, mark);
        const State state = co_await loading;
        if (*alive && generation == generation_) apply(state, identity);
    } catch (...) {
        // The change stands; the previous state stays on screen, and the next notice reloads.
        if (*alive) loadFailed(mark);
    }
    if (!*alive) co_return succeeded;

    // Called after a failed change as well, for the same reason.
    if (didChange) didChange();
    // The callback can run outside code that ends the model, so the flag is tested once more
    // before the last member access.
    if (!*alive) co_return succeeded;
    setBusy(false);
    co_return succeeded;
}

QCoro::Task<bool> MessageOrganizerModel::add(ChainRecord chain) {
    auto adding = mutate(
        [id = chain.id](OrganizerServing& s, const OrganizerSubject& subject,
                        const ResolvedIdentity& identity) { s.addItem(id, identity, labelOf(subject)); });
    co_return co_await adding;
}

QCoro::Task<bool> MessageOrganizerModel::remove(ChainRecord chain) {
    auto removing = mutate([id = chain.id](OrganizerServing& s, const OrganizerSubject&,
                                           const ResolvedIdentity& identity) { s.removeItem(id, identity); });
    co_return co_await removing;
}

QCoro::Task<bool> MessageOrganizerModel::toggle(ChainRecord chain) {
    // The choice follows the membership shown at the time of the call, not a fresh read from the
    // store.
    if (memberOf_.contains(chain.id)) {
        auto removing = remove(chain);
        co_return co_await removing;
    }
    auto adding = add(chain);
    co_return co_await adding;
}

// Two store operations, each committed on its own. `created` is set on the store's
// thread once the first one commits, so a failure of the second is told apart.
QCoro::Task<MessageOrganizerModel::CreateOutcome> MessageOrganizerModel::createChainAndAdd(QString name) {
    // Shared because the lambda is moved into the store's job while this coroutine reads the flag
    // afterwards.
    auto created = std::make_shared<bool>(false);
    auto creating = mutate([name, created](OrganizerServing& s, const OrganizerSubject& subject,
                                           const ResolvedIdentity& identity) {
        // If this throws, the flag stays false and nothing is added.
        const ChainRecord chain = s.createChain(name, std::nullopt);
        *created = true;
        s.addItem(chain.id, identity, labelOf(subject));
    });
    const bool completed = co_await creating;
    // {true, false} means the list exists but the email is not in it; {false, false} means that
    // the gate was closed or the creation failed.
    co_return CreateOutcome{*created, completed};
}

// Tags and status belong to the email, so an email without a saved note takes them too,
// and Home, search, rules and the command line see the same ones. The email is made known
// and changed in one write.
void MessageOrganizerModel::setTagOf(OrganizerServing& s, const OrganizerSubject& subject,
                                     const ResolvedIdentity& identity, const QUuid& tagID, bool attached) {
    s.ensureEmailAndSetTag(tagID, identity, subject.title, subject.mailDate, attached, subject.senderAddress);
}

QCoro::Task<bool> MessageOrganizerModel::attach(TagRecord tag) {
    auto attaching =
        mutate([id = tag.id](OrganizerServing& s, const OrganizerSubject& subject,
                             const ResolvedIdentity& identity) { setTagOf(s, subject, identity, id, true); });
    co_return co_await attaching;
}

QCoro::Task<bool> MessageOrganizerModel::detach(TagRecord tag) {
    auto detaching = mutate(
        [id = tag.id](OrganizerServing& s, const OrganizerSubject& subject,
                      const ResolvedIdentity& identity) { setTagOf(s, subject, identity, id, false); });
    co_return co_await detaching;
}

QCoro::Task<MessageOrganizerModel::CreateOutcome> MessageOrganizerModel::createTagAndAttach(QString name) {
    auto created = std::make_shared<bool>(false);
    auto creating = mutate([name, created](OrganizerServing& s, const OrganizerSubject& subject,
                                           const ResolvedIdentity& identity) {
        // As with a new list, the tag remains when attaching it fails, and the flag reports that.
        const TagRecord tag = s.createTag(name, std::nullopt);
        *created = true;
        setTagOf(s, subject, identity, tag.id, true);
    });
    const bool completed = co_await creating;
    co_return CreateOutcome{*created, completed};
}

QCoro::Task<bool> MessageOrganizerModel::setStatus(std::optional<TrackerStatus> status, DueChange dueOn) {
    // The due day kept is the one shown when the change was asked for.
    const std::optional<QString> shownDay = status_ ? status_->dueOn : std::nullopt;
    auto setting =
        mutate([status, day = dueOn ? *dueOn : shownDay](OrganizerServing& s, const OrganizerSubject& subject,
                                                         const ResolvedIdentity& identity) {
            // Clearing through the note also ends the note's legacy follow-up reminder.
            if (!status && subject.noteID) {
                s.clearStatus(*subject.noteID);
                return;
            }
            // Removing the status drops the day too, whatever dueOn asked for.
            s.ensureEmailAndSetStatus(status, status ? day : std::nullopt, identity, subject.title,
                                      subject.mailDate, subject.senderAddress);
        });
    co_return co_await setting;
}

QCoro::Task<bool> MessageOrganizerModel::clearDueDate() {
    // With no status there is no day to clear, so the store is not called.
    if (!status_) co_return false;
    auto clearing = mutate([status = status_->status](OrganizerServing& s, const OrganizerSubject& subject,
                                                      const ResolvedIdentity& identity) {
        // The status shown when the call was made is written again, this time without a day.
        s.ensureEmailAndSetStatus(status, std::nullopt, identity, subject.title, subject.mailDate,
                                  subject.senderAddress);
    });
    co_return co_await clearing;
}

// MARK: Setters

void MessageOrganizerModel::setNotice(std::optional<OrganizerNotice> notice) {
    // An equal value ends here, so a reload that changes nothing causes no signals. The setters
    // below follow the same pattern: store first, then signal, so that handlers read the new
    // value.
    if (notice == notice_) return;
    notice_ = notice;
    Q_EMIT noticeChanged();
    Q_EMIT stateChanged();
}

void MessageOrganizerModel::setSubject(OrganizerSubject value) {
    if (value == subject_) return;
    subject_ = std::move(value);
    Q_EMIT subjectChanged();
    Q_EMIT stateChanged();
}

void MessageOrganizerModel::setChains(std::vector<ChainRecord> value) {
    if (value == chains_) return;
    chains_ = std::move(value);
    Q_EMIT chainsChanged();
    Q_EMIT stateChanged();
}

void MessageOrganizerModel::setMemberOf(QSet<QUuid> value) {
    // Sets compare without regard to order, so only a real change of membership signals.
    if (value == memberOf_) return;
    memberOf_ = std::move(value);
    Q_EMIT memberOfChanged();
    Q_EMIT stateChanged();
}

void MessageOrganizerModel::setSuggested(std::vector<ChainRecord> value) {
    if (value == suggested_) return;
    suggested_ = std::move(value);
    Q_EMIT suggestedChanged();
    Q_EMIT stateChanged();
}

void MessageOrganizerModel::setAllTags(std::vector<TagRecord> value) {
    if (value == allTags_) return;
    allTags_ = std::move(value);
    Q_EMIT allTagsChanged();
    Q_EMIT stateChanged();
}

void MessageOrganizerModel::setAttachedTagIDs(QList<QUuid> value) {
    // Lists compare in order, so the same tags in another order count as a change.
    if (value == attachedTagIDs_) return;
    attachedTagIDs_ = std::move(value);
    Q_EMIT attachedTagIDsChanged();
    Q_EMIT stateChanged();
}

void MessageOrganizerModel::setStatusRecord(std::optional<NoteStatusRecord> value) {
    if (value == status_) return;
    status_ = std::move(value);
    Q_EMIT statusChanged();
    Q_EMIT stateChanged();
}

void MessageOrganizerModel::setBusy(bool value) {
    if (value == isBusy_) return;
    isBusy_ = value;
    Q_EMIT busyChanged();
    Q_EMIT stateChanged();
}

}  // namespace vantel
