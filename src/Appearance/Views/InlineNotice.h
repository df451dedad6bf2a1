// The application's in-place notice: a tinted rounded box with an icon and a sentence
// that wraps onto as many lines as it needs and is never cut. Two kinds: attention
// (yellow, "Notice") and error (red, "Problem"). Screen readers hear one element: the
// kind's word, ": " and the sentence; the icon is not read.
#pragma once

#include "Appearance/ThemeAppearance.h"

#include <QColor>
#include <QWidget>

class QLabel;

namespace vantel {

class KitLabel;

class InlineNotice : public QWidget {
    Q_OBJECT
public:
    enum class Kind { attention, error };

    static constexpr int cornerRadius = 12;

    InlineNotice(Kind kind, const QString& text, QWidget* parent = nullptr);

    void setNotice(Kind kind, const QString& text);
    Kind kind() const { return kind_; }
    QString text() const;

    static QColor fill(Kind kind, ThemeAppearance appearance);
    static QColor border(Kind kind, ThemeAppearance appearance);
    static QString spokenText(Kind kind, const QString& text);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void restyle();

    Kind kind_;
    QLabel* icon_;
    KitLabel* label_;
};

}  // namespace vantel
