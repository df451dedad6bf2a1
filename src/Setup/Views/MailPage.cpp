/*
 * Tells the user how the app will see the mail they read, and reports whether it can. The
 * constructor builds all the widgets once; refresh then only changes texts, margins and visibility
 * from the wizard's current choices and access. check asks the wizard to renew the access, waits
 * for it, calls refresh and emits contentChanged if the shown words differ. The first showing
 * starts one check, and with Thunderbird a one-second timer repeats it until the page is hidden.
 */
#include "Setup/Views/MailPage.h"

#include "Mail/ChosenMailClient.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/VantelStyle.h"
#include "Mail/LinuxMailLayer.h"
#include "Setup/Wizard/SetupWizard.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vantel {

namespace {

using Piece = SentenceText::Piece;

bool hasGmail(MailClient client) {
    return client == MailClient::gmail || client == MailClient::both;
}

// Choosing both counts here as well as in hasGmail, so the two sections can show together.
bool followsDesktopMailClient(MailClient client) {
    return client == LinuxMailLayer::desktopMailClient || client == MailClient::both;
}

}  // namespace

// The sign in front of a status line, drawn as strokes in an 18-pixel square: a tick in the accent
// colour or a cross in the attention colour. Changing ok does not repaint by itself;
// StatusLine::set calls update() for that.
class StatusLine::Mark final : public QWidget {
public:
    explicit Mark(QWidget* parent) : QWidget(parent) { setFixedSize(18, 18); }
    bool ok = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour =
            KitEnvironment::color(this, ok ? VantelTheme::Token::accent : VantelTheme::Token::attentionInk);
        painter.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path;
        if (ok) {
            path.moveTo(4, 10);
            path.lineTo(8, 14);
            path.lineTo(16, 5);
        } else {
            path.moveTo(6, 6);
            path.lineTo(14, 14);
            path.moveTo(14, 6);
            path.lineTo(6, 14);
        }
        painter.drawPath(path);
    }
};

StatusLine::StatusLine(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    mark_ = new Mark(this);
    // Aligned to the top so that the mark stays beside the first line when the text takes several.
    row->addWidget(mark_, 0, Qt::AlignTop);
    text_ =
        new KitLabel(QString(), VantelStyle::TextStyle::body, VantelTheme::Token::ink, QFont::Normal, this);
    row->addWidget(text_, 1);
}

void StatusLine::set(bool ok, const QString& text) {
    ok_ = ok;
    mark_->ok = ok;
    mark_->update();
    if (text_->text() != text) text_->setText(text);
    // The page refreshes at every check: an unchanged line tells assistive technology nothing.
    if (accessibleName() != text) setAccessibleName(text);
}

QString StatusLine::text() const {
    return text_->text();
}

MailPage::MailPage(SetupKit kit, QWidget* parent) : SetupPageContent(kit, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The click handlers below keep this plain pointer, so the wizard has to outlive the page.
    SetupWizard* wizard = &kit_.wizard();

    question_ = kit_.sentence(SetupKit::question(), SetupKit::questionSize, true, this);
    layout->addWidget(question_);

    gmail_ = new QWidget(this);
    auto* gmail = new QVBoxLayout(gmail_);
    gmail->setContentsMargins(0, 0, 0, 0);
    gmail->setSpacing(0);
    gmail->addWidget(SetupKit::secondary(
        QStringLiteral(
            "In Gmail, the Vantel extension shows Vantel the email you open, on this computer only."),
        12, gmail_));
    QPushButton* chrome = setupLinkButton(QStringLiteral("Add to Chrome"), gmail_);
    connect(chrome, &QPushButton::clicked, this, [wizard] {
        // The service is looked up at the click and may be empty, in which case the link does
        // nothing.
        if (wizard->services().addToChrome) wizard->services().addToChrome();
    });
    gmail->addWidget(withTop(chrome, 4, gmail_));
    layout->addWidget(gmail_);

    apple_ = new QWidget(this);
    auto* apple = new QVBoxLayout(apple_);
    apple->setContentsMargins(0, 0, 0, 0);
    apple->setSpacing(0);
    appleText_ = SetupKit::secondary(QString(), 16, apple_);
    apple->addWidget(appleText_);
    status_ = new StatusLine(apple_);
    statusHolder_ = withTop(status_, 24, apple_, true);
    apple->addWidget(statusHolder_);
    deniedHelp_ = SetupKit::secondary(QString(), 8, apple_);
    apple->addWidget(deniedHelp_);
    addOnAdvice_ = SetupKit::secondary(QString(), 8, apple_);
    apple->addWidget(addOnAdvice_);
    addOnRow_ = new QWidget(apple_);
    auto* addOn = new QHBoxLayout(addOnRow_);
    addOn->setContentsMargins(0, 8, 0, 0);
    addOn->setSpacing(0);
    QPushButton* addToThunderbird = setupLinkButton(QStringLiteral("Add Vantel to Thunderbird"), addOnRow_);
    connect(addToThunderbird, &QPushButton::clicked, this, [wizard] {
        if (wizard->services().addToThunderbird) wizard->services().addToThunderbird();
    });
    addOn->addWidget(addToThunderbird);
    addOn->addWidget(SetupKit::secondary(QStringLiteral(", or continue."), 0, addOnRow_));
    addOn->addStretch();
    apple->addWidget(addOnRow_);
    continueWithout_ = setupLinkButton(QStringLiteral("Continue Without It"), apple_);
    connect(continueWithout_, &QPushButton::clicked, this, [wizard] {
        // Asked again at the click, because the access may have changed since refresh last showed
        // this button.
        if (wizard->canContinueWithoutMail()) wizard->advance();
    });
    continueHolder_ = withTop(continueWithout_, 24, apple_);
    apple->addWidget(continueHolder_);
    layout->addWidget(apple_);

    // Only set up here; showEvent starts the timer and hideEvent stops it.
    follow_.setInterval(std::chrono::seconds(1));
    connect(&follow_, &QTimer::timeout, this, &MailPage::check);

    connection_ = SetupKit::secondary(
        QStringLiteral(
            "Gmail in a browser (with the Vantel extension) and Outlook (with its add-in) reach Vantel "
            "through its private connection on this computer."),
        16, this);
    layout->addWidget(connection_);
}

