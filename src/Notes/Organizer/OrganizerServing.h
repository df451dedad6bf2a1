// Lists, tags, the tags and status of an email (one set, whether reached by its note or
// by the email), the status board, templates and saved views, as the models reach them.
// Implementations are synchronous and run one call at a time; the application hosts the
// store in an Actor, so models call through it off the GUI thread. Every operation may
// throw OrganizerError.
#pragma once

#include "Notes/Organizer/ChainItemRecord.h"
#include "Notes/Organizer/ChainRecord.h"
#include "Notes/Organizer/MessageLabel.h"
#include "Notes/Organizer/MessageOrganization.h"
#include "Notes/Organizer/NoteStatusRecord.h"
#include "Notes/Organizer/NoteTemplateRecord.h"
#include "Notes/Organizer/SavedViewRecord.h"
#include "Notes/Organizer/TagRecord.h"
#include "Notes/Organizer/TrackerFilter.h"
#include "Notes/Organizer/TrackerGroup.h"
#include "Notes/ResolvedIdentity.h"

#include <QHash>
#include <QString>
#include <QUuid>
#include <QVarLengthArray>

#include <optional>
#include <vector>

namespace vantel {

class OrganizerServing {
public:
    virtual ~OrganizerServing() = default;

    virtual std::vector<ChainRecord> chains() = 0;
    virtual std::vector<ChainRecord> chains(const QString& senderKey) = 0;
    virtual std::vector<ChainItemRecord> items(const QUuid& chainID) = 0;
    // Every email in at least one list with the ids of the lists that hold it, in no set
    // order: the lists' items without their details. An email comes once, unless two of its
    // references spell its Message-ID in different normal forms.
    struct ListedEmail {
        MessageIdentity identity;
        QVarLengthArray<QUuid, 2> chainIDs;
        bool operator==(const ListedEmail&) const = default;
    };
    virtual std::vector<ListedEmail> listedEmails() {
        std::vector<ListedEmail> emails;
        QHash<MessageIdentity, std::size_t> at;
        for (const ChainRecord& chain : chains()) {
            if (chain.itemCount <= 0) continue;
            for (const ChainItemRecord& item : items(chain.id)) {
                auto found = at.constFind(item.identity);
                if (found == at.cend()) {
                    found = at.insert(item.identity, emails.size());
                    emails.push_back({item.identity, {}});
                }
                emails[*found].chainIDs.append(chain.id);
            }
        }
        return emails;
    }
    virtual ChainRecord createChain(const QString& name, const std::optional<QString>& color) = 0;
    virtual ChainRecord renameChain(const QUuid& id, const QString& name) = 0;
    virtual bool deleteChain(const QUuid& id) = 0;
    virtual ChainItemRecord addItem(const QUuid& chainID, const ResolvedIdentity& message,
                                    const MessageLabel& label) = 0;
    virtual bool removeItem(const QUuid& chainID, const ResolvedIdentity& message) = 0;
    virtual bool removeItem(const QUuid& chainID, const QUuid& referenceID) = 0;

    virtual std::vector<TagRecord> tags() = 0;
    virtual TagRecord createTag(const QString& name, const std::optional<QString>& color) = 0;
    virtual TagRecord renameTag(const QUuid& id, const QString& name) = 0;
    virtual void setTagColor(const QUuid& id, const std::optional<QString>& color) = 0;
    virtual bool deleteTag(const QUuid& id) = 0;
    virtual void attachTag(const QUuid& tagID, const QUuid& noteID) = 0;
    virtual bool detachTag(const QUuid& tagID, const QUuid& noteID) = 0;
    virtual NoteStatusRecord setStatus(TrackerStatus status, const std::optional<QString>& dueOn,
                                       const QUuid& noteID) = 0;
    virtual bool clearStatus(const QUuid& noteID) = 0;
    virtual MessageOrganization organization(const ResolvedIdentity& message) = 0;
    virtual std::vector<TrackerGroup> tracker(const TrackerFilter& filter) = 0;
    // The email's own tags and status, for emails with or without a note. ensureEmail makes
    // a Message-ID email known (requiresMessageID otherwise) and gives its reference id; its
    // label takes the mail date and sender it lacks, so `from:` finds it as a noted email.
    virtual QUuid ensureEmail(const ResolvedIdentity& message, const std::optional<QString>& title,
                              std::optional<Clock::WallTime> mailDate = std::nullopt,
                              const std::optional<QString>& sender = std::nullopt) = 0;
    virtual void setEmailTag(const QUuid& tagID, const QUuid& email, bool attached) = 0;
    virtual void setEmailStatus(const std::optional<TrackerStatus>& status,
                                const std::optional<QString>& dueOn, const QUuid& email) = 0;
    // ensureEmail, then setEmailTag or setEmailStatus on the email it gives: one write where
    // the store can make it one. A failed second step leaves the email known, as the two
    // calls do.
    virtual void ensureEmailAndSetTag(const QUuid& tagID, const ResolvedIdentity& message,
                                      const std::optional<QString>& title,
                                      std::optional<Clock::WallTime> mailDate, bool attached,
                                      const std::optional<QString>& sender = std::nullopt) {
        setEmailTag(tagID, ensureEmail(message, title, mailDate, sender), attached);
    }
    virtual void ensureEmailAndSetStatus(const std::optional<TrackerStatus>& status,
                                         const std::optional<QString>& dueOn, const ResolvedIdentity& message,
                                         const std::optional<QString>& title,
                                         std::optional<Clock::WallTime> mailDate,
                                         const std::optional<QString>& sender = std::nullopt) {
        setEmailStatus(status, dueOn, ensureEmail(message, title, mailDate, sender));
    }

    // Note templates, in order: sort key, then name key, then id. Names are cleaned and
    // unique by name key (nameTaken); a refused body gives invalidTemplate.
    virtual std::vector<NoteTemplateRecord> templates() = 0;
    virtual NoteTemplateRecord createTemplate(const QString& name, const QString& body) = 0;
    virtual NoteTemplateRecord renameTemplate(const QUuid& id, const QString& name) = 0;
    virtual NoteTemplateRecord updateTemplate(const QUuid& id, const QString& body) = 0;
    virtual bool deleteTemplate(const QUuid& id) = 0;
    // Saved views, in display order. A definition that does not encode is invalidViewDefinition.
    virtual std::vector<SavedViewRecord> savedViews() = 0;
    virtual SavedViewRecord createSavedView(const QString& name, const SavedViewDefinition& definition) = 0;
    virtual SavedViewRecord renameSavedView(const QUuid& id, const QString& name) = 0;
    virtual SavedViewRecord updateSavedView(const QUuid& id, const SavedViewDefinition& definition) = 0;
    virtual bool deleteSavedView(const QUuid& id) = 0;
};

}  // namespace vantel
