// The application as the user starts it: the Release `vantel` binary on a private X
// display (Xvfb with openbox, a session bus of its own and an unlocked keyring holding the
// automatic backups' key), the user past setup. Each launch is timed from the spawn to the
// note window mapped, with an empty store and with 50,000 emails (or --emails) (half with notes, 5,000
// companies, 2,000 tracker items), beside the floor: a bare Qt Widgets window on the same
// Qt. The three are launched in turn, so a busy machine weighs on each alike. Before the
// timed launches each store has been opened once (its first backup, the premade tags), as
// a user's second launch finds it. Then the idle application's resident memory, once its
// launch work has ended.
//
// Then the launch as a user sees it: the mail stand-in shows an email that has a note, and
// each launch is timed from the spawn to that note's text in the note editor, read from
// outside through the accessibility tree (screen_watch.py), with a store of that one email
// and with the full store, in turns. Last, Home's search typed as a user types it (the
// shortcut, the words, the rows shown): the resident memory before, at its highest in the
// minute after the typing, and idle after it, and the time from SIGTERM to the end.
//
//   bench_launch [--runs=N] [--emails=E] [--folder=DIR] [--vantel=PATH] [--mailsim=PATH]
//     (N launches a side, 7 unless told; the full store has E emails, 50,000 unless told;
//     the application and stand-in of this build unless told, so an older build can be
//     measured by the same bench)
#include "../BenchFolder.h"
#include "Backup/AutomaticBackupKeyStore.h"
#include "Notes/Database/MigrationRunner.h"
#include "Notes/Database/Migrations.h"
#include "Notes/Database/SQLiteDatabase.h"
#include "Platform/Keychain/SystemKeychain.h"
#include "Support/Allocator.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

extern char** environ;

namespace vantel {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

int runs = 7;
int fullEmails = 50'000;
std::string appProgram = VANTEL_APP;
std::string mailsimProgram = VANTEL_MAILSIM;

// A child in a process group of its own; ended with its group.
class Child {
public:
    Child() = default;
    Child(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& overrides,
          const QString& log = {}, int* stdinWrite = nullptr, int* stdoutRead = nullptr) {
        std::map<std::string, std::string> variables;
        for (char** entry = environ; *entry; ++entry) {
            const std::string line(*entry);
            const auto equals = line.find('=');
            if (equals != std::string::npos) variables[line.substr(0, equals)] = line.substr(equals + 1);
        }
        for (const auto& [name, value] : overrides) {
            if (value.empty())
                variables.erase(name);
            else
                variables[name] = value;
        }
        std::vector<std::string> lines;
        for (const auto& [name, value] : variables) {
            std::string line = name;
            line.append(1, '=').append(value);
            lines.push_back(std::move(line));
        }
        std::vector<char*> envp, argv;
        for (std::string& line : lines) envp.push_back(line.data());
        envp.push_back(nullptr);
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);

        int in[2] = {-1, -1}, out[2] = {-1, -1};
        if (stdinWrite && ::pipe2(in, O_CLOEXEC) != 0) stdinWrite = nullptr;
        if (stdoutRead && ::pipe2(out, O_CLOEXEC) != 0) stdoutRead = nullptr;
        const std::string logPath = log.isEmpty() ? std::string("/dev/null") : log.toStdString();
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // A child outlives no bench that stopped early, however it stopped.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            ::setpgid(0, 0);
            const int logFd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            const int nullFd = ::open("/dev/null", O_RDONLY);
            ::dup2(stdinWrite ? in[0] : nullFd, 0);
            ::dup2(stdoutRead ? out[1] : logFd, 1);
            ::dup2(logFd, 2);
            ::execvpe(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        if (in[0] >= 0) {
            ::close(in[0]);
            *stdinWrite = in[1];
        }
        if (out[1] >= 0) {
            ::close(out[1]);
            *stdoutRead = out[0];
        }
    }
    Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
    Child& operator=(Child&& other) noexcept {
        end();
        pid_ = std::exchange(other.pid_, -1);
        return *this;
    }
    ~Child() { end(); }

    pid_t pid() const { return pid_; }
    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        return true;
    }
    // SIGTERM (the application's own quit path), then SIGKILL after `grace`; answers the
    // milliseconds until the process had ended, or the grace when it was killed.
    double end(std::chrono::milliseconds grace = std::chrono::seconds(15)) {
        if (pid_ <= 0) return 0;
        const auto start = Clock::now();
        ::kill(-pid_, SIGTERM);
        const auto deadline = start + grace;
        while (running() && Clock::now() < deadline) QThread::msleep(5);
        const double waited = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        return waited;
    }

private:
    pid_t pid_ = -1;
};

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        QThread::msleep(20);
    }
    return true;
}

