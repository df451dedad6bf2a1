// The shared prominent button: the filled accent button of empty states, sheets and the
// Home toolbar. The large size is the empty state's. A round button is a capsule (a
// circle when it shows its symbol alone); its text then stays its accessible name.
#pragma once

#include <QPushButton>

namespace vantel {

class VantelProminentButton : public QPushButton {
    Q_OBJECT
public:
    explicit VantelProminentButton(const QString& text = {}, bool large = false, QWidget* parent = nullptr);

    // A SymbolIcon name drawn before the text, or alone when `symbolOnly`.
    void setSymbol(const QString& symbol, bool symbolOnly = false);
    void setRound(bool round);
    bool isRound() const { return round_; }
    QString symbol() const { return symbol_; }
    bool isSymbolOnly() const { return symbolOnly_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool large_;
    bool round_ = false;
    bool symbolOnly_ = false;
    QString symbol_;
};

}  // namespace vantel
