/*
 * Shows the user's summary for the selected company as a button that opens an editor, with the
 * company's tags below. An edit belongs to the thread selected when it was opened, so a save keeps
 * its target when the selection moves on. Saves run as coroutines: running_ counts those in flight
 * for a thread, sent_ holds the latest text sent, and unsaved_ holds a text whose save failed
 * after its editor was gone. companyChanged sends a changed draft on leaving a company and opens a
 * waiting text on arrival.
 */
#include "Home/Views/Timelines/CompanySummaryView.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/VantelStyle.h"
#include "Appearance/Views/WrapRow.h"
#include "Home/Model/HomeModel.h"
#include "Home/Views/Emails/EmailTagChips.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

namespace vantel {

namespace {

// A plain button whose label wraps: the text lives in a label that lets clicks through.
class WrappingButton final : public QAbstractButton {
public:
    explicit WrappingButton(QWidget* parent = nullptr) : QAbstractButton(parent) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 2, 0, 2);
        layout->setSpacing(0);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Makes the enclosing layout ask heightForWidth, so the button grows taller as its text
        // wraps.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void addLabel(QLabel* label) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setWordWrap(true);
        // The summary is the user's own typing: as plain text an angle bracket is shown as typed,
        // not read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        layout()->addWidget(label);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
    // QAbstractButton leaves paintEvent pure virtual; the labels draw themselves, so nothing is
    // left to draw here.
    void paintEvent(QPaintEvent*) override {}
};

}  // namespace

CompanySummaryView::CompanySummaryView(HomeModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("companySummaryPanel"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);

    auto* button = new WrappingButton;
    button->setObjectName(QStringLiteral("companySummaryButton"));
    button->setToolTip(QStringLiteral("Your own summary, shown at the top of this page"));
    summaryText_ = new KitLabel(QString(), VantelStyle::TextStyle::body, VantelTheme::Token::ink);
    placeholderText_ = new KitLabel(QString::fromUtf8(placeholder), VantelStyle::TextStyle::body,
                                    VantelTheme::Token::inkSecondary);
    button->addLabel(summaryText_);
    button->addLabel(placeholderText_);
    connect(button, &QAbstractButton::clicked, this, &CompanySummaryView::beginEditing);
    button_ = button;
    stack->addWidget(button_);

    editBox_ = new QWidget;
    auto* editLayout = new QVBoxLayout(editBox_);
    editLayout->setContentsMargins(0, 0, 0, 0);
    editLayout->setSpacing(4);
    editor_ = new QPlainTextEdit;
    editor_->setObjectName(QStringLiteral("companySummaryEditor"));
    editor_->setAccessibleName(QStringLiteral("Summary for this company"));
    editor_->setFont(VantelStyle::font(VantelStyle::TextStyle::body));
    // Tab moves on to the buttons instead of putting a tab into the text.
    editor_->setTabChangesFocus(true);
    restyle();
    connect(editor_->document(), &QTextDocument::contentsChanged, this, &CompanySummaryView::fitEditor);
    editLayout->addWidget(editor_);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    save_ = new QPushButton(QStringLiteral("Save"));
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    editLayout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &CompanySummaryView::cancel);
    connect(save_, &QPushButton::clicked, this, &CompanySummaryView::save);
    // Escape and Return then work from whichever of the three has the focus, and the editor's
    // resizes come through the same filter.
    for (QWidget* part :
         {static_cast<QWidget*>(editor_), static_cast<QWidget*>(cancel_), static_cast<QWidget*>(save_)})
        part->installEventFilter(this);
    stack->addWidget(editBox_);

    tagRow_ = new QWidget;
    tagRow_->setObjectName(QStringLiteral("companySummaryTags"));
    new WrapRow(8, 4, tagRow_);
    stack->addWidget(tagRow_);

    connect(&model_, &HomeModel::companyNoteChanged, this, &CompanySummaryView::showStored);
    connect(&model_, &HomeModel::tagsChanged, this, &CompanySummaryView::showTags);
    connect(&model_, &HomeModel::selectedThreadChanged, this, &CompanySummaryView::companyChanged);
    editBox_->hide();
    // The signals tell only of later changes, so the present state is shown once by hand.
    showStored();
    showTags();
    fitEditor();
}

