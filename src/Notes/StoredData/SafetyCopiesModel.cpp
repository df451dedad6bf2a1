/*
 * Lists the safety copies, keeps the ticks, deletes what was confirmed and words the results. File
 * work goes to the thread pool, and a QPointer tells after the wait whether the model still
 * exists. Deletion takes two steps: requestDeletion() turns the ticks into a plan and parks it,
 * then confirmDeletion() carries out the plan it is handed. The busy flag stays up until the
 * listing has been read again, so ticks and new requests are refused in between.
 */
#include "Notes/StoredData/SafetyCopiesModel.h"

#include "Notes/Database/SafetyCopies.h"
#include "Notes/Database/SafetyCopyError.h"
#include "Support/SkeletonDate.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentRun>

namespace vantel {

SafetyCopiesModel::SafetyCopiesModel(Directory directory, QObject* parent)
    : QObject(parent), directory_(std::move(directory)) {}

// Rethrows the exception to learn its type. A case without a sentence of its own and an exception
// of another type both end at the general sentence on the last line. It reads no member, which
// lets the worker lambdas call it too.
QString SafetyCopiesModel::failureSentence(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SafetyCopyError& failure) {
        switch (failure.which()) {
            case SafetyCopyError::Case::notAFolder:
                return QStringLiteral(
                    "The Backups location is not a plain folder, so Vantel won't look inside it.");
            case SafetyCopyError::Case::nothingSelected:
                return QStringLiteral("No copy is selected.");
            case SafetyCopyError::Case::notASafetyCopy:
                return QStringLiteral("The selection includes a file that is not a listed safety copy.");
            default:
                break;
        }
    } catch (...) {
    }
    return QStringLiteral("The Backups folder could not be read.");
}

QString SafetyCopiesModel::countPhrase(qsizetype n) {
    return n == 1 ? QStringLiteral("1 copy") : QString::number(n) + QStringLiteral(" copies");
}

