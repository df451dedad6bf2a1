// An underlined choice inside a setup sentence: the current value, a row of accent dots
// beneath it at rest, and, while the wizard points at it, a hand-drawn wave in the
// attention colour that is drawn in from left to right. A click (or Space on the focused
// word) opens a menu of every option with the current one checked; picking one calls
// `choose` and the caller passes the new value back. It never cycles on its own.
//
// Main thread only. Under KitEnvironment::reducesMotion the wave appears whole at once.
#pragma once

#include "Setup/SetupWord.h"

#include <QAbstractButton>
#include <QPainterPath>
#include <QPointer>
#include <QStringList>

#include <functional>

class QMenu;
class QVariantAnimation;

namespace vantel {

class ChoiceWord final : public QAbstractButton {
    Q_OBJECT
public:
    ChoiceWord(SetupWord word, std::function<void(const QString&)> choose, QWidget* parent = nullptr);
    ~ChoiceWord() override;

    SetupWord word() const { return word_; }
    // The first call sets the look without animation; later ones follow the rules of the
    // wave (drawn in when squiggling starts or the value changes while squiggled).
    void setState(const QString& value, const QStringList& options, bool squiggled);
    const QString& value() const { return value_; }
    bool squiggled() const { return squiggled_; }
    double drawn() const { return drawn_; }
    void openMenu();
    QMenu* menu() const { return menu_; }

    // The wave for a rectangle: from the left edge at 4/7 of the height, half-waves of 8
    // (the last one shorter) as quadratic curves, an arch first, then a dip, and so on.
    static QPainterPath squigglePath(const QRectF& rect);
    // A straight line across the middle of the rectangle.
    static QPainterPath dottedPath(const QRectF& rect);
    // The lengths of the half-waves for a width, in drawing order (a test's view).
    static std::vector<double> halfWaves(double width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void drawIn();
    void setDrawn(double drawn);

    SetupWord word_;
    std::function<void(const QString&)> choose_;
    QString value_;
    QStringList options_;
    bool squiggled_ = false;
    bool shown_ = false;
    double drawn_ = 0;
    QMenu* menu_;
    QPointer<QVariantAnimation> animation_;
};

}  // namespace vantel
