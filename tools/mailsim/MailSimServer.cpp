/*
 * Answers JSON requests, one to a line, over a local socket by handing each to the model and
 * writing back one line. listen() has to run before any client can connect; accept() then drops
 * peers of other users and gives the rest to serve(). New data, a fresh connection and the end of
 * a delay all lead into serve(), and a busy property on the socket keeps the replies of one
 * connection in order. A request to quit is passed on as a signal after its reply.
 */
#include "MailSimServer.h"

#include "Mail/MailSimConnection.h"
#include "Support/PrivateFiles.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdexcept>

namespace vantel {

namespace {

constexpr qsizetype maxRequestBytes = 1024 * 1024;
const char* const busyProperty = "vantelBusy";

// Asks the kernel who is at the other end; a failed lookup counts as a stranger.
bool peerIsOurUser(QLocalSocket* socket) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer,
                        &length) == 0 &&
           peer.uid == ::geteuid();
}

}  // namespace

MailSimServer::MailSimServer(MailSimModel& model, QObject* parent)
    : QObject(parent), model_(model), server_(new QLocalServer(this)) {
    connect(server_, &QLocalServer::newConnection, this, &MailSimServer::accept);
}

MailSimServer::~MailSimServer() {
    if (server_->isListening()) {
        server_->close();
        QFile::remove(path_);
    }
}

void MailSimServer::listen() {
    const QString folder = MailSimConnection::socketFolder();
    if (folder.isEmpty())
        throw std::runtime_error("XDG_RUNTIME_DIR is not set, so the stand-in has no socket folder");
    ensurePrivateFolder(folder);
    path_ = MailSimConnection::socketPath();
    if (QFile::exists(path_)) {
        bool answered = true;
        try {
            MailSimConnection().exchange({{"op", "state"}}, std::chrono::milliseconds(500));
        } catch (const MailSimConnection::Failure&) {
            answered = false;
        }
        if (answered) throw std::runtime_error("another stand-in already answers at " + path_.toStdString());
        QLocalServer::removeServer(path_);  // left behind by a stand-in that was killed
    }
    // The option takes effect only when set before listen().
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path_))
        throw std::runtime_error("cannot listen at " + path_.toStdString() + ": " +
                                 server_->errorString().toStdString());
    ::chmod(QFile::encodeName(path_).constData(), 0600);
}

void MailSimServer::accept() {
    // One signal can stand for several waiting connections, hence the loop.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsOurUser(socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { serve(socket); });
        // Data may have arrived before readyRead was connected, and no signal would follow for it.
        serve(socket);
    }
}

// Answers the next complete request line of `socket`, one at a time: a delayed reply
// holds back the requests behind it on the same connection.
void MailSimServer::serve(QLocalSocket* socket) {
    while (!socket->property(busyProperty).toBool() && socket->canReadLine()) {
        const QByteArray line = socket->readLine(maxRequestBytes + 1);
        // canReadLine() has promised a newline, so a line without one was cut off by the length
        // limit.
        if (!line.endsWith('\n')) {
            socket->abort();
            return;
        }
        const nlohmann::json request =
            nlohmann::json::parse(line.constData(), line.constData() + line.size() - 1, nullptr, false);
        MailSimModel::Answer answer{{{"error", "not valid JSON"}}};
        if (!request.is_discarded()) {
            try {
                answer = model_.answer(request);
            } catch (const nlohmann::json::exception&) {
                answer = MailSimModel::Answer{{{"error", "a member of the request has the wrong type"}}};
            }
        }
        const QByteArray reply = QByteArray::fromStdString(answer.reply.dump()) + '\n';
        if (answer.quit) {
            socket->write(reply);
            socket->flush();
            Q_EMIT quitRequested();
            return;
        }
        if (answer.delay.count() == 0) {
            socket->write(reply);
            continue;
        }
        socket->setProperty(busyProperty, true);
        // The socket may disconnect and be deleted before the timer fires; the guarded pointer is
        // then null.
        QPointer<QLocalSocket> guarded(socket);
        QTimer::singleShot(answer.delay, this, [this, guarded, reply] {
            if (!guarded) return;
            guarded->write(reply);
            guarded->setProperty(busyProperty, false);
            // Requests that arrived during the delay have already had their readyRead, so they are
            // picked up here.
            serve(guarded);
        });
        return;
    }
    // With no complete line and more than the limit buffered, no acceptable request can follow.
    if (!socket->property(busyProperty).toBool() && socket->bytesAvailable() > maxRequestBytes)
        socket->abort();
}

}  // namespace vantel
