// Tags on emails, the tags themselves, the premade tags and ticking a to-do off.
#include "Home/Model/HomeModel.h"
#include "Notes/Organizer/OrganizerNaming.h"

namespace vantel {

QStringList HomeModel::premadeTags() {
    return {tr("Follow up"), tr("Important"), tr("Referral"), tr("Personal")};
}

// Writes go out one at a time and in no set order, since `emails` is a hash set. The reload at the
// end runs after a failure too, because the emails written before it have already changed.
QCoro::Task<void> HomeModel::setTag(QUuid tag, QSet<QUuid> emails, bool attached) {
    if (!offer_.emailTags) co_return;
    // The local copy keeps the flag readable after a suspension, even when the model is gone by
    // then. After each co_await the flag is checked before a member is touched.
    std::shared_ptr<bool> alive = alive_;
    // One write per email; the first failure leaves the rest untouched.
    for (const QUuid& email : emails) {
        auto tagging = attempt([tag, email, attached](const HomeServices& s) {
            s.emailTags->setEmailTag(tag, email, attached);
            return true;
        });
        const auto storedAnswer = co_await tagging;
        const bool stored = storedAnswer.has_value();
        if (!*alive) co_return;
        if (!stored) {
            setActionFailed(true);
            break;
        }
    }
    auto loading = reload();
    co_await loading;
}

// The direction comes from the row handed in, not from the store: a row that lists the tag loses
// it, any other gains it.
QCoro::Task<void> HomeModel::toggle(QUuid tag, ThreadItem email) {
    if (!offer_.emailTags) co_return;
    const bool attach = !email.tagIDs.contains(tag);
    const QUuid id = email.id;
    auto writing = write([tag, id, attach](const HomeServices& s) {
        s.emailTags->setEmailTag(tag, id, attach);
        return true;
    });
    co_await writing;
}

// Gives back the tag that goes by this name, making it only when none does, and attaches it to
// `email` when one is given. Nothing comes back when the name cleans to nothing, there is no
// organizer, a step fails or the model goes away meanwhile.
QCoro::Task<std::optional<TagRecord>> HomeModel::createTag(QString name, std::optional<ThreadItem> email) {
    const std::optional<QString> clean = OrganizerNaming::cleanName(name);
    if (!offer_.organizer || !clean) co_return std::nullopt;
    const QString key = OrganizerNaming::nameKey(*clean);
    std::shared_ptr<bool> alive = alive_;
    // Names are compared by their keys, so a tag counts as the same one whenever nameKey() gives
    // equal results, even if the spelling differs.
    const auto named = [&](const std::vector<TagRecord>& tags) -> std::optional<TagRecord> {
        for (const TagRecord& tag : tags)
            if (OrganizerNaming::nameKey(tag.name) == key) return tag;
        return std::nullopt;
    };
    // Shared ending for a failed step. It touches the model, so callers check `alive` first. The
    // captures are references into this coroutine's frame, which stays in place because each
    // caller awaits the result.
    const auto fail = [&]() -> QCoro::Task<std::optional<TagRecord>> {
        setActionFailed(true);
        auto loading = reload();
        co_await loading;
        co_return std::nullopt;
    };

    auto reading = attempt([](const HomeServices& s) { return s.organizer->tags(); });
    auto tags = co_await reading;
    if (!*alive) co_return std::nullopt;
    if (!tags) co_return co_await fail();
    if (const auto existing = named(*tags); existing && existing->id == hidden()) {
        // The name is taken by a tag in its undo window: that delete goes through now.
        auto committing = deletes_->commitNow();
        co_await committing;
        if (!*alive) co_return std::nullopt;
    }
    // The list is read afresh because the commit above may have removed the tag: the earlier list
    // would still hold it, and its id would be returned for a tag that no longer exists.
    auto again = attempt([](const HomeServices& s) { return s.organizer->tags(); });
    tags = co_await again;
    if (!*alive) co_return std::nullopt;
    if (!tags) co_return co_await fail();
    std::optional<TagRecord> tag = named(*tags);
    if (!tag) {
        auto creating =
            attempt([clean](const HomeServices& s) { return s.organizer->createTag(*clean, std::nullopt); });
        tag = co_await creating;
        if (!*alive) co_return std::nullopt;
        if (!tag) co_return co_await fail();
    }
    // An email that already carries the tag is not written again. A failure here leaves a newly
    // made tag in the store, and the caller gets nothing back.
    if (email && offer_.emailTags && !email->tagIDs.contains(tag->id)) {
        auto attaching = attempt([id = tag->id, emailID = email->id](const HomeServices& s) {
            s.emailTags->setEmailTag(id, emailID, true);
            return true;
        });
        const auto attachedAnswer = co_await attaching;
        const bool attached = attachedAnswer.has_value();
        if (!*alive) co_return std::nullopt;
        if (!attached) co_return co_await fail();
    }
    auto loading = reload();
    co_await loading;
    // No `alive` check is needed after the reload, as only the local `tag` is used from here on.
    co_return tag;
}

// The result tells whether the store took the name, and it is returned even when the model is
// gone. The lists are reloaded after a failed rename as well.
QCoro::Task<bool> HomeModel::renameTag(QUuid tag, QString name) {
    if (!offer_.organizer) co_return false;
    std::shared_ptr<bool> alive = alive_;
    auto renaming = attempt([tag, name](const HomeServices& s) { return s.organizer->renameTag(tag, name); });
    const auto renamedAnswer = co_await renaming;
    const bool renamed = renamedAnswer.has_value();
    if (!*alive) co_return renamed;
    auto loading = reload();
    co_await loading;
    co_return renamed;
}

QCoro::Task<void> HomeModel::setColor(std::optional<QString> color, QUuid tag) {
    if (!offer_.organizer) co_return;
    auto writing = write(
        [color, tag](const HomeServices& s) {
            s.organizer->setTagColor(tag, color);
            return true;
        },
        false);
    co_await writing;
}

// `tickTask` is a callable that may be unset, and then nothing happens. A refused tick raises the
// action flag and skips the reload.
QCoro::Task<void> HomeModel::tick(SenderTask task) {
    if (!tickTask) co_return;
    std::shared_ptr<bool> alive = alive_;
    auto ticking = tickTask(std::move(task));
    const bool ticked = co_await ticking;
    if (!*alive) co_return;
    if (!ticked) {
        setActionFailed(true);
        co_return;
    }
    auto loading = reload();
    co_await loading;
}

// Runs at each call until one attempt succeeds, since the key is stored only after that.
// `defaults` is a reference used after a suspension, so it must outlive this coroutine.
QCoro::Task<void> HomeModel::addPremadeTagsIfNeeded(Defaults& defaults) {
    if (!offer_.emailTags || defaults.boolean(QString::fromLatin1(premadeTagsKey))) co_return;
    std::shared_ptr<bool> alive = alive_;
    auto adding = attempt(
        [names = premadeTags()](const HomeServices& s) { return s.emailTags->addPremadeTags(names); });
    const auto addedAnswer = co_await adding;
    const bool added = addedAnswer.has_value();
    if (!*alive) co_return;
    if (added) {
        defaults.set(QString::fromLatin1(premadeTagsKey), true);
    } else {
        // The next start tries again; names made already are skipped then.
        assign(failed_, true, &HomeModel::failedChanged);
    }
    auto loading = reload();
    co_await loading;
}

}  // namespace vantel