// Watches the display for a top-level window of a given process being mapped.
class MapWatch {
public:
    explicit MapWatch(const std::string& display) {
        connection_ = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(connection_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        pidAtom_ = atom("_NET_WM_PID");
        xcb_flush(connection_);
    }
    ~MapWatch() {
        if (connection_) xcb_disconnect(connection_);
    }
    bool ok() const { return connection_ && !xcb_connection_has_error(connection_); }
    xcb_window_t root() const { return root_; }
    xcb_connection_t* raw() const { return connection_; }

    void drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
    }

    // When a window of `pid` that is not override-redirect was mapped, or nothing by `limit`.
    std::optional<Clock::time_point> mapped(pid_t pid, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        const int fd = xcb_get_file_descriptor(connection_);
        while (Clock::now() < deadline) {
            xcb_generic_event_t* event = xcb_poll_for_event(connection_);
            if (!event) {
                pollfd ready{fd, POLLIN, 0};
                ::poll(&ready, 1, 50);
                continue;
            }
            const auto at = Clock::now();
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                // Under a window manager a client's own map is reported to who watches it.
                if (!created->override_redirect) {
                    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                    xcb_change_window_attributes(connection_, created->window, XCB_CW_EVENT_MASK, &mask);
                    xcb_flush(connection_);
                }
            } else if (type == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (!map->override_redirect && map->event == map->window && pidOf(map->window) == pid) {
                    std::free(event);
                    return at;
                }
            }
            std::free(event);
        }
        return std::nullopt;
    }

    bool hasProperty(const char* name) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, root_, atom(name), XCB_ATOM_ANY, 0, 1), nullptr);
        const bool has = reply && reply->type != XCB_NONE;
        std::free(reply);
        return has;
    }

private:
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return value;
    }
    std::optional<pid_t> pidOf(xcb_window_t window) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1),
            nullptr);
        std::optional<pid_t> pid;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = pid_t(*static_cast<std::uint32_t*>(xcb_get_property_value(reply)));
        std::free(reply);
        return pid;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t pidAtom_ = XCB_NONE;
};

// The folders a user's session has, below `root`.
void makeUserFolders(const QTemporaryDir& root) {
    for (const char* name : {"data", "config", "cache", "state", "runtime"})
        QDir().mkpath(root.filePath(QString::fromLatin1(name)));
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// screen_watch.py, which reads the applications on the desktop through the accessibility
// bus as a screen reader does and tells when what it was asked for is there.
class ScreenWatch {
public:
    struct Seen {
        Clock::time_point at;
        bool byEvent = false;  // else a read of the tree saw it
    };

    ~ScreenWatch() {
        if (in_ >= 0) ::close(in_);
        if (out_ >= 0) ::close(out_);
    }

    // Once started it must stay ahead of every launch it watches: Qt asks at start which
    // events anyone listens to.
    bool start(const QString& log) {
        if (watcher_.running()) return true;
        for (int* fd : {&in_, &out_}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
        buffer_.clear();
        watcher_ = Child({"/usr/bin/python3", VANTEL_SCREEN_WATCH}, {}, log, &in_, &out_);
        return line(std::chrono::seconds(60)) == "ready";
    }

    // Asks for `what` (a command and its fields) in the process `pid`; nothing when the
    // watcher gave up after two minutes or ended.
    std::optional<Seen> wait(const char* what, pid_t pid, const std::vector<std::string>& fields) {
        std::string command = std::string(what) + '\t' + std::to_string(pid);
        for (const std::string& field : fields) command.append(1, '\t').append(field);
        command += '\n';
        if (in_ < 0 || ::write(in_, command.data(), command.size()) != ssize_t(command.size()))
            return std::nullopt;
        const std::string answer = line(std::chrono::seconds(150));
        long long nanoseconds = 0;
        char how[16] = {};
        if (std::sscanf(answer.c_str(), "seen %lld %15s", &nanoseconds, how) != 2) return std::nullopt;
        // Both clocks are CLOCK_MONOTONIC.
        return Seen{Clock::time_point(std::chrono::nanoseconds(nanoseconds)),
                    std::string_view(how) == "event"};
    }

private:
    std::string line(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (out_ >= 0) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) break;
            pollfd ready{out_, POLLIN, 0};
            if (::poll(&ready, 1, int(left.count())) <= 0) continue;
            char chunk[512];
            const ssize_t got = ::read(out_, chunk, sizeof chunk);
            if (got <= 0) break;
            buffer_.append(chunk, std::size_t(got));
        }
        return {};
    }

    Child watcher_;
    int in_ = -1, out_ = -1;
    std::string buffer_;
};

