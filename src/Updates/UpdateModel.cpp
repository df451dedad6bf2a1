/*
 * Runs update checks and the download that may follow, and holds the resulting state. checkIfDue
 * and checkNow apply their own conditions and then share check, which reads the feed, finds the
 * newest version and awaits the user's choice; choosing install leads into download. The setters
 * emit changed only on a real difference. The model may be destroyed during an await, so check and
 * download watch it through a QPointer and touch members afterwards only while it is set.
 */
#include "Updates/UpdateModel.h"

#include "Platform/Defaults.h"
#include "Support/Clock.h"
#include "Updates/UpdateDownload.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace vantel {

namespace {

constexpr qint64 oneDayMilliseconds = 86'400'000;

using Kind = UpdateDownloadError::Kind;

// The checksum and the move, off the main thread: the final path, or why it failed.
struct Placed {
    std::optional<QString> file;
    Kind error = Kind::failed;
};

// Meant for a pool thread, so it takes all it needs as arguments. The file is moved only after its
// checksum matched; the error in the last result counts only when no path came back.
Placed verifyAndPlace(const QString& partial, const QString& folder, const SemanticVersion& version,
                      const QString& expected) {
    try {
        if (UpdateDownload::sha256Hex(partial) != expected) return {std::nullopt, Kind::mismatch};
    } catch (const std::exception&) {
        return {std::nullopt, Kind::failed};
    }
    return {UpdateDownload::moveIntoPlace(partial, folder, version), Kind::failed};
}

}  // namespace

