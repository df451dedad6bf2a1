// The sheet that starts a new item in one tracker from the email on screen: a name (the
// role in the job-application tracker) and a company, filled from the email's detected
// company. Before creating it asks for a duplicate of that name and company; when there
// is one it says so and its button turns into "Add to It", which files the email there.
// The email filed is the one shown when Add is pressed, whatever the note window shows by
// the time the model answers. Main thread only; emits finished() when it should close.
#pragma once

#include "Tracker/TrackerMenuModel.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vantel {

class Announcer;

class NewTrackerItemSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 360;

    NewTrackerItemSheet(TrackerMenuModel& model, TrackerMenuModel::Target target, Announcer& announcer,
                        QWidget* parent = nullptr);

    static QString failureText() { return QStringLiteral("Vantel couldn't add this email. Try again."); }
    // "“Engineer” at Acme is already in Applications. Add the email to it?"
    static QString duplicateText(const ApplicationSummary& found, const QString& tracker);

    QString title() const;
    bool canAdd() const;
    const std::optional<ApplicationSummary>& found() const { return found_; }
    bool hasFailed() const { return failed_; }
    // The add button's action; the sheet keeps no busy state.
    QCoro::Task<void> add();

    QLineEdit* nameField() const { return name_; }
    QLineEdit* companyField() const { return company_; }
    QLabel* duplicateLine() const { return duplicate_; }
    QLabel* failureLine() const { return failure_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* cancelButton() const { return cancel_; }

Q_SIGNALS:
    void finished();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setFound(std::optional<ApplicationSummary> found);
    void setFailed();
    void refresh();

    QPointer<TrackerMenuModel> model_;
    TrackerMenuModel::Target target_;
    std::optional<ApplicationSummary> found_;
    bool failed_ = false;
    QLineEdit* name_;
    QLineEdit* company_;
    QLabel* duplicate_;
    QLabel* failure_;
    QPushButton* cancel_;
    QPushButton* add_;
};

}  // namespace vantel
