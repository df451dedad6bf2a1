// The model behind the Safety Copies window: the listing of the unencrypted database
// copies in the Backups folder, the user's ticks, the plan that waits for confirmation,
// the deletion and every sentence the window shows about them. Listing and deleting run
// on a worker thread; all state lives on the main thread and changes only there.
#pragma once

#include "Notes/Database/SafetyCopyDeletionPlan.h"
#include "Notes/Database/SafetyCopyDeletionResult.h"
#include "Notes/Database/SafetyCopyInventory.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace vantel {

class SafetyCopiesModel final : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        enum class Kind { success, failure };
        Kind kind = Kind::success;
        QString text;
        bool operator==(const Outcome&) const = default;
    };

    // Gives the folder to list; may throw (the folder is then unreadable).
    using Directory = std::function<QString()>;

    explicit SafetyCopiesModel(Directory directory, QObject* parent = nullptr);

    const std::optional<SafetyCopyInventory>& inventory() const { return inventory_; }
    const std::optional<QString>& loadError() const { return loadError_; }
    bool isBusy() const { return isBusy_; }
    const std::optional<SafetyCopyDeletionPlan>& pendingDeletion() const { return pendingDeletion_; }
    const std::optional<Outcome>& outcome() const { return outcome_; }
    const QSet<QString>& selection() const { return selection_; }

    QCoro::Task<void> refresh();
    void setSelected(const QString& name, bool selected);
    void requestDeletion();
    QCoro::Task<void> confirmDeletion(SafetyCopyDeletionPlan plan);
    void cancelDeletion();
    void dismissOutcome();

    static QString failureSentence(std::exception_ptr error);
    static QString countPhrase(qsizetype n);
    static QString sizeText(std::int64_t bytes);
    static QString dateText(std::chrono::sys_seconds time);
    static Outcome outcome(const SafetyCopyDeletionResult& result);
    static QString detail(const SafetyCopy& copy, bool newestPreMigration);
    static QString summary(const SafetyCopyInventory& inventory);
    static QString confirmationMessage(const SafetyCopyDeletionPlan& plan);
    static QString confirmationTitle(const SafetyCopyDeletionPlan& plan);
    static QString kindTitle(SafetyCopy::Kind kind);

Q_SIGNALS:
    void changed();

private:
    void setOutcome(std::optional<Outcome> outcome);

    Directory directory_;
    std::optional<SafetyCopyInventory> inventory_;
    std::optional<QString> loadError_;
    bool isBusy_ = false;
    std::optional<SafetyCopyDeletionPlan> pendingDeletion_;
    std::optional<Outcome> outcome_;
    QSet<QString> selection_;
};

}  // namespace vantel