CompanySummaryView::~CompanySummaryView() = default;

void CompanySummaryView::setThreadTags(QSet<QUuid> tags) {
    if (tags == threadTags_) return;
    threadTags_ = std::move(tags);
    showTags();
}

QString CompanySummaryView::draft() const {
    return editor_->toPlainText();
}

void CompanySummaryView::showStored() {
    const auto& note = model_.companyNote();
    summaryText_->setText(note.value_or(QString()));
    // Exactly one of the two labels is shown. The editor is left alone, so a note that arrives
    // while the user types does not overwrite the draft.
    summaryText_->setVisible(bool(note));
    placeholderText_->setVisible(!note);
    button_->setAccessibleName(note.value_or(QString::fromUtf8(placeholder)));
}

void CompanySummaryView::showTags() {
    auto* row = tagRow_->layout();
    // Deleting a layout item leaves its widget alive, so both are deleted.
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    bool first = true;
    for (const TagRecord& tag : model_.tags()) {
        // Chips follow the order of the model's tags: with A, B and C in the model and C and A on
        // the thread, A comes before C. An id the model does not know gives no chip. first is
        // still true when no chip was made, which hides the row.
        if (!threadTags_.contains(tag.id)) continue;
        auto* chip = new EmailTagChips({tag}, first);
        chip->setObjectName(QStringLiteral("companySummaryTag"));
        row->addWidget(chip);
        first = false;
    }
    tagRow_->setVisible(!first);
}

std::vector<EmailTagChips*> CompanySummaryView::chips() const {
    std::vector<EmailTagChips*> shown;
    auto* row = tagRow_->layout();
    for (int i = 0; i < row->count(); ++i)
        if (auto* chip = qobject_cast<EmailTagChips*>(row->itemAt(i)->widget())) shown.push_back(chip);
    return shown;
}

void CompanySummaryView::beginEditing() {
    if (editing_) return;
    open(model_.companyNote().value_or(QString()));
    // The button that was pressed is hidden now: the keyboard goes to the text, at its end.
    editor_->moveCursor(QTextCursor::End);
    editor_->setFocus(Qt::OtherFocusReason);
}

void CompanySummaryView::open(const QString& text) {
    editThread_ = model_.selectedThread();
    // companyChanged compares the draft with this. It is the stored note even when a text from
    // unsaved_ is opened, so that text counts as changed and is sent again on leaving.
    startedFrom_ = model_.companyNote().value_or(QString());
    editor_->setPlainText(text);
    editing_ = true;
    button_->hide();
    editBox_->show();
    // setPlainText has already led to a measurement, but before the box was shown; the width may
    // be another now.
    fitEditor();
}

void CompanySummaryView::close() {
    editing_ = false;
    // With no thread held, a save that ends later finds its editor gone and leaves the next one
    // alone.
    editThread_.reset();
    editBox_->hide();
    button_->show();
}

void CompanySummaryView::cancel() {
    if (!editing_) return;
    // The save already running still finishes; only the editor goes.
    close();
}

void CompanySummaryView::save() {
    if (!editing_ || saving()) return;
    if (!editThread_ || !model_.hasPeople()) {
        // Nowhere to keep it: nothing is written.
        close();
        return;
    }
    startSave(*editThread_, draft());
}

void CompanySummaryView::startSave(QUuid thread, const QString& text) {
    // A count and not a flag, because leaving a company can start a second save while the first
    // still runs.
    ++running_[thread];
    sent_.insert(thread, text);
    runSave(this, &model_, thread, text);
}

