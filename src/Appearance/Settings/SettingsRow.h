// One row of a card: the title and, under it, an optional detail in caption size and
// secondary ink that wraps onto as many lines as it needs; then the trailing control at
// the right. Padded 16 left and right and 12 above and below; unless it is the last row
// of its card, a 1-pixel hairline runs under it from 16 in from the left.
#pragma once

#include <QWidget>

#include <optional>

namespace vantel {

class KitLabel;

class SettingsRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int dividerInset = 16;

    SettingsRow(const QString& title, const std::optional<QString>& detail, bool last, QWidget* trailing,
                QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setDetail(const std::optional<QString>& detail);
    KitLabel* titleLabel() const { return title_; }
    KitLabel* detailLabel() const { return detail_; }  // hidden while there is no detail
    QWidget* trailing() const { return trailing_; }
    bool isLast() const { return last_; }
    void setLast(bool last);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitLabel* title_;
    KitLabel* detail_;
    QWidget* trailing_;
    bool last_;
};

}  // namespace vantel
