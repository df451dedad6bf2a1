#include "Home/Views/TrackerCSVFlow.h"

#include "Appearance/Alerting.h"
#include "Appearance/Views/FileChoosing.h"
#include "Support/PrivateFiles.h"
#include "Tracker/InternshipsModel.h"
#include "Tracker/TrackerCSV.h"

#include <QByteArray>
#include <QFile>
#include <QPointer>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantel {

namespace {

const QString csvFilter = QStringLiteral("CSV files (*.csv)");

}  // namespace

QString TrackerCSVFlow::exportMessage() {
    return QStringLiteral(
        "The file lists this tracker's items, archived ones too: company, name, stage, due day, last email, how many "
        "emails and its fields. No notes or addresses.");
}

QString TrackerCSVFlow::importMessage(const QString& trackerName) {
    return QStringLiteral(
               "Choose a CSV file with a Company column, and optionally Role, Stage and Due (YYYY-MM-DD). Rows ") +
           trackerName + QStringLiteral(" already has are skipped.");
}

QString TrackerCSVFlow::tooLarge() {
    return QStringLiteral("That file is too large or isn't plain text (UTF-8).");
}

std::optional<QString> TrackerCSVFlow::readImport(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so opening a pipe with no writer returns at once instead of waiting.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct FD {
        int fd;
        ~FD() { ::close(fd); }
    } closing{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    // Read what is there now, one byte beyond the limit, so a file that grew is still caught.
    QByteArray bytes;
    bytes.resize(importLimit + 1);
    qsizetype total = 0;
    while (total < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + total, std::size_t(bytes.size() - total));
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        total += got;
    }
    if (total > importLimit) return std::nullopt;
    bytes.truncate(total);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

bool TrackerCSVFlow::writeExport(const QString& path, const QString& text) {
    try {
        writeFileAtomically(path, text.toUtf8(), 0600);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TrackerCSVFlow::exportCSV(QWidget* parent, FileChoosing& files, Alerting& alerts, const QString& trackerName,
                               const QString& text) {
    const auto path = files.chooseSaveFile(parent, {exportMessage(), TrackerCSV::fileName(trackerName), csvFilter});
    if (!path || path->isEmpty()) return;
    if (writeExport(*path, text)) return;
    alerts.ask({QStringLiteral("Couldn't save the tracker"),
                QStringLiteral("Choose another folder, or check there's free disk space."),
                {}});
}

QCoro::Task<void> TrackerCSVFlow::importCSV(QWidget* parent, FileChoosing& files, Alerting& alerts,
                                            InternshipsModel& trackers, QString trackerName) {
    QPointer<InternshipsModel> model(&trackers);
    const auto path = files.chooseFile(parent, {importMessage(trackerName), {}, csvFilter});
    if (!path || path->isEmpty()) co_return;
    Alert alert{QStringLiteral("Import into ") + trackerName, tooLarge(), {}};
    if (const auto text = readImport(*path)) {
        if (!model) co_return;
        auto importing = model->importCSV(*text);
        alert.explanation = co_await importing;
    }
    alerts.ask(alert);
}

}  // namespace vantel
