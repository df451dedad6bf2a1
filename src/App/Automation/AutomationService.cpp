/*
 * Answers session bus calls by passing them to back ends obtained per request and turning the
 * results into D-Bus replies. Each slot first checks its caller. Those that act on the selected
 * email then delay the reply, and a coroutine refreshes the mail selection, runs the operation and
 * sends the reply itself. The slots that work from the desktop's selected text let the call be
 * answered first and report later trouble through the alert hook.
 */
#include "App/Automation/AutomationService.h"

#include "App/Shell/ActivationToken.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QPointer>
#include <QTimer>

#include <unistd.h>

namespace vantel {

namespace {

// The arguments are taken by value, so the coroutine's frame keeps the request, and the operation
// with its captured strings, after the slot has returned.
QCoro::Task<void> answer(QDBusConnection bus, QDBusMessage request,
                         std::function<QCoro::Task<void>()> refresh,
                         std::function<std::shared_ptr<ScriptActions>()> make,
                         std::function<QCoro::Task<ScriptActions::Sentence>(ScriptActions&)> operation) {
    if (refresh) {
        auto refreshing = refresh();
        co_await refreshing;
    }
    // Obtained after the refresh, and held by the frame until the operation has finished.
    std::shared_ptr<ScriptActions> actions = make();
    auto running = operation(*actions);
    const ScriptActions::Sentence sentence = co_await running;
    bus.send(sentence ? request.createErrorReply(AutomationService::failedError, *sentence)
                      : request.createReply());
}

}  // namespace

AutomationService::AutomationService(AutomationHost* host, Hooks hooks)
    : QDBusAbstractAdaptor(host), hooks_(std::move(hooks)) {
    setAutoRelaySignals(false);
}

bool AutomationService::registerOn(QDBusConnection bus) {
    // The object goes first, so whoever sees the name finds the object behind it; if the name
    // can't be had, the object is withdrawn again.
    if (!bus.registerObject(objectPath, parent())) return false;
    if (!bus.registerService(serviceName)) {
        bus.unregisterObject(objectPath);
        return false;
    }
    return true;
}

bool AutomationService::admit() {
    const QString sender = host().call().service();
    // Stays empty when the bus can't be asked or its reply is invalid, and an empty uid is refused
    // below.
    std::optional<uint> uid;
    if (hooks_.callerUid) {
        uid = hooks_.callerUid(sender);
    } else if (QDBusConnectionInterface* bus = host().bus().interface()) {
        const QDBusReply<uint> reply = bus->serviceUid(sender);
        if (reply.isValid()) uid = reply.value();
    }
    if (uid && *uid == ::getuid()) return true;
    host().fail(QDBusError::AccessDenied, QStringLiteral("Only the user running Vantel may use it."));
    return false;
}

void AutomationService::answerLater(
    std::function<QCoro::Task<ScriptActions::Sentence>(ScriptActions&)> operation, bool refresh) {
    host().answerLater();
    // The bus and message are copied here, while the host still has this call's context; a null
    // refresh makes the coroutine skip that step.
    answer(host().bus(), host().call(), refresh ? hooks_.refreshSelection : nullptr, hooks_.actions,
           std::move(operation));
}

void AutomationService::AddNote(const QString& text) {
    if (!admit()) return;
    answerLater([text](ScriptActions& actions) { return actions.addNote(text); }, true);
}

void AutomationService::AddReminder(const QString& day) {
    if (!admit()) return;
    FollowUpQuickChoice choice;
    if (day.isEmpty() || day == QStringLiteral("tomorrow"))
        choice = FollowUpQuickChoice::tomorrow();
    else if (day == QStringLiteral("inThreeDays"))
        choice = FollowUpQuickChoice::inThreeDays();
    else if (day == QStringLiteral("nextWeek"))
        choice = FollowUpQuickChoice::nextWeek();
    else {
        // Refused before answerLater, so no coroutine starts and this error is the only answer.
        host().fail(QDBusError::InvalidArgs,
                    QStringLiteral("The day is one of \"tomorrow\", \"inThreeDays\" and \"nextWeek\"."));
        return;
    }
    // Read before the mail refresh, so "tomorrow" counts from when the request came in, even if
    // the refresh runs past midnight.
    const Clock::WallTime now = hooks_.now ? hooks_.now() : Clock::system().now();
    const QTimeZone zone = hooks_.zone ? hooks_.zone() : QTimeZone::systemTimeZone();
    answerLater([choice, now, zone, changed = hooks_.remindersChanged](
                    ScriptActions& actions) { return actions.addReminder(choice, now, zone, changed); },
                true);
}

void AutomationService::OpenToday() {
    if (!admit()) return;
    if (hooks_.openToday) hooks_.openToday();
}

void AutomationService::RunCommand(const QString& command) {
    if (!admit()) return;
    // A missing hook is answered like an unknown name.
    if (!hooks_.runCommand || !hooks_.runCommand(command))
        host().fail(QDBusError::InvalidArgs,
                    QStringLiteral("The command is one of \"home\", \"search\", \"note\", \"backup\" and "
                                   "\"capture\"."));
}

void AutomationService::SetActivationToken(const QString& token) {
    if (!admit()) return;
    if (!ActivationToken::isPlausible(token)) {
        host().fail(QDBusError::InvalidArgs, QStringLiteral("That is not an activation token."));
        return;
    }
    ActivationToken::hold(token);
}

void AutomationService::AddToTracker(const QString& tracker, const QString& item, const QString& company) {
    if (!admit()) return;
    // The company is a plain string on the bus, so an empty one stands for none.
    const std::optional<QString> named = company.isEmpty() ? std::nullopt : std::optional(company);
    answerLater([tracker, item,
                 named](ScriptActions& actions) { return actions.addSelectedEmail(tracker, item, named); },
                true);
}

void AutomationService::TagSelectedEmail(const QString& name) {
    if (!admit()) return;
    answerLater([name](ScriptActions& actions) { return actions.tagSelectedEmail(name); }, true);
}

QStringList AutomationService::TodaysDeadlines() {
    if (!admit()) return {};
    // With the reply delayed, the list returned at the end is discarded and the coroutine's reply
    // is the answer.
    host().answerLater();
    const Clock::WallTime now = hooks_.now ? hooks_.now() : Clock::system().now();
    const QTimeZone zone = hooks_.zone ? hooks_.zone() : QTimeZone::systemTimeZone();
    // The lambda captures nothing and takes what it needs as parameters: those are copied into the
    // coroutine's frame, while captures would go with the lambda object at the end of this
    // statement, perhaps before the coroutine resumes.
    [](QDBusConnection bus, QDBusMessage request, std::shared_ptr<ScriptActions> actions, Clock::WallTime now,
       QTimeZone zone) -> QCoro::Task<void> {
        auto reading = actions->todaysDeadlines(now, zone);
        const QStringList lines = co_await reading;
        // Wrapped in one QVariant, the list travels as a single argument, which the client reads
        // as the first one.
        bus.send(request.createReply(QVariant(lines)));
    }(host().bus(), host().call(), hooks_.actions(), now, zone);
    return {};
}

void AutomationService::AddSelectionToNote() {
    if (!admit()) return;
    const Selection selection = hooks_.selection ? hooks_.selection() : Selection{};
    // Only the test is trimmed: a selection of spaces and line breaks is refused, but other text
    // is passed on with its surrounding space.
    if (!selection.text || selection.text->trimmed().isEmpty()) {
        host().fail(failedError, selection.unreadable.value_or(QStringLiteral("There's no text to add.")));
        return;
    }
    // Answered now; the outcome is the application's to show.
    [](Hooks hooks, QString text) -> QCoro::Task<void> {
        if (hooks.refreshSelection) {
            auto refreshing = hooks.refreshSelection();
            co_await refreshing;
        }
        std::shared_ptr<ScriptActions> actions = hooks.actions();
        auto adding = actions->capture().add(text);
        const QuickCaptureModel::Result result = co_await adding;
        QString sentence;
        switch (result.outcome) {
            case QuickCaptureModel::Outcome::added:
                // Success is silent; the other outcomes each set a sentence for the alert.
                co_return;
            case QuickCaptureModel::Outcome::nothingToAdd:
                sentence = QStringLiteral("There's nothing to add.");
                break;
            case QuickCaptureModel::Outcome::failed:
                sentence = QStringLiteral("Vantel couldn't save the note.");
                break;
            case QuickCaptureModel::Outcome::unavailable:
                sentence = result.text;
                break;
        }
        // On the next turn of the loop: when the outcome is known at once, this still runs
        // inside the call, and an alert's own loop would hold its answer until dismissed.
        if (hooks.alert)
            QTimer::singleShot(0, QCoreApplication::instance(), [alert = hooks.alert, sentence] {
                alert(QStringLiteral("Vantel couldn't add the text"), sentence);
            });
    }(hooks_, *selection.text);
}

void AutomationService::SaveJob() {
    if (!admit()) return;
    const Selection selection = hooks_.selection ? hooks_.selection() : Selection{};
    // A URL wins over text; without one, the selected text is offered as the link, and both may be
    // absent.
    const std::optional<QString> link = selection.url ? selection.url : selection.text;
    // The dialog runs after this call has been answered.
    QTimer::singleShot(0, this, [this, link] { saveJobAfterAsking(link); });
}

void AutomationService::saveJobAfterAsking(std::optional<QString> link) {
    const auto typed = hooks_.askJob ? hooks_.askJob(link) : std::nullopt;
    // None stands for Cancel or a missing hook; nothing is saved or shown.
    if (!typed) return;
    // Parameters, not captures, for the same reason as in TodaysDeadlines: the frame must own them
    // across the wait.
    [](Hooks hooks, QString company, QString role, std::optional<QString> link) -> QCoro::Task<void> {
        std::shared_ptr<ScriptActions> actions = hooks.actions();
        auto saving = actions->saveJob(company, role, link, hooks.jobSaved);
        const ScriptActions::Sentence sentence = co_await saving;
        if (sentence && hooks.alert) hooks.alert(QStringLiteral("Save Job to Applications"), *sentence);
    }(hooks_, typed->first, typed->second, link);
}

}  // namespace vantel
