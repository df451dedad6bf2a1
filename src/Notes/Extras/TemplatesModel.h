// The note templates or the reply snippets, as the views list them, and the changes the
// views make to them through the organizer store. The environment builds one of each for
// the life of the process; without a store both stay unavailable and empty.
//
// The model never shows a message: every failure of the store is absorbed and reported
// only as the operation's result, and every change that reached the store ends with a
// reload, so the list is what the database holds. Main thread only; the store's work
// runs on its own thread and is awaited. Overlapping refreshes: the last to finish wins.
#pragma once

#include "Notes/Models/OrganizerCaller.h"
#include "Notes/Organizer/NoteTemplateRecord.h"
#include "Notes/Organizer/SnippetServing.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QClipboard;

namespace vantel {

class Defaults;

using SnippetCaller = ServiceCaller<SnippetServing&>;

class TemplatesModel final : public QObject {
    Q_OBJECT

public:
    struct Starter {
        QString name;
        QString body;
    };
    // Offered once, on the first launch that finds no snippets.
    static const std::vector<Starter>& starterSnippets();
    static inline const QString startersAddedKey = QStringLiteral("tobrenz.snippets.startersAdded");

    // The templates instance and the snippets instance; a null store: unavailable.
    static std::unique_ptr<TemplatesModel> templates(std::shared_ptr<OrganizerCaller> store,
                                                     QObject* parent = nullptr);
    static std::unique_ptr<TemplatesModel> snippets(std::shared_ptr<SnippetCaller> store,
                                                    QObject* parent = nullptr);

    // In store order: sort key, then name key, then id. Empty until the first refresh.
    const std::vector<NoteTemplateRecord>& records() const { return records_; }
    bool isSnippets() const { return isSnippets_; }
    bool isAvailable() const { return available_; }

    QCoro::Task<void> refresh();
    // The new record, or nothing (unavailable, a refused body, name or store failure).
    QCoro::Task<std::optional<NoteTemplateRecord>> create(QString name, QString body);
    QCoro::Task<bool> rename(QUuid id, QString name);
    QCoro::Task<bool> update(QUuid id, QString body);
    // The outcome is not reported; the list is reloaded either way.
    QCoro::Task<void> remove(QUuid id);
    // Puts the loaded record's body, exactly, on the clipboard; nothing for an unknown id.
    void copy(const QUuid& id, QClipboard* clipboard) const;
    // On the snippets instance only: the starters, once per user (see startersAddedKey).
    QCoro::Task<void> addStarterSnippetsIfNeeded(Defaults& defaults);

Q_SIGNALS:
    void recordsChanged();

private:
    // The store's operations for one table.
    struct Library {
        std::function<QCoro::Task<std::vector<NoteTemplateRecord>>()> list;
        std::function<QCoro::Task<NoteTemplateRecord>(QString, QString)> make;
        std::function<QCoro::Task<NoteTemplateRecord>(QUuid, QString)> setBody;
        std::function<QCoro::Task<NoteTemplateRecord>(QUuid, QString)> setName;
        std::function<QCoro::Task<bool>(QUuid)> remove;
    };

    TemplatesModel(Library library, bool isSnippets, bool available, QObject* parent);
    void setRecords(std::vector<NoteTemplateRecord> records);

    std::vector<NoteTemplateRecord> records_;
    bool isSnippets_;
    bool available_;
    Library library_;
};

}  // namespace vantel
