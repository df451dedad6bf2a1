// The outcome of one reading of the mail client's selection.
#pragma once

#include "Mail/SelectedMessage.h"

#include <variant>

namespace vantel {

class MailAccess {
public:
    enum class Case {
        failed,
        multipleSelected,
        message,
        mailNotRunning,
        permissionDenied,
        timedOut,
        noSelection,
        starting,  // the client is starting and cannot answer yet; asked again soon, without back-off
    };

    // Error numbers the system assigns itself.
    static constexpr int couldNotStart = -1;
    static constexpr int unreadableReply = -3;

    static MailAccess failed(int code) { return MailAccess(Case::failed, code); }
    static MailAccess multipleSelected(int count) { return MailAccess(Case::multipleSelected, count); }
    static MailAccess message(SelectedMessage message) { return MailAccess(std::move(message)); }
    static MailAccess mailNotRunning() { return MailAccess(Case::mailNotRunning); }
    static MailAccess permissionDenied() { return MailAccess(Case::permissionDenied); }
    static MailAccess timedOut() { return MailAccess(Case::timedOut); }
    static MailAccess noSelection() { return MailAccess(Case::noSelection); }
    static MailAccess starting() { return MailAccess(Case::starting); }

    Case which() const { return case_; }
    // The error number of `failed`, the count of `multipleSelected`; 0 otherwise.
    int number() const { return number_; }
    const SelectedMessage* selectedMessage() const { return message_ ? &*message_ : nullptr; }

    bool operator==(const MailAccess&) const = default;

private:
    explicit MailAccess(Case c, int number = 0) : case_(c), number_(number) {}
    explicit MailAccess(SelectedMessage m) : case_(Case::message), message_(std::move(m)) {}
    Case case_;
    int number_ = 0;
    std::optional<SelectedMessage> message_;
};

}  // namespace vantel
