// Files job-application emails into the built-in tracker. It follows the note editor:
// a shown email that may be a job email is read from Mail (body and headers) once the
// user has allowed reading, and filed; while the user has not answered, the note window
// is asked to put the question. A saved note's email is also filed from its subject and
// sender alone (never while reading is declined), and so are the messages the inbox
// scan and the Gmail bridge hand over. A reply the reader does not take for a job email
// goes into the thread of its parent emails while opened emails are remembered.
//
// Main thread only. Each read runs in its own task and finishes even when the filer is
// gone, then filing nothing from Mail. Nothing is reported to the user or retried.
#pragma once

#include "Mail/Bridge/TrackerFiling.h"
#include "Mail/MessageDetailsReading.h"
#include "Notes/Editor/NoteHookAttaching.h"
#include "Notes/Editor/ReadingConsentAsking.h"
#include "Notes/MessageSummary.h"
#include "Notes/Organizer/CompanyIdentity.h"
#include "Notes/Organizer/EmailText.h"
#include "Notes/Organizer/InternshipReading.h"
#include "Notes/Organizer/MessageLabel.h"
#include "Notes/ResolvedIdentity.h"
#include "Support/ServiceCalls.h"

#include <QCoroTask>

#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace vantel {

// The two filings of the organizer store the filer makes; may throw OrganizerError.
class FilingStore {
public:
    virtual ~FilingStore() = default;
    // Into the tracker item the reading names (or the one an earlier email of the
    // conversation is in); none when nothing was filed.
    virtual std::optional<QUuid> file(const ResolvedIdentity& email, const InternshipReading& reading,
                                      const MessageLabel& label, const QStringList& parentMessageIDs) = 0;
    // Into a company thread (with no company: a parent email's thread).
    virtual std::optional<QUuid> record(const ResolvedIdentity& email, const MessageLabel& label,
                                        const std::optional<CompanyIdentity>& company,
                                        const QStringList& parentMessageIDs) = 0;
};

using FilingCalls = ServiceCalls<FilingStore>;

class TrackerFiler final : public ReadingConsentAsking, public TrackerFiling, public NoteHookAttaching {
    Q_OBJECT
public:
    // The job-email reader (an InternshipReader in the application); none: not a job email.
    using Reader = std::function<QCoro::Task<std::optional<InternshipReading>>(EmailText)>;

    struct Settings {
        std::function<ReadingConsent()> consent;
        std::function<void(ReadingConsent)> setConsent;
        std::function<bool()> remember;  // opened emails are remembered in company threads
        std::function<bool()> fromMail;  // the email the note window follows comes from Mail
    };

    TrackerFiler(FilingCalls store, Reader reader, std::shared_ptr<MessageDetailsReading> detailsReader,
                 Settings settings, QObject* parent = nullptr);

    // Extends the shown and saved hooks; the filer runs after what was set before it.
    void attach(EditorHooks& hooks, NoteEditorModel& editor) override;

    void messageShown(const ResolvedIdentity& identity, const MessageSummary& summary);
    void noteSaved(const ResolvedIdentity& identity, const MessageSummary& summary);

    bool wantsPermission() const override { return wantsPermission_; }
    void setWantsPermission(bool wants);
    void answerPermission(bool allow) override;
    // Reading was just turned on elsewhere (the Privacy page).
    void readingTurnedOn();

    // TrackerFiling.
    ReadingConsent consent() const override { return settings_.consent(); }
    void setOnReadingAllowed(std::function<void()> hook) override { onReadingAllowed_ = std::move(hook); }
    QCoro::Task<bool> fileScanned(ListedMessage listed, ScannedMessage scanned, ScanMailbox mailbox) override;

    // Called after each email filed into a tracker or a thread.
    void setOnFiled(std::function<void()> hook) { onFiled_ = std::move(hook); }

    quint64 generation() const { return generation_; }

    // The email's text as the reader gets it once Mail gave its details: for mail the
    // user sent, the first company it went to stands as the sender. None: not read.
    static std::optional<EmailText> text(const MessageSummary& summary, const MessageDetails& details);
    static EmailText headerText(const MessageSummary& summary);
    static bool isOutlook(const MessageIdentity& identity);

private:
    void readAndFile(const ResolvedIdentity& identity, const MessageSummary& summary);
    void filed();
    static QCoro::Task<void> readFromMail(QPointer<TrackerFiler> self,
                                          std::shared_ptr<MessageDetailsReading> detailsReader, Reader reader,
                                          FilingCalls store, ResolvedIdentity identity,
                                          MessageSummary summary, QString messageID, quint64 noted);
    static QCoro::Task<void> fileHeader(QPointer<TrackerFiler> self, Reader reader, FilingCalls store,
                                        ResolvedIdentity identity, MessageSummary summary);
    static QCoro::Task<bool> fileReply(QPointer<TrackerFiler> self, ResolvedIdentity identity,
                                       MessageSummary summary, EmailText text, MessageDetails details,
                                       Reader reader, FilingCalls store);

    FilingCalls store_;
    Reader reader_;
    std::shared_ptr<MessageDetailsReading> detailsReader_;
    Settings settings_;
    bool wantsPermission_ = false;
    std::function<void()> onFiled_;
    std::function<void()> onReadingAllowed_;
    quint64 generation_ = 0;
    std::optional<std::pair<ResolvedIdentity, MessageSummary>> shown_;
};

}  // namespace vantel
