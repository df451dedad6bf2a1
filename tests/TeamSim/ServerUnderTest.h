// The team server a test talks to: the stand-in, in process; or, when
// VANTEL_TEST_TEAM_SERVER names one as "URL CA-FILE MAIL-FOLDER", a running
// vantel-teamserver whose sign-in codes arrive as mail in the folder (tests/TeamServer
// starts it so and runs the test program against it).
#pragma once

#include "TeamSimServer.h"
#include "TeamSimService.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <optional>

namespace vantel::test {

struct ServerUnderTest {
    ServerUnderTest() {
        const QStringList outside = qEnvironmentVariable("VANTEL_TEST_TEAM_SERVER").split(QLatin1Char(' '));
        if (outside.size() == 3) {
            base = QUrl(outside[0]);
            caFile = outside[1];
            mailFolder = outside[2];
            return;
        }
        service.emplace(folder.file(QStringLiteral("teams.sqlite")), TeamSimService::Options{});
        server.emplace(*service, 0);
        base = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server->port()));
    }

    // An address of its own for each test: against a server that outlives the test, another
    // test's teams must not be this one's ("ann@example.com" here, "ann.<n>@example.com" there).
    QString address(const QString& name) {
        static int made = 0;
        if (service) return name + QStringLiteral("@example.com");
        return QStringLiteral("%1.%2@example.com").arg(name).arg(++made);
    }

    // The code last sent to an address: the stand-in's at once; a mailed one once it came
    // (a mail not read before), or empty after 15 seconds.
    QString code(const QString& address) {
        if (service)
            return QString::fromStdString(service->lastCode(address.toStdString()).value_or(std::string()));
        QDeadlineTimer deadline(15'000);
        while (!deadline.hasExpired()) {
            if (QString found = mailed(address); !found.isEmpty()) return found;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return {};
    }

    TemporaryFolder folder;
    std::optional<TeamSimService> service;
    std::optional<TeamSimServer> server;
    QUrl base;
    std::optional<QString> caFile;

private:
    // The newest code mailed to the address that no earlier call returned (the server mails
    // before it answers, so the code just asked for is there once the request is done).
    QString mailed(const QString& address) {
        const QStringList mails =
            QDir(mailFolder).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
        static const QRegularExpression sentence(QStringLiteral("is ([0-9]{6})\\."));
        for (auto name = mails.crbegin(); name != mails.crend(); ++name) {
            QFile file(mailFolder + QLatin1Char('/') + *name);
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QString text = QString::fromUtf8(file.readAll());
            if (!text.startsWith(QStringLiteral("X-Envelope-To: ") + address + QStringLiteral("\r\n")))
                continue;
            const auto match = sentence.match(text);
            if (!match.hasMatch() || returned_.contains(*name)) return {};
            returned_.insert(*name);
            return match.captured(1);
        }
        return {};
    }

    QString mailFolder;
    QSet<QString> returned_;
};

}  // namespace vantel::test
