// One setup sentence: plain words and inline choice words poured into lines by
// SentenceFlow. The plain text is cut into single words ("atoms"); a leading or trailing
// space of a text piece decides whether a word space separates it from a neighbouring
// choice word. For assistive technologies the sentence is one element, named by its
// spoken text, with the choice words reachable inside it.
#pragma once

#include "Setup/SetupWord.h"

#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>
#include <variant>
#include <vector>

namespace vantel {

class SentenceFlow;

class SentenceText final : public QWidget {
    Q_OBJECT
public:
    struct Piece {
        std::variant<QString, SetupWord> content;
        static Piece text(QString text) { return {std::move(text)}; }
        static Piece word(SetupWord word) { return {word}; }
        bool operator==(const Piece&) const = default;
    };
    using Pieces = std::vector<Piece>;
    struct Atom {
        std::variant<QString, SetupWord> kind;  // one word without a space, or a choice word
        bool gap = false;                       // a word space precedes it unless it opens a line
        bool operator==(const Atom&) const = default;
    };
    using WordMaker = std::function<QWidget*(SetupWord word, QWidget* parent)>;

    static std::vector<Atom> atoms(const Pieces& pieces);
    // The property that marks a widget made for a choice word (its SetupWord as int).
    static constexpr const char* wordProperty = "setupWord";

    // `size` is the point size the font is meant for: the word space is 0.26 of it and
    // the extra line gap 0.16.
    SentenceText(const QFont& font, double size, WordMaker word, QWidget* parent = nullptr);

    // Rebuilds the atoms only when the pieces differ from those shown.
    void setPieces(const Pieces& pieces);
    const Pieces& pieces() const { return pieces_; }
    void setSpoken(const QString& spoken);
    void setTextColor(const QColor& color);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    QFont font_;
    WordMaker word_;
    SentenceFlow* flow_;
    Pieces pieces_;
    QColor color_;
    bool built_ = false;
};

}  // namespace vantel
