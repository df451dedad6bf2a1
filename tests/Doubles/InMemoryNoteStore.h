// A note store in memory for model tests: the same limits, errors, version rule and
// attachment rules as NoteStore, without a database. Every task completes at once.
// `failNext` makes the next call throw that error instead, to test a model's failure path.
#pragma once

#include "Notes/Stores/NoteBrowsing.h"
#include "Notes/Stores/NoteExtrasServing.h"
#include "Notes/Stores/NoteStoreError.h"
#include "Notes/Stores/NoteStoring.h"
#include "Support/Clock.h"

#include <map>
#include <optional>
#include <vector>

namespace vantel {

class InMemoryNoteStore final : public NoteStoring, public NoteBrowsing, public NoteExtrasServing {
public:
    explicit InMemoryNoteStore(const Clock& clock = Clock::system()) : clock_(&clock) {}

    QCoro::Task<std::optional<Note>> note(ResolvedIdentity identity) override;
    QCoro::Task<Note> save(QString content, ResolvedIdentity identity) override;
    QCoro::Task<bool> deleteNote(ResolvedIdentity identity) override;
    QCoro::Task<std::optional<NoteRecord>> noteRecord(QUuid id) override;

    QCoro::Task<std::vector<NoteVersion>> versions(ResolvedIdentity identity) override;
    QCoro::Task<bool> keepVersion(ResolvedIdentity identity) override;
    QCoro::Task<NoteAttachment> addAttachment(QString name, QString type, QByteArray data,
                                              ResolvedIdentity identity) override;
    QCoro::Task<std::vector<NoteAttachment>> attachments(ResolvedIdentity identity) override;
    QCoro::Task<std::optional<QByteArray>> attachmentData(QUuid id) override;
    QCoro::Task<bool> removeAttachment(QUuid id) override;

    std::optional<NoteStoreError> failNext;
    int calls = 0;  // every call, failed or not

private:
    struct StoredVersion {
        NoteVersion version;
        std::int64_t supersededAt = 0;
    };
    struct Entry {
        MessageIdentity identity;
        std::optional<Note> note;
        std::int64_t rowID = 0;
        std::vector<StoredVersion> versions;  // oldest first
        std::vector<std::pair<NoteAttachment, QByteArray>> attachments;
    };

    void begin();
    Entry* entry(const ResolvedIdentity& identity);
    Entry& entryOrNew(const ResolvedIdentity& identity);
    void dropIfUnused(std::size_t index);

    const Clock* clock_;
    std::vector<Entry> entries_;
    std::int64_t nextRowID_ = 1;
};

}  // namespace vantel
