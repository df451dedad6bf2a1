// The shared pieces of the setup pages: the question font, sentences whose choice words
// are wired to the wizard, the grey explanation line and the notice row. A page builds
// its pieces once and calls refresh() on them when the wizard or the choices change.
#pragma once

#include "Setup/Views/SentenceText.h"

#include <QFont>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace vantel {

class KitLabel;
class SetupWizard;

// The grey explanation line: body text in the secondary ink, wrapping onto as many lines
// as it needs within 440 pixels, with `top` pixels above it; it takes the full width of
// its column and its height follows its text.
class SecondaryText final : public QWidget {
    Q_OBJECT
public:
    SecondaryText(const QString& text, int top, QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    void setTop(int top);
    KitLabel* label() const { return label_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int textWidth(int width) const;

    KitLabel* label_;
    int top_;
};

class SetupKit {
public:
    explicit SetupKit(SetupWizard& wizard) : wizard_(wizard) {}

    SetupWizard& wizard() const { return wizard_; }

    static QFont question();  // the page title font, 30 bold
    static constexpr double questionSize = 30;
    static constexpr int secondaryWidth = 440;

    // A sentence whose words are choice words of the wizard; `isQuestion` marks the
    // page's question for assistive technologies.
    SentenceText* sentence(const QFont& font, double size, bool isQuestion, QWidget* parent) const;
    // Shows the pieces, with each word's current value, options and squiggle; the
    // spoken text reads the current values.
    void refresh(SentenceText* sentence, const SentenceText::Pieces& pieces) const;
    // The explanation: body text in the secondary ink, wrapping, at most 440 wide, with
    // `top` pixels above it.
    static SecondaryText* secondary(const QString& text, int top, QWidget* parent);

    // A notice row: an attention dot, the text and, with a link, a borderless button.
    struct Notice {
        QWidget* row = nullptr;
        KitLabel* text = nullptr;
        QPushButton* link = nullptr;
    };
    static Notice notice(const std::optional<QString>& link, std::function<void()> action, QWidget* parent);

private:
    SetupWizard& wizard_;
};

// A borderless button in the body font, in the accent colour.
QPushButton* setupLinkButton(const QString& title, QWidget* parent);
// Wraps a widget with `top` pixels above it, so hiding the wrapper drops the space too.
// The content keeps its own width at the leading edge unless it fills the column.
QWidget* withTop(QWidget* content, int top, QWidget* parent, bool fills = false);

}  // namespace vantel
