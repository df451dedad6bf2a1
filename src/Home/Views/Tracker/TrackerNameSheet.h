// The sheet that names a new tracker, optionally from a starter template, or renames
// one. It keeps only what is typed and chosen; the tracker model creates or renames and
// checks the name, and its refusal shows as the sheet's problem line. Choosing a template
// fills the name only while the field is empty or still holds the last template's name,
// so a typed name is never replaced.
//
// Main thread only. `done` is called with true after a successful save and with false on
// Cancel, each time just before `closed()` is emitted; a failure keeps the sheet open.
#pragma once

#include "Notes/Organizer/TrackerInfo.h"
#include "Setup/StarterTracker.h"

#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;

namespace vantel {

class Announcer;
class InternshipsModel;
class VantelSheet;

class TrackerNameSheet : public QWidget {
    Q_OBJECT
public:
    // What the sheet is for: renaming the given tracker, or none for a new one.
    struct Purpose {
        std::optional<TrackerInfo> rename;

        static Purpose newTracker() { return {}; }
        static Purpose renaming(TrackerInfo tracker) { return {std::move(tracker)}; }
        // The tracker's id as text, or "new".
        QString id() const;
        bool operator==(const Purpose&) const = default;
    };

    TrackerNameSheet(InternshipsModel& model, Purpose purpose, std::function<void(bool)> done,
                     Announcer& announcer, QWidget* parent = nullptr);

    // Shows the sheet window-modal over `parent`; it deletes itself once closed.
    static TrackerNameSheet* present(QWidget* parent, InternshipsModel& model, Purpose purpose,
                                     std::function<void(bool)> done, Announcer& announcer);

    // "Deals: Lead, Proposal, Negotiating, Won, Lost".
    static QString templateEntry(const StarterTracker& starter);
    // The name after the template choice moves from `old` to `chosen`.
    static QString filledName(const QString& name, const std::optional<StarterTracker>& old,
                              const std::optional<StarterTracker>& chosen);
    // The problem line of a refusal (an OrganizerError case, or any other failure).
    static QString problemText(std::exception_ptr error);

    QString name() const;
    void setName(const QString& name);
    std::optional<StarterTracker> chosenTemplate() const { return template_; }
    void chooseTemplate(std::optional<StarterTracker> starter);
    const std::optional<QString>& problem() const { return problem_; }
    bool canSubmit() const;
    QCoro::Task<void> save();
    void cancel();

    QLineEdit* nameField() const { return field_; }
    QComboBox* templatePicker() const { return picker_; }  // absent for a rename
    VantelSheet* sheet() const { return sheet_; }

Q_SIGNALS:
    void closed();

private:
    void setProblem(std::optional<QString> problem);

    InternshipsModel& model_;
    Purpose purpose_;
    std::function<void(bool)> done_;
    std::optional<QString> problem_;
    std::optional<StarterTracker> template_;
    QLineEdit* field_ = nullptr;
    QComboBox* picker_ = nullptr;
    VantelSheet* sheet_ = nullptr;
};

}  // namespace vantel
