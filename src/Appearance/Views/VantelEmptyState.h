// The full-area placeholder where a list, a page or the editor has nothing to show: a
// large tinted symbol on a soft circle, a title, an optional explanation, optional
// extra content and an optional action button. Short content sits in the middle of the
// area; long content scrolls. The column is never wider than 340 pixels plus 24 of
// padding on each side, however wide the window.
#pragma once

#include "Appearance/States/VantelStateSeverity.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVariantAnimation;
class QPushButton;

namespace vantel {

class KitLabel;

class VantelEmptyState : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 340;
    static constexpr int columnPadding = 24;
    static constexpr int iconFrame = 64;
    static constexpr int pulseBeats = 3;  // each time the state shows

    struct Action {
        QString title;
        std::optional<QString> help;
        std::function<void()> run;
    };
    struct Content {
        QString symbol;
        QString title;
        std::optional<QString> detail;
        VantelStateSeverity severity = VantelStateSeverity::neutral;
        bool pulses = false;
        std::optional<Action> action;
    };

    // `extra` (may be null) is placed between the texts and the button.
    explicit VantelEmptyState(Content content, QWidget* extra = nullptr, QWidget* parent = nullptr);

    const Content& content() const { return content_; }
    QWidget* column() const { return column_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QPushButton* actionButton() const { return button_; }
    KitLabel* detailLabel() const { return detail_; }
    // The icon pulses now: pulses was asked for, Reduce Motion is off and the state
    // showed less than pulseBeats beats ago.
    bool isPulsing() const;
    // Take Reduce Motion again after the setting changed.
    void updateMotion();

protected:
    bool event(QEvent* event) override;

private:
    class Icon;

    Content content_;
    QScrollArea* scroll_;
    QWidget* column_;
    Icon* icon_;
    KitLabel* detail_ = nullptr;
    QPushButton* button_ = nullptr;
    QVariantAnimation* pulse_;
};

}  // namespace vantel