void MailPage::showEvent(QShowEvent* event) {
    SetupPageContent::showEvent(event);
    // Thunderbird's add-on comes and goes as the user switches it on or restarts
    // Thunderbird: the page follows it while shown. Reading it asks nothing of the user.
    if (ChosenMailClient::isThunderbird()) follow_.start();
    // The first check happens once in the page's life. The timer is started above this return, so
    // a page shown again still follows Thunderbird, with its next check a second later.
    if (checked_ || event->spontaneous()) return;
    checked_ = true;
    check();
}

void MailPage::hideEvent(QHideEvent* event) {
    SetupPageContent::hideEvent(event);
    // A spontaneous hide, such as minimising the window, leaves the timer running; only leaving
    // the page stops it.
    if (!event->spontaneous()) follow_.stop();
}

void MailPage::check() {
    // The timer fires each second, and a renewal may take longer than that: calls that come in
    // meanwhile are dropped, not queued.
    if (checking_) return;
    checking_ = true;
    QPointer<SetupWizard> wizard(&kit_.wizard());
    QPointer<MailPage> self(this);
    // The pointers are passed as parameters, not captured. A coroutine copies its parameters into
    // its own frame, while captures live in the lambda object, which is gone once this statement
    // ends, before the wait is over.
    [](QPointer<SetupWizard> wizard, QPointer<MailPage> self) -> QCoro::Task<void> {
        if (wizard) co_await wizard->refreshMailAccess();
        // The page may have been destroyed during the wait, so nothing of it may be touched before
        // this test.
        if (!self) co_return;
        self->checking_ = false;
        // What Thunderbird's profile holds changes while the access stays the same (the
        // add-on seen by a Thunderbird just reopened, switched on or off there): the words
        // follow it at every check, not only when the access changes, and the window takes
        // their new height.
        const QStringList before = self->shownTexts();
        self->refresh();
        if (self->shownTexts() != before) Q_EMIT self->contentChanged();
    }(wizard, self);
}

