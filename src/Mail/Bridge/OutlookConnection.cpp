/*
 * Loads the token on a pool thread and takes the result over on the object's own thread, so the
 * worker touches no member. finishLoading(), connect() and disconnect() all end in setToken(),
 * which alone changes the cached token and the connected flag. connect() and disconnect() go to
 * the keychain first and leave the state in memory as it was when that throws. A mutex guards the
 * cached token only; the other members rely on staying on one thread.
 */
#include "Mail/Bridge/OutlookConnection.h"

#include "Mail/Bridge/OutlookConnectLink.h"
#include "Platform/Keychain/KeychainError.h"

#include <QFutureWatcher>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

namespace vantel {

namespace {

const QString legacyFlagKey = QStringLiteral("OutlookBridge");
const QString legacyTokenKey = QStringLiteral("OutlookBridgeToken");

// Stateless makes a sequence cut off at the end an error instead of keeping it for a next call.
// decode() does its work on the conversion to QString, so hasError() tells something only after
// that line.
std::optional<QString> utf8Text(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace

// Runs on a worker thread: the keychain's item, else the legacy token moved into it.
std::optional<QString> OutlookConnection::readToken(KeychainStoring& keychain,
                                                    std::optional<QString> legacy) {
    try {
        // A readable item wins and the legacy token is then not looked at. An item that is not
        // UTF-8 counts as none, so the write below replaces it with the legacy token, if there is
        // one.
        if (std::optional<QByteArray> stored = keychain.read(tokenItem())) {
            if (std::optional<QString> token = utf8Text(*stored)) return token;
        }
    } catch (const KeychainError&) {
        // Read as no token; the legacy token is still tried below.
    }
    if (!legacy) return std::nullopt;
    try {
        keychain.write(legacy->toUtf8(), tokenItem());
        return legacy;
    } catch (const KeychainError&) {
        return std::nullopt;
    }
}

OutlookConnection::OutlookConnection(std::shared_ptr<KeychainStoring> keychain,
                                     std::shared_ptr<Defaults> defaults, const Clock& clock, QObject* parent)
    : QObject(parent), keychain_(std::move(keychain)), defaults_(std::move(defaults)), clock_(clock) {
    std::optional<QString> legacy;
    // The legacy token counts only with its flag set and in the form a connect link would carry;
    // otherwise the worker gets none.
    if (defaults_->boolean(legacyFlagKey)) {
        legacy = defaults_->string(legacyTokenKey);
        if (legacy && !OutlookConnectLink::hasTokenForm(*legacy)) legacy.reset();
    }
    loading_.start();
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    // Connected before setFuture(), so that a quick worker cannot finish unheard. With this as
    // context the lambda runs on this object's thread, and not at all once the object is gone.
    QObject::connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        finishLoading(watcher->result());
        watcher->deleteLater();
    });
    // The worker may outlive this object, so it holds its own share of the keychain and a copy of
    // the legacy token.
    watcher->setFuture(
        QtConcurrent::run([keychain = keychain_, legacy] { return readToken(*keychain, legacy); }));
}

OutlookConnection::~OutlookConnection() = default;

void OutlookConnection::finishLoading(std::optional<QString> token) {
    // Every start, and only once the legacy token is in the keychain, so a token
    // never stays in the defaults and is never lost on the way.
    defaults_->removeObject(legacyTokenKey);
    defaults_->removeObject(legacyFlagKey);
    // Set before setToken(), so a slot on isConnectedChanged already finds isLoaded() true.
    isLoaded_ = true;
    // A connect() or disconnect() made during the load is newer than what the worker read.
    if (!changedWhileLoading_) setToken(std::move(token));
    loading_.finish();
}

bool OutlookConnection::connect(const QString& token) {
    try {
        keychain_->write(token.toUtf8(), tokenItem());
    } catch (const KeychainError&) {
        return false;
    }
    // Only after the keychain took the change: a refused one must not keep the loaded token from
    // counting.
    changedWhileLoading_ = true;
    setToken(token);
    return true;
}

bool OutlookConnection::disconnect() {
    try {
        keychain_->remove(tokenItem());
    } catch (const KeychainError&) {
        return false;
    }
    changedWhileLoading_ = true;
    setToken(std::nullopt);
    return true;
}

void OutlookConnection::setToken(std::optional<QString> token) {
    const bool connected = token.has_value();
    {
        // The lock ends before the signal goes out; the mutex is not recursive, so a slot calling
        // cachedToken() would otherwise deadlock.
        std::lock_guard lock(cachedMutex_);
        cached_ = std::move(token);
    }
    // Replacing one token with another changes the cache but emits nothing.
    if (connected == isConnected_) return;
    isConnected_ = connected;
    Q_EMIT isConnectedChanged(connected);
}

std::optional<QString> OutlookConnection::cachedToken() const {
    std::lock_guard lock(cachedMutex_);
    return cached_;
}

std::optional<OutlookConnection::Question> OutlookConnection::ask(const QUrl& url,
                                                                  const LinkContext& context) const {
    if (asking_) return std::nullopt;
    if (context.modalOpen || !context.outlookRunning || !context.addInOrigin) return std::nullopt;
    if (declined_) return std::nullopt;
    // After quietFor(60 s) at 12:00:00 a link at 12:00:59 is dropped and one at 12:01:00 can be
    // asked about again.
    if (quietUntil_ && clock_.now() < *quietUntil_) return std::nullopt;
    const std::optional<QString> token = OutlookConnectLink::token(url);
    if (!token) return std::nullopt;
    // A link with the token already held would change nothing, so no question is put.
    if (cachedToken() == token) return std::nullopt;
    return Question{*token, isConnected_ ? Ask::replacePane : Ask::newPane};
}

bool OutlookConnection::showsAddHint(bool outlookRunning) const {
    return defaults_->boolean(QStringLiteral("OutlookOffered")) && outlookRunning && !isConnected_;
}

}  // namespace vantel