// The parameters live in the coroutine's frame and outlast the caller. model is used only before
// co_await; after it the view may be gone, so self is tested before anything of it is touched.
QCoro::Task<void> CompanySummaryView::runSave(QPointer<CompanySummaryView> self, HomeModel* model,
                                              QUuid thread, QString text) {
    auto saving = model->saveCompanyNote(text, thread);
    const bool stored = co_await saving;
    if (!self) co_return;
    // Say "x" and then "y" were sent for one company. When "x" ends first, the count falls from 2
    // to 1, and since sent_ holds "y", the outcome of "x" neither clears nor sets a waiting text.
    if (--self->running_[thread] <= 0) self->running_.remove(thread);
    // Only the latest text sent for the company decides what waits for it.
    const bool latest = self->sent_.value(thread) == text;
    if (latest && !self->running_.contains(thread)) self->sent_.remove(thread);
    const bool stillHere = self->editing_ && self->editThread_ == thread;
    if (stored) {
        if (latest) self->unsaved_.remove(thread);
        // Text typed while the save ran stays in the editor.
        if (stillHere && self->draft() == text) self->close();
        co_return;
    }
    if (stillHere || !latest) co_return;  // the editor keeps the text for another try
    // The user moved on: the text waits for the company.
    self->unsaved_.insert(thread, text);
    // The company can still be the selected one here when the editor was cancelled during the
    // save, or when the user has come back to it; the text then reopens at once. take removes it
    // from unsaved_, so from here the editor holds it.
    if (self->model_.selectedThread() == thread && !self->editing_) self->open(self->unsaved_.take(thread));
}

void CompanySummaryView::companyChanged() {
    const auto shown = model_.selectedThread();
    if (editing_ && editThread_ != shown) {
        // The selection has already moved, so the draft must go to the thread kept at opening, not
        // to selectedThread().
        const QUuid typedFor = *editThread_;
        const QString text = draft();
        // Text already on its way, or never changed, needs no save of its own.
        const bool sending = sent_.contains(typedFor) && sent_.value(typedFor) == text;
        // Opened with "Good" and left as "Good!", the text is sent for the company left behind;
        // left as "Good", it is not.
        if (!sending && text != startedFrom_ && model_.hasPeople()) startSave(typedFor, text);
        close();
    }
    // Runs after the old editor is closed, because open replaces both its thread and its text.
    if (!editing_ && shown && unsaved_.contains(*shown)) open(unsaved_.take(*shown));
}

void CompanySummaryView::fitEditor() {
    // The document's height in lines, within the editor's bounds.
    const QFontMetrics metrics(editor_->font());
    int lines = 0;
    // At least 1, because it is a divisor below and a viewport can have no width yet.
    const int width = std::max(1, editor_->viewport()->width());
    for (QTextBlock block = editor_->document()->begin(); block.isValid(); block = block.next()) {
        const int advance = metrics.horizontalAdvance(block.text());
        // Rounds up: a paragraph 650 wide in a width of 300 counts (650 + 299) / 300 = 3 lines. An
        // empty paragraph comes to 0 and is raised to 1.
        lines += std::max(1, (advance + width - 1) / width);
    }
    // Both frame edges and both document margins, plus 4: a frame of 1 and a margin of 4 make 2 +
    // 8 + 4 = 14.
    const int frame = editor_->frameWidth() * 2 + int(editor_->document()->documentMargin() * 2) + 4;
    editor_->setFixedHeight(std::clamp(lines * metrics.lineSpacing() + frame, editorMinimum, editorMaximum));
}

void CompanySummaryView::restyle() {
    // The colour goes into the style sheet as text, so a change of appearance needs a new sheet.
    editor_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 8px; padding: 2px; }")
            .arg(VantelStyle::controlBorder(KitEnvironment::appearance(this)).name(QColor::HexArgb)));
}

void CompanySummaryView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (KitEnvironment::isRestyleEvent(event->type())) restyle();
}

bool CompanySummaryView::eventFilter(QObject* watched, QEvent* event) {
    // A new width changes how many lines the text needs. The height set by fitEditor also comes
    // back here as a resize, and setting the same height again causes no further one.
    if (watched == editor_ && event->type() == QEvent::Resize) fitEditor();
    if (event->type() == QEvent::KeyPress && editing_) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            cancel();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The newline starts a new block, which fitEditor counts as a line of its own; Return
            // without Shift saves instead.
            if (watched == editor_ && (key->modifiers() & Qt::ShiftModifier)) {
                editor_->insertPlainText(QStringLiteral("\n"));
                return true;
            }
            // Enter on the keypad carries KeypadModifier and still counts as plain. Return with
            // Control or another modifier goes on to the widget.
            if (!(key->modifiers() & ~Qt::KeypadModifier)) {
                // Return on a focused Cancel is Cancel, not a save.
                if (watched == cancel_)
                    cancel();
                else
                    save();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace vantel
