/*
 * Builds the parts that setup pages are made of and ties them to the wizard. A choice made in a
 * word goes to SetupWizard::choose(); the way back is refresh(), which reads values, options and
 * squiggle from the wizard and pushes them into the words. The kit holds nothing but a reference
 * to the wizard, so it can be copied freely as long as the wizard outlives its use. SecondaryText
 * places its label by hand instead of through a layout.
 */
#include "Setup/Views/SetupKit.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/VantelStyle.h"
#include "Setup/Views/ChoiceWord.h"
#include "Setup/Wizard/SetupWizard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

namespace {

// The filled 8-pixel circle in the attention ink.
class NoticeDot final : public QWidget {
public:
    explicit NoticeDot(QWidget* parent) : QWidget(parent) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitEnvironment::color(this, VantelTheme::Token::attentionInk));
        painter.drawEllipse(rect());
    }
};

}  // namespace

QFont SetupKit::question() {
    return VantelStyle::pageTitle();
}

SentenceText* SetupKit::sentence(const QFont& font, double size, bool isQuestion, QWidget* parent) const {
    // The lambdas capture this pointer and not the kit, since kits are passed by value and the one
    // used here may be gone when a word is made.
    SetupWizard* wizard = &wizard_;
    auto* text = new SentenceText(
        font, size,
        [wizard](SetupWord word, QWidget* parent) -> QWidget* {
            QPointer<SetupWizard> guarded(wizard);
            return new ChoiceWord(
                word,
                [guarded, word](const QString& option) {
                    // The QPointer turns null when the wizard is destroyed, and a choice that
                    // arrives after that is dropped.
                    if (guarded) guarded->choose(word, option);
                },
                parent);
        },
        parent);
    text->setTextColor(KitEnvironment::color(parent, VantelTheme::Token::ink));
    if (isQuestion) text->setProperty("setupQuestion", true);
    return text;
}

void SetupKit::refresh(SentenceText* sentence, const SentenceText::Pieces& pieces) const {
    // Comes first because it creates the words that the loop below fills in; a new word has no
    // state from the wizard before that.
    sentence->setPieces(pieces);
    QString spoken;
    for (const SentenceText::Piece& piece : pieces) {
        // Text pieces go in with their own spaces, so "Keep it in my ", the word's value and "."
        // read as one sentence.
        if (const auto* word = std::get_if<SetupWord>(&piece.content))
            spoken += wizard_.value(*word);
        else
            spoken += std::get<QString>(piece.content);
    }
    sentence->setSpoken(spoken);
    for (ChoiceWord* word : sentence->findChildren<ChoiceWord*>()) {
        // findChildren() searches all levels, but only direct children are words of this sentence.
        if (word->parent() != sentence) continue;
        word->setState(wizard_.value(word->word()), wizard_.options(word->word()),
                       wizard_.squiggled() == word->word());
    }
    // A new value can make a word wider or narrower without any change to the pieces, so the
    // layout is told here as well.
    sentence->updateGeometry();
}

SecondaryText* SetupKit::secondary(const QString& text, int top, QWidget* parent) {
    return new SecondaryText(text, top, parent);
}

SecondaryText::SecondaryText(const QString& text, int top, QWidget* parent) : QWidget(parent), top_(top) {
    label_ = new KitLabel(text, VantelStyle::TextStyle::body, VantelTheme::Token::inkSecondary, QFont::Normal,
                          this);
    label_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString SecondaryText::text() const {
    return label_->text();
}

void SecondaryText::setText(const QString& text) {
    if (label_->text() == text) return;
    label_->setText(text);
    // The new text may need another number of lines, so the parent layout has to ask for the
    // height again.
    updateGeometry();
}

void SecondaryText::setTop(int top) {
    if (top == top_) return;
    top_ = top;
    updateGeometry();
}

// A column of 600 gives the text 440, and one of 300 gives it 300.
int SecondaryText::textWidth(int width) const {
    return std::min(width, SetupKit::secondaryWidth);
}

int SecondaryText::heightForWidth(int width) const {
    return top_ + label_->heightForWidth(textWidth(width));
}

QSize SecondaryText::sizeHint() const {
    return {SetupKit::secondaryWidth, heightForWidth(SetupKit::secondaryWidth)};
}

// Width 0 lets the column become narrower than 440. The height is the one at full width; what
// narrower columns need comes from heightForWidth().
QSize SecondaryText::minimumSizeHint() const {
    return {0, heightForWidth(SetupKit::secondaryWidth)};
}

// Uses the same width rule as heightForWidth(), so the label wraps just as it did when the height
// was worked out.
void SecondaryText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = textWidth(width());
    label_->setGeometry(0, top_, w, label_->heightForWidth(w));
}

SetupKit::Notice SetupKit::notice(const std::optional<QString>& link, std::function<void()> action,
                                  QWidget* parent) {
    Notice notice;
    notice.row = new QWidget(parent);
    auto* row = new QHBoxLayout(notice.row);
    // The 12 pixels above belong to the row itself, so hiding the row removes them too.
    row->setContentsMargins(0, 12, 0, 0);
    row->setSpacing(8);
    auto* dot = new NoticeDot(notice.row);
    row->addWidget(dot, 0, Qt::AlignVCenter);
    notice.text = new KitLabel(QString(), VantelStyle::TextStyle::callout, VantelTheme::Token::ink,
                               QFont::Normal, notice.row);
    // The stretch gives the text all spare width and pushes the link to the far edge.
    row->addWidget(notice.text, 1);
    if (link) {
        notice.link = setupLinkButton(*link, notice.row);
        notice.link->setFont(VantelStyle::font(VantelStyle::TextStyle::callout));
        // With the row as context the connection ends when the row is destroyed. An empty action
        // makes the click do nothing.
        QObject::connect(notice.link, &QPushButton::clicked, notice.row, [action = std::move(action)] {
            if (action) action();
        });
        row->addWidget(notice.link);
    }
    return notice;
}

QPushButton* setupLinkButton(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(VantelStyle::font(VantelStyle::TextStyle::body));
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; color: %1; }")
            .arg(KitEnvironment::color(parent, VantelTheme::Token::accent).name()));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// Callers have to hide the returned wrapper, not the content, or the space above stays.
QWidget* withTop(QWidget* content, int top, QWidget* parent, bool fills) {
    auto* wrapper = new QWidget(parent);
    auto* column = new QVBoxLayout(wrapper);
    column->setContentsMargins(0, top, 0, 0);
    column->setSpacing(0);
    if (fills)
        column->addWidget(content);
    else
        column->addWidget(content, 0, Qt::AlignLeading);
    return wrapper;
}

}  // namespace vantel
