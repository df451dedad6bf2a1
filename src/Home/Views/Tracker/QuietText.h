// A hint that no email has come about an item for a while: "Quiet 20 days" with a moon
// symbol, or nothing (no space taken) when no hint is due. The count is the model's.
#pragma once

#include <QWidget>

#include <optional>

namespace vantel {

class SymbolLabel;

class QuietText : public QWidget {
    Q_OBJECT
public:
    explicit QuietText(std::optional<int> days, QWidget* parent = nullptr);

    // "Quiet 20 days" and "No email about this for 20 days."; empty for none.
    static QString text(std::optional<int> days);
    static QString help(std::optional<int> days);

    SymbolLabel* label() const { return label_; }

private:
    SymbolLabel* label_ = nullptr;
};

}  // namespace vantel
