// The small panel of one email that opens beside its row: subject, status segments, the
// follow-up menu and pin, the status words, one row per tag (ticked when the email
// carries it; scrolling in 240 pixels from 9 tags on), and a new-tag field that puts the
// named tag on the email ("Use a shorter name." when the model refuses it). 280 wide.
//
// It holds only the email's id and draws whatever the model's lists hold for it, again
// after every reload; "This email is no longer here." once none does. Every change goes
// through the Home model. Main thread only.
#pragma once

#include "Home/Views/Emails/EmailListServices.h"

#include <QUuid>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vantel {

class EmailPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 280;
    static constexpr int scrollingFrom = 9;  // tags
    static constexpr int scrollHeight = 240;

    // `pickReminder` opens the reminder sheet for the email (the host's).
    EmailPanel(EmailListServices services, QUuid itemID, std::function<void(const ThreadItem&)> pickReminder,
               QWidget* parent = nullptr);

    QUuid itemID() const { return itemID_; }
    bool found() const { return found_; }
    bool tagsScroll() const { return tagsScroll_; }
    bool refused() const { return refused_; }
    QLineEdit* newTagField() const { return field_; }
    QPushButton* addButton() const { return add_; }
    // The tag rows, in the model's tag order.
    QList<QPushButton*> tagRows() const { return tagRows_; }
    QList<QPushButton*> statusSegments() const { return segments_; }
    QPushButton* pinButton() const { return pin_; }
    QToolButton* remindButton() const { return remind_; }
    QLabel* statusWords() const { return words_; }

    void add();

protected:
    bool event(QEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void rebuildTags(const ThreadItem& email);
    void updateAddEnabled();
    void fitWindow();

    EmailListServices services_;
    QUuid itemID_;
    std::function<void(const ThreadItem&)> pickReminder_;
    QWidget* content_ = nullptr;
    QVBoxLayout* tagsColumn_ = nullptr;
    QLineEdit* field_ = nullptr;
    QPushButton* add_ = nullptr;
    QLabel* refusal_ = nullptr;
    QLabel* words_ = nullptr;
    QPushButton* pin_ = nullptr;
    QToolButton* remind_ = nullptr;
    QList<QPushButton*> tagRows_;
    QList<QPushButton*> segments_;
    bool found_ = false;
    bool tagsScroll_ = false;
    bool refused_ = false;
    bool rebuildPending_ = false;
};

}  // namespace vantel
