// The one back end of every automation surface (the D-Bus service and the `vantel`
// verbs): add a line to the note of the email selected in Mail, remind about it, file it
// under a tracker item, tag it, list today's deadlines and save a job. Each operation
// answers with a sentence for the user, none on success; nothing throws.
//
// "The selected email" is the selection monitor's last reading, resolved by the quick
// capture target; the operations do not poll Mail themselves. Checks run in the order of
// each operation's steps, so the first failing one decides the sentence.
//
// Main thread only. Built afresh for each request and kept alive by it until its
// operation ends; the store calls run on the organizer store's thread.
#pragma once

#include "Notes/Organizer/FollowUps/FollowUpSchedule.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/QuickCapture/QuickCaptureModel.h"
#include "Support/Actor.h"
#include "Support/Clock.h"

#include <QStringList>
#include <QTimeZone>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace vantel {

class AppEnvironment;

class ScriptActions {
public:
    using Target = QuickCaptureModel::Target;
    using Organizer = Actor<OrganizerStore>;
    using Sentence = std::optional<QString>;

    ScriptActions(std::function<Target()> target, std::unique_ptr<QuickCaptureModel> capture,
                  Organizer* organizer);

    // Over the running environment: its selection monitor's reading, a new quick-capture
    // model over the note editor's store and the editor, and its organizer store (if any).
    static std::shared_ptr<ScriptActions> live(AppEnvironment& environment);

    QuickCaptureModel& capture() { return *capture_; }

    QCoro::Task<Sentence> addNote(std::optional<QString> text);
    QCoro::Task<Sentence> addReminder(FollowUpQuickChoice choice, Clock::WallTime now, QTimeZone zone,
                                      std::function<void()> didChange);
    QCoro::Task<Sentence> addSelectedEmail(std::optional<QString> tracker, std::optional<QString> item,
                                           std::optional<QString> company);
    QCoro::Task<Sentence> tagSelectedEmail(std::optional<QString> name);
    // One line per deadline of the Today summary; empty when anything fails.
    QCoro::Task<QStringList> todaysDeadlines(Clock::WallTime now, QTimeZone zone);
    // No email involved. `didChange` is awaited only once a job was stored.
    QCoro::Task<Sentence> saveJob(QString company, QString role, std::optional<QString> link,
                                  std::function<QCoro::Task<void>()> didChange);

    // The text an item's role is matched by: lower-cased, white space made single spaces.
    static QString itemKey(const QString& role);
    // The line of one deadline: its title and ", due yyyy-mm-dd" in the zone.
    static QString deadlineLine(const ApplicationSummary& item, const std::vector<TrackerInfo>& trackers,
                                const QTimeZone& zone);

private:
    std::function<Target()> target_;
    std::unique_ptr<QuickCaptureModel> capture_;
    Organizer* organizer_;
};

}  // namespace vantel
