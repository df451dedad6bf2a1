/*
 * Connects the automation service to the running application: start exports it on the session bus,
 * and hooks builds the callbacks through which it reaches the environment, the selected text and
 * the dialogs. Selected text comes from Qt's clipboard, except on Wayland while the application is
 * inactive, when the wl-paste program is asked instead. Many of the callbacks keep a reference to
 * the environment, so it must outlive them.
 */
#include "App/Automation/Views/LiveAutomation.h"

#include "App/Environment/AppEnvironment.h"
#include "Appearance/Views/SheetButtons.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

namespace {

// Fills in the first valid URL and the text independently, so one selection may carry both; with
// neither it returns none, which lets the caller fall back.
std::optional<AutomationService::Selection> selectionIn(QClipboard::Mode mode) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    if (!data) return std::nullopt;
    AutomationService::Selection selection;
    for (const QUrl& url : data->urls())
        if (url.isValid()) {
            selection.url = url.toString(QUrl::FullyEncoded);
            break;
        }
    if (data->hasText()) selection.text = data->text();
    if (!selection.url && !selection.text) return std::nullopt;
    return selection;
}

// On Wayland a program sees the selection and the clipboard only while one of its windows
// has the keyboard; wl-paste (wl-clipboard) reads them for whichever program is in front.
// None when wl-paste can't be run at all; a wl-paste that fails on this compositor is said
// as such, not as an empty selection.
std::optional<AutomationService::Selection> waylandSelection() {
    AutomationService::Selection selection;
    // The first round asks for the primary selection, the second, without the extra argument, for
    // the clipboard.
    for (const QStringList& which : {QStringList{QStringLiteral("--primary")}, QStringList{}}) {
        QProcess paste;
        paste.setProgram(QStringLiteral("wl-paste"));
        paste.setArguments(which + QStringList{QStringLiteral("--no-newline"), QStringLiteral("--type"),
                                               QStringLiteral("text")});
        // Without this, wl-paste would be given a pipe for its input.
        paste.setStandardInputFile(QProcess::nullDevice());
        paste.start();
        // The only way to return none, which the selection hook answers with advice to install
        // wl-clipboard.
        if (!paste.waitForStarted(2000)) return std::nullopt;
        // The calling thread is blocked while waiting, so a wl-paste that hangs is killed after
        // two seconds and the next source is tried. The short second wait lets the killed process
        // end before its QProcess is destroyed.
        if (!paste.waitForFinished(2000)) {
            paste.kill();
            paste.waitForFinished(500);
            continue;
        }
        const QString text = QString::fromUtf8(paste.readAllStandardOutput());
        // The exit code means something only after a normal exit, so a crash is noted separately.
        const bool crashed = paste.exitStatus() != QProcess::NormalExit;
        if (!crashed && paste.exitCode() == 0 && !text.trimmed().isEmpty()) {
            selection.text = text;
            return selection;
        }
        // Keeps the first failure. An empty selection gives no failure text, so a failure in the
        // second round can still be recorded.
        if (!selection.unreadable)
            selection.unreadable =
                LiveAutomation::pasteFailure(crashed, paste.exitCode(), paste.readAllStandardError());
    }
    return selection;
}

constexpr int detailWidth = 360;

// The request may come while another application is in front, so showing the window alone could
// leave it behind.
void bringForward(QWidget& widget) {
    widget.show();
    widget.raise();
    widget.activateWindow();
}

// Returns only when the user has closed the box; exec runs its own event loop meanwhile.
void alert(const QString& message, const QString& informative) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Vantel"), message, QMessageBox::Ok);
    box.setInformativeText(informative);
    bringForward(box);
    box.exec();
}

std::optional<std::pair<QString, QString>> askJob(const std::optional<QString>& link) {
    // The fields are found by the object names set in jobDialog; a name changed in one place only
    // would give null pointers here. The texts are returned as typed, without trimming.
    const std::unique_ptr<QDialog> dialog = LiveAutomation::jobDialog(link);
    auto* company = dialog->findChild<QLineEdit*>(QStringLiteral("company"));
    auto* role = dialog->findChild<QLineEdit*>(QStringLiteral("role"));
    bringForward(*dialog);
    company->setFocus();
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    return std::pair(company->text(), role->text());
}

}  // namespace

std::optional<QString> LiveAutomation::pasteFailure(bool crashed, int exitCode,
                                                    const QByteArray& standardError) {
    if (!crashed && exitCode == 0) return std::nullopt;
    // Keeps the first line of the error output, at most 200 characters, so that a long report does
    // not fill the alert.
    const QString said =
        QString::fromUtf8(standardError).trimmed().section(QLatin1Char('\n'), 0, 0).left(200);
    // What wl-paste says when it reads the selection and finds nothing to give.
    for (const char* empty : {"No selection", "Nothing is copied", "No suitable type of content copied"})
        if (!crashed && said.contains(QLatin1String(empty), Qt::CaseInsensitive)) return std::nullopt;
    // For example, exit code 1 with "Failed to connect" gives "wl-paste failed (Failed to
    // connect)."; with no error output the brackets are left out.
    return QStringLiteral("Vantel couldn't read the text selected in another app: wl-paste failed") +
           (said.isEmpty() ? QString() : QStringLiteral(" (") + said + QLatin1Char(')')) +
           QStringLiteral(". Copy the text, bring a Vantel window to the front and run Add Selection again.");
}

