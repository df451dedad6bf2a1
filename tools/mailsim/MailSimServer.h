// The mail stand-in's socket: listens at MailSimConnection::socketPath() (a 0600
// socket in a 0700 folder of our own), accepts only peers of our own user, and
// answers each connection's requests in order, holding a reply back by the model's
// delay without blocking other connections.
#pragma once

#include "MailSimModel.h"

#include <QObject>

class QLocalServer;
class QLocalSocket;

namespace vantel {

class MailSimServer final : public QObject {
    Q_OBJECT

public:
    explicit MailSimServer(MailSimModel& model, QObject* parent = nullptr);
    ~MailSimServer() override;

    // Throws std::runtime_error with a sentence when the socket cannot be set up or
    // another stand-in already answers there.
    void listen();

Q_SIGNALS:
    void quitRequested();

private:
    void accept();
    void serve(QLocalSocket* socket);
    MailSimModel& model_;
    QLocalServer* server_;
    QString path_;
};

}  // namespace vantel
