// Puts a connect link to the user and connects on "Connect". The alert itself comes
// through Presenter so that tests answer it; the desktop one is a modal message box
// whose default button and Escape are "Not Now".
#pragma once

#include "Mail/Bridge/OutlookConnection.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>

namespace vantel {

class OutlookConnectAlert {
public:
    class Presenter {
    public:
        virtual ~Presenter() = default;
        // Brings the application forward and asks; true only for "Connect".
        virtual bool askToConnect(const QString& message, const QString& informativeText) = 0;
        virtual void showFailure(const QString& message) = 0;
    };

    // What handle() needs of the application around it.
    struct Surroundings {
        std::function<OutlookConnection::LinkContext()> context;
        std::function<bool()> bridgeHasHandlers;
        std::function<void()> startBridge;  // OutlookBridge::startIfNeeded
    };

    static QString message(OutlookConnection::Ask ask);
    static QString informativeText(OutlookConnection::Ask ask, bool bridgeHasHandlers);
    static QString saveFailure();

    // GUI thread. Waits for the connection's stored token first, so a link that arrives
    // at launch is judged against it; runs on by itself (the task need not be kept).
    // The connection and the presenter must outlive it.
    static QCoro::Task<> handle(QUrl url, OutlookConnection& connection, Presenter& presenter,
                                Surroundings surroundings);
    // Of the URLs the application was opened with, hands the first connect link to
    // handle(); false when none is one.
    static bool handleOpenedURLs(const QStringList& urls, OutlookConnection& connection, Presenter& presenter,
                                 const Surroundings& surroundings);
};

}  // namespace vantel
