// Owns the Outlook add-in's token: loads it at start (moving a token left in the old
// defaults keys into the keychain, and removing those keys every time), stores and
// removes it, tells whether Outlook is connected and decides whether a connect link
// is put to the user. Used on the GUI thread; only cachedToken() may be called from
// any thread (the bridge reads it for every request).
//
// The keychain is read off the GUI thread (the Secret Service may take its time, or
// ask to unlock): until loaded() finishes there is no token, and the token that was
// read then counts unless connect() or disconnect() came first.
#pragma once

#include "Platform/Defaults.h"
#include "Platform/Keychain/KeychainStoring.h"
#include "Support/Clock.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

namespace vantel {

class OutlookConnection final : public QObject {
    Q_OBJECT

public:
    enum class Ask { newPane, replacePane };

    struct LinkContext {
        bool modalOpen = false;
        bool outlookRunning = false;
        bool addInOrigin = false;  // the bridge's Outlook origin set is not empty
        bool operator==(const LinkContext&) const = default;
    };

    struct Question {
        QString token;
        Ask ask = Ask::newPane;
        bool operator==(const Question&) const = default;
    };

    static QString keychainService() { return QStringLiteral("app.vantel.outlook"); }
    static QString tokenItem() { return QStringLiteral("outlook-token"); }
    static QUrl guideURL() { return QUrl(QStringLiteral("https://vantel.app/outlook")); }
    static constexpr std::chrono::seconds quietAfterConnect{60};

    OutlookConnection(std::shared_ptr<KeychainStoring> keychain, std::shared_ptr<Defaults> defaults,
                      const Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~OutlookConnection() override;

    // Finishes once the stored token has been read (on the GUI thread's event loop).
    // Cancelled when the connection goes first.
    QFuture<void> loaded() const { return loading_.future(); }
    bool isLoaded() const { return isLoaded_; }

    bool isConnected() const { return isConnected_; }
    // Stores the token; false (and nothing changed) when the keychain refuses.
    bool connect(const QString& token);
    // Removes the token; a missing item counts as removed. False when the keychain fails.
    bool disconnect();
    // The question to put for an opened link, or none when no alert is to be shown.
    std::optional<Question> ask(const QUrl& url, const LinkContext& context) const;
    // Whether the note window offers to add the Outlook pane.
    bool showsAddHint(bool outlookRunning) const;

    std::optional<QString> cachedToken() const;

    bool asking() const { return asking_; }
    void setAsking(bool asking) { asking_ = asking; }
    bool declined() const { return declined_; }
    void setDeclined() { declined_ = true; }
    std::optional<Clock::WallTime> quietUntil() const { return quietUntil_; }
    void quietFor(std::chrono::seconds span) { quietUntil_ = clock_.now() + span; }

Q_SIGNALS:
    void isConnectedChanged(bool connected);

private:
    void setToken(std::optional<QString> token);
    void finishLoading(std::optional<QString> token);
    static std::optional<QString> readToken(KeychainStoring& keychain, std::optional<QString> legacy);

    std::shared_ptr<KeychainStoring> keychain_;
    std::shared_ptr<Defaults> defaults_;
    const Clock& clock_;
    bool isConnected_ = false;
    bool asking_ = false;
    bool declined_ = false;
    std::optional<Clock::WallTime> quietUntil_;
    bool isLoaded_ = false;
    bool changedWhileLoading_ = false;
    QPromise<void> loading_;
    mutable std::mutex cachedMutex_;
    std::optional<QString> cached_;
};

}  // namespace vantel
