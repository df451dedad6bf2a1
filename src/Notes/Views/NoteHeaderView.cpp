/*
 * Shows the band above a note: the email's title, a line with sender and date, and a link to its
 * company. show() fills the first two at once and hands the email's identity to the
 * NoteThreadLink, whose answer arrives later through its changed signal and is drawn by
 * refreshCompanyLine(). When the link reports changed threads, the same request is made again for
 * the email on show. Both routes go through reloadCompanyLine(), which skips a request it has
 * already made.
 */
#include "Notes/Views/NoteHeaderView.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelStyle.h"
#include "Notes/Editor/EditorDateText.h"
#include "Notes/Views/ElidedLabel.h"
#include "Notes/Views/Links/NoteThreadLink.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

namespace {

// The company line: a symbol and the line text in the accent colour, one line.
class CompanyLineButton : public QPushButton {
public:
    CompanyLineButton() {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFont(VantelStyle::font(VantelStyle::TextStyle::callout));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // Icon, gap, text and 2 spare: a text 100 wide gives 14 + 4 + 100 + 2 = 120. Painting then has
    // 120 - 18 = 102 for the text, so at this size it isn't elided. Both places must use the same
    // icon width and gap.
    QSize sizeHint() const override {
        return {iconSize + 4 + fontMetrics().horizontalAdvance(text()) + 2, fontMetrics().height() + 2};
    }
    // A minimum width of zero lets the layout squeeze the button in a narrow window, where the
    // text is elided instead of forcing the window wider.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    // Replaces the push button's own drawing completely. The colour is looked up on each paint, so
    // a change of theme needs no further handling here.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor accent = KitEnvironment::color(this, VantelTheme::Token::accent);
        const int top = (height() - iconSize) / 2;
        painter.drawPixmap(0, top,
                           SymbolIcon::pixmap(QStringLiteral("bubble.left.and.text.bubble.right"), iconSize,
                                              accent, devicePixelRatioF()));
        painter.setPen(accent);
        const QRect textRect = rect().adjusted(iconSize + 4, 0, 0, 0);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    }

private:
    static constexpr int iconSize = 14;
};

}  // namespace

// The link may be null; nothing is connected then, and the company line stays hidden as it starts.
NoteHeaderView::NoteHeaderView(NoteThreadLink* threadLink, const Clock& clock, QWidget* parent)
    : QWidget(parent), threadLink_(threadLink), clock_(clock) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(4);
    // Title and context share one holder so that a single spoken label can describe both.
    block_ = new QWidget;
    auto* lines = new QVBoxLayout(block_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    title_ = new ElidedLabel(VantelStyle::TextStyle::title2, VantelTheme::Token::ink, QFont::Bold);
    QFont titleFont = VantelStyle::noteTitle();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    title_->setFont(titleFont);
    context_ = new ElidedLabel(VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary);
    lines->addWidget(title_);
    lines->addWidget(context_);
    column->addWidget(block_);

    company_ = new CompanyLineButton;
    company_->setToolTip(QStringLiteral("Show this company in Home"));
    company_->setAccessibleDescription(QStringLiteral("Opens Home on this company"));
    // Stays hidden until the link has delivered a line.
    company_->hide();
    column->addWidget(company_, 0, Qt::AlignLeft);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Works on the layout, so it can't be called before the column exists.
    setGutter(20);

    if (threadLink_ != nullptr) {
        connect(company_, &QPushButton::clicked, this, [this] {
            if (threadLink_ != nullptr) threadLink_->open();
        });
        connect(threadLink_, &NoteThreadLink::changed, this, &NoteHeaderView::refreshCompanyLine);
        connect(threadLink_, &NoteThreadLink::threadsChanged, this, &NoteHeaderView::reloadCompanyLine);
    }
}

void NoteHeaderView::setGutter(int gutter) {
    layout()->setContentsMargins(gutter, 16, gutter, 12);
}

// Only a missing subject gets the placeholder; one that is present but empty is returned as it is.
QString NoteHeaderView::title(const MessageSummary& summary) {
    return summary.subject ? *summary.subject : QStringLiteral("No Subject");
}

// Absent parts are left out together with their comma: subject "Budget", sender "Sales" and no
// date give "Note for the message Budget, from Sales".
QString NoteHeaderView::spokenLabel(const MessageSummary& summary, const std::optional<QString>& dateText) {
    QString label = QStringLiteral("Note for the message ") + title(summary);
    if (summary.sender) label += QStringLiteral(", from ") + *summary.sender;
    if (dateText) label += QStringLiteral(", ") + *dateText;
    return label;
}

// The separator appears only between two present parts, and nullopt, not an empty text, tells
// show() to hide the line.
std::optional<QString> NoteHeaderView::contextLine(const MessageSummary& summary, Clock::WallTime now) {
    QStringList parts;
    if (summary.sender) parts << *summary.sender;
    if (summary.date) parts << MessageDateText::string(*summary.date, now);
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

void NoteHeaderView::show(const MessageSummary& summary, const std::optional<MessageIdentity>& identity) {
    // The window refreshes on every keystroke; the band changes only with the email.
    if (summary_ == summary && identity_ == identity) return;
    summary_ = summary;
    const QString titleText = title(summary);
    title_->setText(titleText);
    title_->setToolTip(titleText);
    // The placeholder is drawn in the weaker ink, so it doesn't pass for a real subject.
    title_->setToken(summary.subject ? VantelTheme::Token::ink : VantelTheme::Token::inkSecondary);
    // Read once and used for both date texts, so the visible and the spoken date can't differ when
    // the call straddles midnight.
    const Clock::WallTime now = clock_.now();
    const std::optional<QString> context = contextLine(summary, now);
    context_->setText(context.value_or(QString()));
    context_->setVisible(context.has_value());
    std::optional<QString> dateText;
    if (summary.date) dateText = MessageDateText::string(*summary.date, now);
    block_->setAccessibleName(spokenLabel(summary, dateText));
    // Has to be set before the reload, which builds its key and its request from identity_.
    identity_ = identity;
    reloadCompanyLine();
}

// The key pairs the email with the revision of the threads. The same email at the same revision is
// not asked for twice, but when the revision goes from 4 to 5 the key differs and the link is
// asked again. The key is stored before the request, so a threadsChanged raised during it at the
// same revision stops at the comparison.
void NoteHeaderView::reloadCompanyLine() {
    if (threadLink_ == nullptr) return;
    ThreadLineKey key{identity_, threadLink_->threadsRevision()};
    if (loadedKey_ == key) return;
    loadedKey_ = std::move(key);
    // Stale answers are dropped by the link's own numbering.
    threadLink_->show(identity_);
}

// Without a line, the text and spoken name are emptied as well as hidden, so nothing of the
// previous company remains on the button.
void NoteHeaderView::refreshCompanyLine() {
    const std::optional<QString> line = threadLink_ != nullptr ? threadLink_->line() : std::nullopt;
    company_->setText(line.value_or(QString()));
    company_->setAccessibleName(line.value_or(QString()));
    company_->setVisible(line.has_value());
}

}  // namespace vantel
