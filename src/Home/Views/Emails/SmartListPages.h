// The pages of the Home window's views section, both headed "Smart List": one built-in
// smart list (its title, what it collects, its emails) and one saved view (its name, its
// emails, and a notice when its stored filter can't be used). Each is an email list page
// that follows the model; neither changes anything itself. Main thread only.
#pragma once

#include "Home/Views/Emails/HomeEmailListView.h"
#include "Notes/Organizer/SavedViewRecord.h"

#include <optional>

namespace vantel {

class KitLabel;
class VantelPageHeader;

// "1 email", "12 emails"; no title for none.
std::optional<QString> smartListCountTitle(std::size_t count);

class SmartFilterEmailsView final : public HomeEmailListView {
    Q_OBJECT
public:
    // The line under the header while the list is empty.
    static QString emptyText(SmartFilter filter);

    explicit SmartFilterEmailsView(EmailListServices services, QWidget* parent = nullptr);

    VantelPageHeader* pageHeader() const { return pageHeader_; }
    KitLabel* notice() const { return notice_; }

private:
    void update();

    QWidget* top_;
    VantelPageHeader* pageHeader_;
    KitLabel* notice_;
};

class SavedViewEmailsView final : public HomeEmailListView {
    Q_OBJECT
public:
    // The notice for a view's content and whether it matches any email; none for none.
    static std::optional<QString> noticeText(const SavedViewContent& content, bool hasEmails);

    explicit SavedViewEmailsView(EmailListServices services, QWidget* parent = nullptr);

    // The selected saved view among the model's, or none.
    std::optional<SavedViewRecord> view() const;
    VantelPageHeader* pageHeader() const { return pageHeader_; }
    KitLabel* notice() const { return notice_; }

private:
    void update();

    QWidget* top_;
    VantelPageHeader* pageHeader_;
    KitLabel* notice_;
};

}  // namespace vantel
