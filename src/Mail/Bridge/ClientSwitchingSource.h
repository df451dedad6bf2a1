// The one selection source of the monitor when Gmail or Outlook is followed: each
// reading is forwarded to the mail client's source or to a bridge source, chosen by the
// application in front. Bringing this application or an unrelated one to the front
// keeps the client in use.
//
// The mail client here has no window of its own that could come to the front, so
// while a bridge source is in use the mail client is read as well: when the user
// selects another message (or messages) in it, that counts as coming back to it, and
// when the source in use has nothing to show while its client is not in front and the
// mail client shows a message, the mail client is followed again. Readings that fail,
// time out or are refused say nothing about the user and change nothing here.
// Read on the GUI thread.
#pragma once

#include "Mail/Bridge/BridgeSelectionSource.h"
#include "Mail/LinuxMailLayer.h"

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

    static QString mailID() { return QString::fromLatin1(LinuxMailLayer::mailApplicationID); }
    static QString outlookID() { return QStringLiteral("com.microsoft.Outlook"); }
    // The process-wide flag: true while the switching source answers from the mail client.
    static std::shared_ptr<std::atomic<bool>> usingMail();

    ClientSwitchingSource(std::shared_ptr<SelectionSource> mail, QList<Entry> others, Frontmost frontmost,
                          std::shared_ptr<std::atomic<bool>> usingMail = ClientSwitchingSource::usingMail());

    QCoro::Task<MailObservation> observe(bool includeContent) override;
    // Only the mail client's source is nudged.
    void nudge() override { mail_->nudge(); }

    // The index into the entries of the client in use; none for the mail client.
    std::optional<qsizetype> current() const { return state_->current; }

    // What a reading of the mail client says the user selected there; none for readings
    // that say nothing about the user (failures, time-outs, refusals).
    static std::optional<QString> selectionKey(const MailAccess& access);

private:
    // Kept apart so a reading that outlives this object touches nothing freed.
    struct State {
        std::optional<qsizetype> current;
        std::optional<QString> mailSelection;  // the last selection key seen in the mail client
    };

    std::shared_ptr<SelectionSource> mail_;
    QList<Entry> others_;
    Frontmost frontmost_;
    std::shared_ptr<std::atomic<bool>> onMailFlag_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace vantel
