/*
 * Tests the framing of native messages and the host process that relays them between Thunderbird
 * and the running copy. Framing tests feed bytes to a NativeMessages reader and look at the kind
 * of each frame. Host tests build a HostRun, which runs MailHost::run on a second thread over
 * socket pairs, so the test plays both neighbours and judges the host by its frames, exit status
 * and error text. The host's thread adds each new connection to `apps` and then releases
 * `appReady`; a test must acquire that before it touches `apps`. The last test uses a real
 * listening socket instead.
 */
#include "Mail/Thunderbird/MailHost.h"
#include "Mail/Thunderbird/NativeMessages.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <future>
#include <semaphore>
#include <thread>

using namespace vantel;
using nlohmann::json;
using Kind = NativeMessages::Frame::Kind;

namespace {

// A frame opens with its length as 32 bits in the machine's own byte order, so the value is copied
// as it lies in memory: 11 becomes 0B 00 00 00 on a little-endian machine. Kept apart from
// framed() so a test can announce a length that no text follows.
QByteArray lengthOf(std::uint32_t length) {
    QByteArray bytes(4, '\0');
    std::memcpy(bytes.data(), &length, 4);
    return bytes;
}

// Takes the text unchecked, unlike NativeMessages::frame, so that broken JSON can be framed too.
// The length counts bytes, not characters.
QByteArray framed(const QByteArray& text) {
    return lengthOf(static_cast<std::uint32_t>(text.size())) + text;
}

// The object itself is the first level, so only depth - 1 arrays go inside: nested(3) gives
// {"a":[[]]}. Depth must be at least 2, since 1 would leave "a" without a value.
QByteArray nested(int depth) {
    return "{\"a\":" + QByteArray(depth - 1, '[') + QByteArray(depth - 1, ']') + "}";
}

// Puts a good frame behind each case, so a refusal that swallowed too many or too few bytes shows
// up in the second read.
TEST(NativeMessagesTest, FramesAreReadWholeAndRefusedOneByOne) {
    struct Case {
        const char* what;
        QByteArray text;
        Kind kind;
    };
    // The NUL case passes its size, 8, because a plain literal would end at the NUL and leave
    // seven bytes of valid JSON. In the UTF-8 case, C3 opens a two-byte character that 28 cannot
    // complete. The hundred brackets inside a string are far over the limit of 32, yet do not
    // count as nesting.
    const std::vector<Case> cases{
        {"an object", R"({"event":"changed"})", Kind::message},
        {"an object with text in many scripts", R"({"s":"résumé 👋🏽 \u001f"})", Kind::message},
        {"an empty frame", "", Kind::refused},
        {"malformed JSON", R"({"event":)", Kind::refused},
        {"an array", R"([1,2])", Kind::refused},
        {"a string", R"("text")", Kind::refused},
        {"two objects", R"({}{})", Kind::refused},
        {"invalid UTF-8", "{\"s\":\"\xC3\x28\"}", Kind::refused},
        {"a NUL byte", QByteArray("{\"s\":1}\0", 8), Kind::refused},
        {"nesting 32 deep", nested(32), Kind::message},
        {"nesting 33 deep", nested(33), Kind::refused},
        {"brackets inside a string", "{\"s\":\"" + QByteArray(100, '[') + "\"}", Kind::message},
    };
    for (const Case& c : cases) {
        // A fresh reader for each case, so bytes left by one cannot affect the next.
        NativeMessages reader;
        const QByteArray bytes = framed(c.text) + framed(R"({"after":true})");
        reader.append(bytes.constData(), bytes.size());
        const auto first = reader.next();
        // ASSERT rather than EXPECT, because the next line dereferences the optional.
        ASSERT_TRUE(first) << c.what;
        EXPECT_EQ(first->kind, c.kind) << c.what;
        // A refused frame costs only itself: the stream stays in step.
        const auto second = reader.next();
        ASSERT_TRUE(second) << c.what;
        EXPECT_EQ(second->kind, Kind::message) << c.what;
        EXPECT_EQ(second->object, json({{"after", true}})) << c.what;
        EXPECT_FALSE(reader.next()) << c.what;
    }
}

TEST(NativeMessagesTest, FramesArriveInAnyPieces) {
    const QByteArray bytes = framed(R"({"a":1})") + framed(R"({"b":2})");
    NativeMessages reader;
    std::vector<json> seen;
    // Even the four length bytes arrive singly. Both frames are 4 + 7 = 11 bytes, so next() has to
    // hold back ten times and give the object on the eleventh byte.
    for (const char c : bytes) {
        reader.append(&c, 1);
        while (auto frame = reader.next()) seen.push_back(frame->object);
    }
    EXPECT_EQ(seen, (std::vector<json>{{{"a", 1}}, {{"b", 2}}}));
    EXPECT_EQ(reader.buffered(), 0);
}

TEST(NativeMessagesTest, ALengthOverOneMebibyteLeavesTheStreamOutOfStep) {
    // The limit itself is a frame; one byte more is not, and nothing after it is read.
    const QByteArray limit = "{\"s\":\"" + QByteArray(NativeMessages::maxBytes - 8, 'x') + "\"}";
    // The braces, key and quotes around the x's take 8 bytes, hence maxBytes - 8 above.
    ASSERT_EQ(limit.size(), static_cast<qsizetype>(NativeMessages::maxBytes));
    NativeMessages reader;
    // Only the length of the oversized frame is sent, without a body, so the reader has to refuse
    // it on the length alone.
    QByteArray bytes = framed(limit) + lengthOf(NativeMessages::maxBytes + 1) + framed(R"({"after":true})");
    reader.append(bytes.constData(), bytes.size());
    EXPECT_EQ(reader.next()->kind, Kind::message);
    EXPECT_EQ(reader.next()->kind, Kind::outOfStep);
    EXPECT_TRUE(reader.outOfStep());
    // The state is lasting: the good frame behind the bad length is not found, and the buffer is
    // emptied rather than kept.
    EXPECT_EQ(reader.next()->kind, Kind::outOfStep);
    EXPECT_EQ(reader.buffered(), 0);

    EXPECT_TRUE(NativeMessages::frame(json{{"s", std::string(NativeMessages::maxBytes - 8, 'x')}}));
    // One x more than the line above makes the text maxBytes + 1 long. Writing thus keeps the same
    // limit as reading, and also refuses what is not an object or not UTF-8.
    EXPECT_FALSE(NativeMessages::frame(json{{"s", std::string(NativeMessages::maxBytes - 7, 'x')}}));
    EXPECT_FALSE(NativeMessages::frame(json::array()));
    EXPECT_FALSE(NativeMessages::frame(json{{"s", std::string("\xC3\x28")}}));
}

// One run of the host on socket pairs: the test holds Thunderbird's end and, once the
// host connects, the running copy's end.
struct HostRun {
    // The default arguments are a valid start by our add-on. With `appUp` false the host finds no
    // copy until the test sets the member to true.
    HostRun(QStringList arguments = {QStringLiteral("vantel"), QStringLiteral("/x/app.vantel.mail.json"),
                                     MailHost::addOnID},
            bool appUp = true)
        : appUp(appUp) {
        int client[2];
        int errors[2];
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, client);
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, errors);
        thunderbird = client[0];
        errorsRead = errors[0];
        MailHost::Ends ends;
        // One socket serves both directions, so closing the test's end ends the host's input as
        // well.
        ends.fromClient = ends.toClient = client[1];
        ends.errors = errors[1];
        ends.retry = std::chrono::milliseconds(20);
        // Runs on the host's thread and uses this object, which therefore has to outlive the run;
        // the destructor waits for that.
        ends.connectToApp = [this]() -> int {
            ++attempts;
            // The `this->` is needed: the bare name would mean the constructor's parameter, which
            // the lambda does not capture.
            if (!this->appUp) return -1;
            int pair[2];
            ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
            // Stored before the release below, which is what makes the new entry visible to the
            // test's thread.
            apps.push_back(pair[0]);
            appReady.release();
            return pair[1];
        };
        result = std::async(std::launch::async, [ends, arguments] {
            const int status = MailHost::run(arguments, ends);
            ::close(ends.fromClient);
            ::close(ends.errors);
            return status;
        });
    }
    // Closing Thunderbird's end first is what lets a host that is still running finish; waiting
    // before that would hang.
    ~HostRun() {
        if (thunderbird >= 0) ::close(thunderbird);
        if (result.valid()) result.wait();  // before the copy's ends: the host may still add one
        for (int fd : apps) ::close(fd);
        ::close(errorsRead);
    }

    // Call it once at most, as a future gives its result only once. The -1 keeps the destructor
    // from closing the descriptor again.
    int endClient() {
        ::close(thunderbird);
        thunderbird = -1;
        return result.get();
    }
    // A failed ASSERT returns from this function only, so the calling test goes on.
    static void write(int fd, const QByteArray& bytes) {
        ASSERT_EQ(::write(fd, bytes.constData(), bytes.size()), bytes.size());
    }
    // The next frame on `fd`, or none within a second.
    static std::optional<json> frameFrom(int fd, NativeMessages& reader) {
        // A hundred rounds of up to 10 ms make the second. Frames already buffered come first, so
        // pass the same reader for each call on one stream: a single read may bring two frames.
        for (int i = 0; i < 100; ++i) {
            if (auto frame = reader.next()) return frame->object;
            pollfd waiting{fd, POLLIN, 0};
            if (::poll(&waiting, 1, 10) <= 0) continue;
            char chunk[65536];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            reader.append(chunk, n);
        }
        return std::nullopt;
    }
    // Stops after 50 ms of silence, or at once when the host has closed its end. What it returns
    // is consumed, so a second call gives only newer text.
    QByteArray errorsSoFar() {
        QByteArray text;
        char chunk[4096];
        pollfd waiting{errorsRead, POLLIN, 0};
        while (::poll(&waiting, 1, 50) > 0) {
            const ssize_t n = ::read(errorsRead, chunk, sizeof chunk);
            if (n <= 0) break;
            text.append(chunk, n);
        }
        return text;
    }

    // Atomic because the test changes it while the host's thread reads it.
    std::atomic<bool> appUp;
    std::atomic<int> attempts{0};
    std::counting_semaphore<8> appReady{0};
    std::vector<int> apps;
    int thunderbird = -1;
    int errorsRead = -1;
    std::future<int> result;
};

