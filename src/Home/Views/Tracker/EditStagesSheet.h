// The stages of the shown tracker: every stage can be renamed; the tracker's own stages
// can also count as done, move up or down among themselves and be deleted after a
// confirmation naming where their items go; a team owner chooses each own stage's
// approvers. New stages come from the add row. Every change is one model call.
//
// A name field the user has not edited follows the model's name, and only edited fields
// are sent, so Done never undoes a rename made elsewhere. Approver toggles build on the
// sheet's pending choice until the model's reload catches up with it.
#pragma once

#include "Notes/Organizer/StageInfo.h"

#include <QHash>
#include <QSet>
#include <QWidget>

#include <optional>

class QCheckBox;
class QDialog;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace vantel {

class Announcer;
class Confirming;
class InternshipsModel;
class VantelSheet;

class EditStagesSheet : public QWidget {
    Q_OBJECT
public:
    static inline const QString onlyStageProblem =
        QStringLiteral("This is the tracker's only stage and items are in it. Add another stage first.");

    EditStagesSheet(InternshipsModel& model, Confirming& alerting, Announcer& announcer,
                    QWidget* parent = nullptr);

    // The sheet in a window-modal dialog over `parent`; it deletes itself when closed.
    static QDialog* present(InternshipsModel& model, Confirming& alerting, Announcer& announcer,
                            QWidget* parent);

    // Sends the stage's edited name when it differs from the model's, trimmed and not empty.
    void rename(const StageInfo& stage);
    void add();
    void done();
    // Asks, then deletes.
    void confirmDelete(const StageInfo& stage);
    QString deleteMessage(const StageInfo& stage) const;
    // Turns one member on or off among the stage's approvers.
    void toggleApprover(const StageRef& stage, const QString& accountID, bool on);
    QSet<QString> approvers(const StageRef& stage) const;  // pending, else as loaded
    QString approversLabel(const StageRef& stage) const;

    std::optional<QString> problem() const { return problem_; }
    // The line the sheet shows: a name the model refused, else the deletion's problem.
    std::optional<QString> shownProblem() const;
    QLineEdit* nameBox(const StageRef& stage) const { return boxes_.value(stage); }
    QCheckBox* endsBox(const StageRef& stage) const { return ends_.value(stage); }
    QToolButton* upButton(const StageRef& stage) const { return ups_.value(stage); }
    QToolButton* downButton(const StageRef& stage) const { return downs_.value(stage); }
    QToolButton* deleteButton(const StageRef& stage) const { return deletes_.value(stage); }
    QWidget* approversLine(const StageRef& stage) const { return approverLines_.value(stage); }
    QLineEdit* newStageBox() const { return newStage_; }
    QPushButton* addButton() const { return addButton_; }
    VantelSheet* sheet() const { return sheet_; }

Q_SIGNALS:
    void finished();

private:
    void rebuild();
    // The rows take their height, up to what leaves the rest of the sheet on the screen.
    void fitRows();
    void setProblem(std::optional<QString> problem);
    QWidget* approversView(const StageInfo& stage, QWidget* parent);
    std::vector<StageInfo> ownStages() const;

    InternshipsModel& model_;
    Confirming& alerting_;
    QHash<StageRef, QString> names_;  // fields the user edited, as typed
    QHash<StageRef, QString> sent_;   // the last name sent for a stage
    QHash<StageRef, QSet<QString>> pending_;
    std::optional<StageInfo> deleting_;
    std::optional<QString> problem_;
    VantelSheet* sheet_;
    QWidget* form_;
    QScrollArea* rowsScroll_;
    QVBoxLayout* rows_;
    QWidget* rowsHost_ = nullptr;
    QHash<StageRef, QLineEdit*> boxes_;
    QHash<StageRef, QCheckBox*> ends_;
    QHash<StageRef, QToolButton*> ups_, downs_, deletes_;
    QHash<StageRef, QWidget*> approverLines_;
    QLineEdit* newStage_;
    QPushButton* addButton_;
};

}  // namespace vantel
