// The user's own summary of a company, at the top of its timeline page, and the tags its
// emails carry. Display mode: the summary (or the placeholder) as one wrapping button
// that opens the editor. Edit mode: a 60–120 pixel editor with Cancel (Escape) and Save
// (Return; Shift+Return starts a new line).
//
// Typing is never dropped: a save that did not store keeps the editor open with the text,
// and moving to another company saves what was typed for the company it was typed for
// first. When that save fails, the text waits for the company and the editor opens with
// it when the user comes back. Main thread only.
#pragma once

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <optional>

class QPlainTextEdit;
class QPushButton;
class QLabel;

namespace vantel {

class EmailTagChips;
class HomeModel;

class CompanySummaryView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int editorMinimum = 60;
    static constexpr int editorMaximum = 120;
    static constexpr const char* placeholder = "Add a summary for this company\u2026";

    explicit CompanySummaryView(HomeModel& model, QWidget* parent = nullptr);
    ~CompanySummaryView() override;

    // The tags carried by any of the company's emails; the host keeps it current.
    void setThreadTags(QSet<QUuid> tags);

    bool editing() const { return editing_; }
    // A save runs for the company being edited.
    bool saving() const { return editThread_ && running_.contains(*editThread_); }
    QString draft() const;
    void beginEditing();
    void cancel();
    // Starts the save of the draft for the company being edited; a second press while
    // one runs does nothing.
    void save();

    QWidget* summaryButton() const { return button_; }
    QLabel* summaryLabel() const { return summaryText_; }
    QLabel* placeholderLabel() const { return placeholderText_; }
    QPlainTextEdit* editor() const { return editor_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* saveButton() const { return save_; }
    QWidget* tagRow() const { return tagRow_; }
    // The shown chips, in order.
    std::vector<EmailTagChips*> chips() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    void showStored();
    void showTags();
    void open(const QString& text);
    void close();
    void fitEditor();
    void companyChanged();
    void startSave(QUuid thread, const QString& text);
    static QCoro::Task<void> runSave(QPointer<CompanySummaryView> self, HomeModel* model, QUuid thread,
                                     QString text);

    HomeModel& model_;
    QSet<QUuid> threadTags_;
    bool editing_ = false;
    // The company the editor was opened for, and the text it started from.
    std::optional<QUuid> editThread_;
    QString startedFrom_;
    // Saves running per company, and the latest text sent for each.
    QHash<QUuid, int> running_;
    QHash<QUuid, QString> sent_;
    // Text typed for a company whose save failed after the user moved on.
    QHash<QUuid, QString> unsaved_;

    QWidget* button_;
    QLabel* summaryText_;
    QLabel* placeholderText_;
    QWidget* editBox_;
    QPlainTextEdit* editor_;
    QPushButton* cancel_;
    QPushButton* save_;
    QWidget* tagRow_;
};

}  // namespace vantel
