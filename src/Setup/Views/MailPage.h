// The mail page: makes sure Vantel can follow the email being read. A sentence, then a
// block for Gmail in a browser and one for the desktop's mail client, each shown only
// when the chosen client includes it. That client is Thunderbird (Mail/LinuxMailLayer.h),
// reached through Vantel's add-on (offered here with "Add Vantel to Thunderbird"), or
// the mail stand-in that comes with Vantel for trying it out, which keeps the permission
// itself. The footer's button opens Thunderbird or looks again
// instead of opening a settings pane. The permission is read (never asked) each time the
// page appears.
#pragma once

#include "Setup/Views/SetupPages.h"

#include <QTimer>
#include <QWidget>

class QPushButton;

namespace vantel {

class KitLabel;
class SecondaryText;

// A tick or a cross beside a sentence, read as the sentence alone.
class StatusLine final : public QWidget {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);
    void set(bool ok, const QString& text);
    bool ok() const { return ok_; }
    QString text() const;

private:
    class Mark;
    bool ok_ = false;
    Mark* mark_;
    KitLabel* text_;
};

class MailPage final : public SetupPageContent {
    Q_OBJECT
public:
    MailPage(SetupKit kit, QWidget* parent = nullptr);
    void refresh() override;
    SentenceText* question() const override { return question_; }

    // The texts of the visible parts, top to bottom (a test's and screenshot's view).
    QStringList shownTexts() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void check();

    SentenceText* question_;
    QWidget* gmail_;
    SecondaryText* appleText_;
    QWidget* apple_;
    StatusLine* status_;
    QWidget* statusHolder_;
    SecondaryText* deniedHelp_;
    SecondaryText* addOnAdvice_;
    QWidget* addOnRow_;
    QPushButton* continueWithout_;
    QWidget* continueHolder_;
    SecondaryText* connection_;
    bool checked_ = false;
    bool checking_ = false;
    QTimer follow_;
};

}  // namespace vantel