TEST(MailHostTest, ServesOnlyOurAddOn) {
    for (const QString& id : {QStringLiteral("other@example.org"), QStringLiteral("")}) {
        HostRun run({QStringLiteral("vantel"), QStringLiteral("/x/app.vantel.mail.json"), id});
        // Returns although Thunderbird's end is still open: the host refuses by itself. Getting
        // the status first also means that the attempts and error text checked below are final.
        EXPECT_EQ(run.result.get(), 1) << id.toStdString();
        EXPECT_EQ(run.attempts, 0) << "no connection is made for " << id.toStdString();
        EXPECT_TRUE(run.errorsSoFar().contains("refused")) << id.toStdString();
    }
    HostRun noID({QStringLiteral("vantel"), QStringLiteral("/x/app.vantel.mail.json")});
    EXPECT_EQ(noID.result.get(), 1);
}

TEST(MailHostTest, KnowsThunderbirdsWayOfStartingIt) {
    EXPECT_TRUE(MailHost::isInvocation(
        {"vantel", "/usr/lib/mozilla/native-messaging-hosts/app.vantel.mail.json", "mail@vantel.app"}));
    // The manifest's bare file name is not enough, nor is another file's path, even with the right
    // add-on ID.
    EXPECT_FALSE(MailHost::isInvocation({"vantel", "app.vantel.mail.json", "mail@vantel.app"}));
    EXPECT_FALSE(MailHost::isInvocation({"vantel", "/tmp/other.json", "mail@vantel.app"}));
    EXPECT_FALSE(MailHost::isInvocation({"vantel"}));
    EXPECT_FALSE(MailHost::isInvocation({"vantel", "vantel://open"}));
}

