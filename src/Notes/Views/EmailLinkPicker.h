// The view of the "Link to Email" panel: a search field, the matching emails and Cancel and
// Link. Every change of the text starts its search at once and an answer for an older text is
// dropped, so the list follows the latest text. After each answer the picked email stays
// selected while it is still listed, else the first one is. Return in the field links the
// selection (the first result when none), Return elsewhere and the Link button link the
// selection, a double click links its row, Escape and Cancel cancel. Main thread only.
#pragma once

#include "Notes/Organizer/ThreadItem.h"

#include <QTimeZone>
#include <QUuid>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vantel {

class EmailLinkPicker final : public QWidget {
    Q_OBJECT
public:
    // Answers a search text; may throw (read as no results). It must not depend on the
    // picker staying alive while it runs.
    using Search = std::function<QCoro::Task<std::vector<ThreadItem>>(QString)>;
    using Choose = std::function<void(const ThreadItem&)>;

    EmailLinkPicker(Search search, Choose choose, std::function<void()> cancel, QWidget* parent = nullptr);
    ~EmailLinkPicker() override;

    static constexpr int minimumWidth = 380;
    static constexpr int minimumHeight = 320;

    QLineEdit* field() const { return field_; }
    QListWidget* list() const { return list_; }
    QPushButton* linkButton() const { return link_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* placeholder() const { return placeholder_; }
    const std::vector<ThreadItem>& results() const { return results_; }
    const std::optional<QUuid>& selected() const { return selected_; }

    // The two lines of a row: the subject ("No Subject") and the day ("" without one).
    static QString rowTitle(const ThreadItem& item);
    static QString rowDate(const ThreadItem& item, const QTimeZone& zone = QTimeZone::systemTimeZone(),
                           const QLocale& locale = QLocale());

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void textChanged(const QString& text);
    QCoro::Task<void> runSearch(QString text);
    void setResults(std::vector<ThreadItem> results);
    void selectionChanged();
    void linkSelected();
    void linkFromField();
    void refreshState();
    const ThreadItem* result(const std::optional<QUuid>& id) const;

    Search search_;
    Choose choose_;
    std::function<void()> cancelAction_;
    QLineEdit* field_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* placeholder_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* link_ = nullptr;
    std::vector<ThreadItem> results_;
    std::optional<QUuid> selected_;
    int generation_ = 0;
    bool searchedOnce_ = false;
    bool filling_ = false;
};

}  // namespace vantel
