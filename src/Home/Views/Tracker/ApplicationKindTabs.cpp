/*
 * Shows a row of exclusive buttons whose texts carry item counts and whose checked state mirrors
 * the model's kind filter. A click goes through choose() to the model, and the model's signals
 * bring refresh() back to redraw the row. The order array ties it together: a position in it is
 * the button's id, its index in buttons_ and its place in the segments.
 */
#include "Home/Views/Tracker/ApplicationKindTabs.h"

#include "Tracker/InternshipsModel.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

namespace vantel {

namespace {

// An empty value stands for "All". A new kind needs an entry here, a label, and a slot in the
// counts, which are indexed by the enum's value.
const std::array<std::optional<JobKind>, 5> order{std::nullopt, JobKind::internship, JobKind::fullTime,
                                                  JobKind::partTime, JobKind::trades};

// Only one is singular, so zero gives "0 items".
QString itemsText(int count) {
    return count == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(count);
}

}  // namespace

QString ApplicationKindTabs::label(const std::optional<JobKind>& kind) {
    if (!kind) return QStringLiteral("All");
    switch (*kind) {
        case JobKind::internship:
            return QStringLiteral("Internships");
        case JobKind::fullTime:
            return QStringLiteral("Full-time");
        case JobKind::partTime:
            return QStringLiteral("Part-time");
        case JobKind::trades:
            return QStringLiteral("Trades");
    }
    // Reached only for a value that is none of the cases above.
    return {};
}

std::vector<ApplicationKindTabs::Segment> ApplicationKindTabs::segments(
    const std::vector<ApplicationSummary>& items) {
    ItemCounts counts;
    counts.all = int(items.size());
    for (const ApplicationSummary& item : items)
        if (const auto kind = jobKind(item.role)) ++counts.kinds[std::size_t(*kind)];
    return segments(counts);
}

std::vector<ApplicationKindTabs::Segment> ApplicationKindTabs::segments(const ItemCounts& counts) {
    std::vector<Segment> result;
    for (const auto& kind : order) {
        const int count = kind ? counts.kinds[std::size_t(*kind)] : counts.all;
        const QString number = QString::number(count);
        result.push_back({kind, label(kind) + QLatin1Char(' ') + number,
                          label(kind) + QStringLiteral(", ") + itemsText(count)});
    }
    return result;
}

ApplicationKindTabs::ApplicationKindTabs(InternshipsModel& model, QWidget* parent)
    : QWidget(parent), model_(model), group_(new QButtonGroup(this)) {
    setAccessibleName(QStringLiteral("Kind of job"));
    setToolTip(QStringLiteral("Show one kind of job"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group_->setExclusive(true);
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Created without a parent; adding it to the row makes this widget its owner.
        auto* button = new QPushButton;
        button->setCheckable(true);
        button->setFlat(false);
        button->setToolTip(QStringLiteral("Show one kind of job"));
        group_->addButton(button, int(i));
        row->addWidget(button);
        buttons_.push_back(button);
    }
    // The signal comes from user clicks and not from setChecked(), so refresh() cannot set off
    // another choice.
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        choose(order[std::size_t(id)]);
        refresh();  // until the model moves, the old tab stays chosen
    });
    connect(&model_, &InternshipsModel::unfilteredChanged, this, &ApplicationKindTabs::refresh);
    connect(&model_, &InternshipsModel::kindFilterChanged, this, &ApplicationKindTabs::refresh);
    refresh();
}

// The lambda captures nothing and takes its arguments by value, so the coroutine keeps its own
// copies after this function has returned. The QPointer covers a model that is gone.
void ApplicationKindTabs::choose(std::optional<JobKind> kind) {
    [](QPointer<InternshipsModel> model, std::optional<JobKind> chosen) -> QCoro::Task<void> {
        if (!model) co_return;
        auto showing = model->show(chosen);
        co_await showing;
    }(QPointer<InternshipsModel>(&model_), kind);
}

void ApplicationKindTabs::refresh() {
    // The model's ready-made counts win when present; otherwise the loaded items are counted here.
    const auto& counted = model_.firstScreenCounts();
    const auto shown = counted ? segments(*counted) : segments(model_.unfiltered());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        QPushButton* button = buttons_[i];
        button->setText(shown[i].title);
        button->setAccessibleName(shown[i].accessibleName);
        const QSignalBlocker quiet(button);
        // An exclusive group refuses to uncheck its checked button. Going from "All" to "Trades",
        // "All" stays checked at index 0 until index 4 is checked, which then releases it.
        button->setChecked(shown[i].kind == model_.kindFilter());
    }
}

}  // namespace vantel
