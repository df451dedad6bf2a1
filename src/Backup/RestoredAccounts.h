// Notes restored from another computer are stored under that computer's Mail account
// keys. After a restore this offers to make the foreign keys adoptable: the note store
// then moves such a note to this computer's account the first time the same email
// (same Message-ID) is selected here. Notes of accounts that exist here never change.
//
// The adoptable set lives in the preferences (it survives restarts) and in the note
// store; the store's callback hands every shrink of the set back to the preferences on
// the GUI thread. Call everything on the GUI thread.
#pragma once

#include "Appearance/Alerting.h"
#include "Appearance/PreferencesStore.h"
#include "Notes/Stores/NoteStoreActor.h"

#include <QCoroTask>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace vantel {

class RestoredAccounts {
public:
    // The account keys of this computer's Mail; throws when Mail cannot be asked.
    using Live = std::function<QCoro::Task<QStringList>()>;

    static constexpr qsizetype maxKeyBytes = 128;
    static Alert prompt();

    // Reads the restored keys, asks about the foreign ones and links them when the user
    // agrees, then runs `linked` (the note window shows the selected email's note again).
    // Never throws; any failure before the question ends it without a word.
    static QCoro::Task<void> offer(NoteStoreActor& store, PreferencesStore& preferences, Alerting& alerts,
                                   Live live, std::function<void()> linked = {});
    // The restored keys that name no account listed by `live`; none when `live` fails.
    static QCoro::Task<std::optional<QSet<QString>>> foreign(QSet<QString> restored, Live live);
    // Makes `accounts` the adoptable set in both places and connects the store's callback.
    static QCoro::Task<void> link(QSet<QString> accounts, NoteStoreActor& store,
                                  PreferencesStore& preferences);
    // At launch: the stored set handed to the store again. Does nothing for a store that
    // is not the database's (one that failed to open).
    static void relink(NoteStoring& store, PreferencesStore& preferences);

    // MailScanSource::system()'s mailboxes, as their account ids.
    static Live mailAccounts();
};

}  // namespace vantel
