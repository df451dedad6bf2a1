// The automation surfaces on the session bus: name app.vantel.Vantel, object
// /app/vantel/Vantel, interface app.vantel.Vantel. Every method reaches a fresh
// ScriptActions; a sentence from it becomes the error app.vantel.Vantel.Error.Failed with
// the sentence as its message. The email methods refresh Mail's selection first (the
// monitor idles while the note window is hidden). AddSelectionToNote and SaveJob read the
// text selected on the desktop and answer at once; the application shows what follows.
//
// Only this user: a caller whose uid is not ours is refused with AccessDenied before
// anything else. Main thread only.
#pragma once

#include "App/Automation/ScriptActions.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vantel {

// The exported object: the bus sets the context of a call on it, not on its adaptor.
class AutomationHost final : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    explicit AutomationHost(QObject* parent = nullptr) : QObject(parent) {}
    QDBusMessage call() const { return message(); }
    QDBusConnection bus() const { return connection(); }
    void answerLater() const { setDelayedReply(true); }
    void fail(QDBusError::ErrorType type, const QString& text) const { sendErrorReply(type, text); }
    void fail(const QString& name, const QString& text) const { sendErrorReply(name, text); }
};

class AutomationService final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.vantel.Vantel")

public:
    static inline const QString serviceName = QStringLiteral("app.vantel.Vantel");
    static inline const QString objectPath = QStringLiteral("/app/vantel/Vantel");
    static inline const QString interfaceName = QStringLiteral("app.vantel.Vantel");
    static inline const QString failedError = QStringLiteral("app.vantel.Vantel.Error.Failed");

    // What the desktop has selected: a link, and plain text.
    struct Selection {
        std::optional<QString> url;
        std::optional<QString> text;
        // Why the desktop's selection could not be read at all, said instead of "no text".
        std::optional<QString> unreadable;
    };

    struct Hooks {
        std::function<std::shared_ptr<ScriptActions>()> actions;  // a fresh back end per request; required
        std::function<QCoro::Task<void>()> refreshSelection;      // polls Mail (up to three times)
        std::function<void()> openToday;
        // Runs one of the shortcut commands, by its verb name ("home", "search", "note",
        // "backup", "capture"); false for a name it does not know.
        std::function<bool(const QString& command)> runCommand;
        std::function<void()> remindersChanged;
        std::function<QCoro::Task<void>()> jobSaved;  // reloads the tracker model, then Home
        std::function<Clock::WallTime()> now;
        std::function<QTimeZone()> zone;
        std::function<Selection()> selection;
        // An alert with a message and its informative text.
        std::function<void(const QString& message, const QString& informative)> alert;
        // The job dialog for a link (none: "Kept at Saved until you apply."); the company
        // and role typed, or none for Cancel.
        std::function<std::optional<std::pair<QString, QString>>(const std::optional<QString>& link)> askJob;
        // The uid of a caller's unique name; empty: asked of the bus.
        std::function<std::optional<uint>(const QString& sender)> callerUid;
    };

    AutomationService(AutomationHost* host, Hooks hooks);

    // Exports the host object and takes the name; false when the name is taken.
    bool registerOn(QDBusConnection bus);

public Q_SLOTS:
    void AddNote(const QString& text);
    void AddReminder(const QString& day);
    void OpenToday();
    void RunCommand(const QString& command);
    // The caller's XDG activation token (the one its launcher handed it): the next window
    // brought forward shows it to the compositor, which then lets it come to the front.
    void SetActivationToken(const QString& token);
    void AddToTracker(const QString& tracker, const QString& item, const QString& company);
    void TagSelectedEmail(const QString& name);
    QStringList TodaysDeadlines();
    void AddSelectionToNote();
    void SaveJob();

private:
    // Whether the caller may be answered; a refused caller has been answered already.
    bool admit();
    // Answers later with the sentence as the error, or an empty reply.
    void answerLater(std::function<QCoro::Task<ScriptActions::Sentence>(ScriptActions&)> operation,
                     bool refresh);
    void saveJobAfterAsking(std::optional<QString> link);

    AutomationHost& host() const { return *static_cast<AutomationHost*>(parent()); }

    Hooks hooks_;
};

}  // namespace vantel
