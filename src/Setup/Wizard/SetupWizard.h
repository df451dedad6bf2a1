// Drives the setup window over one flow and its services: the footer's main button on
// each page, the steps forward and back (with their direction and a spoken page name),
// the choice-word state (hint, squiggled word, focused word), the skip question, the
// mail permission and the done page's sentence. One wizard per opening of the window.
//
// Main thread only. changed() is emitted only when one of the observed fields really
// changes; the flow emits its own choicesChanged and pageChanged.
#pragma once

#include "Mail/MailPermission.h"
#include "Setup/SetupFlow.h"
#include "Setup/SetupWord.h"
#include "Setup/Wizard/SetupServices.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vantel {

class SetupWizard final : public QObject {
    Q_OBJECT
public:
    enum class Direction { forward, back };
    // What the window does with a key: used up, handed to the focused choice word, or
    // passed on unchanged.
    enum class KeyRoute { handled, openFocusedWord, pass };

    SetupWizard(std::unique_ptr<SetupFlow> flow, SetupServices services, QObject* parent = nullptr);
    ~SetupWizard() override;

    SetupFlow& flow() const { return *flow_; }
    const SetupServices& services() const { return services_; }
    const ScanRange& initialRange() const { return initialRange_; }
    void setClose(std::function<void()> close) { close_ = std::move(close); }

    Direction direction() const { return direction_; }
    bool hintVisible() const { return hintVisible_; }
    std::optional<SetupWord> squiggled() const { return squiggled_; }
    bool askingSkip() const { return askingSkip_; }
    std::optional<MailAutomationAccess> mailAccess() const { return mailAccess_; }
    bool askingMail() const { return askingMail_; }
    std::optional<QString> mailNote() const { return mailNote_; }
    std::optional<SetupWord> focusedWord() const { return focusedWord_; }
    void setFocusedWord(std::optional<SetupWord> word);

    QStringList options(SetupWord word) const;
    QString value(SetupWord word) const;
    void choose(SetupWord word, const QString& text);

    QString primaryTitle() const;
    QCoro::Task<void> primary();
    void advance();
    void goBack();
    QString announcement() const;
    QCoro::Task<void> askMail();
    QCoro::Task<void> refreshMailAccess();
    bool canContinueWithoutMail() const;
    void requestSkip();
    void confirmSkip();
    void keepGoing();
    bool foundSomething() const;
    QString doneSentence() const;

    // Escape goes back, Ctrl+. asks to skip (both used up); Return, Enter, Up and Down
    // open the focused word's menu; everything else passes.
    KeyRoute route(int key, Qt::KeyboardModifiers modifiers);

    // Whether Gmail is offered as a mail client (the "GmailOffered" flag or published
    // store origins); the mail page reads it.
    bool gmailOffered() const { return gmailOffered_; }
    void setGmailOffered(bool offered) { gmailOffered_ = offered; }

Q_SIGNALS:
    void changed();

private:
    struct Found {
        int companies = 0;
        int applications = 0;
    };
    void move(bool forward);
    void leavePage();
    Found found() const;
    bool isLastQuestion() const;
    void announce(const QString& text) const;
    template <typename T>
    void set(T& field, const T& value);

    std::unique_ptr<SetupFlow> flow_;
    SetupServices services_;
    const ScanRange initialRange_;
    std::function<void()> close_;
    Direction direction_ = Direction::forward;
    bool hintVisible_ = true;
    std::optional<SetupWord> squiggled_;
    bool askingSkip_ = false;
    std::optional<MailAutomationAccess> mailAccess_;
    bool askingMail_ = false;
    std::optional<QString> mailNote_;
    std::optional<SetupWord> focusedWord_;
    bool gmailOffered_ = false;
};

}  // namespace vantel
