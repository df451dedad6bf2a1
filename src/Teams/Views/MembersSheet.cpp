/*
 * Builds the sheet that lists a team's members, with role and removal buttons for an owner, and
 * recent activity below. The constructor sets up the frame, connects to the model's change
 * signals, draws what the model already holds and then starts loading. Loaded lists are not handed
 * to the sheet: it reads them from the model, whose signals make rebuild drop the old rows and
 * create new ones. The buttons likewise call the model and leave the redraw to its signals. The
 * sheet keeps a reference to the model, which must outlive it.
 */
#include "Teams/Views/MembersSheet.h"

#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/VantelSheet.h"
#include "Support/SkeletonDate.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeZone>
#include <QVBoxLayout>

namespace vantel {

namespace {

// Takes its arguments by value so that they live in the coroutine across each wait. The model may
// be destroyed during a wait, hence the QPointer and the second test before the activity is
// loaded.
QCoro::Task<void> loadLists(QPointer<TeamsModel> model, QString team, bool owner) {
    if (!model) co_return;
    auto members = model->loadMembers(team);
    co_await members;
    if (!owner || !model) co_return;
    auto activity = model->loadActivity(team);
    co_await activity;
}

}  // namespace

std::optional<QString> MembersSheet::updateLine(const RemoteMember& member,
                                                const std::function<bool(const QStringList&)>& needsUpdate) {
    // The test for an empty function comes before the call, which would otherwise throw. Versions
    // 1.2 and 1.4 that need an update give "Needs an update: on Vantel 1.2, 1.4".
    if (!member.appVersions || member.appVersions->isEmpty() || !needsUpdate ||
        !needsUpdate(*member.appVersions))
        return std::nullopt;
    return QStringLiteral("Needs an update: on Vantel ") + member.appVersions->join(QStringLiteral(", "));
}

QString MembersSheet::eventDate(std::int64_t at) {
    // Zone and locale are read on each call, so a rebuild picks up a change to either.
    return skeletonDate(at * 1000, "dMMM", QTimeZone::systemTimeZoneId(), QLocale());
}

MembersSheet::MembersSheet(TeamsModel& model, TeamsModel::TeamRow team,
                           std::function<bool(const QStringList&)> needsUpdate, std::function<void()> dismiss,
                           Announcer& announcer, QWidget* parent)
    : QWidget(parent), model_(model), team_(std::move(team)), needsUpdate_(std::move(needsUpdate)) {
    auto* content = new QWidget;
    holder_ = new QVBoxLayout(content);
    holder_->setContentsMargins(0, 0, 0, 0);
    VantelSheet::Options options;
    options.title = QStringLiteral("Members of ") + team_.name;
    options.primary = QStringLiteral("Done");
    options.submit = std::move(dismiss);
    sheet_ = new VantelSheet(std::move(options), content, announcer);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sheet_);
    setAccessibleName(QStringLiteral("Members of ") + team_.name);
    // Connected before loading starts, because the coroutine runs at once up to its first wait and
    // a signal sent then would be missed.
    connect(&model_, &TeamsModel::membersChanged, this, &MembersSheet::rebuild);
    connect(&model_, &TeamsModel::activityChanged, this, &MembersSheet::rebuild);
    rebuild();
    // Dropping the task does not cancel it. The coroutine holds the model and not the sheet, so
    // closing the sheet while it loads is no problem for it.
    [[maybe_unused]] auto loading =
        loadLists(QPointer<TeamsModel>(&model_), team_.id, isOwnerRole(team_.role));
}

