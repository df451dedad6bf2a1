/*
 * Shows a sender's profile as a column of sections that is thrown away and built anew whenever the
 * model signals a change or the card switches between reading and editing. Showing the sheet
 * starts the model's load, and each section that arrives comes back through changed() into
 * rebuild(). The text being typed must survive those rebuilds, so it is copied from the editor
 * into draft_ before the old widgets go and put into the new editor afterwards. The model is held
 * by reference and has to outlive the view.
 */
#include "Notes/People/Views/PersonProfileView.h"

#include "Mail/ChosenMailClient.h"

#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SheetButtons.h"
#include "Appearance/Views/VantelStyle.h"
#include "Markdown/Views/LinkOpener.h"
#include "Notes/MessageURL.h"
#include "Support/IcuText.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeZone>
#include <QVBoxLayout>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace vantel {

namespace {

// A wall time in the user's zone through the locale's best pattern for the skeleton.
QString localDate(Clock::WallTime time, const char* skeleton) {
    // ICU calls do nothing once the status holds a failure, so the check after the formatter is
    // made also covers the pattern lookup. A failure gives an empty string.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(QLocale::system().name().toUtf8().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> patterns(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) return {};
    icu::SimpleDateFormat format(patterns->getBestPattern(icu::UnicodeString(skeleton), status), locale,
                                 status);
    if (U_FAILURE(status)) return {};
    // The formatter takes ownership of the zone, so it is not deleted here.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(QTimeZone::systemTimeZoneId().constData())));
    icu::UnicodeString text;
    // ICU counts dates in milliseconds since the epoch as a floating-point number: a time 90
    // seconds after the epoch is passed as 90000.
    format.format(static_cast<UDate>(
                      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count()),
                  text);
    return fromIcu(text);
}

// The ignored width lets the label become narrower than its text. Without it a long title would
// ask for more room than the sheet has, and the list does not scroll sideways.
KitLabel* oneLine(const QString& text, VantelStyle::TextStyle style, VantelTheme::Token token) {
    auto* label = new KitLabel(text, style, token);
    label->setWordWrap(false);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// A flat button over the whole row: a click anywhere on it, also beside the text, counts.
class EmailRowButton final : public QAbstractButton {
public:
    explicit EmailRowButton(QWidget* parent = nullptr) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    // The height comes from the labels laid out inside, as the button has no text or icon of its
    // own to measure.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }

protected:
    void paintEvent(QPaintEvent*) override {
        // At rest nothing is drawn and the sheet shows through; the fill appears only under the
        // pointer or while pressed.
        if (!underMouse() && !isDown()) return;
        QPainter painter(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VantelStyle::chipFill(VantelTheme::currentAppearance()));
        painter.drawRoundedRect(rect(), 6, 6);
    }
    // The fill depends on where the pointer is, so entering and leaving must each ask for a
    // repaint.
    void enterEvent(QEnterEvent* event) override {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override {
        QAbstractButton::leaveEvent(event);
        update();
    }
};

}  // namespace

PersonProfileView::PersonProfileView(PersonProfileModel& model,
                                     std::function<void(const ThreadItem&)> openInMail,
                                     std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), model_(model), openInMail_(std::move(openInMail)), dismiss_(std::move(dismiss)) {
    setFixedSize(sheetWidth, sheetHeight);
    setAccessibleName(QStringLiteral("About this sender"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(new KitLabel(QStringLiteral("About this sender"), VantelStyle::TextStyle::headline,
                                   VantelTheme::Token::ink, QFont::DemiBold));

    auto* scroll = new QScrollArea;
    // The content follows the width of the viewport, so wrapped labels break at the sheet's edge.
    // The vertical bar is kept on so that this width does not change as sections fill in.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    // The layout is put on the content before setWidget(), as QScrollArea requires for the content
    // to show. rebuild() later empties and refills this same layout.
    sections_ = new QVBoxLayout(content);
    sections_->setContentsMargins(0, 0, 0, 0);
    sections_->setSpacing(16);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    QDialogButtonBox* bottom = SheetButtons::row();
    QPushButton* done = bottom->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    done->setDefault(true);
    done->setAutoDefault(true);
    connect(done, &QPushButton::clicked, this, [this] {
        if (dismiss_) dismiss_();
    });
    column->addWidget(bottom);

    // The first rebuild draws the sheet from what the model already holds, which may be nothing;
    // the load begins only in showEvent().
    connect(&model_, &PersonProfileModel::changed, this, &PersonProfileView::rebuild);
    rebuild();
}

// The returned function keeps a reference to the opener, which must live as long as the function
// does. An email that yields no message URL is passed over without a word.
std::function<void(const ThreadItem&)> PersonProfileView::openingThrough(LinkOpener& opener) {
    return [&opener](const ThreadItem& email) {
        if (const std::optional<QString> url = messageURL(email.identity.messageID())) opener.open(*url);
    };
}

// The live editor comes first because draft_ is brought up to date only at certain moments, such
// as a rebuild, and may lag behind the typing.
QString PersonProfileView::draft() const {
    return editor_ ? editor_->toPlainText() : draft_;
}

void PersonProfileView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The task is not awaited: a QCoro coroutine starts at once and runs on by itself, and its
    // results reach the sheet through changed().
    model_.load();
}

// An email with only a date and a preview reads, in US English, like "May 3, 2024 · Call back",
// with no gap for the missing parts. With none of the four the result is empty, which emailRow()
// allows for. In the reminder's skeleton, j stands for the hour in the locale's own 12 or 24 hour
// form.
QString PersonProfileView::emailCaption(const ThreadItem& email) {
    QStringList parts;
    if (email.mailDate) parts << localDate(*email.mailDate, "yMMMd");
    if (email.status) parts << displayWord(*email.status);
    if (email.remindAt) parts << QStringLiteral("Reminder ") + localDate(*email.remindAt, "yMMMdjmm");
    if (email.notePreview) parts << *email.notePreview;
    return parts.join(QStringLiteral(" · "));
}

// The general wording stands in when the email has no title, so no empty quotation marks appear.
QString PersonProfileView::taskCaption(const SenderTask& task) {
    if (!task.emailTitle) return QStringLiteral("In a note on their email");
    return QStringLiteral("In the note on \u201C") + *task.emailTitle + QStringLiteral("\u201D");
}

void PersonProfileView::rebuild() {
    // A load step may land while the user is typing. The text is saved first, since cardSection()
    // fills the new editor from draft_, and the pointer is cleared because the old editor is about
    // to be deleted.
    if (editor_) draft_ = editor_->toPlainText();
    editor_ = nullptr;
    while (QLayoutItem* item = sections_->takeAt(0)) {
        // Deletion is put off because the rebuild may have been started by a click on a button in
        // one of these sections, which must outlive its own signal. Deleting the layout item does
        // not delete its widget, so the two are handled apart.
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    sections_->addWidget(cardSection());

    QList<QWidget*> tasks;
    for (const SenderTask& task : model_.tasks()) tasks << taskRow(task);
    sections_->addWidget(
        section(QStringLiteral("To-dos in your notes"),
                tasks.isEmpty()
                    ? std::optional(QStringLiteral("No unticked checklist items in notes on their emails."))
                    : std::nullopt,
                tasks));
    QList<QWidget*> followUps;
    // These emails also appear in the full list further down, so each place gets a row widget of
    // its own.
    for (const ThreadItem& email : model_.followUps()) followUps << emailRow(email);
    sections_->addWidget(
        section(QStringLiteral("Waiting or with a reminder"),
                followUps.isEmpty() ? std::optional(QStringLiteral("Nothing outstanding.")) : std::nullopt,
                followUps));
    // Unlike the other lists, this one is left out entirely when empty, heading included, so a
    // sheet without applications never mentions trackers.
    if (!model_.items().empty()) {
        QList<QWidget*> items;
        for (const ApplicationSummary& item : model_.items()) items << trackerLine(item);
        sections_->addWidget(section(QStringLiteral("In your trackers"), std::nullopt, items));
    }
    QList<QWidget*> emails;
    for (const ThreadItem& email : model_.emails()) emails << emailRow(email);
    sections_->addWidget(section(
        QStringLiteral("Their emails"),
        emails.isEmpty() ? std::optional(QStringLiteral("No emails from this sender yet.")) : std::nullopt,
        emails));
    sections_->addStretch(1);
    // Sections made while the sheet is on screen show at once, not on the next turn.
    for (int i = 0; i < sections_->count(); ++i)
        if (QWidget* widget = sections_->itemAt(i)->widget()) widget->show();
}

// Adding the rows to the layout gives them to the box, so they are deleted with it at the next
// rebuild. The callers pass the empty text only when there are no rows.
QWidget* PersonProfileView::section(const QString& title, const std::optional<QString>& empty,
                                    const QList<QWidget*>& rows) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* heading = new KitLabel(title.toUpper(), VantelStyle::TextStyle::caption,
                                 VantelTheme::Token::inkSecondary, QFont::DemiBold);
    QFont font = heading->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    heading->setFont(font);
    // Assistive tools get the title as written, not the capitals drawn on screen.
    heading->setAccessibleName(title);
    heading->setAccessibleDescription(QStringLiteral("heading"));
    column->addWidget(heading);
    for (QWidget* row : rows) column->addWidget(row);
    if (empty)
        column->addWidget(
            new KitLabel(*empty, VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary));
    return box;
}

QWidget* PersonProfileView::taskRow(const SenderTask& task) {
    auto* row = new QWidget;
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(new KitLabel(task.text, VantelStyle::TextStyle::body, VantelTheme::Token::ink));
    column->addWidget(
        oneLine(taskCaption(task), VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary));
    row->setAccessibleName(task.text + QStringLiteral(", ") + taskCaption(task));
    return row;
}

QWidget* PersonProfileView::emailRow(const ThreadItem& email) {
    auto* button = new EmailRowButton;
    button->setToolTip(QStringLiteral("Open in %1").arg(ChosenMailClient::name()));
    const QString title = email.title.value_or(QStringLiteral("Untitled email"));
    const QString caption = emailCaption(email);
    // The comma is added only when a caption follows, so the spoken name does not end in a stray
    // separator.
    button->setAccessibleName(caption.isEmpty() ? title : title + QStringLiteral(", ") + caption);
    auto* column = new QVBoxLayout(button);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(2);
    KitLabel* titleLabel = oneLine(title, VantelStyle::TextStyle::body, VantelTheme::Token::ink);
    KitLabel* captionLabel =
        oneLine(caption, VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary);
    for (KitLabel* label : {titleLabel, captionLabel}) {
        // Labels would otherwise be the widgets under the pointer; letting the mouse through means
        // that presses on the text reach the button.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(label);
    }
    // The email is captured by value because the model may replace its list while this row still
    // exists.
    connect(button, &QAbstractButton::clicked, this, [this, email] {
        if (openInMail_) openInMail_(email);
    });
    return button;
}

// Company, role and tracker name go into rich text, so each is escaped: "R&D" becomes "R&amp;D"
// and shows as typed. The accessible name is plain text and takes them unescaped.
QWidget* PersonProfileView::trackerLine(const ApplicationSummary& item) {
    const auto colour = [](VantelTheme::Token token) {
        return VantelTheme::color(token, VantelTheme::currentAppearance()).name();
    };
    auto* label = new KitLabel(QString(), VantelStyle::TextStyle::body, VantelTheme::Token::ink);
    label->setTextFormat(Qt::RichText);
    label->setText(
        QStringLiteral(
            "<span style=\"color:%1\">%2 · %3</span>&nbsp;&nbsp;<span style=\"color:%4\">%5</span>")
            .arg(colour(VantelTheme::Token::ink), item.companyName.toHtmlEscaped(), item.role.toHtmlEscaped(),
                 colour(VantelTheme::Token::inkSecondary), model_.trackerName(item).toHtmlEscaped()));
    label->setAccessibleName(item.companyName + QStringLiteral(" · ") + item.role + QStringLiteral("  ") +
                             model_.trackerName(item));
    return label;
}

// Builds either the reading form or the editor, as editing_ says. Callers change editing_ first
// and then rebuild, rather than altering the widgets in place.
QWidget* PersonProfileView::cardSection() {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (!editing_) {
        const std::optional<QString>& card = model_.card();
        column->addWidget(card
                              ? new KitLabel(*card, VantelStyle::TextStyle::body, VantelTheme::Token::ink)
                              : new KitLabel(QStringLiteral("No note about this sender yet."),
                                             VantelStyle::TextStyle::body, VantelTheme::Token::inkSecondary));
        auto* edit = new QPushButton(card ? QStringLiteral("Edit Note…") : QStringLiteral("Add a Note…"));
        edit->setFont(VantelStyle::font(VantelStyle::TextStyle::callout));
        // Inside a dialog an auto-default button takes over the Return key when focused; turning
        // that off here and on Cancel and Save leaves it to Done.
        edit->setAutoDefault(false);
        connect(edit, &QPushButton::clicked, this, [this] {
            // The draft must be set before the rebuild that reads it. No editor exists yet at this
            // point, so rebuild() does not overwrite it.
            draft_ = model_.card().value_or(QString());
            editing_ = true;
            rebuild();
            // The editor is made during the rebuild, so focus can be given only after it.
            if (editor_) editor_->setFocus();
        });
        auto* row = new QHBoxLayout;
        row->addWidget(edit);
        row->addStretch(1);
        column->addLayout(row);
    } else {
        editor_ = new QPlainTextEdit;
        editor_->setPlainText(draft_);
        editor_->setFont(VantelStyle::font(VantelStyle::TextStyle::body));
        editor_->setFixedHeight(90);
        editor_->setAccessibleName(QStringLiteral("Note about this sender"));
        editor_->setStyleSheet(
            QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 8px; }")
                .arg(VantelTheme::color(VantelTheme::Token::hairline, VantelTheme::currentAppearance())
                         .name()));
        column->addWidget(editor_);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"));
        auto* saveButton = new QPushButton(QStringLiteral("Save"));
        for (QPushButton* button : {cancel, saveButton}) {
            button->setAutoDefault(false);
            row->addWidget(button);
        }
        // Nothing is written to the model, and the next click on the edit button starts again from
        // the stored card.
        connect(cancel, &QPushButton::clicked, this, [this] {
            draft_ = editor_ ? editor_->toPlainText() : draft_;
            editing_ = false;
            rebuild();
        });
        // The text is taken at the moment of the click and passed by value, so typing during the
        // save does not alter what is stored.
        connect(saveButton, &QPushButton::clicked, this, [this] { save(draft()); });
        column->addLayout(row);
    }
    column->addWidget(
        new KitLabel(QStringLiteral("Vantel keeps a one-way code for the sender, not their address."),
                     VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary));
    return box;
}

// The editor stays, still editable, until the card is written and read back.
QCoro::Task<void> PersonProfileView::save(QString text) {
    QPointer<PersonProfileView> self(this);
    auto saving = model_.saveCard(text);
    co_await saving;
    // The sheet may have been closed and destroyed while the card was being written.
    if (!self) co_return;
    if (self->editor_) self->draft_ = self->editor_->toPlainText();
    self->editing_ = false;
    // The model stays silent when the card read back equals the one it held, so the view must
    // rebuild itself to leave the editor.
    self->rebuild();
}

}  // namespace vantel
