// The native-messaging host of our Thunderbird add-on: what Thunderbird starts, as
// "vantel <path of our host manifest> <add-on id>", when the add-on connects. It relays
// the add-on's messages to the running copy of Vantel over the single-instance socket,
// and Vantel's messages back, and never starts the application: while no copy runs it
// waits, trying again every second, and tells a copy that comes up the add-on's hello.
//
// Only our own add-on is served: any other id ends the host at once. Frames are checked
// both ways (NativeMessages): a refused frame is dropped and said on standard error
// (Thunderbird's console); a frame from Thunderbird that puts the stream out of step
// ends the host, one from the running copy ends that connection only. Ends when
// Thunderbird closes standard input. Single-threaded.
//
// On the socket, after the copy's "peer …" line, the host says "mail-host 1" and a line
// feed; from then on both sides send native-messaging frames.
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace vantel {

class MailHost {
public:
    static const QString hostName;  // the name in the host manifest: "app.vantel.mail"
    static const QString addOnID;   // the add-on allowed to use it
    static const QByteArray greeting;

    // What one run talks to; the process's own standard input and output by default.
    struct Ends {
        int fromClient = 0;
        int toClient = 1;
        int errors = 2;
        // A connected socket to the running copy, or -1 when none answers.
        std::function<int()> connectToApp;
        std::chrono::milliseconds retry{1000};
    };

    // Whether Thunderbird started this process as the host: its first argument is the
    // absolute path of our host manifest.
    static bool isInvocation(const QStringList& arguments);

    // The process's entry: relays to the copy listening at `socketPath`.
    static int main(const QStringList& arguments, const QString& socketPath);
    static int run(const QStringList& arguments, const Ends& ends);

    // A Unix-socket connection to `path` owned by this user, the copy's peer line read;
    // -1 when none can be made.
    static int connectTo(const QString& path, std::chrono::milliseconds timeout);
};

}  // namespace vantel
