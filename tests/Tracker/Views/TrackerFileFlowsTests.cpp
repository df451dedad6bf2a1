// The export and import flows over a scripted chooser and recorded alerts, on real files.
#include "TestSupport.h"
#include "Tracker/Views/TrackerFileFlows.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vantel::test {

namespace {

// Runs the export and import flows with the file dialog and the alerts replaced, but on real files
// in a temporary folder, so that modes, sizes and file kinds are the system's own. A test sets the
// chooser's answer, runs a flow, then looks at the file on disk, the alerts and the text that
// reached the import callback. The answer serves both saving and opening and stays until replaced,
// while messages, alerts and imported texts pile up, so a test clears them or counts on from
// before. The last test checks the real alert box by itself.
class ScriptedChooser final : public TrackerFileChooser {
public:
    std::optional<QString> saveFile(const QString& suggestedName, const QString& message) override {
        suggested = suggestedName;
        messages.append(message);
        return answer;
    }
    std::optional<QString> openFile(const QString& message) override {
        messages.append(message);
        return answer;
    }
    std::optional<QString> answer;
    QString suggested;
    QStringList messages;
};

// Keeps each alert as a pair of message and informative text, in the order shown, so a test can
// check that silence was kept as well as what was said.
class RecordedAlerts final : public TrackerAlerts {
public:
    void show(const QString& message, const QString& informative) override {
        shown.push_back({message, informative});
    }
    std::vector<std::pair<QString, QString>> shown;
};

// An ASSERT leaves only this helper, not the calling test. Opening for writing empties an existing
// file, and the bytes are flushed when the QFile goes out of scope.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class FileFlowsTest : public ::testing::Test {
protected:
    // Runs the import to its end; answers whether the model's import was called.
    void importFrom(std::optional<QString> path) {
        chooser.answer = std::move(path);
        bool done = false;
        auto running = [&]() -> QCoro::Task<void> {
            auto importing = flows.importCSV(QStringLiteral("Jobs"));
            co_await importing;
            done = true;
        }();
        // The import may need the event loop to finish. The limit of 20 rounds turns one that
        // never ends into a failed check instead of a hang.
        for (int i = 0; i < 20 && !done; ++i) QCoreApplication::processEvents();
        EXPECT_TRUE(done);
    }

    TemporaryFolder folder;
    ScriptedChooser chooser;
    RecordedAlerts alerts;
    QStringList imported;
    // Declared last because members are built in order, and the flows need the chooser and alerts
    // to exist first. The callback takes the model's place: it records the text and answers with a
    // fixed result line.
    TrackerFileFlows flows{chooser, alerts, [this](QString text) -> QCoro::Task<QString> {
                               imported.append(text);
                               co_return QStringLiteral("Added 1 of 1 row.");
                           }};
};

// Every refused file gets this same sentence, whatever the reason.
const QString tooLarge = QStringLiteral("That file is too large or isn't plain text (UTF-8).");

}  // namespace

