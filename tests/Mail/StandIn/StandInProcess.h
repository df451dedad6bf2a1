// A running mail stand-in (vantel-mailsim serve) for one test, on a private
// XDG_RUNTIME_DIR, plus the paths of the programs under test.
#pragma once

#include "TestSupport.h"

#include <QProcess>

#include <nlohmann/json.hpp>

#include <memory>

namespace vantel::test {

QString vantelProgram();
QString mailSimProgram();

// Points XDG_RUNTIME_DIR at a fresh private folder for the object's life.
class PrivateRuntimeFolder {
public:
    PrivateRuntimeFolder();
    ~PrivateRuntimeFolder();
    const QString& path() const { return folder_.path(); }

private:
    TemporaryFolder folder_;
    QByteArray saved_;
    bool hadSaved_;
};

class StandInProcess {
public:
    explicit StandInProcess(const QString& fixture = test::fixture(QStringLiteral("Mail/mailbox.json")));
    ~StandInProcess();

    // Sends one control command ("select", "clear", ...) with its fields; fails the test on an error.
    void control(const char* command, nlohmann::json fields = nlohmann::json::object());
    void select(std::initializer_list<int> rowIDs);
    void stop();

private:
    std::unique_ptr<QProcess> process_;
};

}  // namespace vantel::test
