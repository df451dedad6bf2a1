// Checklist steps, custom fields and their values.
#include "Notes/Organizer/OrganizerError.h"
#include "Notes/RecordLimits.h"
#include "Support/Text.h"
#include "Tracker/InternshipsModelShapes.h"

namespace vantel {

QCoro::Task<void> InternshipsModel::setChecklistEntry(QUuid entry, bool done) {
    auto setting =
        noResult([entry, done](TrackerServices s) { s.applications.setChecklistEntry(entry, done); });
    co_await setting;
}

QCoro::Task<void> InternshipsModel::deleteChecklistEntry(QUuid entry) {
    auto deleting = noResult([entry](TrackerServices s) { s.applications.deleteChecklistEntry(entry); });
    co_await deleting;
}

// Why a step's text is refused, when that is its length; an empty one is simply not sent.
std::optional<QString> InternshipsModel::stepRefusal(const QString& text) {
    // The length is measured after whitespace is collapsed, so long runs of spaces don't count
    // against the limit.
    const QString cleaned = Text::collapseWhitespace(text);
    if (cleaned.isEmpty() || RecordLimits::fits(RecordLimits::checklistText, cleaned)) return std::nullopt;
    return QStringLiteral("Use a step of up to %1 characters.").arg(RecordLimits::checklistText.most);
}

QCoro::Task<void> InternshipsModel::renameChecklistEntry(QUuid entry, QString text) {
    // Set on each attempt, so a text that fits also clears the refusal left by an earlier one.
    setRefusal(stepRefusal(text));
    if (refusal_) co_return;
    auto renaming =
        noResult([entry, text](TrackerServices s) { s.applications.renameChecklistEntry(entry, text); });
    co_await renaming;
}

// Answers true only when the store handed back an id for the new step. A refusal, a missing store,
// no selected item or a failed call all answer false.
QCoro::Task<bool> InternshipsModel::addChecklistEntry(QString text) {
    if (!selected_ || !store_) co_return false;
    setRefusal(stepRefusal(text));
    // The length refusal comes first, and this one is tried only when there is none. The
    // comparison includes equality: with maxChecklistSteps steps already held, one more is
    // refused. Blank text gets no message about the limit.
    if (!refusal_ && checklist_.size() >= maxChecklistSteps && !Text::collapseWhitespace(text).isEmpty())
        setRefusal(QStringLiteral("An item holds at most %1 steps.").arg(maxChecklistSteps));
    if (refusal_) co_return false;
    auto adding = withResult([text, item = *selected_](TrackerServices s) {
        return s.applications.addChecklistEntry(text, item);
    });
    const std::optional<QUuid> added = co_await adding;
    co_return added.has_value();
}

QCoro::Task<bool> InternshipsModel::setFieldValue(std::optional<QString> value, QUuid field, QUuid item) {
    auto setting = withResult([value, field, item](TrackerServices s) {
        s.applications.setFieldValue(value, field, item);
        // The store call gives nothing back, so the body answers true itself. withResult then
        // yields true for a stored value and none for a failure, which value_or turns into false.
        return true;
    });
    const std::optional<bool> stored = co_await setting;
    co_return stored.value_or(false);
}

QCoro::Task<void> InternshipsModel::moveField(QUuid field, int offset) {
    auto moving = noResult([field, offset](TrackerServices s) { s.applications.moveField(field, offset); });
    co_await moving;
}

QCoro::Task<void> InternshipsModel::deleteField(QUuid field) {
    auto deleting = noResult([field](TrackerServices s) { s.applications.deleteField(field); });
    co_await deleting;
}

// Only reads, so no refresh follows, and no member is touched after the wait, so the alive flag
// isn't needed. None means the count isn't known, which callers must keep apart from a count of 0.
QCoro::Task<std::optional<int>> InternshipsModel::valueCount(QUuid field) {
    if (!store_) co_return std::nullopt;
    try {
        auto counting = store_->call([field](TrackerServices s) { return s.applications.valueCount(field); });
        const int count = co_await counting;
        co_return count;
    } catch (...) {
    }
    co_return std::nullopt;
}

// Doesn't go through noResult, which would swallow the error: a failure in the store is thrown on
// to the caller, without raising actionFailed and without a refresh.
QCoro::Task<void> InternshipsModel::renameField(QUuid field, QString name) {
    if (!store_) co_return;
    const Alive alive = alive_;
    auto renaming =
        store_->call([field, name](TrackerServices s) { s.applications.renameField(field, name); });
    co_await renaming;
    if (!*alive) co_return;
    auto pass = refresh();
    co_await pass;
}

QCoro::Task<QUuid> InternshipsModel::addField(QString name, ItemFieldKind kind) {
    // The caller is owed an id and there is no empty answer to give, so a missing store is thrown
    // as an error, as a failure of the call itself is.
    if (!store_) throw OrganizerError(OrganizerError::Case::notFound);
    const Alive alive = alive_;
    const QUuid target = shownID();
    auto adding = store_->call(
        [name, kind, target](TrackerServices s) { return s.applications.addField(name, kind, target); });
    const QUuid id = co_await adding;
    // The field exists in the store whether or not the model survived, so its id is still
    // returned.
    if (!*alive) co_return id;
    auto pass = refresh();
    co_await pass;
    co_return id;
}

}  // namespace vantel
