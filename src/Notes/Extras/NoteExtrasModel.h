// What goes with the shown note besides its text: the files kept beside it, its earlier
// versions and the card the user keeps about the email's sender. The environment builds
// one for the life of the process; the note window tells it which email it shows.
//
// Main thread only; the stores' work is awaited. Without the note store there are no
// attachments or versions, without the people service no card. A load that ends after
// another email was shown changes nothing: show() counts its calls, the other loads
// compare the shown identity or sender key with the one they started with.
//
// Opened attachments are private copies under privateTemporaryRoot()/"Vantel Attachments"/
// <ID>/ (folders 0700, files 0600, never executable), removed at the next start.
#pragma once

#include "Appearance/Announcements/Announcer.h"
#include "Appearance/Undo/PendingDelete.h"
#include "Markdown/Views/IncomingFile.h"
#include "Notes/Organizer/ApplicationServing.h"
#include "Notes/Organizer/PeopleServing.h"
#include "Notes/ResolvedIdentity.h"
#include "Notes/Stores/NoteAttachment.h"
#include "Notes/Stores/NoteVersion.h"
#include "Support/ServiceCalls.h"
#include "Support/Timers.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace vantel {

class NoteExtrasServing;
class PersonProfileModel;

// Opens a file with the user's default application. The system's goes through
// QDesktopServices (xdg-open here).
class AttachmentOpening {
public:
    virtual ~AttachmentOpening() = default;
    virtual void open(const QString& path) = 0;

    static AttachmentOpening& system();
};

class NoteExtrasModel final : public QObject {
    Q_OBJECT

public:
    struct Services {
        NoteExtrasServing* notes = nullptr;
        ServiceCalls<PeopleServing> people;
        // Given to the sender profile; none: the profile shows no tracker items.
        ServiceCalls<ApplicationServing> applications;
        AttachmentOpening* opener = nullptr;  // none: the system's
        Announcer* announcer = nullptr;       // none: silent
        Timers* timers = nullptr;             // none: the system's
        // Where "Vantel Attachments" lives; empty: privateTemporaryRoot().
        QString temporaryRoot;
    };

    static const QString copiesFolderName;  // "Vantel Attachments"
    static const QString addProblem;
    static const QString openProblem;
    static const QString exportProblem;
    static const QString cardProblem;
    static const QString removedMessage;

    explicit NoteExtrasModel(NoteExtrasServing* notes, QObject* parent = nullptr);
    explicit NoteExtrasModel(Services services, QObject* parent = nullptr);
    ~NoteExtrasModel() override;

    bool hasNotes() const { return notes_ != nullptr; }
    bool hasPeople() const { return static_cast<bool>(people_); }
    const std::optional<ResolvedIdentity>& identity() const { return identity_; }
    // In the store's order, without the one whose removal is pending.
    const std::vector<NoteAttachment>& attachments() const { return attachments_; }
    // Newest first; empty until loadVersions() and after every show().
    const std::vector<NoteVersion>& versions() const { return versions_; }
    const std::optional<QString>& senderKey() const { return senderKey_; }
    const std::optional<QString>& personCard() const { return personCard_; }
    const std::optional<QString>& problem() const { return problem_; }
    void setProblem(std::optional<QString> problem);
    PendingDelete& deletes() { return *deletes_; }

    // The email shown (none: nothing) and its sender line.
    QCoro::Task<void> show(std::optional<ResolvedIdentity> identity,
                           std::optional<QString> senderAddress = std::nullopt);
    QCoro::Task<void> loadVersions();
    // Keeps the shown note's stored text as a version whatever the interval rule, so a
    // restore never loses text saved since the last version. False when nothing was kept.
    QCoro::Task<bool> keepStoredText();

    QCoro::Task<void> add(QList<IncomingFile> files);
    QCoro::Task<void> removeUndoably(NoteAttachment attachment);
    QCoro::Task<void> remove(NoteAttachment attachment);
    QCoro::Task<void> open(NoteAttachment attachment);
    QCoro::Task<void> exportCopy(NoteAttachment attachment, QString path);

    // Empty text removes the card.
    QCoro::Task<void> savePersonCard(QString text);
    QCoro::Task<void> reloadCard();
    // A new profile of the shown sender; none without a sender or a people service.
    std::unique_ptr<PersonProfileModel> profile() const;

    // The folder of an attachment's opened copy, and the copy's name on disk: at most 255
    // UTF-8 bytes, cut at a character boundary with the extension kept; "." and ".."
    // become "Attachment".
    QString copyFolder(const QUuid& id) const;
    static QString copyName(const QString& name);
    // Deletes "Vantel Attachments" under `root` (empty: privateTemporaryRoot()) without
    // following any link; errors are ignored.
    static void clearOpenedCopies(const QString& root = QString());

Q_SIGNALS:
    void versionsChanged();
    // Attachments, sender key, card or problem.
    void changed();

private:
    template <typename T>
    void assign(T& field, T value);
    std::vector<NoteAttachment> withoutPending(std::vector<NoteAttachment> list) const;
    QCoro::Task<std::optional<std::vector<NoteAttachment>>> loadAttachments(ResolvedIdentity identity);
    QCoro::Task<std::optional<std::optional<QString>>> loadCard(QString key);
    QString copiesRoot() const;
    void setVersions(std::vector<NoteVersion> versions);

    NoteExtrasServing* notes_;
    ServiceCalls<PeopleServing> people_;
    ServiceCalls<ApplicationServing> applications_;
    AttachmentOpening& opener_;
    QString temporaryRoot_;
    std::optional<ResolvedIdentity> identity_;
    std::vector<NoteAttachment> attachments_;
    std::vector<NoteVersion> versions_;
    std::optional<QString> senderKey_;
    std::optional<QString> personCard_;
    std::optional<QString> problem_;
    int generation_ = 0;
    std::unique_ptr<PendingDelete> deletes_;
};

}  // namespace vantel
