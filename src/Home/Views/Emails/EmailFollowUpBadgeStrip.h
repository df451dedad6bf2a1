// The follow-up badge strip of one email: pin, status capsule, reminder and open to-dos,
// 8 pixels apart on one line, in the caption font and secondary ink, never wrapped or
// cut (a wrapping row places the whole strip as one item). Painted rows use size and
// paint; widget hosts use the widget. Main thread only.
#pragma once

#include "Appearance/ThemeAppearance.h"
#include "Home/Lists/EmailFollowUpBadges.h"

#include <QFont>
#include <QWidget>

#include <functional>

class QPainter;

namespace vantel {

class EmailFollowUpBadgeStrip final : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 8;
    static constexpr int iconGap = 4;
    static constexpr int capsuleHorizontal = 8;
    static constexpr int capsuleVertical = 2;
    static constexpr double capsuleOpacity = 0.12;

    static QFont font();
    static QSize size(const std::vector<EmailFollowUpBadge>& badges, const QFont& font);
    // The same, each text's width from `textWidth` (widths a painter keeps; `metrics` of the font).
    static QSize size(const std::vector<EmailFollowUpBadge>& badges, const QFontMetrics& metrics,
                      const std::function<int(const QString&)>& textWidth);
    static void paint(QPainter& painter, const QRect& frame, const std::vector<EmailFollowUpBadge>& badges,
                      const QFont& font, ThemeAppearance appearance, double devicePixelRatio);
    // The badges' spoken words joined by ", ".
    static QString spokenLabel(const std::vector<EmailFollowUpBadge>& badges);

    explicit EmailFollowUpBadgeStrip(const ThreadItem& item, const QTimeZone& zone,
                                     QWidget* parent = nullptr);

    const std::vector<EmailFollowUpBadge>& badges() const { return badges_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<EmailFollowUpBadge> badges_;
};

}  // namespace vantel
