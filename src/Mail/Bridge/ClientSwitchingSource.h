// The one selection source of the monitor when Gmail or Outlook is followed: each
// reading is forwarded to Apple Mail's source or to a bridge source, chosen by the
// application in front. Bringing this application or an unrelated one to the front
// keeps the client in use. Read on the GUI thread.
#pragma once

#include "Mail/Bridge/BridgeSelectionSource.h"

#include <QList>
#include <QSet>

#include <atomic>
#include <memory>

namespace vantel {

class ClientSwitchingSource final : public SelectionSource {
public:
    struct Entry {
        QSet<QString> ids;  // application ids whose front window counts as this client
        std::shared_ptr<BridgeSelectionSource> source;
    };
    using Frontmost = std::function<std::optional<QString>()>;

    static QString mailID() { return QStringLiteral("com.apple.mail"); }
    static QString outlookID() { return QStringLiteral("com.microsoft.Outlook"); }
    // The process-wide flag: true while the switching source answers from Apple Mail.
    static std::shared_ptr<std::atomic<bool>> usingMail();

    ClientSwitchingSource(std::shared_ptr<SelectionSource> mail, QList<Entry> others, Frontmost frontmost,
                          std::shared_ptr<std::atomic<bool>> usingMail = ClientSwitchingSource::usingMail());

    QCoro::Task<MailObservation> observe(bool includeContent) override;
    // Only Apple Mail's source is nudged.
    void nudge() override { mail_->nudge(); }

    // The index into the entries of the client in use; none for Apple Mail.
    std::optional<qsizetype> current() const { return current_; }

private:
    std::shared_ptr<SelectionSource> mail_;
    QList<Entry> others_;
    Frontmost frontmost_;
    std::shared_ptr<std::atomic<bool>> onMailFlag_;
    std::optional<qsizetype> current_;
};

}  // namespace vantel
