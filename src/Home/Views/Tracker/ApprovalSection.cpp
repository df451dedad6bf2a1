/*
 * Turns an item's approval state into a plain Rows value, and that value into widgets. rows()
 * gathers the texts and the right to decide from the model; rebuild() draws them when they differ
 * from what is on screen. The constructor, setItem() and two model signals all lead to rebuild().
 * A click leaves the section again: an approval goes straight to the model, while sending back
 * goes out as a signal, because the note has to be asked for first.
 */
#include "Home/Views/Tracker/ApprovalSection.h"

#include "Home/Views/Tracker/SectionKit.h"
#include "Notes/Organizer/ApprovalWording.h"
#include "Tracker/InternshipsModel.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

// The notice is asked for only when nothing waits, so waiting and notice are never both set. The
// decision is filled in independently of them and can stand under either one, or alone.
ApprovalSection::Rows ApprovalSection::rows(const InternshipsModel& model, const ApplicationSummary& item) {
    Rows rows;
    rows.waiting = model.waitingText(item);
    if (rows.waiting)
        rows.mayDecide = model.canDecide(item);
    else
        rows.notice = model.approvalNotice();
    if (item.approval) {
        rows.decision = ApprovalWording::decision(*item.approval, model.name(item.approval->decidedBy),
                                                  model.zone, model.locale);
        rows.approved = item.approval->decision == ApprovalDecision::approved;
    }
    return rows;
}

ApprovalSection::ApprovalSection(InternshipsModel& model, const ApplicationSummary& item, QWidget* parent)
    : QWidget(parent), model_(model), item_(item) {
    // This outer column only holds content_, so a rebuild can swap one child widget and leave the
    // section itself, its margins and its accessible name alone.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    setAccessibleName(QStringLiteral("Approval"));
    connect(&model_, &InternshipsModel::approvalNoticeChanged, this, &ApprovalSection::rebuild);
    connect(&model_, &InternshipsModel::stageApproversChanged, this, &ApprovalSection::rebuild);
    rebuild();
}

void ApprovalSection::setItem(const ApplicationSummary& item) {
    item_ = item;
    rebuild();
}

void ApprovalSection::rebuild() {
    const Rows rows = this->rows(model_, item_);
    if (content_ && rows == rows_) return;
    rows_ = rows;
    // Deleting the content takes its labels and buttons with it, so both button pointers are
    // nulled in the same breath. They stay null unless the new rows let the user decide.
    delete content_;
    approve_ = sendBack_ = nullptr;
    content_ = new QWidget(this);
    layout()->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // With nothing to show the section hides itself, since a visible empty widget would still get
    // its spacing in the parent's layout.
    const bool empty = !rows.waiting && !rows.notice && !rows.decision;
    setVisible(!empty);
    if (rows.waiting) {
        column->addWidget(new SymbolLabel(QStringLiteral("hourglass"), *rows.waiting,
                                          VantelStyle::TextStyle::callout, VantelTheme::Token::attentionInk,
                                          true, content_));
        if (rows.mayDecide) {
            auto* buttons = new QHBoxLayout;
            buttons->setSpacing(8);
            approve_ = new QPushButton(QStringLiteral("Approve"), content_);
            sendBack_ = new QPushButton(QStringLiteral("Send Back…"), content_);
            buttons->addWidget(approve_);
            buttons->addWidget(sendBack_);
            buttons->addStretch();
            column->addLayout(buttons);
            const QPointer<InternshipsModel> model(&model_);
            connect(approve_, &QPushButton::clicked, this, [model, id = item_.id] {
                if (model) model->decide(id, true, std::nullopt);
            });
            connect(sendBack_, &QPushButton::clicked, this, &ApprovalSection::sendingBack);
        }
    } else if (rows.notice) {
        column->addWidget(new SymbolLabel(QStringLiteral("paperplane"), *rows.notice,
                                          VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary,
                                          true, content_));
    }
    if (rows.decision)
        column->addWidget(new SymbolLabel(
            rows.approved ? QStringLiteral("checkmark.seal") : QStringLiteral("arrow.uturn.backward"),
            *rows.decision, VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary, true,
            content_));
}

}  // namespace vantel
