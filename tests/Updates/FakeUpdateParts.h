// Stand-ins for the feed, the alerts and the downloader of the update model: the feed
// answers what it is given, the alerts answer queued choices, the downloader writes a body.
#pragma once

#include "Updates/UpdateAlerting.h"
#include "Updates/UpdateDownloadError.h"
#include "Updates/UpdateDownloading.h"
#include "Updates/UpdateFetching.h"

#include <QFile>
#include <QFuture>

#include <QCoroFuture>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace vantel::test {

class FakeFeed final : public UpdateFetching {
public:
    std::optional<std::vector<ReleaseInfo>> answer = std::vector<ReleaseInfo>{};
    int calls = 0;
    std::optional<QFuture<void>> gate;  // the answer waits for it
    QCoro::Task<std::optional<std::vector<ReleaseInfo>>> releases() override {
        ++calls;
        if (gate) co_await *gate;
        std::optional<std::vector<ReleaseInfo>> copy = answer;  // co_return moves from what it is given
        co_return copy;
    }
};

class FakeAlerts final : public UpdateAlerting {
public:
    std::deque<UpdateChoice> choices;
    std::vector<UpdateNotice> presented;
    std::vector<bool> owners;
    std::vector<std::pair<UpdateInstall, QString>> announced;
    bool wantsPage = false;

    QCoro::Task<UpdateChoice> present(UpdateNotice notice, bool teamOwner) override {
        presented.push_back(notice);
        owners.push_back(teamOwner);
        UpdateChoice choice = UpdateChoice::later;
        if (!choices.empty()) {
            choice = choices.front();
            choices.pop_front();
        }
        co_return choice;
    }
    QCoro::Task<bool> announce(UpdateInstall install, QString version) override {
        announced.emplace_back(install, version);
        co_return wantsPage;
    }
};

class FakeDownloader final : public UpdateDownloading {
public:
    QByteArray body = "release file";
    std::optional<UpdateDownloadError::Kind> error;
    std::vector<QUrl> sources;
    std::vector<std::int64_t> limits;
    std::function<void(double)> lastProgress;
    std::optional<QFuture<void>> gate;  // the transfer reports once, then waits for it
    double reportBeforeGate = 0.5;

    QCoro::Task<void> fetch(QUrl source, QString destination, std::int64_t limit,
                            std::function<void(double)> progress) override {
        sources.push_back(source);
        limits.push_back(limit);
        lastProgress = progress;
        if (gate) {
            progress(reportBeforeGate);
            co_await *gate;
        }
        QFile file(destination);
        if (file.open(QIODevice::WriteOnly)) file.write(body);
        file.close();
        if (error) throw UpdateDownloadError(*error);
        progress(1.0);
        co_return;
    }
};

}  // namespace vantel::test
