// The earlier versions of the shown note: a list of their save times, newest first, the
// chosen version's plain text (selectable, never rendered), Close (Escape) and Restore
// (Return). Each showing loads the versions and then selects the newest. The sheet
// writes nothing itself: Restore hands the chosen text to `restore` and finishes.
// Main thread only; the model outlives the sheet.
#pragma once

#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace vantel {

class NoteExtrasModel;

class NoteHistorySheet : public QWidget {
    Q_OBJECT

public:
    NoteHistorySheet(NoteExtrasModel& extras, std::function<void(const QString&)> restore,
                     QWidget* parent = nullptr);

    static QString explanation();

    const std::optional<QUuid>& selected() const { return selected_; }
    void setSelected(const std::optional<QUuid>& id);
    // The parts, for tests.
    QListWidget* list() const { return list_; }
    QPlainTextEdit* pane() const { return text_; }
    QLabel* emptyText() const { return empty_; }
    QPushButton* restoreButton() const { return restore_; }
    QPushButton* closeButton() const { return close_; }
    bool showsVersions() const;

    void restoreSelected();

Q_SIGNALS:
    void finished();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void reload();
    void updateText();

    NoteExtrasModel& extras_;
    std::function<void(const QString&)> restoreAction_;
    std::optional<QUuid> selected_;
    QStackedWidget* area_ = nullptr;
    QLabel* empty_ = nullptr;
    QListWidget* list_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* restore_ = nullptr;
};

}  // namespace vantel
