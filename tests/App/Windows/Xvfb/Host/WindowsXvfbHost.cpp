// The application's windows on a real X display, for the Xvfb test: a note store in a
// given folder, the mail provider over the stand-in, the note editor following it and
// the windows of WindowsSetup around the Markdown editor. It reports on standard output,
// one line each:
//   "window <width> <height> toolbar <actions> menus <menus>"  once the note window is up
//   "following <subject>"        when the note of the stand-in's selection is shown
//   "asked <message>"            when a quit alert is on screen (it then presses the answer)
//   "stayed"                     when a quit was answered by staying open
//   "quit"                       when the event loop ended
//   "answering <button title>"   when an "answer" command was taken
// and takes commands on standard input: "type <text>", "answer <button title>",
// "close" (the window manager's close request), "shortcut" (Ctrl+Q). SIGTERM asks to quit.
//
//   windows_xvfb_host <database> <snapshot folder>
#include "App/Windows/WindowsSetup.h"
#include "Appearance/PreferencesStore.h"
#include "Doubles/InMemoryDefaults.h"
#include "Mail/MailProvider.h"
#include "Mail/SelectionMonitor.h"
#include "Mail/StandInReader.h"
#include "Markdown/Views/MarkdownEditor.h"
#include "Notes/Editor/NoteEditorModel.h"
#include "Notes/Stores/NoteStoreActor.h"
#include "Notes/Views/NoteDraftBinding.h"
#include "QtThreadsAtExit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <xcb/xcb.h>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>

using namespace vantel;

namespace {

int signalPipe[2];

void onTerm(int) {
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void screenshot(const QString& folder, const QString& name) {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// What a window manager sends when the user presses a window's close button.
void sendCloseRequest(QWidget* window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    // A round trip, so the server has the request before this connection goes.
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything starts Qt's D-Bus thread: the leak check at exit must not catch that
    // thread's data on its way out (it did beside a busy machine).
    std::atexit(vantel::test::waitForQtThreadsToEnd);
    QApplication app(argc, argv);
    if (argc < 3) return 2;
    const QString database = QString::fromLocal8Bit(argv[1]);
    const QString snapshots = QString::fromLocal8Bit(argv[2]);

    NoteStoreActor store(std::make_unique<NoteStore>(database));
    NoteEditorModel editor(store, MessageIdentityService());
    editor.setAutosaveDelay(std::nullopt);  // the draft stays unsaved until the quit decides
    auto provider = std::make_shared<MailProvider>(
        std::make_shared<StandInReader>(), &MailProvider::systemIsMailRunning, nullptr,
        std::chrono::nanoseconds(std::chrono::seconds(3)), BackoffPolicy{});
    SelectionMonitor monitor(provider);
    monitor.setOnSelectionChange([&](const MailObservation& reading) { editor.selectionChanged(reading); });
    InMemoryDefaults defaults;
    PreferencesStore preferences(defaults, [](AppearanceMode) {});

    MarkdownEditor* field = nullptr;  // owned by the note window
    QLabel* subject = nullptr;
    WindowsSetup::Inputs in;
    in.preferences = &preferences;
    in.sceneDefaults = &defaults;
    in.editor = &editor;
    in.monitor = &monitor;
    in.followMail = [&] { monitor.start(std::chrono::nanoseconds(std::chrono::milliseconds(300))); };
    in.noteContent = [&](QWidget* parent) {
        auto* content = new QWidget(parent);
        auto* layout = new QVBoxLayout(content);
        subject = new QLabel(content);
        field = new MarkdownEditor({}, content);
        new NoteDraftBinding(editor, *field, &preferences, field);
        layout->addWidget(subject);
        layout->addWidget(field);
        return content;
    };
    in.closeEndsApplication = [] { return true; };
    std::unique_ptr<WindowsSetup> windows = WindowsSetup::create(std::move(in));

    QString answer = QStringLiteral("Cancel");
    QObject::connect(&windows->quitRouting(), &QuitRouting::stayedOpen,
                     [] { say(QStringLiteral("stayed")); });
    QObject::connect(&editor, &NoteEditorModel::changed, [&] {
        static QString shown;
        if (!editor.session() || !subject) return;
        const QString now = editor.session()->summary.subject.value_or(QString());
        if (now == shown) return;
        shown = now;
        subject->setText(now);
        QTimer::singleShot(500, [&, now] {
            screenshot(snapshots, QStringLiteral("xvfb-note-window"));
            say(QStringLiteral("following ") + now);
        });
    });

    // Quit alerts: report, photograph once, press the chosen answer.
    QTimer alerts;
    bool photographed = false;
    QObject::connect(&alerts, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible() || box->property("answered").toBool()) continue;
            box->setProperty("answered", true);
            say(QStringLiteral("asked ") + box->text());
            if (!photographed) {
                photographed = true;
                QTest::qWait(300);
                screenshot(snapshots, QStringLiteral("xvfb-quit-alert"));
            }
            for (QAbstractButton* button : box->buttons())
                if (button->text() == answer) button->click();
        }
    });
    alerts.start(100);

    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray input;  // a command may arrive in pieces
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            commands.setEnabled(false);
            return;
        }
        input.append(buffer, n);
        const qsizetype end = input.lastIndexOf('\n');
        if (end < 0) return;
        const QString complete = QString::fromUtf8(input.left(end));
        input.remove(0, end + 1);
        for (const QString& line : complete.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(QStringLiteral("type "))) {
                editor.setDraft(line.mid(5));
            } else if (line.startsWith(QStringLiteral("answer "))) {
                answer = line.mid(7);
                say(QStringLiteral("answering ") + answer);
            } else if (line == QStringLiteral("close")) {
                sendCloseRequest(windows->noteWindow());
            } else if (line == QStringLiteral("shortcut")) {
                // Without a window manager nobody gives the focus back after an alert.
                ContentView* note = windows->noteWindow();
                note->activateWindow();
                [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(note, 20000);
                QTest::keyClick(note, Qt::Key_Q, Qt::ControlModifier);
            }
        }
    });

    ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe);
    QSocketNotifier term(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&term, &QSocketNotifier::activated, [&] {
        char byte;
        [[maybe_unused]] auto got = ::read(signalPipe[0], &byte, 1);
        windows->requestQuit();
    });
    std::signal(SIGTERM, onTerm);

    windows->launch();
    QTimer::singleShot(300, [&] {
        ContentView* note = windows->noteWindow();
        QStringList tools, menus;
        for (QAction* action : note->findChild<QToolBar*>()->actions()) tools << action->text();
        for (QAction* action : note->menuBar()->actions())
            menus << QString(action->text()).remove(QLatin1Char('&'));
        say(QStringLiteral("window %1 %2 toolbar %3 menus %4")
                .arg(note->width())
                .arg(note->height())
                .arg(tools.join(QLatin1Char(',')), menus.join(QLatin1Char(','))));
    });
    const int status = app.exec();
    say(QStringLiteral("quit"));
    windows.reset();
    return status;
}
