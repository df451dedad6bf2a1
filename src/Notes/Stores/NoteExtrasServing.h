// A note's versions and the email's attachments, for the note extras model.
#pragma once

#include "Notes/ResolvedIdentity.h"
#include "Notes/Stores/NoteAttachment.h"
#include "Notes/Stores/NoteVersion.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace vantel {

class NoteExtrasServing {
public:
    virtual ~NoteExtrasServing() = default;
    // Newest first.
    virtual QCoro::Task<std::vector<NoteVersion>> versions(ResolvedIdentity identity) = 0;
    // The stored text kept as a version whatever the interval rule; see NoteStore.
    virtual QCoro::Task<bool> keepVersion(ResolvedIdentity identity) = 0;
    virtual QCoro::Task<NoteAttachment> addAttachment(QString name, QString type, QByteArray data,
                                                      ResolvedIdentity identity) = 0;
    // Oldest first, without their bytes.
    virtual QCoro::Task<std::vector<NoteAttachment>> attachments(ResolvedIdentity identity) = 0;
    virtual QCoro::Task<std::optional<QByteArray>> attachmentData(QUuid id) = 0;
    virtual QCoro::Task<bool> removeAttachment(QUuid id) = 0;
};

}  // namespace vantel
