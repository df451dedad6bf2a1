// A private session bus (its own dbus-daemon) with python-dbusmock's notification server on
// it, whose method calls are logged to a file the test reads, and which emits the server's
// signals when asked.
#pragma once

#include "PrivateSessionBus.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

namespace vantel::test {

// Runs the event loop until `done` holds or `timeout` passed; whether it holds.
inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0. Events are processed between tests, since the condition may depend on
    // something the event loop delivers.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Owns the daemon for its own lifetime. A daemon that does not start leaves `isConnected()` false
// instead of throwing, so tests have to check it before using the bus.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments(privateSessionBusArguments());
        daemon_.start();
        if (!daemon_.waitForStarted(30000) || !daemon_.waitForReadyRead(30000)) return;
        // The first line the daemon prints is taken as its address, which is why the constructor
        // waits for output and not just for the process to start.
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        // Qt keeps connections by name within the process; a random name stops two buses from
        // sharing one.
        name_ = QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        connected_ = QDBusConnection::connectToBus(address_, name_).isConnected();
    }
    ~PrivateSessionBus() {
        // The name is empty if the daemon gave no address. Disconnecting comes first, while the
        // daemon is still running.
        if (!name_.isEmpty()) QDBusConnection::disconnectFromBus(name_);
        daemon_.terminate();
        daemon_.waitForFinished(3000);
    }
    bool isConnected() const { return connected_; }
    // Looks up the connection opened in the constructor by its name; it does not open another.
    QDBusConnection connection() const { return QDBusConnection(name_); }
    const QString& address() const { return address_; }

    // Another client of the same bus, with a name of its own.
    QDBusConnection stranger() {
        // A new connection name makes Qt open a second connection, which the daemon sees as a
        // different client.
        strangerName_ = QStringLiteral("stranger-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        return QDBusConnection::connectToBus(address_, strangerName_);
    }

private:
    QProcess daemon_;
    QString address_;
    QString name_;
    QString strangerName_;
    bool connected_ = false;
};

class FakeNotificationServer {
public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");

    // Starts the mock and waits until it owns the service name; `isRunning()` tells whether that
    // happened in time. The bus is kept by reference and must outlive this object. `capabilities`
    // is pasted into a JSON string unescaped, so it must not contain quotes or backslashes.
    FakeNotificationServer(PrivateSessionBus& bus, const QString& capabilities) : bus_(bus) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points the mock at the private bus, so it does not register on the session bus of
        // whoever runs the tests.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        mock_.setProcessEnvironment(environment);
        mock_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock_.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                     QStringLiteral("notification_daemon"), QStringLiteral("-l"),
                     log_.file(QStringLiteral("calls.log")), QStringLiteral("-p"),
                     QStringLiteral("{\"capabilities\": \"%1\"}").arg(capabilities)});
        // A started process may not have claimed its name yet, and calls sent before that would
        // find no server.
        running_ = spinUntil(
            [&] { return bus_.connection().interface()->isServiceRegistered(service).value(); }, 60000);
    }
    ~FakeNotificationServer() {
        mock_.terminate();
        mock_.waitForFinished(3000);
    }
    bool isRunning() const { return running_; }

    // The logged Notify calls, one line each.
    QStringList notifyCalls() const {
        // The log is read afresh at each call, and a log that cannot be opened counts as no calls.
        QFile file(log_.file(QStringLiteral("calls.log")));
        QStringList calls;
        if (!file.open(QIODevice::ReadOnly)) return calls;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.contains(" Notify ")) calls << QString::fromUtf8(line);
        return calls;
    }
    // The server emits one of its signals, as the notification daemon would.
    void emitSignal(const QString& name, const QString& signature, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
        // The signal's values travel as an array of variants, so each one is wrapped. `signature`
        // gives their real types and must match them in number and order: "us" needs an unsigned
        // integer and then a string.
        QDBusArgument list;
        list.beginArray(qMetaTypeId<QDBusVariant>());
        for (const QVariant& argument : arguments) list << QDBusVariant(argument);
        list.endArray();
        call << QStringLiteral("org.freedesktop.Notifications") << name << signature
             << QVariant::fromValue(list);
        // Blocks until the mock replies, so an error in the request fails the test here and not as
        // a signal that does not arrive.
        const QDBusMessage reply = bus_.connection().call(call);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

private:
    PrivateSessionBus& bus_;
    // Declared before `mock_`, so the folder is destroyed after the process that logs into it.
    TemporaryFolder log_;
    QProcess mock_;
    bool running_ = false;
};

}  // namespace vantel::test
