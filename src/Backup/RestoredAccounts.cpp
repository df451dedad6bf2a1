/*
 * Finds the account keys among the restored notes that the local mail client does not list, and on
 * the user's consent records them as adoptable. offer() runs the whole path: keys from the store,
 * foreign() to subtract the live accounts, the question, then link(). link() writes the set to the
 * preferences before it gives it to the store, so relink() can repeat the hand-over at launch if
 * the store call failed. From then on the store reports what remains of the set, and the
 * preferences follow.
 */
#include "Backup/RestoredAccounts.h"

#include "Mail/ChosenMailClient.h"

#include "Mail/MailScanSource.h"
#include "Support/Text.h"

#include <QMetaObject>

#include <exception>

namespace vantel {

namespace {

std::set<QString> toSet(const QSet<QString>& keys) {
    return std::set<QString>(keys.begin(), keys.end());
}

// The length limit is in UTF-8 bytes, not characters: 64 two-byte letters just fit in 128, and 65
// do not.
bool counts(const QString& key) {
    return !key.isEmpty() && Text::utf8Length(key) <= RestoredAccounts::maxKeyBytes &&
           !Text::containsAsciiControl(key);
}

}  // namespace

Alert RestoredAccounts::prompt() {
    return Alert{
        QStringLiteral("Link the restored notes to this computer\u2019s %1?").arg(ChosenMailClient::name()),
        QStringLiteral("Some notes were written on another computer. Vantel can match each one to the same "
                       "email here, the first time you select it. Notes for accounts already on this "
                       "computer aren\u2019t changed."),
        {QStringLiteral("Link Notes"), QStringLiteral("Not Now")}};
}

// The store, preferences and alerts are held by reference across suspensions, so they must outlive
// the task.
QCoro::Task<void> RestoredAccounts::offer(NoteStoreActor& store, PreferencesStore& preferences,
                                          Alerting& alerts, Live live, std::function<void()> linked) {
    QSet<QString> restored;
    try {
        restored = co_await store.accountKeys();
    } catch (...) {
        co_return;
    }
    const auto others = co_await foreign(std::move(restored), std::move(live));
    // No value means the accounts could not be listed, and an empty set means nothing is foreign.
    // Neither leads to a question.
    if (!others || others->isEmpty()) co_return;
    // 0 is the position of "Link Notes" in the buttons of prompt(), so changing their order there
    // changes what this test means.
    if (alerts.ask(prompt()) != 0) co_return;
    QSet<QString> adoptable = *others;
    // link() replaces the stored set, so keys agreed to earlier are added back here. Without this
    // a second restore would drop those still waiting.
    for (const QString& key : preferences.adoptableAccounts()) adoptable.insert(key);
    try {
        co_await link(std::move(adoptable), store, preferences);
    } catch (...) {
        // The preferences hold the set already; the next launch hands it to the store.
        co_return;
    }
    if (linked) linked();
}

// With A and B restored and " A " listed, the key is trimmed, A is removed and B is left. An empty
// list makes every restored key foreign, while a failed one gives no value.
QCoro::Task<std::optional<QSet<QString>>> RestoredAccounts::foreign(QSet<QString> restored, Live live) {
    QStringList listed;
    try {
        listed = co_await live();
    } catch (...) {
        co_return std::nullopt;
    }
    for (const QString& raw : listed) {
        const QString key = Text::trimmedWhitespaceAndNewlines(raw);
        if (counts(key)) restored.remove(key);
    }
    co_return restored;
}

QCoro::Task<void> RestoredAccounts::link(QSet<QString> accounts, NoteStoreActor& store,
                                         PreferencesStore& preferences) {
    preferences.setAdoptableAccounts(toSet(accounts));
    // Called on the store's thread; the set goes to the preferences on their own thread,
    // as an event for them (dropped if they are gone by then).
    PreferencesStore* target = &preferences;
    co_await store.setAdoptableAccounts(std::move(accounts), [target](const QSet<QString>& remaining) {
        // `remaining` is a reference that may end with the callback, so the queued call carries
        // its own copy.
        QMetaObject::invokeMethod(
            target, [target, remaining] { target->setAdoptableAccounts(toSet(remaining)); },
            Qt::QueuedConnection);
    });
}

void RestoredAccounts::relink(NoteStoring& store, PreferencesStore& preferences) {
    auto* actor = dynamic_cast<NoteStoreActor*>(&store);
    if (!actor) return;
    // The keys are copied out first, because link() sets the same preference this reference comes
    // from.
    const auto& stored = preferences.adoptableAccounts();
    QSet<QString> accounts(stored.begin(), stored.end());
    // The set, store and preferences are parameters and not captures: the lambda object is gone
    // after this statement, while its coroutine may still be suspended. Nobody awaits the task, so
    // a failure ends inside it.
    [](QSet<QString> accounts, NoteStoreActor& store, PreferencesStore& preferences) -> QCoro::Task<void> {
        try {
            co_await link(std::move(accounts), store, preferences);
        } catch (...) {
        }
    }(std::move(accounts), *actor, preferences);
}

RestoredAccounts::Live RestoredAccounts::mailAccounts() {
    return []() -> QCoro::Task<QStringList> {
        // The source is a local of the coroutine, which keeps it alive while the mailboxes are
        // awaited. An account with several mailboxes is listed several times, which foreign()
        // tolerates.
        const auto source = MailScanSource::system();
        const QList<ScanMailbox> mailboxes = co_await source->mailboxes();
        QStringList accounts;
        for (const ScanMailbox& mailbox : mailboxes) accounts.push_back(mailbox.accountID);
        co_return accounts;
    };
}

}  // namespace vantel