// The private desktop every launch runs on.
class Desktop {
public:
    bool start() {
        if (!root_.isValid()) return false;
        for (int number = 201; number < 260 && display_.empty(); ++number) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))) continue;
            const std::string display = QStringLiteral(":%1").arg(number).toStdString();
            server_ =
                Child({"Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"}, {});
            bool answered = false;
            waitFor(
                [&] {
                    if (!server_.running()) return true;
                    xcb_connection_t* probe = xcb_connect(display.c_str(), nullptr);
                    answered = !xcb_connection_has_error(probe);
                    xcb_disconnect(probe);
                    return answered;
                },
                std::chrono::seconds(10));
            if (answered) display_ = display;
        }
        if (display_.empty()) return false;
        makeUserFolders(root_);
        // Everything started from here, this program's own keyring calls too, sees only this desktop.
        for (const auto& [name, value] : profileVariables(root_.path())) qputenv(name.c_str(), value.c_str());
        qputenv("DISPLAY", display_.c_str());
        int out = -1;
        // A bus that starts nothing by activation: a keyring prompt finds no prompter and fails
        // at once (and is asked again below) instead of waiting on a dialog nobody answers.
        bus_ = Child(
            {"dbus-daemon", "--config-file=" VANTEL_SESSION_BUS_CONFIG, "--nofork", "--print-address=1"}, {},
            {}, nullptr, &out);
        std::string address;
        char c = 0;
        while (out >= 0 && ::read(out, &c, 1) == 1 && c != '\n') address += c;
        if (out >= 0) ::close(out);
        if (address.empty()) return false;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.c_str());
        // The accessibility bus, through which the note and Home are read as a screen reader
        // reads them.
        accessibility_ = Child({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, {});
        if (!waitFor(
                [] {
                    return std::system(
                               "dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
                               "org.a11y.Bus.GetAddress >/dev/null 2>&1") == 0;
                },
                std::chrono::seconds(20)))
            return false;

        watch_ = std::make_unique<MapWatch>(display_);
        if (!watch_->ok()) return false;
        manager_ = Child({"openbox", "--sm-disable"}, {});
        if (!waitFor([&] { return watch_->hasProperty("_NET_SUPPORTING_WM_CHECK"); },
                     std::chrono::seconds(20)))
            return false;
        int in = -1;
        keyring_ =
            Child({"gnome-keyring-daemon", "--foreground", "--components=secrets", "--unlock", "--replace"},
                  {}, {}, &in);
        if (in >= 0) {
            [[maybe_unused]] const auto written = ::write(in, "\n", 1);
            ::close(in);
        }
        // The automatic backups' key, as a user past the first launch has it.
        return waitFor(
            [] {
                try {
                    KeychainAutomaticBackupKeyStore(std::make_shared<SystemKeychain>(QString::fromLatin1(
                                                        KeychainAutomaticBackupKeyStore::service)))
                        .loadOrCreateKey();
                    return true;
                } catch (...) {
                    return false;
                }
            },
            std::chrono::seconds(30));
    }

    static std::map<std::string, std::string> profileVariables(const QString& root) {
        const auto in = [&](const char* name) {
            return QDir(root).filePath(QString::fromLatin1(name)).toStdString();
        };
        return {{"HOME", root.toStdString()},
                {"XDG_DATA_HOME", in("data")},
                {"XDG_CONFIG_HOME", in("config")},
                {"XDG_CACHE_HOME", in("cache")},
                {"XDG_STATE_HOME", in("state")},
                {"XDG_RUNTIME_DIR", in("runtime")},
                {"QT_QPA_PLATFORM", "xcb"},
                {"QT_QPA_PLATFORMTHEME", ""},
                {"WAYLAND_DISPLAY", ""},
                {"ASAN_OPTIONS", ""},
                {"LSAN_OPTIONS", ""}};
    }

    MapWatch& watch() { return *watch_; }
    // Started at its first use, before the first launch that is read.
    ScreenWatch* screen() {
        return screen_.start(root_.filePath(QStringLiteral("screen-watch.log"))) ? &screen_ : nullptr;
    }

private:
    QTemporaryDir root_{benchFolder() + QStringLiteral("/vantel-launch-XXXXXX")};
    std::string display_;
    Child server_, bus_, accessibility_, manager_, keyring_;
    std::unique_ptr<MapWatch> watch_;
    ScreenWatch screen_;
};

