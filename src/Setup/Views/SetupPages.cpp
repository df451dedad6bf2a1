/*
 * Holds the setup pages and makeSetupPage(), which builds the one asked for. Each page creates its
 * widgets once in its constructor, with the sentences still empty, and fills them in refresh()
 * from the wizard's choices and services. Sentences are lists of pieces handed to
 * SetupKit::refresh(), which puts the wizard's current values into the choice words.
 * makeSetupPage() does the first refresh; after that someone has to call refresh() when choices
 * change, except that the last page also follows the scanner and the tracker by itself.
 */
#include "Setup/Views/SetupPages.h"

#include "Platform/X11/X11Connection.h"

#include "Mail/ChosenMailClient.h"

#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/VantelStyle.h"
#include "Setup/Views/DrawnLogo.h"
#include "Setup/Views/MailPage.h"
#include "Setup/Wizard/SetupWizard.h"
#include "Tracker/InternshipsModel.h"
#include "Tracker/Scan/InboxScanner.h"
#include "Tracker/Scan/Views/ScanProgressRow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

namespace {

using Piece = SentenceText::Piece;
using Pieces = SentenceText::Pieces;

// Margins and spacing are zero, so the distances on a page come only from addSpacing() and the
// `top` values of its parts.
QVBoxLayout* column(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// Leaves an equal text alone, as refresh() runs often and mostly with nothing new. The overload
// below needs no test because SecondaryText::setText() makes it.
void setText(KitLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

void setText(SecondaryText* secondary, const QString& text) {
    secondary->setText(text);
}

// The sentence has no choice words, yet it is still set in refresh() like the others, because that
// also sets the text read aloud.
class WelcomePage final : public SetupPageContent {
public:
    WelcomePage(SetupKit kit, QWidget* parent) : SetupPageContent(kit, parent) {
        QVBoxLayout* layout = column(this);
        layout->addWidget(new DrawnLogo(this));
        layout->addSpacing(24);
        question_ = kit_.sentence(SetupKit::question(), SetupKit::questionSize, true, this);
        layout->addWidget(question_);
        layout->addWidget(SetupKit::secondary(
            QStringLiteral(
                "Your notes and email stay on this computer. A few choices and you're done; each one "
                "can be changed later in Settings."),
            16, this));
    }
    void refresh() override {
        kit_.refresh(question_, {Piece::text(QStringLiteral("Notes that stay beside your mail."))});
    }
    SentenceText* question() const override { return question_; }

private:
    SentenceText* question_;
};

// Two sentences at question size, of which only the first is marked as the page's question. The
// notice and the hint below them are built once and then shown or hidden by refresh().
class PlacePage final : public SetupPageContent {
public:
    PlacePage(SetupKit kit, QWidget* parent) : SetupPageContent(kit, parent) {
        QVBoxLayout* layout = column(this);
        question_ = kit_.sentence(SetupKit::question(), SetupKit::questionSize, true, this);
        layout->addWidget(question_);
        second_ = kit_.sentence(SetupKit::question(), SetupKit::questionSize, false, this);
        layout->addSpacing(12);
        layout->addWidget(second_);
        // One arg() call fills both places, since it replaces every occurrence of the
        // lowest-numbered marker.
        layout->addWidget(SetupKit::secondary(
            QStringLiteral("It waits quietly until %1 opens, and steps aside when %1 quits.")
                .arg(ChosenMailClient::name()),
            16, this));
        SetupWizard* wizard = &kit_.wizard();
        notice_ = SetupKit::notice(
            QStringLiteral("Open Autostart Folder"),
            [wizard] {
                // Looked up at the moment of the click. The service may be unset, and then the
                // click does nothing.
                if (wizard->services().openLoginItems) wizard->services().openLoginItems();
            },
            this);
        layout->addWidget(notice_.row);
        hint_ = new QWidget(this);
        auto* hint = new QHBoxLayout(hint_);
        hint->setContentsMargins(0, 16, 0, 0);
        hint->setSpacing(8);
        auto* glyph = new KitLabel(QStringLiteral("⌇"), VantelStyle::TextStyle::callout,
                                   VantelTheme::Token::accent, QFont::Normal, hint_);
        // Kept on one line, while the sentence beside it takes the rest of the width and may wrap.
        glyph->setWordWrap(false);
        hint->addWidget(glyph);
        hint->addWidget(new KitLabel(QStringLiteral("Click an underlined word to change it."),
                                     VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary,
                                     QFont::Normal, hint_),
                        1);
        layout->addWidget(hint_);
    }
    void refresh() override {
        // Where the desktop shows no tray, the taskbar is no choice.
        if (kit_.wizard().services().hasTray())
            kit_.refresh(question_, {Piece::text(QStringLiteral("Keep Vantel in my ")),
                                     Piece::word(SetupWord::presence), Piece::text(QStringLiteral("."))});
        else
            kit_.refresh(question_, {Piece::text(QStringLiteral("Keep Vantel in my taskbar."))});
        // The sentence opens with a choice word, so its first atom has no gap. The spaces at both
        // ends of the middle text are what separate it from the words around it.
        kit_.refresh(second_,
                     {Piece::word(SetupWord::login), Piece::text(QStringLiteral(" it when I log in, and ")),
                      Piece::word(SetupWord::followMail),
                      Piece::text(QStringLiteral(" when I open %1.").arg(ChosenMailClient::name()))});
        const SetupServices& services = kit_.wizard().services();
        // An unset service counts as no notice.
        const std::optional<QString> login = services.loginNotice ? services.loginNotice() : std::nullopt;
        // The text is replaced only when there is a notice; otherwise the old one stays in the
        // hidden row.
        if (login) setText(notice_.text, *login);
        notice_.row->setVisible(login.has_value());
        hint_->setVisible(kit_.wizard().hintVisible());
    }
    SentenceText* question() const override { return question_; }

private:
    SentenceText* question_;
    SentenceText* second_;
    SetupKit::Notice notice_;
    QWidget* hint_;
};

// A page of one question sentence and one explanation, both following the choices.
class SentencePage final : public SetupPageContent {
public:
    // The two functions are stored and first called in refresh(), so the page starts with an empty
    // sentence and explanation. They get the choices afresh each time and need no state of their
    // own.
    SentencePage(SetupKit kit, std::function<Pieces(const SetupChoices&)> pieces,
                 std::function<QString(const SetupChoices&)> secondary, QWidget* parent)
        : SetupPageContent(kit, parent), pieces_(std::move(pieces)), secondaryText_(std::move(secondary)) {
        QVBoxLayout* layout = column(this);
        question_ = kit_.sentence(SetupKit::question(), SetupKit::questionSize, true, this);
        layout->addWidget(question_);
        secondary_ = SetupKit::secondary(QString(), 16, this);
        layout->addWidget(secondary_);
    }
    void refresh() override {
        // Both texts are made from the same choices, so question and explanation cannot disagree.
        const SetupChoices& choices = kit_.wizard().flow().choices();
        kit_.refresh(question_, pieces_(choices));
        setText(secondary_, secondaryText_(choices));
    }
    SentenceText* question() const override { return question_; }

private:
    std::function<Pieces(const SetupChoices&)> pieces_;
    std::function<QString(const SetupChoices&)> secondaryText_;
    SentenceText* question_;
    SecondaryText* secondary_;
};

Pieces usePieces(const SetupChoices& c) {
    Pieces pieces{Piece::text(QStringLiteral("I use %1 for ").arg(ChosenMailClient::name())),
                  Piece::word(SetupWord::usage), Piece::text(QStringLiteral("."))};
    if (forWork(c.usage)) {
        // The leading space matters: the piece before is text as well, and without the space
        // "Start" would cling to the full stop.
        pieces.push_back(Piece::text(QStringLiteral(" Start a tracker for ")));
        pieces.push_back(Piece::word(SetupWord::starter));
        pieces.push_back(Piece::text(QStringLiteral(".")));
    }
    return pieces;
}

QString useSecondary(const SetupChoices& c) {
    // Asked before jobHunting(), so a usage that met both tests would get the tracker text.
    if (forWork(c.usage)) return QStringLiteral("Change its stages, or add more trackers, in Home any time.");
    if (jobHunting(c.usage)) return QStringLiteral("Vantel can sort your job application emails next.");
    return QStringLiteral(
        "Notes, reminders and to-dos on any email. Trackers are in Home when you want one.");
}

// With sorting off the sentence is "[sort] my job application emails."; with it on, the look-back
// part and the range word come before the full stop. The added text starts with a comma and no
// space, so the comma stays attached to "emails" and is never the start of a line on its own.
Pieces internshipPieces(const SetupChoices& c) {
    Pieces pieces{Piece::word(SetupWord::sort), Piece::text(QStringLiteral(" my job application emails"))};
    if (c.sort) {
        // "looking back 6 months", but "looking back through all of it".
        pieces.push_back(Piece::text(c.range.all ? QStringLiteral(", looking back through ")
                                                 : QStringLiteral(", looking back ")));
        pieces.push_back(Piece::word(SetupWord::range));
    }
    pieces.push_back(Piece::text(QStringLiteral(".")));
    return pieces;
}

QString internshipSecondary(const SetupChoices&) {
    return QStringLiteral(
        "Vantel reads only emails that look like applications, on this computer, to find the company, stage "
        "and deadline.");
}

Pieces onlinePieces(const SetupChoices&) {
    return {Piece::text(QStringLiteral("Vantel ")), Piece::word(SetupWord::online),
            Piece::text(QStringLiteral("."))};
}

// The first sentence is the same either way; only the second depends on the choice.
QString onlineSecondary(const SetupChoices& c) {
    return QStringLiteral("Your mail and notes never leave this computer. ") +
           (c.offline ? QStringLiteral("Vantel makes no connection on its own.")
                      : QStringLiteral("Vantel goes online to look for a new version once a day."));
}

// A build without an update host never goes online: nothing to choose, nothing promised.
Pieces offlinePieces(const SetupChoices&) {
    return {Piece::text(QStringLiteral("Vantel stays offline."))};
}

QString offlineSecondary(const SetupChoices&) {
    return QStringLiteral(
        "Your mail and notes never leave this computer. This build of Vantel doesn't check for updates.");
}

// Reports what the scan has found so far and keeps up with it while it runs. Scanner and tracker
// are both optional: without a scanner there is no progress row, and without a tracker its changes
// are simply not followed.
class DonePage final : public SetupPageContent {
public:
    DonePage(SetupKit kit, QWidget* parent) : SetupPageContent(kit, parent) {
        QVBoxLayout* layout = column(this);
        question_ = kit_.sentence(SetupKit::question(), SetupKit::questionSize, true, this);
        layout->addWidget(question_);
        secondary_ = SetupKit::secondary(QString(), 16, this);
        layout->addWidget(secondary_);
        // Refreshes first and then emits contentChanged(), so whoever listens finds the new texts
        // in place. The connections below use the page as context and end with it.
        const auto follow = [this] {
            refresh();
            Q_EMIT contentChanged();
        };
        // The sentence counts the tracker's items, which load after each email is filed.
        if (InternshipsModel* internships = kit_.wizard().services().internships)
            connect(internships, &InternshipsModel::groupsChanged, this, follow);
        InboxScanner* scanner = kit_.wizard().services().scanner;
        // Stands after the tracker's connection, so a page without a scanner still follows the
        // tracker. row_ and rowHolder_ stay null then, which refresh() checks for.
        if (!scanner) return;
        ScanProgressRow::Actions actions;
        actions.pause = [scanner] { scanner->pause(); };
        // The result of resume() is kept until the lambda returns and then dropped; nothing here
        // waits for it or looks at it.
        actions.resume = [scanner] { [[maybe_unused]] auto resuming = scanner->resume(); };
        row_ = new ScanProgressRow(std::move(actions), this);
        row_->setMaximumWidth(SetupKit::secondaryWidth);
        // Filling lets the row grow with the column up to its maximum of 440. The wrapper is what
        // gets hidden, so the 16 pixels above go with it.
        rowHolder_ = withTop(row_, 16, this, true);
        layout->addWidget(rowHolder_);
        connect(scanner, &InboxScanner::stateChanged, this, follow);
        connect(scanner, &InboxScanner::filedChanged, this, follow);
    }
    void refresh() override {
        SetupWizard& wizard = kit_.wizard();
        // The service's answer wins when there is one. Without it, an X11 session counts as having
        // global hot keys and every other session as having none.
        const HotKeyReach reach =
            wizard.services().hotKeyReach
                ? wizard.services().hotKeyReach()
                : (X11Connection::sessionIsX11() ? HotKeyReach::grabbed : HotKeyReach::none);
        const QString hotKey = homeShortcutLine(wizard.flow().choices().shortcuts.home, reach);
        // With something found, the wizard's sentence is the headline and the shortcut line stands
        // alone below. With nothing found, the headline is "You're set." and the wizard's sentence
        // moves down in front of the shortcut line.
        if (wizard.foundSomething()) {
            kit_.refresh(question_, {Piece::text(wizard.doneSentence())});
            setText(secondary_, hotKey);
        } else {
            kit_.refresh(question_, {Piece::text(QStringLiteral("You're set."))});
            setText(secondary_, wizard.doneSentence() + QLatin1Char(' ') + hotKey);
        }
        InboxScanner* scanner = wizard.services().scanner;
        if (!scanner || !row_) return;
        const ScanState& state = scanner->state();
        // Counting, scanning and paused show the row, so a paused scan can still be resumed from
        // here. In the other states the row is hidden and its old values are left as they are.
        const bool shows = state.which == ScanState::Case::scanning ||
                           state.which == ScanState::Case::counting || state.which == ScanState::Case::paused;
        if (shows) row_->setValues(state, scanner->filed(), false, 0);
        rowHolder_->setVisible(shows);
    }
    SentenceText* question() const override { return question_; }

private:
    SentenceText* question_;
    SecondaryText* secondary_;
    ScanProgressRow* row_ = nullptr;
    QWidget* rowHolder_ = nullptr;
};

}  // namespace

// The kit is copied, but the copy refers to the same wizard, which therefore has to outlive the
// page. The policy makes the page's height follow its width, as its sentences wrap.
SetupPageContent::SetupPageContent(SetupKit kit, QWidget* parent) : QWidget(parent), kit_(kit) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// A home letter of "h" gives "Ctrl+Alt+H" followed by what the keys can do for the given reach.
// The cases that reach beyond Vantel's windows return early, and what remains gets the last text.
QString homeShortcutLine(const QString& homeLetter, HotKeyReach reach) {
    const QString keys = QStringLiteral("Ctrl+Alt+") + homeLetter.toUpper();
    if (reach == HotKeyReach::grabbed) return keys + QStringLiteral(" opens Home whenever you need it.");
    if (reach == HotKeyReach::desktopAsked)
        return keys + QStringLiteral(
                          " opens Home whenever you need it once your desktop confirms Vantel's "
                          "shortcuts; it may ask you now.");
    if (reach == HotKeyReach::desktopRegistered)
        return keys + QStringLiteral(
                          " opens Home whenever you need it: Vantel's shortcuts are registered "
                          "with your desktop.");
    // Where the desktop gives programs no global hot keys (Wayland) the keys work in
    // Vantel's windows only; the desktop's own shortcut settings can run the command.
    return keys + QStringLiteral(
                      " opens Home from any Vantel window. To open it from anywhere, add a shortcut "
                      "for vantel open-home in your desktop's keyboard settings; vantel search, vantel "
                      "open-note, vantel backup and vantel quick-note run the other shortcuts.");
}

// The page returned has been refreshed once and belongs to `parent` when there is one. A new
// SetupPage value needs a case here, because content is used right after the switch.
SetupPageContent* makeSetupPage(SetupPage page, SetupWizard& wizard, QWidget* parent) {
    const SetupKit kit(wizard);
    SetupPageContent* content = nullptr;
    switch (page) {
        case SetupPage::welcome:
            content = new WelcomePage(kit, parent);
            break;
        case SetupPage::place:
            content = new PlacePage(kit, parent);
            break;
        case SetupPage::use:
            content = new SentencePage(kit, usePieces, useSecondary, parent);
            break;
        case SetupPage::mail:
            content = new MailPage(kit, parent);
            break;
        case SetupPage::internships:
            content = new SentencePage(kit, internshipPieces, internshipSecondary, parent);
            break;
        case SetupPage::online:
            // Decided once, when the page is made; a refresh changes the texts within the chosen
            // variant but does not switch between the two.
            if (wizard.services().checksUpdates)
                content = new SentencePage(kit, onlinePieces, onlineSecondary, parent);
            else
                content = new SentencePage(kit, offlinePieces, offlineSecondary, parent);
            break;
        case SetupPage::done:
            content = new DonePage(kit, parent);
            break;
    }
    // Called here and not in the SetupPageContent constructor, where a virtual call would not yet
    // reach the derived page's refresh().
    content->refresh();
    return content;
}

}  // namespace vantel