void MembersSheet::rebuild() {
    // A rebuild can be set off by a click on a button inside these rows, so they are deleted later
    // and not under the running handler. Detaching them takes them out of the layout straight
    // away.
    if (rows_) {
        rows_->hide();
        rows_->setParent(nullptr);
        rows_->deleteLater();
    }
    rows_ = new QWidget;
    auto* column = new QVBoxLayout(rows_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const bool owner = isOwnerRole(team_.role);
    const auto session = model_.session();
    // A list that has not been loaded yet shows as no rows.
    const std::vector<RemoteMember> members = model_.members(team_.id).value_or(std::vector<RemoteMember>{});
    for (const RemoteMember& member : members) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("memberRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* email = new KitLabel(member.email, VantelStyle::TextStyle::body, VantelTheme::Token::ink);
        // Plain text keeps anything that looks like markup in the address from being rendered.
        email->setTextFormat(Qt::PlainText);
        texts->addWidget(email);
        texts->addWidget(new KitLabel(member.isOwner() ? QStringLiteral("Owner") : QStringLiteral("Member"),
                                      VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary));
        if (const auto update = updateLine(member, needsUpdate_))
            texts->addWidget(
                new KitLabel(*update, VantelStyle::TextStyle::caption, VantelTheme::Token::accent));
        line->addLayout(texts);
        line->addStretch();
        // An owner gets no buttons on their own row; without a session no row can be matched as
        // their own.
        if (owner && (!session || session->accountID != member.accountId)) {
            // The handlers run after this function has returned, when the local members vector is
            // gone, so they capture copies and not the loop's reference.
            const QString account = member.accountId;
            const QString teamID = team_.id;
            const bool makeOwner = !member.isOwner();
            auto* role =
                new QPushButton(makeOwner ? QStringLiteral("Make Owner") : QStringLiteral("Remove as Owner"));
            // In a dialog push buttons are auto-default, and Enter could otherwise press this one.
            role->setAutoDefault(false);
            connect(role, &QPushButton::clicked, this, [this, account, teamID, makeOwner] {
                [[maybe_unused]] auto changing = model_.setOwner(account, teamID, makeOwner);
            });
            auto* remove = new QPushButton(QStringLiteral("Remove"));
            remove->setAutoDefault(false);
            remove->setProperty("destructive", true);
            connect(remove, &QPushButton::clicked, this, [this, account, teamID] {
                [[maybe_unused]] auto removing = model_.remove(account, teamID);
            });
            line->addWidget(role);
            line->addWidget(remove);
        }
        column->addWidget(row);
    }
    // The iterator is compared with end() from a second call, so activity() must return a
    // reference to one and the same map.
    const auto activity = model_.activity().find(team_.id);
    if (owner && activity != model_.activity().end() && !activity->second.empty()) {
        column->addWidget(new KitLabel(QStringLiteral("Recent activity"), VantelStyle::TextStyle::headline,
                                       VantelTheme::Token::ink));
        auto* events = new QWidget;
        events->setObjectName(QStringLiteral("activityList"));
        auto* list = new QVBoxLayout(events);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(4);
        // Takes entries from the front in the model's order, up to maximumEvents.
        const std::size_t shown = std::min<std::size_t>(activity->second.size(), maximumEvents);
        for (std::size_t i = 0; i < shown; ++i) {
            const RemoteEvent& event = activity->second[i];
            auto* line = new QHBoxLayout;
            line->setSpacing(8);
            auto* date = new KitLabel(eventDate(event.at), VantelStyle::TextStyle::caption,
                                      VantelTheme::Token::inkSecondary);
            // The fixed width lines the sentences up in one column whatever the length of the
            // date.
            date->setFixedWidth(52);
            date->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            line->addWidget(date, 0, Qt::AlignTop);
            auto* sentence = new KitLabel(TeamsModel::sentence(event), VantelStyle::TextStyle::callout,
                                          VantelTheme::Token::ink);
            sentence->setTextFormat(Qt::PlainText);
            sentence->setWordWrap(true);
            line->addWidget(sentence, 1, Qt::AlignTop);
            list->addLayout(line);
        }
        // Takes up spare height when the scroll area stretches the list, so the lines stay
        // together at the top.
        list->addStretch(1);
        auto* scroll = new QScrollArea;
        scroll->setWidget(events);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setMaximumHeight(160);
        // Read after the lines are added, so the hint covers them. A list 70 high gets a minimum
        // of 70 and fits; one 300 high gets 160 as both minimum and maximum, and scrolls.
        scroll->setMinimumHeight(std::min(160, events->sizeHint().height()));
        column->addWidget(scroll);
    }
    holder_->addWidget(rows_);
}

}  // namespace vantel
