/*
 * Maps the check status and the download state to the words shown for them. Each function works
 * from its arguments alone, so callers ask again after every change. result feeds the alert shown
 * after a download, while detail and installText feed the rows of the settings card; where a state
 * has nothing to show, result and installText return none and the caller shows nothing.
 */
#include "Updates/UpdateTexts.h"

#include <cmath>

namespace vantel::UpdateTexts {

namespace {

// Shared by the ready alert and the ready row of the card, so both give the same steps.
const QString installSteps =
    QStringLiteral("Quit Vantel, then install the downloaded file the way you installed Vantel.");

QString notDownloaded(const QString& version) {
    return QStringLiteral("Vantel ") + version + QStringLiteral(" wasn't downloaded");
}

}  // namespace

QString availableTitle(const QString& version) {
    return QStringLiteral("Vantel ") + version + QStringLiteral(" is available");
}

// The order matters: the alert shows the buttons as listed, makes the first one the default and
// finds the choice by the index of the pressed button. Title and choice therefore stay together in
// one pair.
std::vector<std::pair<QString, UpdateChoice>> availableButtons(bool canDownload) {
    // UpdateChoice::install stands for the download inside the application, UpdateChoice::download
    // for the download page. Without download data only the page can be offered, and it moves to
    // the front.
    if (canDownload)
        return {{QStringLiteral("Download Update"), UpdateChoice::install},
                {QStringLiteral("Download Page\u2026"), UpdateChoice::download},
                {QStringLiteral("Later"), UpdateChoice::later},
                {QStringLiteral("Skip This Version"), UpdateChoice::skip}};
    return {{QStringLiteral("Download\u2026"), UpdateChoice::download},
            {QStringLiteral("Later"), UpdateChoice::later},
            {QStringLiteral("Skip This Version"), UpdateChoice::skip}};
}

std::optional<Alert> result(const UpdateInstall& install, const QString& version, const QString& host) {
    // The page button has to stay first: SystemUpdateAlerts::announce reports true for a failed
    // download only when the button at index 0 was pressed.
    const QStringList failureButtons{openDownloadPage, QStringLiteral("Close")};
    switch (install.kind) {
        case UpdateInstall::Kind::ready:
            // Here too the first button carries the action: index 0 makes announce show the file
            // in the file manager.
            return Alert{QStringLiteral("Vantel ") + version + QStringLiteral(" is downloaded"),
                         installSteps,
                         {showInFileManager, QStringLiteral("OK")}};
        case UpdateInstall::Kind::failed:
            // install.error has a meaning only for failed; the other states carry a default value
            // there. The switch has no default label, so a compiler can warn when a new kind of
            // error gets no text.
            switch (install.error) {
                case UpdateDownloadError::Kind::mismatch:
                    return Alert{
                        QStringLiteral("The download didn't match"),
                        QStringLiteral("The file was not the one ") + host +
                            QStringLiteral(
                                " lists, so it was deleted. Download Vantel from the download page instead."),
                        failureButtons};
                case UpdateDownloadError::Kind::tooLarge:
                    return Alert{
                        notDownloaded(version),
                        QStringLiteral(
                            "The file was larger than expected, so it was deleted. Download Vantel from "
                            "the download page instead."),
                        failureButtons};
                case UpdateDownloadError::Kind::failed:
                    return Alert{notDownloaded(version),
                                 QStringLiteral("Vantel couldn't get the file from ") + host +
                                     QStringLiteral(". You can download it from the download page instead."),
                                 failureButtons};
            }
            break;
        case UpdateInstall::Kind::idle:
        case UpdateInstall::Kind::downloading:
            break;
    }
    return std::nullopt;
}

// status.version is read only for available, since the other states leave it empty. The host
// appears where the text tells which site is asked.
QString detail(const UpdateStatus& status, const QString& host) {
    switch (status.kind) {
        case UpdateStatus::Kind::idle:
            return QStringLiteral("Vantel checks ") + host +
                   QStringLiteral(" about once a day. It sends nothing about you and installs nothing.");
        case UpdateStatus::Kind::checking:
            return QStringLiteral("Checking\u2026");
        case UpdateStatus::Kind::upToDate:
            return QStringLiteral("Vantel is up to date.");
        case UpdateStatus::Kind::unreachable:
            return QStringLiteral("Couldn't reach ") + host +
                   QStringLiteral(". Vantel will try again later.");
        case UpdateStatus::Kind::available:
            return QStringLiteral("Vantel ") + status.version +
                   QStringLiteral(" is available on the download page.");
    }
    return {};
}

// Title and detail of the card's download row; none for idle, which makes the card hide the row.
std::optional<std::pair<QString, QString>> installText(const UpdateInstall& install, const QString& host) {
    switch (install.kind) {
        case UpdateInstall::Kind::idle:
            return std::nullopt;
        case UpdateInstall::Kind::downloading:
            // Rounded down, so 100% appears only when progress reaches 1: 0.996 gives 99%, where
            // rounding to the nearest would already show 100%.
            return std::pair{QStringLiteral("Downloading the update"),
                             QString::number(qint64(std::floor(install.progress * 100))) + QLatin1Char('%')};
        case UpdateInstall::Kind::ready:
            return std::pair{QStringLiteral("The update is downloaded"), installSteps};
        case UpdateInstall::Kind::failed:
            // Shorter than the alert's texts: these don't point to the download page, because the
            // card can show a button for it in the same row.
            switch (install.error) {
                case UpdateDownloadError::Kind::tooLarge:
                    return std::pair{QStringLiteral("The download was refused"),
                                     QStringLiteral("The file was larger than expected, so it was deleted.")};
                case UpdateDownloadError::Kind::mismatch:
                    return std::pair{QStringLiteral("The download didn't match"),
                                     QStringLiteral("The file was not the one ") + host +
                                         QStringLiteral(" lists, so it was deleted.")};
                case UpdateDownloadError::Kind::failed:
                    return std::pair{
                        QStringLiteral("The update wasn't downloaded"),
                        QStringLiteral("Vantel couldn't get the file from ") + host + QLatin1Char('.')};
            }
    }
    return std::nullopt;
}

QString notSetUp() {
    return QStringLiteral("Update checks are not set up for this build.");
}

}  // namespace vantel::UpdateTexts