QString SafetyCopiesModel::sizeText(std::int64_t bytes) {
    // Zero is worded by hand; other sizes use steps of 1000, so 1500 bytes reads "1.5 kB" in an
    // English locale.
    if (bytes == 0) return QStringLiteral("Zero bytes");
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString SafetyCopiesModel::dateText(std::chrono::sys_seconds time) {
    // The seconds since 1970 are passed on as milliseconds: 60 becomes 60000.
    return shownDayAndTime(std::int64_t(time.time_since_epoch().count()) * 1000,
                           QTimeZone::systemTimeZoneId(), QLocale());
}

QString SafetyCopiesModel::kindTitle(SafetyCopy::Kind kind) {
    // There is no default label, so a compiler can warn when a new kind has no title; a value
    // outside the cases gets an empty one.
    switch (kind) {
        case SafetyCopy::Kind::preMigration:
            return QStringLiteral("Before a database upgrade");
        case SafetyCopy::Kind::preRestore:
            return QStringLiteral("Before a restore");
        case SafetyCopy::Kind::preIdentityRepair:
            return QStringLiteral("Before a message identity repair");
    }
    return {};
}

// Two deleted and one left gives "Deleted 2 copies (…). 1 copy was not deleted because it changed
// after the list was made. The list has been refreshed." The last sentence relies on
// confirmDeletion() calling refresh() after this.
SafetyCopiesModel::Outcome SafetyCopiesModel::outcome(const SafetyCopyDeletionResult& result) {
    const qsizetype deleted = result.deleted.size();
    const qsizetype left = result.notDeleted.size();
    QString text = QStringLiteral("Deleted ") + countPhrase(deleted) + QStringLiteral(" (") +
                   sizeText(result.freedBytes) + QStringLiteral(").");
    if (left == 0) return {Outcome::Kind::success, text};
    text += QStringLiteral(" ") + countPhrase(left) +
            (left == 1 ? QStringLiteral(" was") : QStringLiteral(" were")) +
            QStringLiteral(" not deleted because ") +
            (left == 1 ? QStringLiteral("it") : QStringLiteral("they")) +
            QStringLiteral(" changed after the list was made. The list has been refreshed.");
    // A partial deletion still counts as success; it is a failure only when copies were left and
    // none was deleted.
    return {deleted == 0 ? Outcome::Kind::failure : Outcome::Kind::success, text};
}

QString SafetyCopiesModel::detail(const SafetyCopy& copy, bool newestPreMigration) {
    QStringList parts{dateText(copy.createdAt), sizeText(copy.size)};
    // A copy without a known schema version just has one part fewer, with no gap between the dots.
    if (copy.schemaVersion)
        parts << QStringLiteral("database version ") + QString::number(*copy.schemaVersion);
    if (newestPreMigration) parts << QStringLiteral("newest pre-upgrade copy");
    return parts.join(QStringLiteral(" · "));
}

QString SafetyCopiesModel::summary(const SafetyCopyInventory& inventory) {
    std::int64_t total = 0;
    for (const SafetyCopy& copy : inventory.copies) total += copy.size;
    return countPhrase(qsizetype(inventory.copies.size())) + QStringLiteral(", ") + sizeText(total) +
           QStringLiteral(" in total.");
}

QString SafetyCopiesModel::confirmationTitle(const SafetyCopyDeletionPlan& plan) {
    return QStringLiteral("Permanently delete ") + countPhrase(qsizetype(plan.copies.size())) +
           QStringLiteral("?");
}

QString SafetyCopiesModel::confirmationMessage(const SafetyCopyDeletionPlan& plan) {
    std::int64_t total = 0;
    for (const SafetyCopy& copy : plan.copies) total += copy.size;
    QString text =
        QStringLiteral("This permanently deletes ") + countPhrase(qsizetype(plan.copies.size())) +
        QStringLiteral(" (") + sizeText(total) +
        QStringLiteral(") from this computer. They do not go to the Trash, and this can't be undone.");
    if (plan.removesNewestPreMigrationCopy)
        text += QStringLiteral(
            " This includes the newest pre-upgrade copy: the only way back to your notes as they were before "
            "Vantel last upgraded its database.");
    return text;
}

void SafetyCopiesModel::setOutcome(std::optional<Outcome> outcome) {
    // An equal outcome sends no signal, so dismissing when nothing is shown does not make the
    // window rebuild.
    if (outcome_ == outcome) return;
    outcome_ = std::move(outcome);
    Q_EMIT changed();
}

QCoro::Task<void> SafetyCopiesModel::refresh() {
    QPointer<SafetyCopiesModel> self(this);
    QString folder;
    try {
        folder = directory_();
    } catch (...) {
        // The old listing and the ticks go together with the error, so nothing can be deleted from
        // a listing that could not be confirmed.
        inventory_.reset();
        selection_.clear();
        loadError_ = failureSentence(std::current_exception());
        Q_EMIT changed();
        co_return;
    }
    // Worker-thread failures come back as their sentence: a thread pool hands on only
    // exceptions of its own kind.
    using Listing = std::pair<std::optional<SafetyCopyInventory>, std::optional<QString>>;
    // The folder is captured by value and the lambda touches no member, so the model may be
    // destroyed while the listing runs.
    QFuture<Listing> listing = QtConcurrent::run([folder]() -> Listing {
        try {
            return {SafetyCopies::inventory(folder), std::nullopt};
        } catch (...) {
            return {std::nullopt, failureSentence(std::current_exception())};
        }
    });
    Listing result = co_await listing;
    if (!self) co_return;
    if (result.first) {
        QSet<QString> names;
        for (const SafetyCopy& copy : result.first->copies) names.insert(copy.name);
        const qsizetype ticked = selection_.size();
        // Drops ticks whose copies are gone. Intersecting can only shrink the set, so an equal
        // size afterwards means equal ticks: with A and B ticked and B and C listed, only B stays
        // and the size goes from 2 to 1.
        selection_.intersect(names);
        // When listing, error state and ticks are all as before, no signal is sent. The comparison
        // has to come before the move below, which empties the result.
        if (inventory_ == result.first && !loadError_ && ticked == selection_.size()) co_return;
        inventory_ = std::move(result.first);
        loadError_.reset();
    } else {
        inventory_.reset();
        selection_.clear();
        loadError_ = result.second;
    }
    Q_EMIT changed();
}

void SafetyCopiesModel::setSelected(const QString& name, bool selected) {
    // The ticks are frozen while a deletion runs. The next check ends a repeated value without a
    // signal.
    if (isBusy_) return;
    if (selected == selection_.contains(name)) return;
    if (selected)
        selection_.insert(name);
    else
        selection_.remove(name);
    Q_EMIT changed();
}

void SafetyCopiesModel::requestDeletion() {
    if (isBusy_ || !inventory_) return;
    setOutcome(std::nullopt);
    try {
        // The plan is made from the listing on screen and only parked here; nothing is deleted
        // yet. If planning throws, the reason becomes a failure outcome instead.
        pendingDeletion_ = inventory_->planDeletion(selection_);
        Q_EMIT changed();
    } catch (...) {
        setOutcome(Outcome{Outcome::Kind::failure, QStringLiteral("Nothing was deleted. ") +
                                                       failureSentence(std::current_exception())});
    }
}

void SafetyCopiesModel::cancelDeletion() {
    if (!pendingDeletion_) return;
    pendingDeletion_.reset();
    Q_EMIT changed();
}

void SafetyCopiesModel::dismissOutcome() {
    setOutcome(std::nullopt);
}

// The plan comes by value because the coroutine outlives the caller's statement and clears
// pendingDeletion_ on its way.
QCoro::Task<void> SafetyCopiesModel::confirmDeletion(SafetyCopyDeletionPlan plan) {
    if (isBusy_) co_return;
    QPointer<SafetyCopiesModel> self(this);
    pendingDeletion_.reset();
    isBusy_ = true;
    Q_EMIT changed();
    using Deletion = std::pair<std::optional<SafetyCopyDeletionResult>, std::optional<QString>>;
    QFuture<Deletion> deleting = QtConcurrent::run([plan]() -> Deletion {
        try {
            return {SafetyCopies::deleteCopies(plan), std::nullopt};
        } catch (...) {
            return {std::nullopt, failureSentence(std::current_exception())};
        }
    });
    const Deletion deletion = co_await deleting;
    if (!self) co_return;
    std::optional<Outcome> result;
    if (deletion.first) {
        // Only names that were really deleted lose their tick here; refresh() then checks the
        // remaining ticks against the new listing.
        for (const QString& name : deletion.first->deleted) selection_.remove(name);
        result = outcome(*deletion.first);
    } else {
        result = Outcome{Outcome::Kind::failure,
                         QStringLiteral("Nothing was deleted. ") + deletion.second.value_or(QString())};
    }
    if (!self) co_return;
    // Set without setOutcome(), so no signal goes out at this point; the one at the end covers the
    // case where refresh() finds nothing changed and stays silent.
    outcome_ = result;
    auto refreshing = refresh();
    co_await refreshing;
    if (!self) co_return;
    isBusy_ = false;
    Q_EMIT changed();
}

}  // namespace vantel