UpdateModel::UpdateModel(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      current_(dependencies.current),
      host_(std::move(dependencies.host)),
      feed_(dependencies.feed),
      defaults_(dependencies.defaults),
      clock_(dependencies.clock),
      alerts_(dependencies.alerts),
      open_(std::move(dependencies.open)),
      downloader_(dependencies.downloader),
      folder_(std::move(dependencies.folder)) {
    // With nothing stored, automatic checks are on.
    automatic_ = defaults_.storedBoolean(automaticKey).value_or(true);
}

bool UpdateModel::offline() const {
    return defaults_.boolean(offlineKey);
}

void UpdateModel::setAutomatic(bool on) {
    if (defaults_.objectIsForced(automaticKey)) return;
    // Stored even when the value in use is the same, so that a default becomes an explicit
    // setting.
    defaults_.set(automaticKey, on);
    if (automatic_ == on) return;
    automatic_ = on;
    Q_EMIT changed();
}

void UpdateModel::setStatus(UpdateStatus status) {
    if (status_ == status) return;
    status_ = std::move(status);
    Q_EMIT changed();
}

void UpdateModel::setInstall(UpdateInstall install) {
    if (install_ == install) return;
    install_ = std::move(install);
    Q_EMIT changed();
}

void UpdateModel::setLatest(std::optional<SemanticVersion> latest) {
    if (latest_ == latest) return;
    latest_ = latest;
    Q_EMIT changed();
}

QCoro::Task<void> UpdateModel::checkIfDue() {
    if (!automatic_ || offline() || !current_) co_return;
    if (const auto last = defaults_.date(lastCheckKey)) {
        // A last check in the future counts as recent, so a clock set back does not check at every
        // activation.
        const qint64 since = clock_.nowMilliseconds() - last->toMSecsSinceEpoch();
        // A check 20 hours ago gives 72,000,000 and ends here; one 25 hours ago gives 90,000,000
        // and goes on. A future date gives a negative number and ends here.
        if (since < oneDayMilliseconds) co_return;
    }
    co_await check(false);
}

QCoro::Task<void> UpdateModel::checkNow() {
    if (defaults_.boolean(checkNowDisabledKey) || offline()) co_return;
    co_await check(true);
}

// Decides on the alert only. With 1.5.0 skipped, an offer of 1.5.0 stays quiet and 1.6.0 is shown.
// A manual check or a withdrawal notice ignores the skip, and a version that cannot be parsed
// counts in favour of showing.
bool UpdateModel::shows(const UpdateNotice& notice, bool manual) const {
    if (manual || notice.withdrawn) return true;
    const auto skippedText = defaults_.string(skippedKey);
    if (!skippedText) return true;
    const auto skipped = SemanticVersion::parse(*skippedText);
    const auto offered = SemanticVersion::parse(notice.version);
    return !skipped || !offered || *skipped < *offered;
}

QCoro::Task<void> UpdateModel::check(bool manual) {
    if (!current_ || !host_ || offline() || status_.kind == UpdateStatus::Kind::checking) co_return;
    // Set before the first await, so a second check that starts during the fetch sees it and
    // returns.
    setStatus({UpdateStatus::Kind::checking, {}});
    QPointer<UpdateModel> self = this;
    auto fetching = feed_.releases();
    const std::optional<std::vector<ReleaseInfo>> releases = co_await std::move(fetching);
    if (!self) co_return;
    if (!releases) {
        // The last check date stays as it was, so a failed fetch does not put off the next
        // automatic check by a day.
        setStatus({UpdateStatus::Kind::unreachable, {}});
        co_return;
    }
    defaults_.set(lastCheckKey, QDateTime::fromMSecsSinceEpoch(clock_.nowMilliseconds(), Qt::UTC));

    std::optional<SemanticVersion> latest;
    // Feed order does not matter: of 1.4.0, 1.10.0 and a withdrawn 1.11.0, the result is 1.10.0.
    // Versions that cannot be parsed are passed over, and latest stays empty when none is left.
    for (const ReleaseInfo& release : *releases) {
        if (release.withdrawn) continue;
        const auto version = SemanticVersion::parse(release.version);
        if (version && (!latest || *version > *latest)) latest = version;
    }
    setLatest(latest);

    const std::optional<UpdateNotice> notice = UpdateNotice::make(*releases, *current_);
    if (!notice) {
        setStatus({UpdateStatus::Kind::upToDate, {}});
        co_return;
    }
    setStatus(UpdateStatus::available(notice->version));
    // The status already names the available version; a skipped one only loses its alert.
    if (!shows(*notice, manual)) co_return;

    const bool owner = isTeamOwner && isTeamOwner();
    auto asking = alerts_.present(*notice, owner);
    const UpdateChoice choice = co_await std::move(asking);
    if (!self) co_return;
    switch (choice) {
        case UpdateChoice::install: {
            auto downloading = download(*notice);
            co_await std::move(downloading);
            break;
        }
        case UpdateChoice::download:
            openDownloadPage(notice->version);
            break;
        case UpdateChoice::later:
            break;
        case UpdateChoice::skip:
            // shows compares later offers with this value.
            defaults_.set(skippedKey, notice->version);
            break;
    }
}

void UpdateModel::openDownloadPage(const QString& version) {
    if (host_ && open_) open_(host_->downloadPage(version));
}

QCoro::Task<void> UpdateModel::download(UpdateNotice notice) {
    const std::optional<SemanticVersion> version = SemanticVersion::parse(notice.version);
    // Without verification data nothing is fetched, since the file could not be checked. No await
    // lies between the test for a running download and setInstall, so a second call cannot slip in
    // between.
    if (offline() || !notice.download || !version || !host_ ||
        install_.kind == UpdateInstall::Kind::downloading)
        co_return;
    setInstall(UpdateInstall::downloading(0));

    const QString partial = QDir(folder_).filePath(UpdateDownload::partialName(*version));
    const std::int64_t size = notice.download->size.value_or(0);
    // A listed size up to the maximum becomes the exact limit. A missing size counts as 0 and,
    // like one above the maximum, gives maximumFileSize.
    const std::int64_t limit = size > 0 && size <= maximumFileSize ? size : maximumFileSize;

    QPointer<UpdateModel> self = this;
    // Each report reaches the main thread on its own, maybe after the download ended; it
    // changes the state only while a download still runs.
    auto progress = [self](double fraction) {
        // Posted to the application object because the model may be gone by then; self is tested
        // only when the queued call runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, fraction] {
                if (self && self->install_.kind == UpdateInstall::Kind::downloading)
                    self->setInstall(UpdateInstall::downloading(fraction));
            },
            Qt::QueuedConnection);
    };

    // co_await is not allowed inside a catch block, so the failure is noted here and handled after
    // it.
    std::optional<Kind> error;
    try {
        auto fetching = downloader_.fetch(UpdateDownload::url(*host_, *version), partial, limit, progress);
        co_await std::move(fetching);
    } catch (const UpdateDownloadError& failure) {
        error = failure.kind();
    } catch (const std::exception&) {
        error = Kind::failed;
    }
    if (!self) {
        // The downloader leaves a partial file to its caller, so it is removed even when the model
        // no longer exists.
        QFile::remove(partial);
        co_return;
    }
    Placed placed;
    if (!error) {
        // Copies for the pool task, which must not reach into the model while it may be destroyed.
        const QString folder = folder_;
        const QString expected = notice.download->sha256;
        const SemanticVersion parsed = *version;
        QFuture<Placed> placing = QtConcurrent::run([partial, folder, parsed, expected] {
            return verifyAndPlace(partial, folder, parsed, expected);
        });
        placed = co_await placing;
        if (!placed.file) error = placed.error;
    }
    // Comes before the test of self because it needs only local values, so a rejected file is
    // removed in either case. After a success the partial name has already been moved away.
    if (error) QFile::remove(partial);
    if (!self) co_return;

    // Without an error placed.file is set, so reading it is valid. Leaving the downloading state
    // also makes late progress reports have no effect, and announce below receives this new state,
    // for failures too.
    setInstall(error ? UpdateInstall::failed(*error) : UpdateInstall::ready(*placed.file));
    auto announcing = alerts_.announce(install_, notice.version);
    const bool wantsPage = co_await std::move(announcing);
    if (self && wantsPage) openDownloadPage(notice.version);
}

// One older version is enough: with 1.5.0 as latest, the list 1.5.0, 1.4.2 gives true. Texts that
// cannot be parsed are ignored, and before a check has found a latest version the answer is false.
bool UpdateModel::needsUpdate(const QStringList& versions) const {
    if (!latest_) return false;
    for (const QString& text : versions) {
        const auto version = SemanticVersion::parse(text);
        if (version && *version < *latest_) return true;
    }
    return false;
}

}  // namespace vantel
