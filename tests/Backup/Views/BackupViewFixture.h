// A backup window model over a temporary notes database with one note, panels answered
// from a table, and the recording stand-ins of the desktop's services.
#pragma once

#include "Appearance/Views/Confirming.h"
#include "Backup/BackupExporter.h"
#include "Backup/BackupFileChoosing.h"
#include "Backup/BackupModel.h"
#include "Backup/BackupStatusStore.h"
#include "Backup/Views/FileRevealing.h"
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/RecordingAnnouncer.h"
#include "Notes/Stores/NoteStore.h"
#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>

#include <QCoroTask>

#include <gtest/gtest.h>

namespace vantel::backupviews {

// All four panels draw on one shared queue, so answers go out in the order the panels open,
// whatever their kind. The two backup destination panels log the suggested file name, the other
// two log the fixed words "restore" and "folder".
class TableChooser final : public BackupFileChoosing {
public:
    std::vector<std::optional<QString>> answers;
    QStringList asked;
    std::optional<QString> chooseBackupDestination(const QString& name) override { return next(name); }
    std::optional<QString> chooseEncryptedBackupDestination(const QString& name) override {
        return next(name);
    }
    std::optional<QString> chooseBackupToRestore() override { return next(QStringLiteral("restore")); }
    std::optional<QString> chooseMarkdownFolder() override { return next(QStringLiteral("folder")); }

private:
    // The request is logged before the queue is looked at, so a panel that ends up cancelled still
    // counts as asked. With one path queued, the first call returns that path and the second
    // returns nullopt. A queued entry can itself be nullopt, to cancel one panel and answer a
    // later one.
    std::optional<QString> next(const QString& what) {
        asked << what;
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
};

class RecordingRevealer final : public FileRevealing {
public:
    QStringList revealed;
    void reveal(const QString& path) override { revealed << path; }
};

class AnsweringConfirming final : public Confirming {
public:
    // Refuses until a test sets it, so nothing is confirmed by accident.
    bool answer = false;
    int asked = 0;
    bool confirm(QWidget*, const Confirmation&) override {
        ++asked;
        return answer;
    }
};

inline const QString passphrase = QStringLiteral("correct horse battery");

inline void settle() {
    // Handling one event can post others, such as a deferred delete or a repaint, so several
    // passes are made. It waits for no timer or thread; use waitUntil for those.
    for (int pass = 0; pass < 4; ++pass) QApplication::processEvents();
}

// Keeps the event loop turning instead of blocking, since the awaited work may need it to finish.
// It returns the same way on success and on timeout, so the caller has to check the condition
// again afterwards.
inline void waitUntil(const std::function<bool()>& done, int ms = 60'000) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

class BackupViewFixture : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    QString database = folder.file(QStringLiteral("vantel.sqlite"));
    InMemoryDefaults defaults;
    BackupStatusStore status{defaults};
    TableChooser chooser;
    RecordingAnnouncer announcer;
    RecordingRevealer revealer;
    AnsweringConfirming confirming;
    std::unique_ptr<BackupModel> model;

    void SetUp() override {
        // The store is a temporary that is gone at the end of the statement, before the model is
        // built.
        NoteStore(database).save(
            QStringLiteral("First note"),
            {MessageIdentity::rfc(QStringLiteral("ACCT-1"), QStringLiteral("one@x")), {}});
        BackupModel::Configuration c;
        c.databasePath = [this] { return database; };
        c.chooser = &chooser;
        c.status = &status;
        c.appVersion = QStringLiteral("1.0");
        c.envelopeParameters = {BackupEnvelope::standardMinimumIterations, 16};
        model = std::make_unique<BackupModel>(std::move(c));
    }

    // A backup of the database sealed with `secret`.
    QString sealed(const QString& secret) {
        const QString path = folder.file(QStringLiteral("sealed.tobrenzbackup"));
        // The encryption settings hold only a pointer to these bytes, so they have to live until
        // exportBackup returns.
        const SecretBytes bytes(secret);
        BackupExporter::Encryption encryption;
        encryption.passphrase = &bytes;
        encryption.parameters = {BackupEnvelope::standardMinimumIterations, 16};
        BackupExporter::exportBackup(database, path, QStringLiteral("1.0"), QDateTime::currentDateTimeUtc(),
                                     {}, encryption);
        return path;
    }
    QString plain() {
        const QString path = folder.file(QStringLiteral("plain.json"));
        BackupExporter::exportBackup(database, path, QStringLiteral("1.0"), QDateTime::currentDateTimeUtc(),
                                     {});
        return path;
    }
    void choose(const QString& path) {
        // Replaces the whole queue, so answers left from an earlier step cannot reach this panel.
        chooser.answers = {path};
        QCoro::waitFor(model->chooseBackupToRestore());
    }
};

}  // namespace vantel::backupviews
