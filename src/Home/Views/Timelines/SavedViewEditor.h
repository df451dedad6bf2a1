// The sheet that creates a saved view or changes an existing view's filter: a name (new
// views only), words, tag toggles with "Match" once two ids are chosen, statuses, a due
// rule and how recent the mail must be. Nothing is stored until "Create" or "Save", and
// then only through HomeModel; a refusal keeps the sheet open and says what was wrong.
// Main thread only.
#pragma once

#include "Notes/Organizer/SavedViewRecord.h"
#include "Notes/SavedViews/SavedViewDefinition.h"

#include <QHash>
#include <QWidget>

#include <QCoroTask>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vantel {

class Announcer;
class HomeModel;
class VantelSheet;

class SavedViewEditor final : public QWidget {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 380;
    static constexpr int sheetHeight = 520;

    SavedViewEditor(HomeModel& model, std::optional<SavedViewRecord> record, Announcer& announcer,
                    QWidget* parent = nullptr);

    // The view state as the fields hold it.
    SavedViewDefinition definition() const;
    const QList<QUuid>& chosenTags() const { return tags_; }
    void setTag(const QUuid& tag, bool on);
    bool matchShown() const;
    bool canSubmit() const;
    // What a definition breaks of the rules the store applies, counting only tags that
    // exist; none when it would pass.
    // The definition as it is stored: every id kept, unless more than 20 would be, in which
    // case ids of deleted tags give way (the stored form holds at most 20).
    static SavedViewDefinition stored(SavedViewDefinition definition, const QSet<QUuid>& existingTags);
    static std::optional<QString> refusal(const SavedViewDefinition& definition,
                                          const QSet<QUuid>& existingTags);
    // Runs the confirm button: finishes after the model answered.
    QCoro::Task<void> save();

    QLineEdit* nameField() const { return name_; }
    QLineEdit* wordsField() const { return words_; }
    QComboBox* matchPicker() const { return match_; }
    QComboBox* duePicker() const { return due_; }
    QComboBox* withinPicker() const { return within_; }
    QLabel* refusalLine() const { return refused_; }
    VantelSheet* sheet() const { return sheet_; }

    // Shows the editor window-modal over `parent`'s window; it deletes itself when it closes.
    static SavedViewEditor* present(QWidget* parent, HomeModel& model, std::optional<SavedViewRecord> record,
                                    Announcer& announcer);

    // Called when the sheet closes itself (cancel or a successful save).
    std::function<void()> closed;

    static constexpr const char* nameRefused = "Use a shorter name that no other view has.";
    static constexpr const char* textRefused = "Use at most 200 characters, without line breaks or tabs.";
    static constexpr const char* tagsRefused = "Choose at most 20 tags.";
    static constexpr const char* tooLong = "That filter is too long to save.";
    static constexpr const char* updateFailed = "That view couldn't be saved. Try again.";

private:
    void refuse(const QString& line);
    void updateState();
    void finish();

    HomeModel& model_;
    std::optional<SavedViewRecord> record_;
    QList<QUuid> tags_;
    QHash<QUuid, QCheckBox*> tagToggles_;
    std::set<SavedViewDefinition::StatusFilter> statuses_;
    QLineEdit* name_ = nullptr;
    QLineEdit* words_;
    QComboBox* match_;
    QLabel* matchLabel_;
    QComboBox* due_;
    QComboBox* within_;
    QLabel* refused_;
    VantelSheet* sheet_;
};

}  // namespace vantel
