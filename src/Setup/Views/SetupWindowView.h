// The setup window's content: the page (replaced on every page change, arriving with a
// short fade from the side it came from) above a footer of Back, Skip, the step label
// and the main button. 640 wide and at least 398 high; the height follows the page.
//
// It handles the window's keys itself: Escape goes back (used up even where there is no
// back), Ctrl+. asks to skip, Return presses the main button, and Return, Enter, Up and
// Down open the focused choice word's menu instead. The window's close button asks
// whether to skip on every page but the last. appeared() is emitted once when it first
// shows and closed() once when its window closes for good.
//
// Main thread only. The view owns the wizard.
#pragma once

#include "Setup/Wizard/SetupWizard.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QPushButton;
class QVariantAnimation;

namespace vantel {

class KitLabel;
class SetupPageContent;
class SkipSheet;

class SetupWindowView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int windowWidth = 640;
    static constexpr int minimumWindowHeight = 398;

    explicit SetupWindowView(std::unique_ptr<SetupWizard> wizard, QWidget* parent = nullptr);
    ~SetupWindowView() override;

    SetupWizard& wizard() const { return *wizard_; }
    SetupPageContent* page() const { return page_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* skipButton() const { return skip_; }
    QPushButton* primaryButton() const { return primary_; }
    KitLabel* stepLabel() const { return step_; }
    SkipSheet* skipSheet() const;
    // The offset the arriving page starts from: +18 forward, -18 back, 0 without motion.
    int arrivalOffset() const { return arrival_; }

    // What the key filter does with a key press in this window; true when it was used.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);

Q_SIGNALS:
    void appeared();
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPage();
    void refresh();
    void refreshPrimary();
    void fitHeight();
    void layoutPage();
    void syncSheet();
    void closeDirectly();
    void finishClosing();

    std::unique_ptr<SetupWizard> wizard_;
    QWidget* area_;
    SetupPageContent* page_ = nullptr;
    QWidget* footer_;
    QPushButton* back_;
    QPushButton* skip_;
    KitLabel* step_;
    QPushButton* primary_;
    QPointer<SkipSheet> sheet_;
    // Where the keyboard went when the main button was disabled under it (while the mail
    // page asks); it comes back to the main button if it is still there when it returns.
    QPointer<QWidget> displaced_;
    bool wasDisplaced_ = false;
    QPointer<QVariantAnimation> transition_;
    QPointer<QWidget> window_;
    int arrival_ = 0;
    double offset_ = 0;
    bool appeared_ = false;
    bool closingDirectly_ = false;
    bool closed_ = false;
    bool fitting_ = false;
};

}  // namespace vantel
