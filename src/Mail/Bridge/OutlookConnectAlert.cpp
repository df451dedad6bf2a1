/*
 * Takes a connect link from the opened URLs to a stored connection. handleOpenedURLs picks the
 * first URL that carries a token and starts handle, which waits until the connection is loaded,
 * lets it decide whether the link deserves a question, and puts that question through the
 * presenter. Only a yes stores the token, and only a stored token starts the bridge.
 */
#include "Mail/Bridge/OutlookConnectAlert.h"

#include "Mail/Bridge/OutlookConnectLink.h"

#include <QCoroFuture>
#include <QPointer>

namespace vantel {

QString OutlookConnectAlert::message(OutlookConnection::Ask ask) {
    if (ask == OutlookConnection::Ask::replacePane)
        return QStringLiteral("A new Outlook pane wants to connect. Let it show you which email is open?");
    return QStringLiteral("Let Outlook show you which email is open?");
}

QString OutlookConnectAlert::informativeText(OutlookConnection::Ask ask, bool bridgeHasHandlers) {
    // Either, both or neither sentence may apply: with another Ask value and handlers installed
    // the result is an empty string.
    QStringList sentences;
    if (ask == OutlookConnection::Ask::replacePane)
        sentences << QStringLiteral("It replaces the Outlook pane connected now.");
    if (!bridgeHasHandlers)
        sentences << QStringLiteral("Vantel starts following Outlook the next time it opens.");
    return sentences.join(QLatin1Char(' '));
}

QString OutlookConnectAlert::saveFailure() {
    return QStringLiteral(
        "Vantel couldn't save the connection to Outlook in your keyring, so Outlook isn't connected.");
}

// The URL and surroundings are taken by value because the caller's copies may be gone when the
// coroutine resumes after its wait.
QCoro::Task<> OutlookConnectAlert::handle(QUrl url, OutlookConnection& connection, Presenter& presenter,
                                          Surroundings surroundings) {
    if (!connection.isLoaded()) {
        // The connection can be destroyed during the wait, so it is checked before being touched
        // again.
        QPointer<OutlookConnection> alive(&connection);
        co_await connection.loaded();
        if (!alive || !connection.isLoaded()) co_return;
    }
    const std::optional<OutlookConnection::Question> question = connection.ask(url, surroundings.context());
    if (!question) co_return;
    connection.setAsking(true);
    const bool accepted = presenter.askToConnect(
        message(question->ask), informativeText(question->ask, surroundings.bridgeHasHandlers()));
    if (!accepted) {
        connection.setDeclined();
        connection.setAsking(false);
        co_return;
    }
    const bool stored = connection.connect(question->token);
    connection.setAsking(false);
    // Runs whether or not the token was stored, so a failed save begins the quiet period too.
    connection.quietFor(OutlookConnection::quietAfterConnect);
    if (stored) {
        surroundings.startBridge();
    } else {
        presenter.showFailure(saveFailure());
    }
}

bool OutlookConnectAlert::handleOpenedURLs(const QStringList& urls, OutlookConnection& connection,
                                           Presenter& presenter, const Surroundings& surroundings) {
    for (const QString& text : urls) {
        const QUrl url(text, QUrl::StrictMode);
        if (!OutlookConnectLink::token(url)) continue;
        [[maybe_unused]] auto detached = handle(url, connection, presenter, surroundings);
        // Says that a link was found, not that it connected; later links in the list are dropped.
        return true;
    }
    return false;
}

}  // namespace vantel
