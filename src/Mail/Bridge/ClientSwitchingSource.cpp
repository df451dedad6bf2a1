#include "Mail/Bridge/ClientSwitchingSource.h"

namespace vantel {

std::shared_ptr<std::atomic<bool>> ClientSwitchingSource::usingMail() {
    static const auto flag = std::make_shared<std::atomic<bool>>(true);
    return flag;
}

ClientSwitchingSource::ClientSwitchingSource(std::shared_ptr<SelectionSource> mail, QList<Entry> others,
                                             Frontmost frontmost,
                                             std::shared_ptr<std::atomic<bool>> usingMail)
    : mail_(std::move(mail)),
      others_(std::move(others)),
      frontmost_(std::move(frontmost)),
      onMailFlag_(std::move(usingMail)) {}

QCoro::Task<MailObservation> ClientSwitchingSource::observe(bool includeContent) {
    const std::optional<QString> id = frontmost_();
    if (id == mailID()) {
        current_.reset();
    } else if (id) {
        for (qsizetype index = 0; index < others_.size(); ++index) {
            const Entry& entry = others_[index];
            if (!entry.ids.contains(*id)) continue;
            const bool isOutlook = entry.ids == QSet<QString>{outlookID()};
            if (isOutlook ? entry.source->active() : entry.source->isFresh()) current_ = index;
            break;
        }
    }
    if (current_ && !others_[*current_].source->active()) current_.reset();
    onMailFlag_->store(!current_.has_value());
    // Keep the chosen source alive across the await.
    std::shared_ptr<SelectionSource> source = current_ ? others_[*current_].source : mail_;
    co_return co_await source->observe(includeContent);
}

}  // namespace vantel
