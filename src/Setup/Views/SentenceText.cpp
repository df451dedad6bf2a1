/*
 * Turns a list of text and choice-word pieces into child widgets and lets a SentenceFlow lay them
 * out. setPieces() cuts the pieces with atoms(), paints plain words itself and gets the widgets
 * for choice words from the WordMaker passed to the constructor. A choice word's widget is
 * recognised later by its wordProperty, which is how it survives a rebuild. Height and size
 * questions go straight to the flow.
 */
#include "Setup/Views/SentenceText.h"

#include "Setup/Views/SentenceFlow.h"

#include <QHash>
#include <QPainter>

#include <cmath>

namespace vantel {

namespace {

// One plain word of a sentence, painted rather than a label: the sentence as a whole is
// what assistive technologies read, so its words carry no name of their own.
class PlainWord final : public QWidget {
public:
    // Mouse events pass through to the sentence behind, as a plain word has nothing to click.
    PlainWord(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setColor(const QColor& color) {
        color_ = color;
        update();
    }
    // Rounded up, so that a fractional advance does not cut off the last letter.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))),
                     static_cast<int>(std::ceil(metrics.height())));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font());
        painter.setPen(color_.isValid() ? color_ : palette().color(QPalette::WindowText));
        // drawText() takes the baseline, not the top. The word sets no baselineProperty, so
        // SentenceFlow also assumes the font's ascent, and the two have to agree for words to line
        // up.
        painter.drawText(QPointF(0, QFontMetricsF(font()).ascent()), text_);
    }

private:
    QString text_;
    QColor color_;
};

}  // namespace

// "Keep it in my ", a choice word and "." become Keep, it, in, my, the choice word and ".", where
// all but the first and the last have a gap. Two choice words in a row are always kept apart,
// while a text piece after another text piece gets a gap only from its own leading space.
std::vector<SentenceText::Atom> SentenceText::atoms(const Pieces& pieces) {
    std::vector<Atom> result;
    bool spaceBefore = false;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (const auto* word = std::get_if<SetupWord>(&pieces[i].content)) {
            const bool previousIsWord = i > 0 && std::holds_alternative<SetupWord>(pieces[i - 1].content);
            result.push_back({*word, i > 0 && (spaceBefore || previousIsWord)});
            spaceBefore = false;
            continue;
        }
        const QString& text = std::get<QString>(pieces[i].content);
        const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (qsizetype p = 0; p < parts.size(); ++p) {
            const bool gap = p > 0 || (text.startsWith(QLatin1Char(' ')) && !result.empty());
            result.push_back({parts[p], gap});
        }
        spaceBefore = text.endsWith(QLatin1Char(' '));
    }
    return result;
}

SentenceText::SentenceText(const QFont& font, double size, WordMaker word, QWidget* parent)
    : QWidget(parent), font_(font), word_(std::move(word)) {
    // With size 30 the word space is 7.8 and the line gap 4.8. Passing this as the parent installs
    // the flow as the widget's layout.
    flow_ = new SentenceFlow(0.26 * size, 0.16 * size, this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SentenceText::setPieces(const Pieces& pieces) {
    // built_ lets the first call through even when the pieces are empty and so equal to the
    // initial pieces_.
    if (built_ && pieces == pieces_) return;
    built_ = true;
    pieces_ = pieces;
    // Choice words that stay in the sentence keep their widget (and its wave); plain
    // words are made again. Widgets that go are hidden now and freed later, since a
    // word's own menu may be what changed the sentence.
    QHash<SetupWord, QWidget*> kept;
    while (QLayoutItem* item = flow_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            const QVariant word = widget->property(wordProperty);
            if (word.isValid()) {
                kept.insert(static_cast<SetupWord>(word.toInt()), widget);
            } else {
                widget->hide();
                widget->deleteLater();
            }
        }
        // Frees only the layout's wrapper; the widget is either in kept or already due for
        // deletion.
        delete item;
    }
    for (const Atom& atom : atoms(pieces)) {
        QWidget* view = nullptr;
        if (const auto* word = std::get_if<SetupWord>(&atom.kind)) {
            // take() also removes the entry, so what is left in kept after the loop are the words
            // the new sentence no longer has.
            view = kept.take(*word);
            if (!view && word_) {
                view = word_(*word, this);
                if (view) {
                    view->setFont(font_);
                    view->setProperty(wordProperty, static_cast<int>(*word));
                }
            }
        } else {
            auto* plain = new PlainWord(std::get<QString>(atom.kind), this);
            plain->setFont(font_);
            plain->setColor(color_);
            view = plain;
        }
        // Without a WordMaker, or when it returns null, the atom is left out.
        if (!view) continue;
        flow_->addWidget(view, atom.gap);
        // A child added to a parent that is already visible stays hidden until it is shown.
        view->show();
    }
    for (QWidget* gone : kept) {
        gone->hide();
        gone->deleteLater();
    }
    updateGeometry();
}

void SentenceText::setSpoken(const QString& spoken) {
    // Setting a name notifies assistive technologies, so an unchanged one is not set again.
    if (accessibleName() == spoken) return;
    setAccessibleName(spoken);
}

void SentenceText::setTextColor(const QColor& color) {
    // Remembered for the plain words that later calls of setPieces() make. The cast is
    // dynamic_cast because PlainWord has no Q_OBJECT for qobject_cast to go by.
    color_ = color;
    for (QObject* child : children())
        if (auto* plain = dynamic_cast<PlainWord*>(child)) plain->setColor(color);
}

int SentenceText::heightForWidth(int width) const {
    return flow_->heightForWidth(width);
}

QSize SentenceText::sizeHint() const {
    return flow_->sizeHint();
}

}  // namespace vantel
