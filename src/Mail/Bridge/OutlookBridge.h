// The loopback HTTP/1.1 server that the Gmail browser extension and the Outlook
// add-in post the open message to. It answers every request with a status line and
// headers only, never a body, and closes the connection: one request per connection.
// It keeps no mail state; accepted posts go to the installed Handlers.
//
// The pure half (parse, verdict, response, sameBytes) is the wire protocol. The
// listener runs on its own thread on 127.0.0.1 only, where every account of the computer
// can connect: a connection whose other end is not owned by this user is closed at once,
// unread and unanswered. At most 32 connections are open at once; a new one at the cap
// takes the place of the oldest that has not sent its header block yet (none: it is
// closed). Each lives at most 5 seconds and must have sent its whole header block within
// 1 second (so a burst of half-sent connections holds the places only briefly and the
// posts behind it are answered), the header block (its blank line included)
// must end within 8,192 bytes however the bytes arrive, and a body holds at most
// 163,840 bytes. Nothing thrown while reading or answering leaves the bridge's thread:
// the request is answered 400 and the listener goes on. install() and startIfNeeded()
// are called from the GUI thread; the handlers are called on the bridge's thread.
#pragma once

#include "Mail/Bridge/GmailMessage.h"
#include "Mail/Bridge/LoopbackPeer.h"
#include "Mail/Bridge/OutlookSelection.h"
#include "Mail/MailAccess.h"
#include "Platform/Defaults.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vantel {

class OutlookBridge {
public:
    using Selection = OutlookSelection;

    static constexpr quint16 standardPort = 48721;
    static constexpr int connectionLimit = 32;
    static constexpr std::chrono::seconds connectionLifetime{5};
    static constexpr std::chrono::seconds headTimeout{1};
    static constexpr qsizetype headerLimit = 8192;
    static constexpr qsizetype bodyLimit = 163840;

    struct Request {
        QString method;
        QString path;                    // the request target as sent, query included
        QMap<QString, QString> headers;  // lower-cased names, trimmed values, last one wins
        QByteArray body;
        bool operator==(const Request&) const = default;
    };

    struct Parse {
        enum class Case { request, incomplete, invalid };
        Case which = Case::invalid;
        std::optional<Request> request;
        bool operator==(const Parse&) const = default;
    };

    struct Verdict {
        enum class Case { selection, gmail, reject, preflight };
        Case which = Case::reject;
        std::optional<Selection> selection;
        std::optional<GmailMessage> message;
        bool scanned = false;
        int status = 0;  // of reject

        static Verdict reject(int status) { return {Case::reject, {}, {}, false, status}; }
        static Verdict preflight() { return {Case::preflight, {}, {}, false, 0}; }
        bool operator==(const Verdict&) const = default;
    };

    // Called again for every request, on the bridge's thread, so a change of token,
    // preference or flag counts from the next request on.
    struct Handlers {
        std::function<std::optional<QString>()> token;    // the stored Outlook add-in token
        std::function<bool()> outlook;                    // whether Outlook posts are accepted
        std::function<bool()> gmail;                      // whether Gmail posts are accepted
        std::function<void(const Selection&)> selection;  // must return at once
        // Must return at once; false when there is no room for the post (answered 429).
        std::function<bool(const GmailMessage&, bool scanned)> gmailMessage;
        std::function<QSet<QString>()> gmailOrigins;
        std::function<std::optional<qint64>()> takeScan;  // pending scan days, handed out once
        std::function<QSet<QString>()> outlookOrigins;
    };

    // The add-in's local development origin, a build setting.
    static QString addInDevelopmentOrigin();
    // The standard Outlook origin set: the development origin while the defaults
    // boolean "OutlookTestOrigin" is set, else none. Read anew on every call.
    static std::function<QSet<QString>()> outlookOrigins(
        std::shared_ptr<const Defaults> defaults, QString developmentOrigin = addInDevelopmentOrigin());

    // Never throws: whatever cannot be read is invalid.
    static Parse parse(const QByteArray& received) noexcept;
    static Verdict verdict(const Request& request, const std::optional<QString>& token, bool outlook,
                           bool gmail, const QSet<QString>& gmailOrigins,
                           const QSet<QString>& outlookOrigins);
    static QByteArray response(const Verdict& verdict, const std::optional<QString>& origin,
                               std::optional<qint64> scanDays, const QSet<QString>& gmailOrigins,
                               const QSet<QString>& outlookOrigins);
    // The answer to bytes that do not parse: 400 with the two fixed lines only.
    static QByteArray invalidResponse();
    // Whether the UTF-8 bytes are equal, in time that depends only on their lengths.
    static bool sameBytes(const QString& a, const QString& b);

    // The reading an Outlook post stands for.
    static MailAccess access(const Selection& selection);

    // Runs the Handlers for one request and gives the bytes to send back.
    static QByteArray answer(const Request& request, const Handlers& handlers);

    // What one connection received so far, and its answer once it has one.
    class Reading {
    public:
        explicit Reading(const Handlers& handlers) : handlers_(handlers) {}
        // Takes the next piece; `finished` when the peer sends no more or the read
        // failed. Gives the bytes to send once the request is answered (then nothing
        // more is read), none while more bytes are awaited. Never throws: a failure of
        // any step, a handler's included, is answered 400.
        std::optional<QByteArray> take(QByteArrayView piece, bool finished) noexcept;
        // Whether the header block's blank line has arrived.
        bool hasHead() const { return head_; }

    private:
        const Handlers& handlers_;
        QByteArray buffer_;
        bool head_ = false;
    };

    // port 0 picks a free port (tests); lifetime is how long a connection may live, head
    // how long it may take to send its header block.
    explicit OutlookBridge(quint16 port = standardPort,
                           std::chrono::milliseconds lifetime = std::chrono::milliseconds(connectionLifetime),
                           std::chrono::milliseconds head = std::chrono::milliseconds(headTimeout));
    ~OutlookBridge();
    OutlookBridge(const OutlookBridge&) = delete;
    OutlookBridge& operator=(const OutlookBridge&) = delete;

    void install(Handlers handlers);
    bool hasHandlers() const;
    // Who owns a connection's other end (LoopbackPeer::owner unless replaced, for tests);
    // only connections of this process's uid are served. Set before the listener starts.
    using OwnerLookup =
        std::function<std::optional<uint>(const LoopbackPeer::End& peer, const LoopbackPeer::End& local)>;
    void setOwnerLookup(OwnerLookup lookup);
    // Run when the listener starts while Gmail posts are accepted (the account
    // aliases refresh); must not block.
    void setOnGmailStart(std::function<void()> hook);
    // Starts the listener once handlers are installed and Outlook or Gmail posts are
    // accepted. A listener that cannot be made (port taken) is tried again next time.
    void startIfNeeded();
    bool isListening() const;
    // The bound port while listening.
    quint16 port() const;
    int openConnections() const;
    // Stops listening when the handlers report neither Outlook nor Gmail in use (the
    // Outlook add-in was disconnected and Gmail is off); startIfNeeded starts again.
    void stop();

private:
    class Listener;
    quint16 requestedPort_;
    std::chrono::milliseconds lifetime_;
    std::chrono::milliseconds head_;
    mutable std::mutex mutex_;
    std::optional<Handlers> handlers_;
    std::function<void()> onGmailStart_;
    OwnerLookup ownerLookup_ = &LoopbackPeer::owner;
    std::unique_ptr<Listener> listener_;
};

}  // namespace vantel
