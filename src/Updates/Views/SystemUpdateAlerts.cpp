#include "Updates/Views/SystemUpdateAlerts.h"

#include "Appearance/Settings/FileManagerReveal.h"
#include "Updates/UpdateTexts.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <QCoroSignal>

#include <algorithm>
#include <vector>

namespace vantel {

namespace {

// The notes of many releases are taller than the screen: the box's informative text
// scrolls in an area at most half the screen tall, so the buttons stay in sight. The
// text is a label of our own; the box sizes its own label (hidden here) as it likes.
class NotesArea final : public QScrollArea {
public:
    explicit NotesArea(const QLabel& shown) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* text = new QLabel(shown.text());
        text->setObjectName(QStringLiteral("updateNotes"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        text->setTextInteractionFlags(shown.textInteractionFlags());
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setWidget(text);
    }
    QSize sizeHint() const override { return {width, height()}; }
    QSize minimumSizeHint() const override { return {width, height()}; }

private:
    static constexpr int width = 380;
    int height() const {
        const int whole = widget()->heightForWidth(width - verticalScrollBar()->sizeHint().width());
        const QScreen* shown = screen();
        const int room = shown != nullptr ? shown->availableGeometry().height() / 2 : 400;
        return std::min(whole > 0 ? whole : widget()->sizeHint().height(), room);
    }
};

void scrollInformativeText(QMessageBox& box) {
    auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    const int index = text != nullptr && grid != nullptr ? grid->indexOf(text) : -1;
    if (index < 0) return;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    grid->removeWidget(text);
    text->hide();
    grid->addWidget(new NotesArea(*text), row, column, rows, columns);
}

// Freed by the caller after the answer: the awaited signal arrives queued. No parent, so
// a window that closes meanwhile does not take the alert with it.
QMessageBox* makeBox(const QString& message, const QString& informative) {
    auto* box = new QMessageBox();
    box->setWindowModality(Qt::ApplicationModal);
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(QStringLiteral("Vantel"));
    box->setText(message);
    box->setInformativeText(informative);
    scrollInformativeText(*box);
    return box;
}

// Shows the box in front and gives the index of the button pressed, or -1.
QCoro::Task<int> ask(QPointer<QMessageBox> box, const QStringList& titles) {
    std::vector<QAbstractButton*> buttons;
    for (int i = 0; i < titles.size(); ++i) {
        QPushButton* button =
            box->addButton(titles[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        if (i == 0) box->setDefaultButton(button);
        buttons.push_back(button);
    }
    if (!buttons.empty()) box->setEscapeButton(buttons.back());
    QAbstractButton* clicked = nullptr;
    QObject::connect(box, &QMessageBox::buttonClicked, box, [&clicked](QAbstractButton* b) { clicked = b; });
    box->show();
    box->raise();
    box->activateWindow();
    co_await qCoro(box.data(), &QMessageBox::finished);
    if (box) box->deleteLater();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (clicked == buttons[i]) co_return int(i);
    co_return -1;
}

}  // namespace

SystemUpdateAlerts::SystemUpdateAlerts(QString host, std::function<void(const QString&)> reveal)
    : host_(std::move(host)),
      reveal_(reveal ? std::move(reveal) : std::function<void(const QString&)>(&FileManagerReveal::show)) {}

QCoro::Task<UpdateChoice> SystemUpdateAlerts::present(UpdateNotice notice, bool teamOwner) {
    const auto buttons = UpdateTexts::availableButtons(notice.download.has_value());
    QStringList titles;
    for (const auto& [title, choice] : buttons) titles.append(title);
    QPointer<QMessageBox> box =
        makeBox(UpdateTexts::availableTitle(notice.version), notice.message(teamOwner));
    auto asking = ask(box, titles);
    const int pressed = co_await std::move(asking);
    if (pressed < 0) co_return UpdateChoice::later;  // any other answer counts as Later
    co_return buttons[std::size_t(pressed)].second;
}

QCoro::Task<bool> SystemUpdateAlerts::announce(UpdateInstall install, QString version) {
    const auto alert = UpdateTexts::result(install, version, host_);
    if (!alert) co_return false;
    QPointer<QMessageBox> box = makeBox(alert->message, alert->informative);
    if (install.kind == UpdateInstall::Kind::failed) box->setIcon(QMessageBox::Warning);
    auto asking = ask(box, alert->buttons);
    const int pressed = co_await std::move(asking);
    if (install.kind == UpdateInstall::Kind::ready) {
        if (pressed == 0 && reveal_) reveal_(install.file);
        co_return false;
    }
    co_return pressed == 0;
}

}  // namespace vantel
