// Company changes, the company summary, opened emails, sender profiles and the export.
#include "Home/Export/ThreadExport.h"
#include "Home/Model/HomeModel.h"

#include <QPromise>

namespace vantel {

// Turns a member pointer such as &HomeServices::people into a function that runs a body against
// that service on the store's thread and answers with a future. A PersonProfileModel gets its
// services this way without holding HomeServices itself. The function keeps a bare pointer to the
// caller this model owns, so it may be called only while that caller lives.
template <typename Service>
ServiceCalls<Service> HomeModel::callsOf(Service* HomeServices::* member) const {
    HomeCaller* store = store_.get();
    return [store, member](std::function<void(Service&)> body) {
        // A QPromise can only be moved; the shared pointer keeps the lambda holding it copyable,
        // and keeps the promise alive until the job has run.
        auto promise = std::make_shared<QPromise<void>>();
        QFuture<void> future = promise->future();
        // Must come before post: the job runs on another thread and may call finish before this
        // function has returned.
        promise->start();
        store->post([promise, member, body = std::move(body)](const HomeServices& services) {
            try {
                // The pointer is not checked here, so callsOf may be used only for a service that
                // offer_ reports; profile() looks before it asks.
                body(*(services.*member));
            } catch (...) {
                // Carries the failure to whoever awaits the future instead of letting it escape on
                // the store's thread.
                promise->setException(std::current_exception());
            }
            // Reached after a failure too, so the future ends either way.
            promise->finish();
        });
        return future;
    };
}

QCoro::Task<void> HomeModel::move(std::vector<QUuid> emails, QUuid thread) {
    if (!offer_.threads) co_return;
    // The IDs are captured by value because the job runs later, on the store's thread. Failures
    // leave the body as exceptions, so reaching the end answers true.
    auto writing = write([emails, thread](const HomeServices& s) {
        s.threads->move(emails, thread);
        return true;
    });
    co_await writing;
}

QCoro::Task<void> HomeModel::split(std::vector<QUuid> emails, QString name) {
    if (!offer_.threads) co_return;
    // The store makes the company and moves the emails in one write, and refuses a split
    // that moves nothing; splitting off no emails leaves nothing behind, so it is no failure.
    if (emails.empty()) {
        auto loading = reload();
        co_await loading;
        co_return;
    }
    auto writing =
        write([emails, name](const HomeServices& s) { return s.threads->newThread(name, emails); });
    co_await writing;
}

QCoro::Task<void> HomeModel::merge(QUuid source, QUuid target) {
    if (!offer_.threads) co_return;
    // Merging a company into itself sends no write; the lists are only read again.
    if (source == target) {
        auto loading = reload();
        co_await loading;
        co_return;
    }
    auto writing = write([source, target](const HomeServices& s) {
        s.threads->merge(source, target);
        return true;
    });
    co_await writing;
}

QCoro::Task<void> HomeModel::rename(QUuid thread, QString name) {
    if (!offer_.threads) co_return;
    auto writing = write([thread, name](const HomeServices& s) {
        s.threads->rename(thread, name);
        return true;
    });
    co_await writing;
}

QCoro::Task<void> HomeModel::remove(QUuid email) {
    if (!offer_.threads) co_return;
    auto writing = write([email](const HomeServices& s) {
        s.threads->remove(email);
        return true;
    });
    co_await writing;
}

QCoro::Task<bool> HomeModel::saveCompanyNote(QString text, std::optional<QUuid> company) {
    // The selection is read before the job is posted, so choosing another company meanwhile cannot
    // redirect the text.
    if (!company) company = selectedThread_;
    if (!offer_.people || !company) co_return false;
    const QUuid thread = *company;
    auto writing = write(
        [thread, text](const HomeServices& s) {
            s.people->setCompanyNote(thread, text);
            return true;
        },
        false);
    co_return co_await writing;
}

QCoro::Task<void> HomeModel::clearRecentlyViewed() {
    if (!offer_.people) co_return;
    // A copy of the shared flag outlives the model, whose destructor sets it to false. After an
    // await it must be read before any member is touched.
    std::shared_ptr<bool> alive = alive_;
    // A failure here is not worth a notice: the reload shows what is stored.
    auto clearing = attempt([](const HomeServices& s) { return s.people->clearViews(); });
    co_await clearing;
    if (!*alive) co_return;
    auto loading = reload();
    co_await loading;
}

QCoro::Task<std::unique_ptr<PersonProfileModel>> HomeModel::profile(ThreadItem email) {
    if (!offer_.people) co_return std::unique_ptr<PersonProfileModel>();
    std::shared_ptr<bool> alive = alive_;
    const QUuid id = email.id;
    auto reading = attempt([id](const HomeServices& s) { return s.people->senderKey(id); });
    const auto key = co_await reading;
    // Two layers: the outer optional is empty when the read failed, the inner one when there is no
    // sender key for this email. Both give a null profile, as does a missing people service.
    if (!*alive || !key || !*key) co_return std::unique_ptr<PersonProfileModel>();
    co_return std::make_unique<PersonProfileModel>(
        **key, callsOf(&HomeServices::people),
        offer_.applications ? callsOf(&HomeServices::applications) : ServiceCalls<ApplicationServing>());
}

QCoro::Task<std::optional<QString>> HomeModel::exportThreadMarkdown(QTimeZone zone) {
    if (!selectedThread_ || !offer_.emailTags) co_return std::nullopt;
    const auto thread = std::find_if(threads_.begin(), threads_.end(),
                                     [&](const ThreadSummary& t) { return t.id == *selectedThread_; });
    if (thread == threads_.end()) co_return std::nullopt;
    // Copied before the await, because a refresh may replace threads_ meanwhile and leave the
    // iterator dangling.
    const QString name = thread->name;
    std::vector<QUuid> ids;
    for (const ThreadItem& item : items_) ids.push_back(item.id);
    std::shared_ptr<bool> alive = alive_;
    auto reading = attempt([ids](const HomeServices& s) { return s.emailTags->noteTexts(ids); });
    const auto notes = co_await reading;
    // Without the notes the document would say "no note" under every email: no export.
    if (!*alive || !notes) co_return std::nullopt;
    // The names come in the order of tags_, not in the order of the email's own tag IDs, because
    // tagsOn walks tags_.
    const auto tagNames = [this](const ThreadItem& item) {
        QStringList names;
        for (const TagRecord& tag : tagsOn(item)) names << tag.name;
        return names;
    };
    co_return ThreadExport::markdown(name, items_, *notes, tagNames, zone);
}

}  // namespace vantel
