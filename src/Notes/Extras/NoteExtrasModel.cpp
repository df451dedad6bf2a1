/*
 * Loads and changes what surrounds the shown note and signals only real differences. show() sets
 * the identity and sender key that the other calls work on, so it comes first; without them most
 * calls return at once. Each store call is awaited inside a try, and a failure becomes an empty
 * result, false or a text in problem_. After a wait, a QPointer tells whether the model still
 * exists before its members are touched again. Opened attachments take a detour through a private
 * copy on disk, which clearOpenedCopies() later removes.
 */
#include "Notes/Extras/NoteExtrasModel.h"

#include "Notes/NormalForms/SenderNormalizer.h"
#include "Notes/People/PersonProfileModel.h"
#include "Notes/Stores/NoteAttachmentLimits.h"
#include "Notes/Stores/NoteExtrasServing.h"
#include "Support/PrivateFiles.h"
#include "Support/Text.h"

#include <QDesktopServices>
#include <QFile>
#include <QPointer>
#include <QUrl>

#include <ftw.h>
#include <cstdio>

namespace vantel {

namespace {

class SystemOpener final : public AttachmentOpening {
public:
    void open(const QString& path) override { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
};

constexpr qsizetype maxCopyNameBytes = 255;
// A longer "extension" is part of the name, not a type.
constexpr qsizetype maxExtensionBytes = 32;

// The longest run of whole characters from the start within `maxBytes` UTF-8 bytes.
QString prefixWithinBytes(const QString& text, qsizetype maxBytes) {
    qsizetype kept = 0;
    qsizetype bytes = 0;
    const QList<qsizetype> boundaries = Text::characterBoundaries(text);
    // Adds whole characters until the next one would pass the limit. With "aé" and a limit of 2,
    // "a" brings the count to 1 and "é" would make it 3, so the result is "a".
    for (qsizetype i = 1; i < boundaries.size(); ++i) {
        const qsizetype piece =
            Text::utf8Length(text.mid(boundaries[i - 1], boundaries[i] - boundaries[i - 1]));
        if (bytes + piece > maxBytes) break;
        bytes += piece;
        kept = boundaries[i];
    }
    return text.left(kept);
}

// Returns 0 even when the removal failed, because any other value makes nftw stop and leave the
// remaining entries behind.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    // Folders come after their content (FTW_DEPTH); links are removed, never followed.
    std::remove(path);
    return 0;
}

}  // namespace

// Built at the first call and then shared until the process ends, so a model can keep a plain
// reference to it.
AttachmentOpening& AttachmentOpening::system() {
    static SystemOpener opener;
    return opener;
}

const QString NoteExtrasModel::copiesFolderName = QStringLiteral("Vantel Attachments");
const QString NoteExtrasModel::addProblem =
    QStringLiteral("Some files weren't added. Each file can be up to 10 MB.");
const QString NoteExtrasModel::openProblem = QStringLiteral("This attachment couldn't be opened.");
const QString NoteExtrasModel::exportProblem = QStringLiteral("The attachment couldn't be saved there.");
const QString NoteExtrasModel::cardProblem = QStringLiteral("The card couldn't be saved.");
const QString NoteExtrasModel::removedMessage =
    QStringLiteral("Attachment removed. Older backups may still have it");

NoteExtrasModel::NoteExtrasModel(NoteExtrasServing* notes, QObject* parent)
    : NoteExtrasModel(Services{notes, {}, {}, nullptr, nullptr, nullptr, QString()}, parent) {}

// opener_ is a reference, so an opener passed in must outlive the model. The same holds for the
// note store, which is kept as a plain pointer.
NoteExtrasModel::NoteExtrasModel(Services services, QObject* parent)
    : QObject(parent),
      notes_(services.notes),
      people_(std::move(services.people)),
      applications_(std::move(services.applications)),
      opener_(services.opener != nullptr ? *services.opener : AttachmentOpening::system()),
      temporaryRoot_(std::move(services.temporaryRoot)),
      deletes_(std::make_unique<PendingDelete>(
          services.announcer != nullptr ? *services.announcer : Announcer::silent(),
          services.timers != nullptr ? *services.timers : Timers::system())) {}

NoteExtrasModel::~NoteExtrasModel() = default;

template <typename T>
void NoteExtrasModel::assign(T& field, T value) {
    // An equal value emits nothing, so reloading unchanged data doesn't disturb the views. Each
    // differing field emits on its own: one show() can send changed() several times.
    if (field == value) return;
    field = std::move(value);
    Q_EMIT changed();
}

void NoteExtrasModel::setProblem(std::optional<QString> problem) {
    assign(problem_, std::move(problem));
}

void NoteExtrasModel::setVersions(std::vector<NoteVersion> versions) {
    if (versions == versions_) return;
    versions_ = std::move(versions);
    Q_EMIT versionsChanged();
}

// Until a scheduled removal is carried out the store may still list the attachment, so a reload
// without this filter would bring it back on screen.
std::vector<NoteAttachment> NoteExtrasModel::withoutPending(std::vector<NoteAttachment> list) const {
    if (const auto& pending = deletes_->pending())
        std::erase_if(list, [&](const NoteAttachment& a) { return a.id == pending->id; });
    return list;
}

// No value means no store or a failed load, which differs from an empty list: show() treats both
// as empty, while add() keeps the current list when the reload fails.
QCoro::Task<std::optional<std::vector<NoteAttachment>>> NoteExtrasModel::loadAttachments(
    ResolvedIdentity identity) {
    if (!notes_) co_return std::nullopt;
    try {
        auto loading = notes_->attachments(std::move(identity));
        co_return co_await loading;
    } catch (...) {
        co_return std::nullopt;
    }
}

// The outer optional is empty when the card couldn't be read, the inner one when the sender has no
// card. The callers here flatten both to "no card".
QCoro::Task<std::optional<std::optional<QString>>> NoteExtrasModel::loadCard(QString key) {
    if (!people_) co_return std::nullopt;
    try {
        auto reading = askService(people_, [key](PeopleServing& people) { return people.personCard(key); });
        co_return co_await reading;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> NoteExtrasModel::show(std::optional<ResolvedIdentity> identity,
                                        std::optional<QString> senderAddress) {
    // Taken before the first wait, so the newest call wins. If email A gets 1 and email B then
    // gets 2, A's load finds 2 on its return and is dropped. This also covers the same email shown
    // twice, where comparing identities would not tell the calls apart.
    const int generation = ++generation_;
    identity_ = identity;
    std::optional<QString> key;
    // A missing address, or one that can't be normalized, leaves the key empty, and then no card
    // is loaded.
    if (senderAddress)
        if (auto sender = SenderNormalizer::normalize(*senderAddress)) key = sender->senderKey;
    assign(senderKey_, key);
    // Clears everything without waiting. Loads still running for the previous email are dropped
    // because the count has already gone up.
    if (!identity) {
        assign(attachments_, {});
        setVersions({});
        assign(personCard_, std::optional<QString>());
        co_return;
    }
    QPointer<NoteExtrasModel> self(this);
    // One after the other: the card waits for the attachments.
    auto attaching = loadAttachments(*identity);
    std::vector<NoteAttachment> loaded = (co_await attaching).value_or(std::vector<NoteAttachment>());
    std::optional<QString> card;
    // The model may have been destroyed while the attachments loaded, and loadCard() must not be
    // called on it then.
    if (self && key) {
        auto reading = loadCard(*key);
        card = (co_await reading).value_or(std::nullopt);
    }
    if (!self || generation != generation_) co_return;
    assign(attachments_, withoutPending(std::move(loaded)));
    assign(personCard_, card);
    // Versions are emptied at the end of the load, so loadVersions() belongs after show() has
    // finished; a list fetched in between is cleared here.
    setVersions({});
}

QCoro::Task<void> NoteExtrasModel::loadVersions() {
    if (!identity_) co_return;
    if (!notes_) {
        setVersions({});
        co_return;
    }
    // A copy, because identity_ can change during the wait; the comparison below needs the email
    // this load was started for.
    const ResolvedIdentity asked = *identity_;
    QPointer<NoteExtrasModel> self(this);
    std::vector<NoteVersion> loaded;
    try {
        auto loading = notes_->versions(asked);
        loaded = co_await loading;
    } catch (...) {
        // A failed load shows no versions instead of keeping the previous list.
        loaded.clear();
    }
    if (self && identity_ == asked) setVersions(std::move(loaded));
}

// False covers a missing identity or store and an exception as well as the store's own "nothing
// kept"; problem_ stays as it was.
QCoro::Task<bool> NoteExtrasModel::keepStoredText() {
    if (!identity_ || !notes_) co_return false;
    try {
        auto keeping = notes_->keepVersion(*identity_);
        co_return co_await keeping;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<void> NoteExtrasModel::add(QList<IncomingFile> files) {
    if (!identity_ || !notes_) co_return;
    // Fixed for the whole batch, so the remaining files still go to this email when another one is
    // shown meanwhile.
    const ResolvedIdentity target = *identity_;
    QPointer<NoteExtrasModel> self(this);
    bool refused = false;
    // One at a time, and a refused file doesn't stop the others: if the second of three is
    // refused, the first and third are still added and the problem is set once, after the loop.
    for (IncomingFile& file : files) {
        try {
            auto adding = notes_->addAttachment(file.name, file.type, std::move(file.data), target);
            co_await adding;
        } catch (...) {
            refused = true;
        }
        if (!self) co_return;
    }
    // Comes before the identity check, so a refusal is reported even after the user moved to
    // another email. A batch without refusals clears an earlier problem of any kind.
    setProblem(refused ? std::optional(addProblem) : std::nullopt);
    if (identity_ != target) co_return;
    auto reloading = loadAttachments(target);
    auto reloaded = co_await reloading;
    if (!self || identity_ != target) co_return;
    assign(attachments_, withoutPending(reloaded ? std::move(*reloaded) : attachments_));
}

QCoro::Task<void> NoteExtrasModel::removeUndoably(NoteAttachment attachment) {
    // The undo restores the list only while this same email is shown. The commit isn't tied to it
    // and removes the attachment by its ID whichever email is shown by then.
    const std::optional<ResolvedIdentity> shown = identity_;
    QPointer<NoteExtrasModel> self(this);
    auto undo = [self, shown]() -> QCoro::Task<void> {
        if (!self || !shown || self->identity_ != shown || !self->notes_) co_return;
        auto reloading = self->loadAttachments(*shown);
        auto reloaded = co_await reloading;
        // Takes the reloaded list unfiltered, since the attachment being restored must appear in
        // it.
        if (self && reloaded && self->identity_ == shown)
            self->assign(self->attachments_, std::move(*reloaded));
    };
    auto commit = [self, attachment]() -> QCoro::Task<void> {
        if (self) co_await self->remove(attachment);
    };
    auto scheduling = deletes_->schedule(attachment.id, removedMessage, undo, commit);
    co_await scheduling;
    if (!self) co_return;
    std::vector<NoteAttachment> kept = attachments_;
    std::erase_if(kept, [&](const NoteAttachment& a) { return a.id == attachment.id; });
    assign(attachments_, std::move(kept));
}

QCoro::Task<void> NoteExtrasModel::remove(NoteAttachment attachment) {
    if (!notes_) co_return;
    QPointer<NoteExtrasModel> self(this);
    try {
        auto removing = notes_->removeAttachment(attachment.id);
        co_await removing;
    } catch (...) {
        // The list drops it anyway; a later load shows it again if it is still stored.
    }
    if (!self) co_return;
    std::vector<NoteAttachment> kept = attachments_;
    // After an undoable removal the entry is normally gone already; the lists are then equal and
    // assign() stays silent.
    std::erase_if(kept, [&](const NoteAttachment& a) { return a.id == attachment.id; });
    assign(attachments_, std::move(kept));
}

QString NoteExtrasModel::copiesRoot() const {
    const QString root = temporaryRoot_.isEmpty() ? privateTemporaryRoot() : temporaryRoot_;
    return root + QLatin1Char('/') + copiesFolderName;
}

// One folder per attachment ID, so two attachments both named "cv.pdf" get separate copies.
QString NoteExtrasModel::copyFolder(const QUuid& id) const {
    return copiesRoot() + QLatin1Char('/') + id.toString(QUuid::WithoutBraces).toUpper();
}

QString NoteExtrasModel::copyName(const QString& name) {
    const QString clean = NoteAttachmentLimits::cleanName(name);
    // As path components these two mean the folder itself and its parent, so they can't serve as
    // file names.
    if (clean == QStringLiteral(".") || clean == QStringLiteral("..")) return QStringLiteral("Attachment");
    if (Text::utf8Length(clean) <= maxCopyNameBytes) return clean;
    const qsizetype dot = clean.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 starts a name such as ".profile" and doesn't count as the start of an
    // extension.
    const QString extension = dot > 0 ? clean.mid(dot) : QString();
    const qsizetype extensionBytes = Text::utf8Length(extension);
    if (extension.isEmpty() || extensionBytes > maxExtensionBytes)
        return prefixWithinBytes(clean, maxCopyNameBytes);
    // The extension's bytes are set aside first. For 300 letters plus ".pdf" the extension takes 4
    // bytes, the stem keeps 251 and the result has 255. If not even the stem's first character
    // fits, the whole name is cut instead.
    const QString stem = prefixWithinBytes(clean.left(dot), maxCopyNameBytes - extensionBytes);
    return stem.isEmpty() ? prefixWithinBytes(clean, maxCopyNameBytes) : stem + extension;
}

QCoro::Task<void> NoteExtrasModel::open(NoteAttachment attachment) {
    if (!notes_) {
        setProblem(openProblem);
        co_return;
    }
    QPointer<NoteExtrasModel> self(this);
    std::optional<QByteArray> bytes;
    try {
        auto reading = notes_->attachmentData(attachment.id);
        bytes = co_await reading;
    } catch (...) {
        bytes.reset();
    }
    if (!self) co_return;
    if (!bytes) {
        setProblem(openProblem);
        co_return;
    }
    QString path;
    try {
        // Each level is checked: a link or someone else's folder in the way is refused.
        ensurePrivateFolder(copiesRoot());
        const QString folder = copyFolder(attachment.id);
        ensurePrivateFolder(folder);
        path = folder + QLatin1Char('/') + copyName(attachment.name);
        writeFileAtomically(path, *bytes, 0600);
    } catch (...) {
        setProblem(openProblem);
        co_return;
    }
    opener_.open(path);
}

QCoro::Task<void> NoteExtrasModel::exportCopy(NoteAttachment attachment, QString path) {
    if (!notes_) co_return;
    QPointer<NoteExtrasModel> self(this);
    std::optional<QByteArray> bytes;
    try {
        auto reading = notes_->attachmentData(attachment.id);
        bytes = co_await reading;
    } catch (...) {
        bytes.reset();
    }
    if (!self) co_return;
    try {
        // Missing bytes join the path of a failed write, so both end in the same message.
        if (!bytes) throw std::runtime_error("no stored bytes");
        writeFileAtomically(path, *bytes, 0600);
    } catch (...) {
        setProblem(exportProblem);
    }
}

QCoro::Task<void> NoteExtrasModel::savePersonCard(QString text) {
    if (!senderKey_ || !people_) co_return;
    const QString key = *senderKey_;
    QPointer<NoteExtrasModel> self(this);
    bool saved = true;
    try {
        auto saving = askService(people_, [key, text](PeopleServing& people) {
            people.setPersonCard(key, text);
            return true;
        });
        co_await saving;
    } catch (...) {
        saved = false;
    }
    if (!self) co_return;
    // A failed save is reported even if another sender is shown by now; a successful one updates
    // the shown card only for the sender it was saved for.
    if (!saved) {
        setProblem(cardProblem);
        co_return;
    }
    if (senderKey_ != key) co_return;
    // The service receives the text as typed; only the shown card is trimmed. Text of spaces and
    // newlines alone therefore shows as no card.
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(text);
    assign(personCard_, trimmed.isEmpty() ? std::nullopt : std::optional(trimmed));
}

QCoro::Task<void> NoteExtrasModel::reloadCard() {
    if (!senderKey_) co_return;
    const QString key = *senderKey_;
    QPointer<NoteExtrasModel> self(this);
    auto reading = loadCard(key);
    // A failed read also gives no card, so the card shown before is dropped.
    const std::optional<QString> card = (co_await reading).value_or(std::nullopt);
    if (self && senderKey_ == key) assign(personCard_, card);
}

std::unique_ptr<PersonProfileModel> NoteExtrasModel::profile() const {
    if (!senderKey_ || !people_) return nullptr;
    return std::make_unique<PersonProfileModel>(*senderKey_, people_, applications_);
}

void NoteExtrasModel::clearOpenedCopies(const QString& root) {
    QString folder;
    try {
        folder = (root.isEmpty() ? privateTemporaryRoot() : root) + QLatin1Char('/') + copiesFolderName;
    } catch (...) {
        // Without a root folder there is no path to clear, and the caller isn't told.
        return;
    }
    // FTW_PHYS: a link, at the top or inside, is removed itself and never followed.
    ::nftw(QFile::encodeName(folder).constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

}  // namespace vantel
