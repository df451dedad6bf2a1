/*
 * Keeps the choice in one static value behind one mutex. Getters return copies, so a caller's
 * result stays as it is if choose() runs later.
 */
#include "Mail/ChosenMailClient.h"

#include <mutex>

namespace vantel {

namespace {

std::mutex lock;

// Callers must hold the lock, as this returns the shared value itself. Until choose() is called it
// is a default Client.
ChosenMailClient::Client& chosen() {
    static ChosenMailClient::Client client;
    return client;
}

}  // namespace

void ChosenMailClient::choose(Client client) {
    std::lock_guard guard(lock);
    chosen() = std::move(client);
}

ChosenMailClient::Client ChosenMailClient::current() {
    std::lock_guard guard(lock);
    return chosen();
}

ChosenMailClient::Kind ChosenMailClient::kind() {
    std::lock_guard guard(lock);
    return chosen().kind;
}

QString ChosenMailClient::name() {
    std::lock_guard guard(lock);
    return chosen().name;
}

QString ChosenMailClient::fullName() {
    std::lock_guard guard(lock);
    return chosen().fullName;
}

QString ChosenMailClient::readerName() {
    std::lock_guard guard(lock);
    // Both parts are read under one lock, so they belong to the same choice. Calling name() here
    // would lock the mutex twice.
    return QStringLiteral("%1 (%2)").arg(chosen().name, chosen().via);
}

std::optional<QString> ChosenMailClient::messageIDOfLink(const QString& url) {
    static const QString scheme = QStringLiteral("message:");
    if (!url.startsWith(scheme, Qt::CaseInsensitive)) return std::nullopt;
    QString rest = url.mid(scheme.size());
    if (rest.startsWith(QStringLiteral("//"))) rest = rest.mid(2);
    const QByteArray bytes = QByteArray::fromPercentEncoding(rest.toLatin1());
    QString id = QString::fromUtf8(bytes);
    if (id.startsWith(u'<') && id.endsWith(u'>')) id = id.mid(1, id.size() - 2);
    // fromUtf8() puts replacement characters for bad bytes, so such an ID does not convert back to
    // the same bytes.
    if (id.isEmpty() || QString::fromUtf8(bytes).toUtf8() != bytes) return std::nullopt;  // not UTF-8
    return id;
}

bool ChosenMailClient::openMessageLink(const QString& url) {
    // A copy, so open runs without the lock and may itself ask for the client's name.
    const Client client = current();
    if (!client.open) return false;
    const std::optional<QString> messageID = messageIDOfLink(url);
    if (!messageID) return false;
    client.open(*messageID);
    return true;
}

}  // namespace vantel
