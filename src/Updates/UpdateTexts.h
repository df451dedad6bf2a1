// Every sentence the update checks show: the update alert, the result alerts and the
// Updates card of Settings. `host` is the host name of the feed's web site.
#pragma once

#include "Updates/UpdateState.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace vantel::UpdateTexts {

struct Alert {
    QString message;
    QString informative;
    QStringList buttons;
};

// "Vantel 1.5.0 is available" and the buttons, with their choices, in order.
QString availableTitle(const QString& version);
std::vector<std::pair<QString, UpdateChoice>> availableButtons(bool canDownload);

// The alert after a download; none for idle and downloading. For ready the buttons are
// "Show in File Manager" and "OK"; for failures "Open Download Page" and "Close".
std::optional<Alert> result(const UpdateInstall& install, const QString& version, const QString& host);

// The card's status line, and its download row (title and detail) when there is one.
QString detail(const UpdateStatus& status, const QString& host);
std::optional<std::pair<QString, QString>> installText(const UpdateInstall& install, const QString& host);
QString notSetUp();

inline const QString showInFileManager = QStringLiteral("Show in File Manager");
inline const QString openDownloadPage = QStringLiteral("Open Download Page");

}  // namespace vantel::UpdateTexts