std::unique_ptr<QDialog> LiveAutomation::jobDialog(const std::optional<QString>& link) {
    auto dialog = std::make_unique<QDialog>();
    dialog->setWindowTitle(QStringLiteral("Save Job to Applications"));
    // Widgets put in this layout become children of the dialog, so the returned pointer frees them
    // all.
    auto* layout = new QVBoxLayout(dialog.get());
    auto* heading = new QLabel(QStringLiteral("<b>Save Job to Applications</b>"));
    heading->setAccessibleName(QStringLiteral("Save Job to Applications"));
    layout->addWidget(heading);
    const QString sentence = link ? QStringLiteral("Kept at Saved, with this link to apply: ") + *link
                                  : QStringLiteral("Kept at Saved until you apply.");
    // A link has no spaces to wrap at and would widen the dialog past the screen: it may
    // break after any character. Screen readers get the sentence as it is.
    QString breakable = link ? QStringLiteral("Kept at Saved, with this link to apply: ") : sentence;
    // A zero-width space follows each character, so the line can wrap anywhere: "ab" becomes a,
    // U+200B, b, U+200B.
    if (link)
        for (const QChar c : *link) breakable += QString(c) + QChar(0x200B);
    auto* detail = new QLabel(breakable);
    detail->setAccessibleName(sentence);
    detail->setWordWrap(true);
    // The link comes from outside; as plain text, any markup in it is shown literally.
    detail->setTextFormat(Qt::PlainText);
    detail->setFixedWidth(detailWidth);
    layout->addWidget(detail);
    auto* company = new QLineEdit;
    company->setObjectName(QStringLiteral("company"));
    company->setPlaceholderText(QStringLiteral("Company"));
    company->setAccessibleName(QStringLiteral("Company"));
    company->setFixedWidth(260);
    auto* role = new QLineEdit;
    role->setObjectName(QStringLiteral("role"));
    role->setPlaceholderText(QStringLiteral("Role"));
    role->setAccessibleName(QStringLiteral("Role"));
    role->setFixedWidth(260);
    layout->addWidget(company);
    layout->addWidget(role);
    QDialogButtonBox* buttons = SheetButtons::row();
    SheetButtons::addCancel(buttons);
    SheetButtons::addPrimary(buttons, QStringLiteral("Save"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    layout->addWidget(buttons);
    // Comes after both fields were added to the layout, since Qt orders only widgets of the same
    // window.
    QWidget::setTabOrder(company, role);
    return dialog;
}

AutomationService::Hooks LiveAutomation::hooks(AppEnvironment& env) {
    AutomationService::Hooks hooks;
    hooks.actions = [&env] { return ScriptActions::live(env); };
    // A reading dropped as stale is asked again, three polls at most.
    hooks.refreshSelection = [monitor = QPointer<SelectionMonitor>(&env.monitor())]() -> QCoro::Task<void> {
        // The monitor is tested again before each poll because it may be destroyed during the
        // wait. It is stored in the lambda, not in the coroutine's frame, so the hook must stay
        // alive until the task ends.
        for (int poll = 0; poll < 3 && monitor; ++poll) {
            auto polling = monitor->pollOnce();
            if (co_await polling) break;
        }
    };
    hooks.openToday = [&env] {
        if (env.home().section() != HomeModel::Section::today)
            env.home().setSection(HomeModel::Section::today);
        if (env.windows.show) env.windows.show(QStringLiteral("home"));
    };
    // The result says whether the name is known, not whether anything ran: a known command without
    // an action still returns true.
    hooks.runCommand = [&env](const QString& command) {
        const std::optional<VantelCommand> which = GlobalHotKeys::named(command);
        if (!which) return false;
        const GlobalHotKeys::Actions actions = env.commandActions();
        if (auto found = actions.find(*which); found != actions.end() && found->second) found->second();
        return true;
    };
    hooks.remindersChanged = [&env] {
        if (env.noteReminder().didChange) env.noteReminder().didChange();
        env.remindersChanged();
    };
    hooks.jobSaved = [&env]() -> QCoro::Task<void> {
        // Both pointers are taken before the first wait and belong to the coroutine, so after a
        // wait neither the lambda nor the environment is read again. Each model is refreshed only
        // if it still exists by then.
        QPointer<InternshipsModel> tracker = &env.internships();
        QPointer<HomeModel> home = &env.home();
        if (tracker) {
            auto refreshing = tracker->refresh();
            co_await refreshing;
        }
        if (home) {
            auto refreshing = home->refresh();
            co_await refreshing;
        }
    };
    hooks.selection = [] {
        if (QGuiApplication::platformName().startsWith(u"wayland") &&
            QGuiApplication::applicationState() != Qt::ApplicationActive) {
            if (std::optional<AutomationService::Selection> read = waylandSelection()) return *read;
            AutomationService::Selection none;
            none.unreadable = QStringLiteral(
                "On Wayland, Vantel can read text selected in another app only with wl-clipboard installed. "
                "Install it, or run Add Selection while a Vantel window is in front.");
            return none;
        }
        // The primary selection counts only if its text has more than white space; otherwise the
        // clipboard is read. Platforms without a primary selection go straight there.
        if (QGuiApplication::clipboard()->supportsSelection())
            if (auto selection = selectionIn(QClipboard::Selection);
                selection && selection->text && !selection->text->trimmed().isEmpty())
                return *selection;
        return selectionIn(QClipboard::Clipboard).value_or(AutomationService::Selection{});
    };
    hooks.alert = &alert;
    hooks.askJob = &askJob;
    return hooks;
}

std::unique_ptr<AutomationHost> LiveAutomation::start(AppEnvironment& env) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return nullptr;
    auto host = std::make_unique<AutomationHost>();
    auto* service = new AutomationService(host.get(), hooks(env));
    // On failure the host goes out of scope here and is destroyed, so the caller never gets one
    // that is not on the bus.
    if (!service->registerOn(bus)) return nullptr;
    return host;
}

}  // namespace vantel
