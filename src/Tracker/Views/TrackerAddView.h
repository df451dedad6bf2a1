// The content of the floating "Add to Tracker" panel: the email selected in the mail
// client (read once, when the view loads) goes into an existing item of the chosen
// tracker or into a new one. Everything it reads and writes goes through its own tracker
// menu model; it keeps only the form. A sentence replaces the form when nothing can be
// added. Main thread only; each showing of the panel builds a fresh view and model.
#pragma once

#include "Notes/MessageSummary.h"
#include "Notes/QuickCapture/QuickCaptureModel.h"
#include "Tracker/TrackerMenuModel.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vantel {

class Announcer;
class VantelProblem;

class TrackerAddView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 400;
    using Selected = std::function<std::pair<QuickCaptureModel::Target, std::optional<MessageSummary>>()>;

    TrackerAddView(std::unique_ptr<TrackerMenuModel> model, Selected selected, std::function<void()> close,
                   Announcer& announcer, QWidget* parent = nullptr);

    static QString problemText() {
        return QStringLiteral("Vantel couldn't add the email. Check the name and company, then try again.");
    }
    static QString stageHint(const QString& tracker);
    static QString currentText(const QString& role);

    // Reads the selection and loads the trackers for it; run once, when first shown.
    QCoro::Task<void> load();
    // The Add button's action.
    void add();
    bool canAdd() const;
    const TrackerMenuModel::Target* target() const;

    TrackerMenuModel& model() const { return *model_; }
    const std::optional<QString>& unavailable() const { return unavailable_; }
    const std::optional<QUuid>& tracker() const { return tracker_; }
    const std::optional<QUuid>& item() const { return item_; }
    const std::optional<ApplicationSummary>& found() const { return found_; }
    const std::optional<QString>& problem() const { return problem_; }
    void chooseTracker(std::optional<QUuid> tracker);
    void chooseItem(std::optional<QUuid> item);

    QLabel* unavailableLabel() const { return unavailableLabel_; }
    QLabel* header() const { return header_; }
    QComboBox* trackerPicker() const { return trackerPicker_; }
    QLabel* hintLabel() const { return hint_; }
    QComboBox* itemPicker() const { return itemPicker_; }
    QLabel* nameLabel() const { return nameLabel_; }
    QLineEdit* nameField() const { return name_; }
    QLineEdit* companyField() const { return company_; }
    QLabel* foundLine() const { return foundLine_; }
    QLabel* currentLine() const { return currentLine_; }
    VantelProblem* problemLine() const { return problemLine_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* cancelButton() const { return cancel_; }

Q_SIGNALS:
    void loaded();
    void contentChanged();  // the panel's height may follow

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<void> run(QUuid tracker);
    void rebuildPickers();
    void refresh();

    std::unique_ptr<TrackerMenuModel> model_;
    Selected selected_;
    std::function<void()> close_;
    bool filling_ = false;

    std::optional<QString> subject_;
    std::optional<QString> unavailable_;
    std::optional<QUuid> tracker_;
    std::optional<QUuid> item_;
    std::optional<QString> problem_;
    std::optional<ApplicationSummary> found_;

    QLabel* unavailableLabel_;
    QWidget* form_;
    QLabel* header_;
    QComboBox* trackerPicker_;
    QLabel* hint_;
    QComboBox* itemPicker_;
    QFormLayout* fields_;
    QLabel* nameLabel_;
    QLineEdit* name_;
    QLineEdit* company_;
    QLabel* foundLine_;
    QLabel* currentLine_;
    VantelProblem* problemLine_;
    QPushButton* cancel_;
    QPushButton* add_;
};

}  // namespace vantel