// Brings every widget in line with the wizard's state and can be run at any time, since it keeps
// no state of its own. The order is question, sections, explanation, then the status part, where
// the access decides which of the status line, the help and the continue link are shown.
void MailPage::refresh() {
    SetupWizard& wizard = kit_.wizard();
    const MailClient client = wizard.flow().choices().client;
    const bool offered = wizard.gmailOffered();
    // The sentence about needing to see the email appears once either way: as the question when
    // Gmail is not offered, otherwise at the start of the explanation below.
    if (offered)
        kit_.refresh(question_, {Piece::text(QStringLiteral("I read my mail in ")),
                                 Piece::word(SetupWord::client), Piece::text(QStringLiteral("."))});
    else
        kit_.refresh(question_,
                     {Piece::text(QStringLiteral("Vantel needs to see which email you're reading."))});

    gmail_->setVisible(hasGmail(client));
    apple_->setVisible(followsDesktopMailClient(client));
    const std::optional<MailAutomationAccess> access = wizard.mailAccess();
    // Everything else counts as undecided: no value yet, mail not running, or not asked.
    const bool decided = access == MailAutomationAccess::allowed || access == MailAutomationAccess::denied;
    QString text;
    if (offered) text += QStringLiteral("Vantel needs to see which email you're reading. ");
    text += QStringLiteral("So your note follows it. Vantel never sends, moves or deletes email.");
    const bool thunderbird = ChosenMailClient::isThunderbird();
    // Only Thunderbird can count as not installed here; any other client is taken as present.
    const bool installed = !thunderbird || ChosenMailClient::current().installed();
    if (thunderbird) {
        text +=
            QStringLiteral(" Vantel sees the message you select in Thunderbird through its Vantel add-on.");
        if (!decided && installed && access == MailAutomationAccess::mailNotRunning)
            text += QStringLiteral(" Open Thunderbird, and Vantel checks again.");
        else if (!decided && installed && access == MailAutomationAccess::notAsked)
            text += QStringLiteral(" Thunderbird is starting; Vantel checks as soon as it is ready.");
    } else {
        text += QStringLiteral(
                    " %1 comes with Vantel and plays a mail client for trying Vantel out; it keeps this "
                    "permission itself.")
                    .arg(ChosenMailClient::name());
        if (!decided) text += QStringLiteral(" Allow Vantel there, then choose Check Again.");
    }
    if (appleText_->text() != text) appleText_->setText(text);
    // Sits closer, at 12 instead of 16, when the Gmail section stands above it.
    appleText_->setTop(client == MailClient::both ? 12 : 16);

    bool statusShown = false;
    bool deniedShown = false;
    bool continueShown = false;
    if (access == MailAutomationAccess::allowed) {
        status_->set(true, QStringLiteral("Vantel can see %1.").arg(ChosenMailClient::name()));
        statusShown = true;
    } else if (access == MailAutomationAccess::denied) {
        status_->set(
            false,
            QStringLiteral("Vantel can't see %1 yet, so your notes won't follow the email you're reading.")
                .arg(ChosenMailClient::name()));
        // A denial shows the help below but not the continue link, which belongs to the undecided
        // case.
        statusShown = deniedShown = true;
    } else if (wizard.canContinueWithoutMail()) {
        // A missing Thunderbird replaces the wizard's own note. Without any note the status line
        // stays hidden and only the continue link appears.
        const std::optional<QString> note =
            installed ? wizard.mailNote()
                      : std::optional<QString>(QStringLiteral("Thunderbird isn't installed."));
        if (note) {
            status_->set(false, *note);
            statusShown = true;
        }
        continueShown = true;
        // The link sits 8 below a status line, or 24 below the explanation when there is none.
        continueHolder_->layout()->setContentsMargins(0, statusShown ? 8 : 24, 0, 0);
    }
    statusHolder_->setVisible(statusShown);
    const ChosenMailClient::Client current = ChosenMailClient::current();
    // advice and switchedOff are optional functions of the client, so each is tested before it is
    // called. An empty advice hides its line.
    const QString advice = deniedShown && thunderbird && current.advice ? current.advice() : QString();
    if (addOnAdvice_->text() != advice) addOnAdvice_->setText(advice);
    addOnAdvice_->setVisible(!advice.isEmpty());
    const QString deniedHelp = QStringLiteral("Allow Vantel in %1, or continue.").arg(current.name);
    if (deniedHelp_->text() != deniedHelp) deniedHelp_->setText(deniedHelp);
    deniedHelp_->setVisible(deniedShown && !thunderbird);
    // Switched off in Thunderbird, the add-on is switched on there: adding it again does nothing.
    const bool off = deniedShown && thunderbird && current.switchedOff && current.switchedOff();
    addOnRow_->setVisible(deniedShown && thunderbird && !off);
    continueHolder_->setVisible(continueShown);
}

// Lists the words on the page from top to bottom, with links in square brackets. check compares
// the lists from before and after a refresh, so a text left out here could change without
// contentChanged being emitted.
QStringList MailPage::shownTexts() const {
    QStringList texts{question_->accessibleName()};
    // isHidden looks at the widget's own flag, so the list is right even while the page itself is
    // not on screen; isVisible would then be false for everything.
    if (!gmail_->isHidden()) {
        for (SecondaryText* text : gmail_->findChildren<SecondaryText*>()) texts << text->text();
        texts << QStringLiteral("[Add to Chrome]");
    }
    if (!apple_->isHidden()) {
        texts << appleText_->text();
        if (!statusHolder_->isHidden()) texts << (status_->ok() ? "✓ " : "✗ ") + status_->text();
        if (!deniedHelp_->isHidden()) texts << deniedHelp_->text();
        if (!addOnAdvice_->isHidden()) texts << addOnAdvice_->text();
        if (!addOnRow_->isHidden()) texts << QStringLiteral("[Add Vantel to Thunderbird], or continue.");
        if (!continueHolder_->isHidden()) texts << QStringLiteral("[Continue Without It]");
    }
    texts << connection_->text();
    return texts;
}

}  // namespace vantel
