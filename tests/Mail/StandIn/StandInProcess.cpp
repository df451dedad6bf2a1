#include "StandInProcess.h"

#include "Mail/MailSimConnection.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vantel::test {

namespace {

// The programs a test starts come from the Release build when there is one (scripts/test
// makes it first, from the same sources): a sanitized program's start alone costs about a
// second of processor time, and these tests start one for every poll under real deadlines.
// The test's own code stays sanitized.
QString program(const QString& relative) {
    const QString release = qEnvironmentVariable("VANTEL_RELEASE_DIR");
    if (!release.isEmpty() && QFileInfo(release + relative).isExecutable()) return release + relative;
    return binaryDir() + relative;
}

}  // namespace

QString vantelProgram() {
    return program(QStringLiteral("/src/App/vantel"));
}
QString mailSimProgram() {
    return program(QStringLiteral("/tools/mailsim/vantel-mailsim"));
}

PrivateRuntimeFolder::PrivateRuntimeFolder()
    : saved_(qgetenv("XDG_RUNTIME_DIR")), hadSaved_(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
    ::chmod(QFile::encodeName(folder_.path()).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder_.path()));
}

PrivateRuntimeFolder::~PrivateRuntimeFolder() {
    if (hadSaved_)
        qputenv("XDG_RUNTIME_DIR", saved_);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}

StandInProcess::StandInProcess(const QString& fixture) : process_(std::make_unique<QProcess>()) {
    process_->setProgram(mailSimProgram());
    process_->setArguments({QStringLiteral("serve"), fixture});
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start();
    EXPECT_TRUE(process_->waitForStarted(30000));
    while (!process_->canReadLine() && process_->waitForReadyRead(60000)) {
    }
    EXPECT_EQ(process_->readLine(), "vantel-mailsim ready\n");
}

StandInProcess::~StandInProcess() {
    stop();
}

void StandInProcess::stop() {
    if (process_->state() == QProcess::NotRunning) return;
    process_->terminate();
    if (!process_->waitForFinished(5000)) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

void StandInProcess::control(const char* command, nlohmann::json fields) {
    fields["op"] = "control";
    fields["command"] = command;
    const nlohmann::json reply = MailSimConnection().exchange(fields, std::chrono::seconds(5));
    EXPECT_TRUE(reply.value("ok", false)) << reply.dump();
}

void StandInProcess::select(std::initializer_list<int> rowIDs) {
    nlohmann::json ids = nlohmann::json::array();
    for (int id : rowIDs) ids.push_back(id);
    control("select", {{"rowIDs", ids}});
}

}  // namespace vantel::test
