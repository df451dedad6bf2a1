// The top band of the note: the subject as title, the sender and date line under it,
// and the company line when the shown email belongs to a company. The company line is
// looked up again whenever the shown identity or Home's list of companies changes.
#pragma once

#include "Notes/MessageIdentity.h"
#include "Notes/MessageSummary.h"
#include "Notes/Organizer/ThreadSummary.h"
#include "Support/Clock.h"

#include <QWidget>

#include <optional>
#include <vector>

class QPushButton;

namespace vantel {

class ElidedLabel;
class NoteThreadLink;

// What the company line is looked up for: the shown email and Home's companies.
struct ThreadLineKey {
    std::optional<MessageIdentity> identity;
    std::uint64_t threadsRevision = 0;

    bool operator==(const ThreadLineKey&) const = default;
};

class NoteHeaderView : public QWidget {
    Q_OBJECT
public:
    NoteHeaderView(NoteThreadLink* threadLink, const Clock& clock, QWidget* parent = nullptr);

    // The shown email; none when no session is displayed.
    void show(const MessageSummary& summary, const std::optional<MessageIdentity>& identity);
    void setGutter(int gutter);

    static QString title(const MessageSummary& summary);
    // Sender and date joined by " · "; none when the email has neither.
    static std::optional<QString> contextLine(const MessageSummary& summary, Clock::WallTime now);
    static QString spokenLabel(const MessageSummary& summary, const std::optional<QString>& dateText);

    ElidedLabel* titleLabel() const { return title_; }
    ElidedLabel* contextLabel() const { return context_; }
    QPushButton* companyButton() const { return company_; }
    QWidget* titleBlock() const { return block_; }

private:
    void reloadCompanyLine();
    void refreshCompanyLine();

    NoteThreadLink* threadLink_;
    const Clock& clock_;
    std::optional<MessageSummary> summary_;
    std::optional<MessageIdentity> identity_;
    std::optional<ThreadLineKey> loadedKey_;
    QWidget* block_;
    ElidedLabel* title_;
    ElidedLabel* context_;
    QPushButton* company_;
};

}  // namespace vantel
