// The tracker model's CSV export and import.
#include "Tracker/InternshipsModel.h"

#include "Notes/Organizer/OrganizerError.h"
#include "Notes/Organizer/TrackerImport.h"
#include "Tracker/TrackerCSV.h"

namespace vantel {

namespace {

// Only a count of exactly 1 takes the singular, so 0 reads "0 rows".
QString plural(int count, const char* one, const char* many) {
    return QString::fromUtf8(count == 1 ? one : many);
}

// Joins the first sentence with one more for each count that isn't zero. With 5 rows read, 3 added
// and 1 without a company it gives "Added 3 of 5 rows. The others were already here, or had a name
// Vantel can't use. 1 without a company was left out."
QString importSentence(int added, const TrackerImport::Result& result) {
    const int read = int(result.rows.size());
    QStringList parts{
        QStringLiteral("Added %1 of %2 %3.").arg(added).arg(read).arg(plural(read, "row", "rows"))};
    if (added < read)
        parts.append(QStringLiteral("The others were already here, or had a name Vantel can't use."));
    if (result.withoutCompany > 0)
        parts.append(QStringLiteral("%1 without a company %2 left out.")
                         .arg(result.withoutCompany)
                         .arg(plural(result.withoutCompany, "was", "were")));
    // The two phrases go in through one arg call, filling %2 and %3 together. For 2 bad dates this
    // reads "2 due dates weren't in YYYY-MM-DD form, so they were left blank."
    if (result.badDates > 0)
        parts.append(QStringLiteral("%1 due %2 in YYYY-MM-DD form, so %3 left blank.")
                         .arg(result.badDates)
                         .arg(plural(result.badDates, "date wasn't", "dates weren't"),
                              plural(result.badDates, "it was", "they were")));
    if (result.unusableDates > 0)
        parts.append(QStringLiteral("%1 due %2, so %3 left blank.")
                         .arg(result.unusableDates)
                         .arg(plural(result.unusableDates, "date isn't a day Vantel can use",
                                     "dates aren't days Vantel can use"),
                              plural(result.unusableDates, "it was", "they were")));
    return parts.join(u' ');
}

}  // namespace

QCoro::Task<QString> InternshipsModel::csv() {
    // Read once, before the wait, so that the stage of each exported item is judged at the same
    // moment.
    const Clock::WallTime now = clock_->now();
    // The coroutine holds its own copy of the flag, because the model may be destroyed while the
    // store works and its members can't be read then.
    const Alive alive = alive_;
    std::optional<std::vector<ApplicationSummary>> items;
    if (store_) {
        const QUuid shown = shownID();
        try {
            auto loading =
                store_->call([shown](TrackerServices s) { return s.applications.applications(shown, true); });
            items = co_await loading;
        } catch (...) {
            items.reset();  // the listed items stand in
        }
    }
    // The lines below read groups_, fields_ and other members, so a destroyed model must end the
    // export here, with an empty text.
    if (!*alive) co_return QString();
    // Items are missing when there is no store or the load failed. An empty result from the store
    // is still a result and doesn't bring in the listed items.
    if (!items) {
        items.emplace();
        for (const CompanyGroup& group : groups_)
            items->insert(items->end(), group.applications.begin(), group.applications.end());
    }
    co_return TrackerCSV::make(
        *items,
        [this, now](const ApplicationSummary& item) { return stageName(DisplayStage::of(item, now)); },
        isInternships(), fields_, values_, zone);
}

// Each outcome, failure included, comes back as a sentence for the user. The text is parsed
// completely before the store is called, so a file that can't be read changes nothing.
QCoro::Task<QString> InternshipsModel::importCSV(QString text) {
    if (!store_) co_return QStringLiteral("Vantel's notes database isn't open.");
    const bool builtin = isInternships();
    TrackerImport::Result result;
    try {
        result = TrackerImport::read(text, stages_, builtin);
    } catch (TrackerImport::Problem problem) {
        co_return TrackerImport::sentence(problem);
    }
    // Fixed before the wait, so the rows go to the tracker shown when the import began.
    const QUuid target = shownID();
    const QString fallbackRole = builtin ? QStringLiteral("Application") : QStringLiteral("Item");
    // In a shared tracker rows are placed as this member's own moves would be.
    std::optional<QString> author;
    std::optional<TeamRoles> roles;
    if (const auto context = sharingContext()) {
        author = context->me;
        roles = context->roles();
    }
    const Alive alive = alive_;
    int added = 0;
    try {
        auto importing =
            store_->call([rows = result.rows, target, fallbackRole, author, roles](TrackerServices s) {
                return s.applications.importItems(rows, target, fallbackRole, author, roles);
            });
        added = co_await importing;
    } catch (const OrganizerError& error) {
        // The store rolled the whole import back. A custom tracker without a stage of
        // its own has nowhere to put new items.
        if (!builtin && error.which() == OrganizerError::Case::notFound)
            co_return QStringLiteral("Add a stage to this tracker first, then import again.");
        co_return QStringLiteral("Vantel couldn't add these rows, so nothing was imported. Try again.");
    } catch (...) {
        co_return QStringLiteral("Vantel couldn't add these rows, so nothing was imported. Try again.");
    }
    // The rows are stored by now, so the count is still reported when the model is gone. The
    // sentence needs only locals; just the refresh has to be skipped.
    if (!*alive) co_return importSentence(added, result);
    auto reloading = refresh();
    co_await reloading;
    co_return importSentence(added, result);
}

}  // namespace vantel
