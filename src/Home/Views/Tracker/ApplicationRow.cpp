#include "Home/Views/Tracker/ApplicationRow.h"

#include "Appearance/Views/VantelStyle.h"
#include "Home/Views/Tracker/DeadlineText.h"
#include "Home/Views/Tracker/ItemProgressText.h"
#include "Home/Views/Tracker/QuietText.h"
#include "Home/Views/Tracker/SectionKit.h"
#include "Home/Views/Tracker/StageChip.h"
#include "Tracker/InternshipsModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vantel {

ApplicationRow::ApplicationRow(const InternshipsModel& model, const ApplicationSummary& application,
                               QWidget* parent)
    : QWidget(parent), roleText_(application.role) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);
    role_ = new QLabel(application.role);
    role_->setFont(VantelStyle::font(VantelStyle::TextStyle::body, QFont::Medium));
    role_->setTextFormat(Qt::PlainText);
    role_->setMinimumWidth(0);
    role_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(role_);

    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    chip_ = StageChip::forItem(model, application);
    line->addWidget(chip_);
    deadline_ = new DeadlineText;
    deadline_->setState(model.deadlineState(application), model.zone, model.locale);
    line->addWidget(deadline_);
    quiet_ = new QuietText(model.quietDays(application));
    line->addWidget(quiet_);
    progress_ = new ItemProgressText(application);
    line->addWidget(progress_, 1);
    column->addLayout(line);
    setAccessibleName(spokenText());
}

QString ApplicationRow::spokenText() const {
    QStringList parts;
    if (!roleText_.isEmpty()) parts << roleText_;
    parts << chip_->accessibleName();
    if (!deadline_->isHidden()) parts << deadline_->accessibleName();
    if (quiet_->label()) parts << quiet_->label()->accessibleName();
    if (progress_->stepsLabel()) parts << progress_->stepsLabel()->accessibleName();
    if (progress_->archivedLabel()) parts << QStringLiteral("Archived");
    return parts.join(QStringLiteral(", "));
}

void ApplicationRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // One line, cut at the end.
    role_->setText(role_->fontMetrics().elidedText(roleText_, Qt::ElideRight, role_->width()));
}

}  // namespace vantel
