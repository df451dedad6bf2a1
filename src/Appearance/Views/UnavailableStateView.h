// The note window's placeholder when the selected email cannot be followed, drawn as
// an empty state: a waiting state's symbol pulses; detail lines sit in one card; an
// Outlook offer links to the add-in's guide; progress shows a small spinner.
#pragma once

#include "Appearance/States/UnavailableContent.h"

#include <QUrl>
#include <QWidget>

#include <functional>

namespace vantel {

class VantelEmptyState;
class VantelCard;

class UnavailableStateView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openAutomationSettings;
        // Puts our add-on into Thunderbird, which then asks the user to enable it.
        std::function<void()> addToThunderbird;
        // Opens the Outlook add-in's guide page in the browser.
        std::function<void(const QUrl&)> openLink;
        QUrl outlookGuide;
    };

    UnavailableStateView(const UnavailableContent& content, Actions actions, QWidget* parent = nullptr);

    VantelEmptyState* emptyState() const { return state_; }
    VantelCard* detailsCard() const { return details_; }
    QWidget* outlookRow() const { return outlook_; }
    QWidget* spinner() const { return spinner_; }

private:
    Actions actions_;
    VantelEmptyState* state_;
    VantelCard* details_ = nullptr;
    QWidget* outlook_ = nullptr;
    QWidget* spinner_ = nullptr;
};

}  // namespace vantel