TEST_F(FileFlowsTest, ExportWritesAnOwnerOnlyFileOrSaysWhyNot) {
    chooser.answer = std::nullopt;  // cancelled: nothing written, nothing said
    // The suggested name is made fit for a file: "/" and ":" become "-", the final dot goes and
    // ".csv" is added, so "Q3/Q4: plans." gives "Q3-Q4- plans.csv".
    flows.exportCSV(QStringLiteral("Q3/Q4: plans."), QStringLiteral("Company\r\n"));
    EXPECT_EQ(chooser.suggested, QStringLiteral("Q3-Q4- plans.csv"));
    EXPECT_EQ(chooser.messages.at(0), TrackerFileFlows::exportMessage());
    EXPECT_TRUE(alerts.shown.empty());

    const QString path = folder.file("jobs.csv");
    // Starting from an existing file shows that the export replaces the old content and also
    // tightens the mode of a file already there.
    write(path, "old");
    chooser.answer = path;
    flows.exportCSV(QStringLiteral("Jobs"), QString::fromUtf8("Company\r\nCaf\u00e9\r\n"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The text is written as UTF-8 with no byte order mark: é becomes the two bytes c3 a9, and the
    // line ends stay CRLF.
    EXPECT_EQ(file.readAll(), QByteArray("Company\r\nCaf\xc3\xa9\r\n"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type bits and keeps all permission bits; 0600 lets only the owner
    // read and write.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_TRUE(alerts.shown.empty());

    // A folder that does not exist, and (unless root, who writes anywhere) one without
    // write permission.
    QStringList failing{folder.file("missing/jobs.csv")};
    const QString locked = folder.file("locked");
    // Mode 0500 lets the owner list and enter the folder but not create files in it.
    ASSERT_EQ(::mkdir(QFile::encodeName(locked).constData(), 0500), 0);
    if (::geteuid() != 0) failing.append(locked + "/jobs.csv");
    for (const QString& target : failing) {
        // Cleared for each target, so a count of 1 means exactly one alert for this failure.
        alerts.shown.clear();
        chooser.answer = target;
        flows.exportCSV(QStringLiteral("Jobs"), QStringLiteral("Company\r\n"));
        ASSERT_EQ(alerts.shown.size(), 1u) << target.toStdString();
        EXPECT_EQ(alerts.shown[0],
                  std::make_pair(QStringLiteral("Couldn't save the tracker"),
                                 QStringLiteral("Choose another folder, or check there's free disk space.")));
        // A failed export must not leave an empty or partial file behind.
        EXPECT_FALSE(QFile::exists(target));
    }
}

TEST_F(FileFlowsTest, ImportReadsOnlySmallRegularUtf8Files) {
    // Cancelling the chooser ends the import without an alert.
    importFrom(std::nullopt);
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(chooser.messages.at(0), TrackerFileFlows::importMessage(QStringLiteral("Jobs")));
    EXPECT_EQ(chooser.messages.at(0),
              QStringLiteral("Choose a CSV file with a Company column, and optionally Role, Stage and Due "
                             "(YYYY-MM-DD). Rows Jobs already has are skipped."));

    const QString exact = folder.file("exact.csv");
    // "Company" and its newline are 8 bytes, so the file is exactly at the limit, which is still
    // allowed.
    write(exact, "Company\n" + QByteArray(TrackerFileFlows::maxFileBytes - 8, 'a'));
    importFrom(exact);
    ASSERT_EQ(imported.size(), 1);
    // The content is plain ASCII, so the number of characters equals the number of bytes.
    EXPECT_EQ(imported[0].size(), TrackerFileFlows::maxFileBytes);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0],
              std::make_pair(QStringLiteral("Import into Jobs"), QStringLiteral("Added 1 of 1 row.")));

    const QString over = folder.file("over.csv");
    // One byte more than the limit: 8 + (max - 7) = max + 1.
    write(over, "Company\n" + QByteArray(TrackerFileFlows::maxFileBytes - 7, 'a'));
    const QString latin1 = folder.file("latin1.csv");
    // In UTF-8 the byte e9 opens a three-byte sequence, which a newline cannot continue, so this
    // text is invalid.
    write(latin1, "Company\nCaf\xe9\n");
    const QString fifo = folder.file("fifo.csv");
    // Opening a FIFO for reading normally blocks until someone writes to it, so the flow has to
    // turn it away without waiting.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {over, latin1, fifo, folder.file("missing.csv"), folder.path()}) {
        alerts.shown.clear();
        importFrom(path);
        ASSERT_EQ(alerts.shown.size(), 1u) << path.toStdString();
        EXPECT_EQ(alerts.shown[0], std::make_pair(QStringLiteral("Import into Jobs"), tooLarge));
    }
    // Still only the file at the limit; none of the five refused paths got as far as the callback.
    EXPECT_EQ(imported.size(), 1);
}

// The system's alert as it looks; saved where VANTEL_SCREENSHOTS names a folder.
TEST(TrackerFileFlowAlerts, TheSystemAlertCarriesBothTexts) {
    const std::vector<std::pair<QString, QString>> alerts{
        {QStringLiteral("Import into Jobs"),
         QStringLiteral(
             "Added 4 of 4 rows. 1 without a company was left out. 2 due dates weren't in YYYY-MM-DD "
             "form, so they were left blank.")},
        {QStringLiteral("Couldn't save the tracker"),
         QStringLiteral("Choose another folder, or check there's free disk space.")},
    };
    // Without the variable the folder is empty; the checks still run and only the pictures are
    // skipped.
    const QString folder = qEnvironmentVariable("VANTEL_SCREENSHOTS");
    int n = 0;
    for (const auto& [message, informative] : alerts) {
        // The box is made without a parent, so the test owns it and must delete it.
        std::unique_ptr<QMessageBox> box(TrackerFileFlows::alertBox(message, informative, nullptr));
        EXPECT_EQ(box->text(), message);
        EXPECT_EQ(box->informativeText(), informative);
        EXPECT_EQ(box->buttons().size(), 1);
        if (folder.isEmpty()) continue;
        box->show();
        // Handles the pending show and layout events, so that the picture is taken of a finished
        // box.
        QCoreApplication::processEvents();
        // The counter goes up only when a picture is saved, giving tracker-alert-1.png and
        // tracker-alert-2.png.
        box->grab().save(folder + QStringLiteral("/tracker-alert-%1.png").arg(++n));
    }
}

}  // namespace vantel::test