TEST(MailHostTest, RelaysBothWaysAndTellsALateCopyTheHello) {
    HostRun run({QStringLiteral("vantel"), QStringLiteral("/x/app.vantel.mail.json"), MailHost::addOnID},
                false);
    // Thunderbird's add-on says hello while no copy runs; the host keeps trying.
    HostRun::write(run.thunderbird, framed(R"({"event":"hello","version":"1.0","session":"s1"})"));
    // This event is not kept for a late copy: the test reads the hello and then directly the
    // answer to its question.
    HostRun::write(run.thunderbird, framed(R"({"event":"changed"})"));
    while (run.attempts < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    run.appUp = true;
    ASSERT_TRUE(run.appReady.try_acquire_for(std::chrono::seconds(5)));
    const int app = run.apps.back();
    NativeMessages fromHost;
    EXPECT_EQ(HostRun::frameFrom(app, fromHost),
              json({{"event", "hello"}, {"version", "1.0"}, {"session", "s1"}}));

    // A question from the copy reaches Thunderbird; its answer comes back; a refused
    // frame on the way is dropped and said, and the next one still passes.
    HostRun::write(app, framed(R"({"id":1,"op":"selection"})"));
    // Each direction needs its own reader, since a reader holds the unfinished bytes of one
    // stream.
    NativeMessages fromHostToClient;
    EXPECT_EQ(HostRun::frameFrom(run.thunderbird, fromHostToClient), json({{"id", 1}, {"op", "selection"}}));
    HostRun::write(run.thunderbird, framed("not json") + framed(R"({"id":1,"result":{"count":0}})"));
    EXPECT_EQ(HostRun::frameFrom(app, fromHost), json({{"id", 1}, {"result", {{"count", 0}}}}));
    EXPECT_TRUE(run.errorsSoFar().contains("not one JSON object"));

    // Thunderbird closing its end ends the host without error.
    EXPECT_EQ(run.endClient(), 0);
}

TEST(MailHostTest, AnOversizedMessageFromThunderbirdEndsTheHost) {
    HostRun run;
    ASSERT_TRUE(run.appReady.try_acquire_for(std::chrono::seconds(5)));
    // The stream cannot be brought back in step after such a length, so the host gives up with
    // status 1 without waiting for Thunderbird to close.
    HostRun::write(run.thunderbird, lengthOf(NativeMessages::maxBytes + 1) + QByteArray(64, 'x'));
    EXPECT_EQ(run.result.get(), 1);
    EXPECT_TRUE(run.errorsSoFar().contains("longer than 1 MiB"));
}

TEST(MailHostTest, AnOversizedMessageFromTheCopyDropsOnlyThatConnection) {
    HostRun run;
    ASSERT_TRUE(run.appReady.try_acquire_for(std::chrono::seconds(5)));
    HostRun::write(run.thunderbird, framed(R"({"event":"hello","version":"1.0","session":"s1"})"));
    // The same bad length as in the test above, but from the copy's side, where a new connection
    // gives a new stream and the host can go on.
    HostRun::write(run.apps.back(), lengthOf(NativeMessages::maxBytes + 1));
    // The host connects again and tells the new connection the hello.
    ASSERT_TRUE(run.appReady.try_acquire_for(std::chrono::seconds(5)));
    NativeMessages fromHost;
    EXPECT_EQ(HostRun::frameFrom(run.apps.back(), fromHost)->value("event", ""), "hello");
    EXPECT_EQ(run.endClient(), 0);
}

TEST(MailHostTest, ConnectsOnlyToACopyThatSaysWhoItIs) {
    const std::string folder = testing::TempDir() + "mailhost-XXXXXX";
    // mkdtemp writes over the six X's in place, so it needs a writable buffer with its own
    // terminator.
    std::vector<char> name(folder.begin(), folder.end());
    name.push_back('\0');
    ASSERT_TRUE(::mkdtemp(name.data()));
    const QString path = QString::fromLocal8Bit(name.data()) + QStringLiteral("/app.socket");
    EXPECT_EQ(MailHost::connectTo(path, std::chrono::milliseconds(100)), -1) << "nothing listens";

    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Listening starts before the accepting thread does, so a connection made early waits in the
    // queue instead of failing.
    ASSERT_EQ(::listen(listener, 4), 0);
    for (const QByteArray& opening : {QByteArray("peer 42 -\n"), QByteArray("hello\n")}) {
        // The copy answers on another thread because connectTo waits for the opening line before
        // it returns.
        auto copy = std::async(std::launch::async, [listener, opening] {
            const int fd = ::accept(listener, nullptr, nullptr);
            [[maybe_unused]] const ssize_t n =
                ::write(fd, opening.constData(), static_cast<size_t>(opening.size()));
            char greeting[64] = {};
            pollfd waiting{fd, POLLIN, 0};
            QByteArray said;
            if (::poll(&waiting, 1, 500) > 0)
                said = QByteArray(greeting, static_cast<int>(::read(fd, greeting, 63)));
            ::close(fd);
            return said;
        });
        const int fd = MailHost::connectTo(path, std::chrono::milliseconds(500));
        // Only after a proper peer line does the host send its greeting and hand over the
        // descriptor, which the caller then has to close.
        if (opening.startsWith("peer ")) {
            EXPECT_GE(fd, 0);
            EXPECT_EQ(copy.get(), MailHost::greeting);
        } else {
            EXPECT_EQ(fd, -1) << "a socket that does not open with its peer line is not the copy";
            copy.get();
        }
        if (fd >= 0) ::close(fd);
    }
    ::close(listener);
}

}  // namespace
