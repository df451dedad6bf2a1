/*
 * Searches the view's document and selects the match in the view. Each search starts at the
 * current selection, so repeated calls step from match to match, and a miss is tried once more
 * from the opposite end. A failed search leaves its message up until the query changes or a match
 * is found.
 */
#include "Markdown/Views/MarkdownFindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include "Markdown/Views/MarkdownTextView.h"

namespace vantel {

MarkdownFindBar::MarkdownFindBar(MarkdownTextView& view, QWidget* parent)
    : QWidget(parent), view_(view), field_(new QLineEdit(this)), status_(new QLabel(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    field_->setPlaceholderText(tr("Find in Note"));
    field_->setClearButtonEnabled(true);
    auto* previous = new QToolButton(this);
    previous->setText(tr("Previous"));
    auto* next = new QToolButton(this);
    next->setText(tr("Next"));
    auto* done = new QToolButton(this);
    done->setText(tr("Done"));
    layout->addWidget(field_, 1);
    layout->addWidget(status_);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(done);
    connect(field_, &QLineEdit::returnPressed, this, [this] { find(true); });
    connect(field_, &QLineEdit::textChanged, this, [this] { status_->clear(); });
    connect(previous, &QToolButton::clicked, this, [this] { find(false); });
    connect(next, &QToolButton::clicked, this, [this] { find(true); });
    connect(done, &QToolButton::clicked, this, &MarkdownFindBar::close);
    hide();
}

void MarkdownFindBar::open() {
    show();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
}

void MarkdownFindBar::close() {
    hide();
    view_.setFocus(Qt::OtherFocusReason);
}

bool MarkdownFindBar::find(bool forward) {
    const QString query = field_->text();
    if (query.isEmpty()) return false;
    const QTextDocument::FindFlags flags = forward ? QTextDocument::FindFlags() : QTextDocument::FindBackward;
    QTextDocument* document = view_.document();
    // find() starts behind a selection going forward and before it going back, so the match
    // already selected is passed over.
    QTextCursor found = document->find(query, view_.textCursor(), flags);
    if (found.isNull()) {
        // A new cursor stands at 0, which suits the forward wrap. A sole match that is already
        // selected is found again here and counts as a success.
        QTextCursor wrap(document);
        if (!forward) wrap.movePosition(QTextCursor::End);
        found = document->find(query, wrap, flags);
    }
    if (found.isNull()) {
        status_->setText(tr("Not found"));
        return false;
    }
    status_->clear();
    // The displayed and the raw text have the same length, so document positions serve as a raw
    // range.
    view_.setSelectedRange({found.selectionStart(), found.selectionEnd() - found.selectionStart()});
    view_.ensureCursorVisible();
    return true;
}

void MarkdownFindBar::keyPressEvent(QKeyEvent* event) {
    // Keys the field leaves unhandled come up to the bar, Escape among them.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace vantel
