// The sheet of one sender's profile: the card the user keeps about them (edited in
// place), the to-dos in notes on their emails, their emails that are open, waiting or
// carry a reminder, the tracker items holding their emails, and all their emails. Every
// email row opens its email in Mail. 460 by 520, fixed.
//
// It loads the model each time it is shown and keeps nothing of its own but the card
// being edited. Main thread only.
#pragma once

#include "Notes/People/PersonProfileModel.h"

#include <QWidget>

#include <QCoroTask>

#include <functional>

class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace vantel {

class LinkOpener;

class PersonProfileView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 460;
    static constexpr int sheetHeight = 520;

    PersonProfileView(PersonProfileModel& model, std::function<void(const ThreadItem&)> openInMail,
                      std::function<void()> dismiss, QWidget* parent = nullptr);

    // "Open in Mail" through a link opener (the note links' one): the email's message URL.
    static std::function<void(const ThreadItem&)> openingThrough(LinkOpener& opener);

    // The caption line of an email row: date, status, reminder and preview, those that exist.
    static QString emailCaption(const ThreadItem& email);
    static QString taskCaption(const SenderTask& task);

    bool isEditing() const { return editing_; }
    QString draft() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* cardSection();
    QWidget* section(const QString& title, const std::optional<QString>& empty, const QList<QWidget*>& rows);
    QWidget* taskRow(const SenderTask& task);
    QWidget* emailRow(const ThreadItem& email);
    QWidget* trackerLine(const ApplicationSummary& item);
    QCoro::Task<void> save(QString text);

    PersonProfileModel& model_;
    std::function<void(const ThreadItem&)> openInMail_;
    std::function<void()> dismiss_;
    QVBoxLayout* sections_;
    QPlainTextEdit* editor_ = nullptr;
    QString draft_;
    bool editing_ = false;
};

}  // namespace vantel