Desktop* desktop = nullptr;

// One user's folders, settings past setup, and optionally a store of `emails`.
class Profile {
public:
    explicit Profile(int emails) {
        makeUserFolders(root_);
        QDir().mkpath(root_.filePath(QStringLiteral("config/Vantel")));
        QFile settings(root_.filePath(QStringLiteral("config/Vantel/defaults.json")));
        settings.open(QIODevice::WriteOnly);
        settings.write(R"({"format":1,"values":{"tobrenz.pref.setup.version":{"type":"integer","value":1},)"
                       R"("tobrenz.pref.backup.automatic.recoveryKeySaved":{"type":"bool","value":true}}})");
        settings.close();
        settings.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        if (emails > 0) seed(emails);
    }
    std::map<std::string, std::string> variables() const { return Desktop::profileVariables(root_.path()); }
    // With a screen reader's bridge on, as the launches read from outside need it.
    std::map<std::string, std::string> readableVariables() const {
        auto variables = this->variables();
        variables["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
        variables["QT_ACCESSIBILITY"] = "1";
        return variables;
    }
    QString log() const { return root_.filePath(QStringLiteral("vantel.log")); }

    // The mail stand-in of this user, showing the store's first email (which has a note),
    // once and for every later launch; false when it did not come to serve.
    bool serveFirstEmail() {
        if (mail_.running()) return true;
        const QString fixture = root_.filePath(QStringLiteral("mailbox.json"));
        QFile file(fixture);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(R"({"accounts":[{"id":"acct","name":"Work","addresses":["sam@example.com"],)"
                   R"("mailboxes":[{"name":"INBOX","messages":[{"rowID":1,"messageID":"mail-0@example.com",)"
                   R"("subject":"Re: the interview round 0","sender":"Ana Lima <ana@company0.com>",)"
                   R"("dateReceived":1700000000,"dateSent":1700000000,"to":["sam@example.com"],)"
                   R"("content":"Hi Sam"}]}]}],"selection":[1]})");
        file.close();
        const QString socket = root_.filePath(QStringLiteral("runtime/vantel-mailsim/mail.sock"));
        mail_ = Child({mailsimProgram, "serve", fixture.toStdString()}, variables(),
                      root_.filePath(QStringLiteral("mailsim.log")));
        return waitFor([&] { return QFile::exists(socket) || !mail_.running(); }, std::chrono::seconds(20)) &&
               mail_.running();
    }

private:
    // The seeded file is kept in the bench folder, one per size and schema version, so that
    // a later run at a million emails copies it instead of seeding again.
    void seed(int emails) {
        QDir().mkpath(root_.filePath(QStringLiteral("data/Vantel/Notes")));
        const QString path = root_.filePath(QStringLiteral("data/Vantel/Notes/vantel.sqlite"));
        const QString kept = keptStore(emails, Migrations::latestVersion());
        if (QFile::exists(kept) && QFile::copy(kept, path)) return;
        // A store kept at an older version is brought forward by the application's own
        // migrations, as a user's store is, instead of being seeded again.
        bool copied = false;
        for (int older = Migrations::latestVersion() - 1; older > 0 && !copied; --older)
            copied = QFile::copy(keptStore(emails, older), path);
        if (copied) {
            SQLiteDatabase db(path);
            MigrationRunner().migrate(db);
            db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        } else {
            write(path, emails);
        }
        QFile::remove(kept + QStringLiteral(".part"));
        if (QFile::copy(path, kept + QStringLiteral(".part")))
            QFile::rename(kept + QStringLiteral(".part"), kept);
    }

    static QString keptStore(int emails, int version) {
        return benchFolder() + QStringLiteral("/launch-store-%1-v%2.sqlite").arg(emails).arg(version);
    }

    static void write(const QString& path, int emails) {
        SQLiteDatabase db(path);
        MigrationRunner().migrate(db);
        const auto id = [](int kind, const char* of) {
            // Concatenated: arg() would read printf's "%012X" as a place marker.
            return QStringLiteral("printf('") + QStringLiteral("%1").arg(kind, 8, 10, QLatin1Char('0')) +
                   QStringLiteral("-0000-4000-8000-%012X', ") + QLatin1String(of) + QLatin1Char(')');
        };
        const auto rows = [](int count) {
            return QStringLiteral(
                       "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1) ")
                .arg(count);
        };
        const QString email = id(2, "i");
        // A store of a few emails has as few companies, tags and applications.
        const int companies = std::min(emails, 5000), tags = std::min(emails, 40),
                  applications = std::min(emails, 2000);
        const QStringList script = {
            QStringLiteral("BEGIN"),
            rows(companies) +
                QStringLiteral("INSERT INTO threads (id, name, company_key, domain, created_at, updated_at) "
                               "SELECT %1, 'Company ' || i, 'company' || i || '.com', 'company' || i || "
                               "'.com', 0, 0 FROM n")
                    .replace(QStringLiteral("%1"), id(1, "i")),
            rows(tags) +
                QStringLiteral("INSERT INTO tags (id, name, name_key, created_at, updated_at) SELECT %1, "
                               "'Tag ' || i, 'tag ' || i, 0, 0 FROM n")
                    .replace(QStringLiteral("%1"), id(4, "i")),
            rows(applications) +
                QStringLiteral("INSERT INTO applications (id, company_key, company_name, role, role_key, "
                               "stage, created_at, updated_at) SELECT %1, 'company' || i || '.com', "
                               "'Company ' || i, 'Engineer', 'engineer', 'applied', 0, i FROM n")
                    .replace(QStringLiteral("%1"), id(5, "i")),
            rows(emails) +
                QStringLiteral("INSERT INTO email_references (id, account_key, message_id, "
                               "identity_method, created_at, updated_at) SELECT %1, 'acct', 'mail-' || "
                               "i || '@example.com', 'rfc_message_id', 0, 0 FROM n")
                    .replace(QStringLiteral("%1"), email),
            // Mail from 2023-11 to 2026-07, from 2,000 senders.
            rows(emails) +
                QStringLiteral(
                    "INSERT INTO email_labels (email_reference_id, title, sender_key, mail_date, "
                    "updated_at) SELECT %1, 'Re: the interview round ' || i, printf('%064d', i % 2000), "
                    "1700000000000 + (i * 7919 % 84000000) * 1000, 0 FROM n")
                    .replace(QStringLiteral("%1"), email),
            rows(emails) +
                QStringLiteral("INSERT INTO thread_items (email_reference_id, thread_id, source, added_at) "
                               "SELECT %1, %2, 'auto', 0 FROM n")
                    .replace(QStringLiteral("%1"), email)
                    .replace(QStringLiteral("%2"), id(1, "i * 31 % 5000")),
            rows(emails) +
                QStringLiteral(
                    "INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) SELECT "
                    "%1, %2, 'Notes on the call ' || i || char(10) || char(10) || '- [ ] send the "
                    "portfolio' || char(10) || '- [x] call back' || char(10) || 'More text.', 0, 0 FROM n "
                    "WHERE i % 2 = 0")
                    .replace(QStringLiteral("%1"), id(3, "i"))
                    .replace(QStringLiteral("%2"), email),
            rows(emails) +
                QStringLiteral("INSERT INTO email_tags (email_reference_id, tag_id, added_at) SELECT %1, "
                               "%2, 0 FROM n WHERE i % 4 = 0")
                    .replace(QStringLiteral("%1"), email)
                    .replace(QStringLiteral("%2"), id(4, "i % 40")),
            rows(emails) +
                QStringLiteral("INSERT INTO email_status (email_reference_id, status, since, updated_at) "
                               "SELECT %1, CASE i % 3 WHEN 0 THEN 'open' WHEN 1 THEN 'waiting' ELSE "
                               "'done' END, 0, 0 FROM n WHERE i % 10 = 0")
                    .replace(QStringLiteral("%1"), email),
            rows(emails) +
                QStringLiteral("INSERT INTO email_reminders (email_reference_id, remind_at, updated_at) "
                               "SELECT %1, 1800000000, 0 FROM n WHERE i % 20 = 0")
                    .replace(QStringLiteral("%1"), email),
            rows(emails) +
                QStringLiteral("INSERT INTO application_emails (email_reference_id, application_id, "
                               "stage, mail_date, source, added_at) SELECT %1, %2, 'applied', "
                               "1700000000000 + (i * 7919 % 84000000) * 1000, 'auto', 0 FROM n WHERE i "
                               "% 5 = 0")
                    .replace(QStringLiteral("%1"), email)
                    .replace(QStringLiteral("%2"), id(5, "i / 5 % 2000")),
            QStringLiteral(
                "UPDATE applications SET last_email_at = (SELECT MAX(mail_date) FROM application_emails "
                "WHERE application_id = applications.id)"),
            QStringLiteral("COMMIT"),
        };
        for (const QString& statement : script) db.exec(statement);
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }

    QTemporaryDir root_{benchFolder() + QStringLiteral("/vantel-profile-XXXXXX")};
    Child mail_;
};

struct Launched {
    Child app;
    Clock::time_point start;
    double toWindow = 0;  // milliseconds; 0 when no window came
};

Launched launch(const char* program, const Profile& profile, bool readable = false) {
    MapWatch& watch = desktop->watch();
    watch.drain();
    Launched launched;
    const auto start = launched.start = Clock::now();
    launched.app =
        Child({program}, readable ? profile.readableVariables() : profile.variables(), profile.log());
    if (const auto mapped = watch.mapped(launched.app.pid(), std::chrono::seconds(60)))
        launched.toWindow = Milliseconds(*mapped - start).count();
    return launched;
}

// CPU time (user and system) of a process, in clock ticks.
long cpuTicks(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLong() + fields[12].toLong() : -1;
}

// The process's resident memory (VmRSS), or one of its parts (RssAnon, RssFile), in MB.
double residentMegabytes(pid_t pid, const QByteArray& field = "VmRSS:") {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

// Waits until the process has used under a fifth of a core for 10 seconds (the idle
// application still polls the mail client), at least `floor` after the window came, past
// the trims that follow the launch's work and idleness; answers the seconds that took.
double waitUntilIdle(pid_t pid, std::chrono::seconds floor = std::chrono::seconds(8)) {
    constexpr std::chrono::seconds quiet{10};
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    const auto start = Clock::now();
    std::vector<std::pair<Clock::time_point, long>> samples;
    while (Clock::now() - start < std::chrono::seconds(120)) {
        QThread::msleep(250);
        const auto now = Clock::now();
        samples.emplace_back(now, cpuTicks(pid));
        if (samples.back().second < 0) break;
        if (now - start < floor) continue;
        const auto earlier = std::find_if(samples.begin(), samples.end(),
                                          [&](const auto& sample) { return now - sample.first <= quiet; });
        if (now - earlier->first >= quiet - std::chrono::milliseconds(250) &&
            samples.back().second - earlier->second <= perSecond * quiet.count() / 5)
            break;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Stores {
    Profile empty{0};
    Profile full{fullEmails};
    Profile bare{0};
};

Stores& stores() {
    static Stores shared = [] {
        Stores made;
        // A user's second launch: the store migrated, the premade tags added, the first backup made.
        for (Profile* profile : {&made.empty, &made.full}) {
            Launched first = launch(appProgram.c_str(), *profile);
            waitUntilIdle(first.app.pid());
        }
        return made;
    }();
    return shared;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double percentile90(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, values.size() * 9 / 10)];
}

void BM_LaunchToWindow(benchmark::State& state) {
    Stores& profiles = stores();
    std::vector<double> bare, empty, full;
    for (auto _ : state) {
        Launched floor = launch(VANTEL_BARE_WINDOW, profiles.bare);
        floor.app.end();
        Launched none = launch(appProgram.c_str(), profiles.empty);
        none.app.end();
        Launched many = launch(appProgram.c_str(), profiles.full);
        many.app.end();
        if (floor.toWindow == 0 || none.toWindow == 0 || many.toWindow == 0) {
            state.SkipWithError("a window did not show within a minute");
            break;
        }
        bare.push_back(floor.toWindow);
        empty.push_back(none.toWindow);
        full.push_back(many.toWindow);
        state.SetIterationTime(many.toWindow / 1000.0);
    }
    state.counters["bare_ms"] = median(bare);
    state.counters["empty_ms"] = median(empty);
    state.counters["emails_ms"] = median(full);
    state.counters["emails_p90_ms"] = percentile90(full);
    state.counters["ratio_emails_to_empty"] = median(empty) > 0 ? median(full) / median(empty) : 0;
    state.counters["ratio_empty_to_bare"] = median(bare) > 0 ? median(empty) / median(bare) : 0;
}

void BM_IdleMemory(benchmark::State& state) {
    Profile& profile = state.range(0) == 0 ? stores().empty : stores().full;
    double rss = 0, settled = 0;
    for (auto _ : state) {
        Launched launched = launch(appProgram.c_str(), profile);
        settled = waitUntilIdle(launched.app.pid());
        rss = residentMegabytes(launched.app.pid());
        launched.app.end();
        state.SetIterationTime(settled);
    }
    state.counters["rss_MB"] = rss;
    state.counters["idle_after_s"] = settled;
}

// SIGTERM a few seconds after the window came, while the launch's work (the automatic
// backup, the store's checks, the search copy) may still run, to the process's end.
void BM_QuitWhileBusy(benchmark::State& state) {
    Profile& profile = state.range(0) == 0 ? stores().empty : stores().full;
    std::vector<double> quits;
    for (auto _ : state) {
        Launched launched = launch(appProgram.c_str(), profile);
        if (launched.toWindow == 0) {
            state.SkipWithError("a window did not show within a minute");
            break;
        }
        QThread::msleep(3000);
        const double quit = launched.app.end(std::chrono::seconds(60));
        quits.push_back(quit);
        state.SetIterationTime(quit / 1000.0);
    }
    state.counters["quit_ms"] = median(quits);
    state.counters["quit_max_ms"] = quits.empty() ? 0 : *std::max_element(quits.begin(), quits.end());
}

// The text of the note of the first email, which the mail stand-in shows.
const std::string firstNote = "Notes on the call 0";

Profile& oneEmail() {
    static Profile profile{1};
    return profile;
}

struct NoteLaunch {
    Launched launched;
    double toNote = 0;  // milliseconds from the spawn; 0 when the note did not show
    bool byEvent = false;
};

NoteLaunch launchToNote(Profile& profile) {
    NoteLaunch note;
    note.launched = launch(appProgram.c_str(), profile, true);
    ScreenWatch* screen = desktop->screen();
    if (note.launched.toWindow == 0 || !screen) return note;
    if (const auto seen = screen->wait("note", note.launched.app.pid(), {firstNote})) {
        note.toNote = Milliseconds(seen->at - note.launched.start).count();
        note.byEvent = seen->byEvent;
    }
    return note;
}

// Both stores with the stand-in showing their first email, each launched once to its note
// and left to idle: the first sight of an email writes what the store learns of it, which a
// user's later launches find done.
bool readyForNotes() {
    static const bool ready = [] {
        if (!desktop->screen()) return false;
        for (Profile* profile : {&oneEmail(), &stores().full}) {
            if (!profile->serveFirstEmail()) return false;
            NoteLaunch first = launchToNote(*profile);
            if (first.toNote == 0) return false;
            waitUntilIdle(first.launched.app.pid());
        }
        return true;
    }();
    return ready;
}

// From the spawn to the first email's note in the note editor, with a store of that one
// email and with the full store, launched in turns.
void BM_LaunchToFirstNote(benchmark::State& state) {
    if (!readyForNotes()) {
        state.SkipWithError("the note of the stand-in's email did not show");
        return;
    }
    std::vector<double> one, full, oneWindow, fullWindow;
    int byTree = 0;
    for (auto _ : state) {
        NoteLaunch few = launchToNote(oneEmail());
        few.launched.app.end();
        NoteLaunch many = launchToNote(stores().full);
        many.launched.app.end();
        if (few.toNote == 0 || many.toNote == 0) {
            state.SkipWithError("the note did not show within two minutes");
            break;
        }
        one.push_back(few.toNote);
        full.push_back(many.toNote);
        oneWindow.push_back(few.launched.toWindow);
        fullWindow.push_back(many.launched.toWindow);
        byTree += !few.byEvent + !many.byEvent;
        state.SetIterationTime(many.toNote / 1000.0);
    }
    state.counters["one_email_ms"] = median(one);
    state.counters["emails_ms"] = median(full);
    state.counters["emails_p90_ms"] = percentile90(full);
    state.counters["ratio_emails_to_one"] = median(one) > 0 ? median(full) / median(one) : 0;
    state.counters["one_email_window_ms"] = median(oneWindow);
    state.counters["emails_window_ms"] = median(fullWindow);
    // Launches whose note was seen by a look at the tree rather than by the editor's event.
    state.counters["seen_by_look"] = byTree;
}

bool xdotool(const std::string& arguments) {
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// The full store: launched to its note and left to idle, then Home's search as a user
// reaches it (the note window in front, the search shortcut, the words typed once the field
// has the keyboard) until the match shows, then idle again; the resident memory at both
// idles, and the time from SIGTERM to the end.
void BM_HomeSearchThenQuit(benchmark::State& state) {
    if (!readyForNotes()) {
        state.SkipWithError("the note of the stand-in's email did not show");
        return;
    }
    constexpr const char* query = "interview 4711";
    // Any row of the answer: at a million emails "4711" is in hundreds of titles and a
    // company's name, and the first rows are the newest of them.
    const std::string match = "Re: the interview round ";
    double before = 0, after = 0, peak = 0, peakFile = 0, shown = 0, quit = 0;
    for (auto _ : state) {
        NoteLaunch launched = launchToNote(stores().full);
        const pid_t pid = launched.launched.app.pid();
        if (launched.toNote == 0) {
            state.SkipWithError("the note did not show");
            break;
        }
        waitUntilIdle(pid);
        before = residentMegabytes(pid);
        ScreenWatch& screen = *desktop->screen();
        const std::string window =
            "search --all --onlyvisible --pid " + std::to_string(pid) + " --name '^Vantel$'";
        if (!xdotool(window + " windowactivate --sync") || !xdotool("key ctrl+alt+s") ||
            !screen.wait("focus", pid, {"Search emails"})) {
            state.SkipWithError("Home's search field did not take the keyboard");
            break;
        }
        xdotool(std::string("type --delay 30 '") + query + "'");
        const auto typed = Clock::now();
        const auto seen = screen.wait("shows", pid, {"Search", match});
        if (!seen) {
            // What the screen held instead, for whoever reads why.
            const QString shot = benchFolder() + QStringLiteral("/launch-search-failure.png");
            std::system(
                ("import -window root -quality 10 '" + shot.toStdString() + "' >/dev/null 2>&1").c_str());
            state.SkipWithError(
                ("the search's match did not show; the screen is in " + shot.toStdString()).c_str());
            break;
        }
        shown = Milliseconds(seen->at - typed).count();
        // Work the search leaves for later (a trim, the cache's idle release, a refresh)
        // comes seconds after the rows: watch a minute from the typing, then wait for quiet.
        while (Clock::now() - typed < std::chrono::seconds(60) && ::kill(pid, 0) == 0) {
            QThread::msleep(250);
            peak = std::max(peak, residentMegabytes(pid));
            // Mapped pages of the store's file count in the figure but are the kernel's to drop.
            peakFile = std::max(peakFile, residentMegabytes(pid, "RssFile:"));
        }
        waitUntilIdle(pid);
        after = residentMegabytes(pid);
        quit = launched.launched.app.end(std::chrono::seconds(60));
        state.SetIterationTime(quit / 1000.0);
    }
    state.counters["rss_before_MB"] = before;
    state.counters["rss_after_search_MB"] = after;
    state.counters["rss_peak_after_search_MB"] = peak;
    state.counters["rss_file_peak_after_search_MB"] = peakFile;
    state.counters["typed_to_match_ms"] = shown;
    state.counters["quit_ms"] = quit;
}

}  // namespace
}  // namespace vantel

int main(int argc, char** argv) {
    vantel::keepFreedMemoryForReuse();
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        const bool isRuns = argument.substr(0, 7) == "--runs=",
                   isEmails = argument.substr(0, 9) == "--emails=",
                   isApp = argument.substr(0, 9) == "--vantel=",
                   isMailsim = argument.substr(0, 10) == "--mailsim=";
        if (!isRuns && !isEmails && !isApp && !isMailsim) continue;
        if (isRuns) vantel::runs = std::max(1, std::atoi(argv[i] + 7));
        if (isEmails) vantel::fullEmails = std::max(1, std::atoi(argv[i] + 9));
        if (isApp) vantel::appProgram = argv[i] + 9;
        if (isMailsim) vantel::mailsimProgram = argv[i] + 10;
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        --i;
    }
    QCoreApplication app(argc, argv);
    if (!vantel::chooseBenchFolder(argc, argv)) return 1;
    vantel::Desktop desktop;
    if (!desktop.start()) {
        std::fprintf(stderr,
                     "could not start the private desktop (Xvfb, dbus-daemon, openbox, gnome-keyring)\n");
        return 1;
    }
    vantel::desktop = &desktop;
    benchmark::RegisterBenchmark("BM_LaunchToWindow", vantel::BM_LaunchToWindow)
        ->Iterations(vantel::runs)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_QuitWhileBusy", vantel::BM_QuitWhileBusy)
        ->ArgName("emails")
        ->Arg(0)
        ->Arg(vantel::fullEmails)
        ->Iterations(std::max(1, vantel::runs / 2))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_IdleMemory", vantel::BM_IdleMemory)
        ->ArgName("emails")
        ->Arg(0)
        ->Arg(vantel::fullEmails)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("BM_LaunchToFirstNote", vantel::BM_LaunchToFirstNote)
        ->Iterations(vantel::runs)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_HomeSearchThenQuit", vantel::BM_HomeSearchThenQuit)
        ->ArgName("emails")
        ->Arg(vantel::fullEmails)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vantel::desktop = nullptr;
    return 0;
}
